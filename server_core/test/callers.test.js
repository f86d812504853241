// Whom the hub serves: programs on this machine that call it by its own
// address, such as the console, and never a web page, whether it comes through
// a rebound DNS name, a cross-site form or a WebSocket.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { WebSocket } from 'ws';
import { settings, suiteHub } from '../test_support/hub_harness.js';

const signUp = (username) => ({
  body: { username, password: 'pass-1234', displayName: `Name ${username}`, inviteCode: settings.inviteCode },
});

// Resolves to 'open', or to the status the handshake was refused with.
function connect(port, options) {
  const socket = new WebSocket(`ws://127.0.0.1:${port}`, options);
  return new Promise((resolve) => {
    socket.once('open', () => {
      socket.close();
      resolve('open');
    });
    socket.once('unexpected-response', (req, res) => {
      req.destroy();
      resolve(res.statusCode);
    });
  });
}

describe('callers', () => {
  const hub = suiteHub({ signIn: true });
  const pendingNames = async () =>
    (await hub.call('GET', '/api/auth/pending', { token: hub.admin })).json.pending.map((p) => p.username);

  it('serves only its own loopback address and port', async () => {
    const served = [`127.0.0.1:${hub.port}`, `localhost:${hub.port}`, `LocalHost:${hub.port}`, `[::1]:${hub.port}`];
    for (const host of served) {
      assert.equal((await hub.call('GET', '/api/health', { headers: { Host: host } })).status, 200, host);
    }
    const refused = ['attacker.example', `attacker.example:${hub.port}`, `localhost.attacker.example:${hub.port}`, '127.0.0.1', `127.0.0.1:${hub.port + 1}`, '10.0.0.5:8080'];
    for (const host of refused) {
      const res = await hub.call('GET', '/api/health', { headers: { Host: host } });
      assert.equal(res.status, 421, host);
      assert.equal(typeof res.json.error, 'string', host);
    }
    const signed = await hub.call('POST', '/api/auth/register', { ...signUp('rebound'), headers: { Host: 'attacker.example' } });
    assert.equal(signed.status, 421);
    assert.ok(!(await pendingNames()).includes('rebound'));
  });

  it('refuses requests a web page of another origin sends', async () => {
    for (const origin of ['http://evil.example', `http://attacker.example:${hub.port}`, 'null', `https://127.0.0.1:${hub.port}`]) {
      const res = await hub.call('GET', '/api/health', { headers: { Origin: origin } });
      assert.equal(res.status, 403, origin);
      assert.equal(typeof res.json.error, 'string', origin);
    }
    // A form or a fetch without preflight can send a text body only.
    const crossSite = await hub.call('POST', '/api/auth/register', {
      ...signUp('crosssite'),
      headers: { Origin: 'http://evil.example', 'Content-Type': 'text/plain' },
    });
    assert.equal(crossSite.status, 403);
    assert.ok(!(await pendingNames()).includes('crosssite'));
    const own = await hub.call('GET', '/api/health', { headers: { Origin: `http://127.0.0.1:${hub.port}` } });
    assert.equal(own.status, 200);
  });

  it('takes request bodies as JSON only', async () => {
    for (const type of ['text/plain', 'application/x-www-form-urlencoded', 'multipart/form-data; boundary=x', 'application/jsonp']) {
      const res = await hub.call('POST', '/api/auth/register', { ...signUp('texty'), headers: { 'Content-Type': type } });
      assert.equal(res.status, 415, type);
      assert.equal(typeof res.json.error, 'string', type);
    }
    const untyped = await hub.call('POST', '/api/auth/register', { raw: JSON.stringify(signUp('untyped').body), headers: { 'Content-Type': null } });
    assert.equal(untyped.status, 415, 'a body without a type');
    assert.ok(!(await pendingNames()).some((n) => n === 'texty' || n === 'untyped'));
    const typed = await hub.call('POST', '/api/auth/register', { ...signUp('typed'), headers: { 'Content-Type': 'Application/JSON; charset=utf-8' } });
    assert.equal(typed.status, 201);
  });

  it('serves requests without a body as the console and curl send them', async () => {
    const maya = await hub.login('maya', settings.demoPassword);
    const [first] = (await hub.call('GET', '/api/auth/pending', { token: hub.admin })).json.pending;
    // The console: a JSON type on every request, an empty body on a bare POST.
    assert.equal((await hub.call('POST', `/api/auth/approve/${first.id}`, { token: hub.admin, raw: '' })).status, 200);
    assert.equal((await hub.call('DELETE', `/api/auth/users/${first.id}`, { token: hub.admin })).status, 200);
    // curl -XPOST without -d: no type and no body.
    const lock = await hub.call('POST', '/api/files/2/lock', { token: maya, headers: { 'Content-Type': null } });
    assert.equal(lock.status, 200);
  });

  it('opens the event stream only for its own address and no foreign origin', async () => {
    assert.equal(await connect(hub.port), 'open', 'as the console connects');
    assert.equal(await connect(hub.port, { origin: `http://localhost:${hub.port}` }), 'open', 'its own origin');
    assert.equal(await connect(hub.port, { origin: 'http://evil.example' }), 403);
    assert.equal(await connect(hub.port, { headers: { Host: 'attacker.example' } }), 421);
  });
});
