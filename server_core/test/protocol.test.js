// How the hub answers bad requests and its own failures: always a JSON
// object with an "error" text, and the server stays up.

import assert from 'node:assert/strict';
import { mkdirSync, rmSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { BODY_TIMEOUT_MS, MAX_BODIES_AT_ONCE, MAX_BODY_BYTES } from '../src/http_json.js';
import { settings, suiteHub } from '../test_support/hub_harness.js';

// A raw connection that sends a request's head and `body`; `reply` resolves to
// all the hub sent once it has closed the connection.
function rawRequest(port, head, body = '') {
  const socket = net.connect(port, '127.0.0.1');
  socket.write(`${head.join('\r\n')}\r\n\r\n${body}`);
  let text = '';
  socket.on('data', (c) => (text += c));
  // The hub may reset a connection it closes while bytes still come in.
  socket.on('error', () => {});
  const reply = new Promise((resolve) => socket.on('close', () => resolve(text)));
  return { socket, reply };
}

const loginHead = (port, ...fields) => [
  'POST /api/auth/login HTTP/1.1',
  `Host: 127.0.0.1:${port}`,
  'Content-Type: application/json',
  ...fields,
];

function assertJsonError(res, status, name) {
  assert.equal(res.status, status, name);
  assert.match(res.headers['content-type'], /^application\/json/, name);
  assert.equal(typeof res.json?.error, 'string', name);
  assert.ok(res.json.error.length > 0, name);
}

describe('protocol', () => {
  const hub = suiteHub({ signIn: true });

  it('answers successes as JSON objects too', async () => {
    for (const [path, token] of [['/api/health'], ['/api/admin/users', hub.admin]]) {
      const res = await hub.call('GET', path, { token });
      assert.equal(res.status, 200);
      assert.match(res.headers['content-type'], /^application\/json/);
      assert.equal(Object.prototype.toString.call(res.json), '[object Object]', path);
    }
  });

  it('refuses bodies that are not a JSON object', async () => {
    const endpoints = ['/api/auth/login', '/api/auth/register', '/api/auth/change-password', '/api/files'];
    const bodies = ['', 'not json', '{"username":', '[]', 'null', '42', '"text"', '[{"username":"admin"}]'];
    for (const path of endpoints) {
      for (const raw of bodies) {
        assertJsonError(await hub.call('POST', path, { token: hub.admin, raw }), 400, `${path} with ${raw || 'no body'}`);
      }
    }
  });

  it('answers unknown paths with 404 and known paths with the wrong method with 405', async () => {
    const unknown = ['/', '/api', '/api/health/', '/API/HEALTH', '/api/admin/unknown', '/api/auth/approve/1/extra', '/api/auth/approve', '/api/files/abc/open'];
    for (const path of unknown) {
      assertJsonError(await hub.call('GET', path, { token: hub.admin }), 404, path);
    }
    const wrongMethod = [
      ['POST', '/api/health', 'GET'],
      ['GET', '/api/auth/login', 'POST'],
      ['DELETE', '/api/admin/users', 'GET'],
      ['GET', '/api/auth/users/3', 'DELETE'],
      ['PUT', '/api/admin/safe-eject', 'POST'],
      ['PATCH', '/api/files/1/lock', 'POST'],
    ];
    for (const [method, path, allowed] of wrongMethod) {
      const res = await hub.call(method, path, { token: hub.admin });
      assertJsonError(res, 405, `${method} ${path}`);
      assert.equal(res.headers.allow, allowed);
    }
  });

  it('caps the request body size, whether its length is announced or not', async () => {
    // Padding with spaces keeps the body valid JSON at exactly the limit.
    const body = JSON.stringify({ username: 'nobody', password: 'x' });
    const atLimit = body + ' '.repeat(MAX_BODY_BYTES - body.length);
    assertJsonError(await hub.call('POST', '/api/auth/login', { raw: atLimit }), 401, 'at the limit');
    assertJsonError(await hub.call('POST', '/api/auth/login', { raw: `${atLimit} ` }), 413, 'one byte over');

    const chunked = await new Promise((resolve, reject) => {
      const headers = { 'Content-Type': 'application/json' };
      const req = http.request({ host: '127.0.0.1', port: hub.port, method: 'POST', path: '/api/auth/login', headers }, (res) => {
        let text = '';
        res.on('data', (c) => (text += c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, json: JSON.parse(text) }));
      });
      req.on('error', reject);
      const chunk = Buffer.alloc(64 * 1024, 0x20);
      for (let sent = 0; sent <= MAX_BODY_BYTES; sent += chunk.length) req.write(chunk);
      req.end();
    });
    assertJsonError(chunked, 413, 'streamed without a length');
    assert.equal((await hub.call('GET', '/api/health')).status, 200);
  });

  it('closes the connection after a 413 instead of reading an endless body', { timeout: 10000 }, async () => {
    const { socket, reply } = rawRequest(hub.port, loginHead(hub.port, 'Transfer-Encoding: chunked'));
    const chunk = `10000\r\n${' '.repeat(0x10000)}\r\n`;
    let sent = 0;
    const pour = () => {
      while (!socket.destroyed && sent < 1024 * MAX_BODY_BYTES) {
        sent += chunk.length;
        if (!socket.write(chunk)) return socket.once('drain', pour);
      }
    };
    pour();
    const closed = await Promise.race([reply.then(() => true), sleep(5000).then(() => false)]);
    socket.destroy();
    assert.ok(closed, `still open after ${sent} bytes`);
    assert.match(await reply, /^HTTP\/1\.1 413 /);
    assert.ok(sent < 64 * MAX_BODY_BYTES, `read ${sent} bytes`);
  });

  it('buffers a bounded number of bodies at once, each for a short time only', { timeout: BODY_TIMEOUT_MS + 15000 }, async () => {
    const extra = 4;
    // Bodies that take their time to arrive: a head, then a first kilobyte.
    const held = [];
    for (let i = 0; i < MAX_BODIES_AT_ONCE + extra; i++) {
      held.push(rawRequest(hub.port, loginHead(hub.port, `Content-Length: ${MAX_BODY_BYTES - 1}`), ' '.repeat(1024)));
    }
    const statuses = await Promise.all(held.map(async ({ reply }) => /^HTTP\/1\.1 (\d+)/.exec(await reply)?.[1]));
    const count = (status) => statuses.filter((s) => s === status).length;
    assert.equal(count('503'), extra, 'bodies past the bound are turned away');
    assert.equal(count('408'), MAX_BODIES_AT_ONCE, 'bodies that never end are dropped in time');
    const login = await hub.call('POST', '/api/auth/login', { body: { username: 'nobody', password: 'x' } });
    assert.equal(login.status, 401, 'the bound is free again');
  });

  it('answers unparseable HTTP with a JSON error', async () => {
    const reply = await rawRequest(hub.port, ['NONSENSE']).reply;
    assert.match(reply, /^HTTP\/1\.1 400 /);
    assert.match(reply, /Content-Type: application\/json/);
    assert.equal(typeof JSON.parse(reply.slice(reply.indexOf('\r\n\r\n') + 4)).error, 'string');
  });

  it('answers a failing handler with 500, keeps running and keeps its data consistent', async () => {
    const [first] = (await hub.call('GET', '/api/auth/pending', { token: hub.admin })).json.pending;
    rmSync(hub.dataDir, { recursive: true, force: true }); // the data folder vanishes
    assertJsonError(await hub.call('POST', `/api/auth/approve/${first.id}`, { token: hub.admin }), 500, 'approve');
    assert.equal((await hub.call('GET', '/api/health')).status, 200);
    const pending = (await hub.call('GET', '/api/auth/pending', { token: hub.admin })).json.pending;
    assert.ok(pending.some((p) => p.id === first.id), 'the failed approve must not stick');
    assert.ok(hub.lines.some((l) => /failed: .*ENOENT/.test(l)), 'the failure is logged');

    mkdirSync(hub.dataDir);
    assert.equal((await hub.call('POST', `/api/auth/approve/${first.id}`, { token: hub.admin })).status, 200);
  });

  it('logs one line per request with no password, token or query in it', async () => {
    const secret = 'very-secret-pass';
    await hub.call('POST', '/api/auth/change-password', {
      token: hub.admin,
      body: { currentPassword: settings.adminPassword, newPassword: secret },
    });
    await hub.call('GET', `/api/admin/logs?limit=2&note=${secret}`, { token: hub.admin });
    assert.ok(hub.lines.some((l) => l.includes('POST /api/auth/change-password 200')));
    for (const line of hub.lines) {
      for (const s of [settings.adminPassword, secret, hub.admin]) assert.ok(!line.includes(s), `secret in: ${line}`);
    }
  });
});
