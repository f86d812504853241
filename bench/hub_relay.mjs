// A relay in front of a running hub for the dashboard benchmarks, on a free loopback
// port. REST requests go on to the hub; the event WebSocket is the relay's own, so
// that a benchmark can push a burst of events faster than the hub makes them (each
// change there rewrites the whole data file).
//
//   node bench/hub_relay.mjs HUB_URL [--cache] [--rows N] [--fill N] [--distinct]
//
//   --cache    each GET is fetched from the hub once and then answered from memory
//   --rows N   as --cache, with every list in a reply cut to its first N records
//   --fill N   as --cache, with every list but the log grown to N records, the hub's
//              repeated under new ids, or to as many as keep its reply within the
//              console's 32 MiB cap
//   --distinct as --cache, every answer of a list differs from the one before (a
//              number of its own ahead of the list), so no load finds one it had
//
// Prints "Relay listening on http://127.0.0.1:PORT". Lines on stdin:
//   burst COUNT MS   sends COUNT file_shared events, evenly spread over MS, to every
//                    client; prints "burst sent COUNT in T ms to C clients"
//   stats            prints "stats requests=N answered=N failed=N" (failed: no reply,
//                    or a status of 400 or more)

import http from 'node:http';
import { createRequire } from 'node:module';
import readline from 'node:readline';

const require = createRequire(new URL('../server_core/package.json', import.meta.url));
const { WebSocketServer } = require('ws');

const LISTS = ['pending', 'users', 'files', 'locks', 'logs'];
const REPLY_CAP = 32 * 1024 * 1024;

const args = process.argv.slice(2);
const hub = new URL(args[0]);
const rowsAt = args.indexOf('--rows');
const rows = rowsAt >= 0 ? Number(args[rowsAt + 1]) : null;
const fillAt = args.indexOf('--fill');
const fillTo = fillAt >= 0 ? Number(args[fillAt + 1]) : null;
const distinct = args.includes('--distinct');
const cache = rows !== null || fillTo !== null || distinct || args.includes('--cache') ? new Map() : null;
let answers = 0;

const stats = { requests: 0, answered: 0, failed: 0 };

function cut(body) {
  if (rows === null && fillTo === null) return body;
  const reply = JSON.parse(body);
  for (const key of LISTS) {
    const list = reply[key];
    if (!Array.isArray(list)) continue;
    if (rows !== null) reply[key] = list.slice(0, rows);
    if (fillTo !== null && key !== 'logs' && list.length > 0) {
      const longest = Math.max(...list.map((record) => JSON.stringify(record).length)) + 16;
      const fits = Math.floor((REPLY_CAP - 1024) / longest);
      reply[key] = Array.from({ length: Math.min(fillTo, fits) }, (_, i) => {
        const record = { ...list[i % list.length], id: i + 1 };
        if ('file_id' in record) record.file_id = i + 1;
        return record;
      });
    }
  }
  return Buffer.from(JSON.stringify(reply));
}

// A list reply, another each time when asked to be distinct.
function fresh(body) {
  if (!distinct || !LISTS.some((key) => body.includes(`"${key}":[`))) return body;
  return Buffer.concat([Buffer.from(`{"answer":${++answers},`), body.subarray(1)]);
}

function answer(res, status, body) {
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': body.length });
  res.end(body);
  stats.answered++;
  if (status >= 400) stats.failed++;
}

function forward(req, res) {
  const headers = { ...req.headers, host: hub.host };
  const upstream = http.request({ host: hub.hostname, port: hub.port, method: req.method, path: req.url, headers }, (reply) => {
    if (!cache || req.method !== 'GET') {
      res.writeHead(reply.statusCode, reply.headers);
      reply.pipe(res);
      reply.on('end', () => {
        stats.answered++;
        if (reply.statusCode >= 400) stats.failed++;
      });
      return;
    }
    const chunks = [];
    reply.on('data', (chunk) => chunks.push(chunk));
    reply.on('end', () => {
      let body = Buffer.concat(chunks);
      if (reply.statusCode < 400) {
        body = cut(body);
        cache.set(req.url, body);
        body = fresh(body);
      }
      answer(res, reply.statusCode, body);
    });
  });
  upstream.on('error', () => {
    stats.failed++;
    res.destroy();
  });
  req.pipe(upstream);
}

const server = http.createServer((req, res) => {
  stats.requests++;
  const cached = cache && req.method === 'GET' ? cache.get(req.url) : undefined;
  if (cached) {
    req.resume();
    answer(res, 200, fresh(cached));
  } else {
    forward(req, res);
  }
});

const sockets = new WebSocketServer({ noServer: true });
server.on('upgrade', (req, socket, head) => sockets.handleUpgrade(req, socket, head, (ws) => ws.on('error', () => {})));

function burst(count, ms) {
  const started = performance.now();
  let sent = 0;
  const dueAt = (n) => started + (n * ms) / (count - 1 || 1);
  const next = () => {
    // Each event at its own point of the spread, whatever the timer's own delay: those
    // already due go at once.
    do {
      const event = JSON.stringify({ type: 'file_shared', file_id: 900000 + sent, filename: `burst ${sent + 1}.txt`, owner_name: 'Bench' });
      for (const ws of sockets.clients) ws.send(event);
      sent++;
    } while (sent < count && dueAt(sent) <= performance.now());
    if (sent === count) {
      console.log(`burst sent ${count} in ${Math.round(performance.now() - started)} ms to ${sockets.clients.size} clients`);
      return;
    }
    setTimeout(next, Math.max(0, dueAt(sent) - performance.now()));
  };
  next();
}

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const [command, ...rest] = line.trim().split(/\s+/);
  if (command === 'burst') burst(Number(rest[0]), Number(rest[1]));
  else if (command === 'stats') console.log(`stats requests=${stats.requests} answered=${stats.answered} failed=${stats.failed}`);
});
process.stdin.on('end', () => process.exit(0));

server.listen(0, '127.0.0.1', () => console.log(`Relay listening on http://127.0.0.1:${server.address().port}`));
