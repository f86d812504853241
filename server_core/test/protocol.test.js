// How the hub answers bad requests and its own failures: always a JSON
// object with an "error" text, and the server stays up.

import assert from 'node:assert/strict';
import { mkdirSync, rmSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { describe, it } from 'node:test';
import { MAX_BODY_BYTES } from '../src/http_json.js';
import { settings, suiteHub } from '../test_support/hub_harness.js';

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
      const req = http.request({ host: '127.0.0.1', port: hub.port, method: 'POST', path: '/api/auth/login' }, (res) => {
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

  it('answers unparseable HTTP with a JSON error', async () => {
    const reply = await new Promise((resolve, reject) => {
      const socket = net.connect(hub.port, '127.0.0.1', () => socket.write('NONSENSE\r\n\r\n'));
      let text = '';
      socket.on('data', (c) => (text += c));
      socket.on('end', () => resolve(text));
      socket.on('error', reject);
    });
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
