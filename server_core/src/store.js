// The hub's data: one JSON file in the data folder, rewritten whole and
// atomically (temporary file, then rename) after every change.

import { closeSync, fsyncSync, mkdirSync, openSync, readFileSync, renameSync, writeSync } from 'node:fs';
import { join } from 'node:path';

const DATA_FILE_NAME = 'hub.json';
const MAX_LOG_ENTRIES = 1000;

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

  addLog(eventType, description) {
    const logs = this.data.logs;
    logs.push({ id: this.nextId('log'), at: Date.now(), event_type: eventType, description });
    if (logs.length > MAX_LOG_ENTRIES) logs.splice(0, logs.length - MAX_LOG_ENTRIES);
  }

  // Writes the data to disk. If that fails, the data in memory goes back to
  // what was last written, so memory and disk never disagree.
  commit() {
    const text = serialize(this.data);
    try {
      writeAtomically(this.file, text);
    } catch (err) {
      this.data = JSON.parse(this.saved);
      throw err;
    }
    this.saved = text;
  }
}

function serialize(data) {
  return `${JSON.stringify(data, null, 2)}\n`;
}

function writeAtomically(file, text) {
  const temp = `${file}.${process.pid}.tmp`;
  const fd = openSync(temp, 'w');
  try {
    writeSync(fd, text);
    fsyncSync(fd);
  } finally {
    closeSync(fd);
  }
  renameSync(temp, file);
}

// Loads the data file, or on first start writes the data `createInitial` makes.
export async function openStore(dataDir, createInitial) {
  const file = join(dataDir, DATA_FILE_NAME);
  let text = null;
  try {
    text = readFileSync(file, 'utf8');
  } catch (err) {
    if (err.code !== 'ENOENT') throw new Error(`Cannot read data file ${file}: ${err.message}`);
  }
  if (text === null) {
    mkdirSync(dataDir, { recursive: true });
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
