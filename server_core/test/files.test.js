// What a signed-in user does with files: share, lock, unlock.

import assert from 'node:assert/strict';
import http from 'node:http';
import { before, describe, it } from 'node:test';
import { suiteHub } from '../test_support/hub_harness.js';

describe('files', () => {
  const hub = suiteHub({ signIn: true });
  let alice;
  let bob;
  before(async () => {
    alice = await hub.newUser(hub.admin, 'alice');
    bob = await hub.newUser(hub.admin, 'bob');
  });

  const share = (token, body) => hub.call('POST', '/api/files', { token, body });
  const files = async () => (await hub.call('GET', '/api/admin/files/all', { token: hub.admin })).json.files;
  const locks = async () => (await hub.call('GET', '/api/admin/locks', { token: hub.admin })).json.locks;

  it('share adds the file under its owner and logs an upload', async () => {
    const res = await share(alice.token, { filename: '  plans.pdf ', file_size: 1536 });
    assert.equal(res.status, 201);
    const listed = (await files()).find((f) => f.id === res.json.file.id);
    assert.deepEqual(
      { filename: listed.filename, owner_name: listed.owner_name, file_size: listed.file_size, is_locked: listed.is_locked },
      { filename: 'plans.pdf', owner_name: 'User alice', file_size: 1536, is_locked: 0 },
    );
    const users = (await hub.call('GET', '/api/admin/users', { token: hub.admin })).json.users;
    assert.equal(users.find((u) => u.id === alice.id).file_count, 1);
    const entry = await hub.latestLog(hub.admin);
    assert.equal(entry.event_type, 'file_upload');
    assert.match(entry.description, /plans\.pdf/);
  });

  it('share refuses bad metadata', async () => {
    const count = (await files()).length;
    const cases = [
      { filename: '', file_size: 1 },
      { filename: '   ', file_size: 1 },
      { filename: 'x'.repeat(256), file_size: 1 },
      { filename: 42, file_size: 1 },
      { file_size: 1 },
      { filename: 'a.txt' },
      { filename: 'a.txt', file_size: -1 },
      { filename: 'a.txt', file_size: 1.5 },
      { filename: 'a.txt', file_size: '10' },
    ];
    for (const body of cases) {
      const res = await share(alice.token, body);
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.equal(typeof res.json.error, 'string');
    }
    assert.equal((await files()).length, count);
  });

  it('lock and unlock follow who holds the lock', async () => {
    const id = (await share(alice.token, { filename: 'draft.md', file_size: 10 })).json.file.id;
    const path = (verb) => `/api/files/${id}/${verb}`;
    const steps = [
      { who: 'alice', verb: 'unlock', status: 409, locked: false },
      { who: 'alice', verb: 'lock', status: 200, locked: true, event: 'file_locked' },
      { who: 'bob', verb: 'lock', status: 409, locked: true },
      { who: 'alice', verb: 'lock', status: 409, locked: true },
      { who: 'bob', verb: 'unlock', status: 403, locked: true },
      { who: 'alice', verb: 'unlock', status: 200, locked: false, event: 'file_unlocked' },
      { who: 'bob', verb: 'lock', status: 200, locked: true },
    ];
    const tokens = { alice: alice.token, bob: bob.token };
    for (const s of steps) {
      const name = `${s.who} ${s.verb}`;
      const res = await hub.call('POST', path(s.verb), { token: tokens[s.who] });
      assert.equal(res.status, s.status, name);
      if (s.status !== 200) assert.equal(typeof res.json.error, 'string', name);
      assert.equal((await files()).find((f) => f.id === id).is_locked, s.locked ? 1 : 0, name);
      if (s.event) assert.equal((await hub.latestLog(hub.admin)).event_type, s.event, name);
    }
    const lock = (await locks()).find((l) => l.file_id === id);
    assert.deepEqual(
      { filename: lock.filename, locked_by_name: lock.locked_by_name, duration_minutes: lock.duration_minutes },
      { filename: 'draft.md', locked_by_name: 'User bob', duration_minutes: 0 },
    );
  });

  it('share fails for a user deleted while the request arrives', async () => {
    const carol = await hub.newUser(hub.admin, 'carol');
    const body = JSON.stringify({ filename: 'orphan.txt', file_size: 1 });
    const headers = { 'Content-Type': 'application/json', 'Content-Length': body.length, Authorization: `Bearer ${carol.token}` };
    const req = http.request({ host: '127.0.0.1', port: hub.port, method: 'POST', path: '/api/files', headers });
    const reply = new Promise((resolve, reject) => {
      req.on('response', (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode));
      });
      req.on('error', reject);
    });
    // The head and the first bytes arrive, then the account goes, then the rest.
    await new Promise((resolve) => req.write(body.slice(0, 5), resolve));
    assert.equal((await hub.call('DELETE', `/api/auth/users/${carol.id}`, { token: hub.admin })).status, 200);
    req.end(body.slice(5));
    assert.equal(await reply, 401);
    assert.ok(!(await files()).some((f) => f.filename === 'orphan.txt'));
  });

  it('lock and unlock refuse unknown and malformed file ids', async () => {
    for (const verb of ['lock', 'unlock']) {
      for (const [id, status] of [[9999, 404], ['abc', 400]]) {
        const res = await hub.call('POST', `/api/files/${id}/${verb}`, { token: alice.token });
        assert.equal(res.status, status, `${verb} ${id}`);
      }
    }
  });

  it('share, lock and unlock wait while the drive is ejected', async () => {
    const id = (await share(alice.token, { filename: 'paused.txt', file_size: 3 })).json.file.id;
    await hub.call('POST', '/api/admin/safe-eject', { token: hub.admin });
    const attempts = [
      ['/api/files', { filename: 'late.txt', file_size: 1 }],
      [`/api/files/${id}/lock`],
      [`/api/files/${id}/unlock`],
    ];
    for (const [path, body] of attempts) {
      const res = await hub.call('POST', path, { token: alice.token, body });
      assert.equal(res.status, 503, path);
      assert.match(res.json.error, /USB/);
    }
    await hub.call('POST', '/api/admin/usb-reinsert', { token: hub.admin });
    assert.equal((await hub.call('POST', `/api/files/${id}/lock`, { token: alice.token })).status, 200);
  });
});
