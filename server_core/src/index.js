// Entry script: node server_core/src/index.js (from any working directory).
//
//   HUB_PORT      port on 127.0.0.1 (default 8080; 0 picks a free one)
//   HUB_SETTINGS  settings file (default server_core/settings.json)
//   HUB_DATA_DIR  data folder (default server_core/data)
//   HUB_SEED      data a first start writes: demo (default) or scale
//   HUB_UPDATE    off, on or forced: overrides the settings' update announcement

import { fileURLToPath } from 'node:url';
import { resolve } from 'node:path';
import { SEEDS } from './demo.js';
import { startHub } from './hub.js';
import { readSettingsFile, withUpdateSwitch } from './settings.js';

// The console that started the hub may end and close these pipes; a failed log
// write (EPIPE, then a destroyed stream) must not end the hub with it.
for (const stream of [process.stdout, process.stderr]) stream.on('error', () => {});

const hubRoot = fileURLToPath(new URL('..', import.meta.url));

function portFromEnv(text) {
  if (text === undefined || text === '') return 8080;
  const port = /^\d+$/.test(text) ? Number(text) : NaN;
  if (!(port >= 0 && port <= 65535)) throw new Error(`HUB_PORT must be a port number from 0 to 65535, not "${text}"`);
  return port;
}

function seedFromEnv(text) {
  if (text === undefined || text === '') return 'demo';
  if (!Object.hasOwn(SEEDS, text)) throw new Error(`HUB_SEED must be one of ${Object.keys(SEEDS).join(', ')}, not "${text}"`);
  return text;
}

async function main() {
  const port = portFromEnv(process.env.HUB_PORT);
  const seed = seedFromEnv(process.env.HUB_SEED);
  const file = resolve(process.env.HUB_SETTINGS || resolve(hubRoot, 'settings.json'));
  const settings = withUpdateSwitch(readSettingsFile(file), process.env.HUB_UPDATE);
  const dataDir = resolve(process.env.HUB_DATA_DIR || resolve(hubRoot, 'data'));
  let hub;
  try {
    hub = await startHub({ port, dataDir, settings, seed });
  } catch (err) {
    if (err.code === 'EADDRINUSE') throw new Error(`Port ${port} on 127.0.0.1 is already in use; is another hub running?`);
    throw err;
  }
  console.log(`Hub listening on http://127.0.0.1:${hub.port} (data in ${dataDir})`);
  const stop = () => hub.close().then(() => process.exit(0));
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
}

main().catch((err) => {
  console.error(`Hub failed to start: ${err.message}`);
  process.exit(1);
});
