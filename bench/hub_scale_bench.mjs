// A hub at scale: starts the hub seeded with HUB_SEED=scale (10,000 users,
// 10,000 files, 1,000 locks, 500 sign-ups) in a temporary data folder, prints
// the time to listening on the first start (seeding) and on a second one
// (loading), then the median and slowest of 20 requests to each admin list
// and of 10 approves (each rewrites the data file).
//
//   node bench/hub_scale_bench.mjs        (after npm ci in server_core/)

import { rmSync } from 'node:fs';
import { request, settings, spawnHub, tempDir } from '../server_core/test_support/hub_harness.js';
import { median, msSince, now } from './measure.mjs';

const RUNS = 20;
const APPROVES = 10;
const LISTS = ['/api/auth/pending', '/api/admin/users', '/api/admin/files/all', '/api/admin/locks', '/api/admin/logs?limit=20'];

async function start(dataDir) {
  const started = now();
  const hub = spawnHub({ env: { HUB_DATA_DIR: dataDir, HUB_SEED: 'scale' } });
  const port = await hub.started;
  return { hub, port, ms: msSince(started) };
}

async function stop({ hub }) {
  hub.child.kill('SIGTERM');
  await hub.exited;
}

async function timed(call) {
  const started = now();
  const res = await call();
  if (res.status !== 200) throw new Error(`answered ${res.status}: ${res.text.slice(0, 200)}`);
  return msSince(started);
}

function summary(name, times) {
  console.log(`${name.padEnd(28)} median ${median(times).toFixed(1)} ms   slowest ${Math.max(...times).toFixed(1)} ms`);
}

const dataDir = tempDir();
try {
  const first = await start(dataDir);
  console.log(`first start (seeding)        ${first.ms.toFixed(0)} ms to listening`);
  await stop(first);
  const hub = await start(dataDir);
  console.log(`second start (loading)       ${hub.ms.toFixed(0)} ms to listening`);
  try {
    const login = await request(hub.port, 'POST', '/api/auth/login', {
      body: { username: settings.adminUsername, password: settings.adminPassword },
    });
    const token = login.json.token;
    for (const path of LISTS) {
      const times = [];
      for (let i = 0; i < RUNS; i++) times.push(await timed(() => request(hub.port, 'GET', path, { token })));
      summary(`GET ${path.replace(/\?.*/, '')}`, times);
    }
    const pending = (await request(hub.port, 'GET', '/api/auth/pending', { token })).json.pending;
    const times = [];
    for (const { id } of pending.slice(0, APPROVES)) {
      times.push(await timed(() => request(hub.port, 'POST', `/api/auth/approve/${id}`, { token })));
    }
    summary('POST /api/auth/approve', times);
  } finally {
    await stop(hub);
  }
} finally {
  rmSync(dataDir, { recursive: true, force: true });
}
