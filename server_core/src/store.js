// The hub's data: one JSON file in the data folder, rewritten whole and
// atomically (temporary file, then rename) after every change. Folder and
// files are the running account's alone: the file holds password hashes.

import {
  closeSync,
  fsyncSync,
  mkdirSync,
  openSync,
  readdirSync,
  readFileSync,
  renameSync,
  unlinkSync,
  writeSync,
} from 'node:fs';
import { join } from 'node:path';

const DATA_FILE_NAME = 'hub.json';
const TEMP_FILE_PATTERN = /^hub\.json\.\d+\.tmp$/;
const MAX_LOG_ENTRIES = 1000;
const FOLDER_MODE = 0o700;
const FILE_MODE = 0o600;

// A change that could not be written; the data in memory is back as it was.
export class SaveError extends Error {}

class Store {
  constructor(file, data) {
    this.file = file;
    this.data = data;
    this.saved = serialize(data);
  }

  nextId(kind) {
    return this.data.nextId[kind]++;
  }

  findUser(id) {
    return this.data.users.find((u) => u.id === id);
  }

  // Adds an entry and returns it. With `replacesId`, the entry of that id, if
  // still kept, makes way for it, so a repeated event stays one entry.
  addLog(eventType, description, replacesId) {
    const logs = this.data.logs;
    const old = logs.findIndex((l) => l.id === replacesId);
    if (old !== -1) logs.splice(old, 1);
    const entry = { id: this.nextId('log'), at: Date.now(), event_type: eventType, description };
    logs.push(entry);
    if (logs.length > MAX_LOG_ENTRIES) logs.splice(0, logs.length - MAX_LOG_ENTRIES);
    return entry;
  }

  findLog(id) {
    return this.data.logs.find((l) => l.id === id);
  }

  // Writes the data to disk. If that fails, the data in memory goes back to
  // what was last written, so memory and disk never disagree.
  commit() {
    const text = serialize(this.data);
    try {
      writeAtomically(this.file, text);
    } catch (err) {
      this.data = JSON.parse(this.saved);
      throw new SaveError(`Cannot write data file ${this.file}: ${err.message}`, { cause: err });
    }
    this.saved = text;
  }
}

function serialize(data) {
  return `${JSON.stringify(data, null, 2)}\n`;
}

// writeSync may write less than it was given (a disk that fills up takes
// what fits): write on until every byte is down, or fail.
function writeWhole(fd, text) {
  const bytes = Buffer.from(text, 'utf8');
  for (let done = 0; done < bytes.length; ) done += writeSync(fd, bytes, done);
}

function writeAtomically(file, text) {
  const temp = `${file}.${process.pid}.tmp`;
  // 'wx': a file already at that name (a leftover, a planted link) is never written through.
  const fd = openSync(temp, 'wx', FILE_MODE);
  try {
    try {
      writeWhole(fd, text);
      fsyncSync(fd);
    } finally {
      closeSync(fd);
    }
    renameSync(temp, file);
  } catch (err) {
    try {
      unlinkSync(temp);
    } catch {
      // Already gone with its folder; the original error is the one to report.
    }
    throw err;
  }
  syncFolder(join(file, '..'));
}

// Makes the rename itself durable, not only the new file's content.
function syncFolder(dir) {
  const fd = openSync(dir, 'r');
  try {
    fsyncSync(fd);
  } finally {
    closeSync(fd);
  }
}

// A hub killed while writing leaves its temporary file behind.
function removeStaleTempFiles(dataDir) {
  let names;
  try {
    names = readdirSync(dataDir);
  } catch (err) {
    if (err.code === 'ENOENT') return;
    throw new Error(`Cannot read data folder ${dataDir}: ${err.message}`);
  }
  for (const name of names.filter((n) => TEMP_FILE_PATTERN.test(n))) unlinkSync(join(dataDir, name));
}

// Loads the data file, or on first start writes the data `createInitial` makes.
export async function openStore(dataDir, createInitial) {
  const file = join(dataDir, DATA_FILE_NAME);
  removeStaleTempFiles(dataDir);
  let text = null;
  try {
    text = readFileSync(file, 'utf8');
  } catch (err) {
    if (err.code !== 'ENOENT') throw new Error(`Cannot read data file ${file}: ${err.message}`);
  }
  if (text === null) {
    mkdirSync(dataDir, { recursive: true, mode: FOLDER_MODE });
    const store = new Store(file, await createInitial());
    store.commit();
    return store;
  }
  let data;
  try {
    data = JSON.parse(text);
  } catch (err) {
    throw new Error(`Data file ${file} is not valid JSON (${err.message}); fix or remove it`);
  }
  const collections = ['users', 'files', 'logs'];
  if (!data || typeof data !== 'object' || !collections.every((k) => Array.isArray(data[k]))) {
    throw new Error(`Data file ${file} is not a hub data file; fix or remove it`);
  }
  return new Store(file, data);
}
