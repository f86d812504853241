// Latency of GET /api/health on loopback: starts the hub on a free port with
// a temporary data folder, sends 1,000 sequential requests over one
// keep-alive connection, prints the median and p95, and stops the hub.
//
//   node bench/hub_health_bench.mjs        (after npm ci in server_core/)

import { rmSync } from 'node:fs';
import http from 'node:http';
import { spawnHub, tempDir } from '../server_core/test_support/hub_harness.js';
import { median, msSince, now, percentile } from './measure.mjs';

const REQUESTS = 1000;
const WARMUP = 50;

function getHealth(agent, port) {
  return new Promise((resolve, reject) => {
    const started = now();
    http
      .get({ host: '127.0.0.1', port, path: '/api/health', agent }, (res) => {
        res.resume();
        res.on('end', () => {
          if (res.statusCode !== 200) reject(new Error(`health answered ${res.statusCode}`));
          else resolve(msSince(started));
        });
      })
      .on('error', reject);
  });
}

const dataDir = tempDir();
const hub = spawnHub({ env: { HUB_DATA_DIR: dataDir } });
const port = await hub.started;
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
try {
  for (let i = 0; i < WARMUP; i++) await getHealth(agent, port);
  const times = [];
  for (let i = 0; i < REQUESTS; i++) times.push(await getHealth(agent, port));
  console.log(`GET /api/health x ${REQUESTS} (sequential, keep-alive, ${WARMUP} warm-up requests not counted)`);
  console.log(`median ${median(times).toFixed(3)} ms`);
  console.log(`p95    ${percentile(times, 95).toFixed(3)} ms`);
} finally {
  agent.destroy();
  hub.child.kill('SIGTERM');
  await hub.exited;
  rmSync(dataDir, { recursive: true, force: true });
}
