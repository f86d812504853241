// Time from the console's process start to its first health request: listens on
// the hub port with a health reply, starts build/velmora offscreen five times and
// prints each time and the median. The console also starts its own hub, which
// finds the port taken and exits; the listener here answers instead.
//
//   node bench/boot_first_health.mjs [path/to/velmora]    (port 8080 must be free)

import { spawn } from 'node:child_process';
import http from 'node:http';
import { fileURLToPath } from 'node:url';
import { median, msSince, now } from './measure.mjs';

const RUNS = 5;
const console_ = process.argv[2] || fileURLToPath(new URL('../build/velmora', import.meta.url));

let onHealth = () => {};
const server = http.createServer((req, res) => {
  if (req.url === '/api/health') onHealth();
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.end('{"status":"ok"}');
});
await new Promise((resolve) => server.listen(8080, '127.0.0.1', resolve));

const times = [];
for (let run = 0; run < RUNS; run++) {
  const started = now();
  const child = spawn(console_, [], { env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' }, stdio: 'ignore' });
  const ms = await new Promise((resolve) => {
    onHealth = () => resolve(msSince(started));
  });
  onHealth = () => {};
  child.kill('SIGKILL');
  await new Promise((resolve) => child.once('exit', resolve));
  times.push(ms);
  console.log(`run ${run + 1}: ${ms.toFixed(1)} ms`);
}
console.log(`median: ${median(times).toFixed(1)} ms`);
// The last console's hub is still starting: hold the port until it has given up.
await new Promise((resolve) => setTimeout(resolve, 3000));
server.close();
