// The admin's lists and actions, checked against the demo data a fresh hub
// starts with.

import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, it } from 'node:test';
import { settings, startTestHub, suiteHub } from '../test_support/hub_harness.js';

const TIMESTAMP = /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/;
const isInt = (v) => Number.isInteger(v);
const isText = (v) => typeof v === 'string' && v.length > 0;

// The keys the console reads from each list, with a check for each value.
const LISTS = [
  { path: '/api/auth/pending', key: 'pending', fields: { id: isInt, display_name: isText, username: isText, created_at: (v) => TIMESTAMP.test(v) } },
  { path: '/api/admin/users', key: 'users', fields: { id: isInt, display_name: isText, username: isText, file_count: isInt, role: (v) => ['admin', 'user'].includes(v) } },
  { path: '/api/admin/files/all', key: 'files', fields: { id: isInt, filename: isText, owner_name: isText, file_size: isInt, is_locked: (v) => v === 0 || v === 1 } },
  { path: '/api/admin/locks', key: 'locks', fields: { file_id: isInt, filename: isText, locked_by_name: isText, duration_minutes: isInt } },
  { path: '/api/admin/logs?limit=20', key: 'logs', fields: { timestamp: (v) => TIMESTAMP.test(v), event_type: isText, description: isText } },
];

describe('admin lists', () => {
  const hub = suiteHub({ signIn: true });
  const get = async (path) => {
    const res = await hub.call('GET', path, { token: hub.admin });
    assert.equal(res.status, 200, path);
    return res.json;
  };

  it('hold demo records with every key the console reads', async () => {
    for (const { path, key, fields } of LISTS) {
      const list = (await get(path))[key];
      assert.ok(Array.isArray(list) && list.length >= 2, `${key} should hold demo records`);
      for (const item of list) {
        for (const [field, check] of Object.entries(fields)) {
          assert.ok(check(item[field]), `${key}: bad ${field} ${JSON.stringify(item[field])}`);
        }
      }
    }
  });

  it('give the logs tab an entry of each colour among the newest 20 it shows', async () => {
    const types = (await get('/api/admin/logs?limit=20')).logs.map((l) => l.event_type);
    const kinds = {
      red: (t) => t.includes('error') || t.includes('fail'),
      upload: (t) => t.includes('upload'),
      approve: (t) => t.includes('approve'),
      grey: (t) => !['error', 'fail', 'upload', 'approve'].some((word) => t.includes(word)),
    };
    for (const [kind, test] of Object.entries(kinds)) assert.ok(types.some(test), `no ${kind} entry in ${types}`);
  });

  it('agree with each other about owners, counts and locks', async () => {
    const { users } = await get('/api/admin/users');
    const { files } = await get('/api/admin/files/all');
    const { locks } = await get('/api/admin/locks');
    assert.deepEqual(
      users.filter((u) => u.role === 'admin').map((u) => u.username),
      [settings.adminUsername],
    );
    for (const u of users) {
      assert.equal(u.file_count, files.filter((f) => f.owner_name === u.display_name).length, u.username);
    }
    assert.deepEqual(
      files.filter((f) => f.is_locked === 1).map((f) => f.id).sort(),
      locks.map((l) => l.file_id).sort(),
    );
    assert.ok(files.some((f) => f.is_locked === 0));
  });

  it('report the USB drive as connected with its details, and the hub as healthy', async () => {
    const usb = await get('/api/admin/usb-status');
    assert.equal(usb.connected, true);
    assert.equal(typeof usb.info, 'object');
    assert.notEqual(usb.info, null);
    const health = (await hub.call('GET', '/api/health')).json;
    assert.deepEqual(health, { status: 'ok', hubInitialized: true, connectedUsers: 0, inviteCode: settings.inviteCode });
  });

  it('give the newest log entries first, at most the limit asked for', async () => {
    const all = (await get('/api/admin/logs?limit=1000')).logs;
    assert.ok(all.length > 5);
    const ids = all.map((l) => l.id);
    assert.deepEqual(ids, [...ids].sort((a, b) => b - a));
    assert.equal(all[0].event_type, 'user_login', 'the sign-in of this test is the newest');
    for (const limit of [1, 3, all.length + 5]) {
      assert.deepEqual((await get(`/api/admin/logs?limit=${limit}`)).logs, all.slice(0, limit), `limit ${limit}`);
    }
    assert.deepEqual((await get('/api/admin/logs')).logs, all, 'no limit gives up to 100');
  });

  it('refuse a bad log limit', async () => {
    for (const limit of ['0', '-1', 'abc', '2.5', '1001', '']) {
      const res = await hub.call('GET', `/api/admin/logs?limit=${limit}`, { token: hub.admin });
      assert.equal(res.status, 400, `limit "${limit}"`);
      assert.equal(typeof res.json.error, 'string');
    }
  });
});

describe('admin actions', () => {
  let hub;
  let admin;
  // A fresh hub for each case keeps the demo ids predictable.
  beforeEach(async () => {
    hub = await startTestHub();
    admin = await hub.adminToken();
  });
  afterEach(() => hub.close());
  const act = (method, path) => hub.call(method, path, { token: admin });
  const list = async (path, key) => (await act('GET', path)).json[key];

  it('approve moves a sign-up into the users and logs it', async () => {
    const [first] = await list('/api/auth/pending', 'pending');
    const res = await act('POST', `/api/auth/approve/${first.id}`);
    assert.equal(res.status, 200);
    assert.equal(res.json.success, true);
    assert.ok(!(await list('/api/auth/pending', 'pending')).some((p) => p.id === first.id));
    const user = (await list('/api/admin/users', 'users')).find((u) => u.id === first.id);
    assert.equal(user?.role, 'user');
    assert.equal(user.file_count, 0);
    const entry = await hub.latestLog(admin);
    assert.equal(entry.event_type, 'user_approved');
    assert.match(entry.description, new RegExp(first.display_name));
  });

  it('deny removes a sign-up without making it a user and logs it', async () => {
    const [first] = await list('/api/auth/pending', 'pending');
    assert.equal((await act('POST', `/api/auth/deny/${first.id}`)).status, 200);
    assert.ok(!(await list('/api/auth/pending', 'pending')).some((p) => p.id === first.id));
    assert.ok(!(await list('/api/admin/users', 'users')).some((u) => u.id === first.id));
    assert.equal((await hub.latestLog(admin)).event_type, 'user_denied');
  });

  it('approve and deny refuse ids that are unknown, not pending or malformed', async () => {
    const [maya] = (await list('/api/admin/users', 'users')).filter((u) => u.role === 'user');
    const [first] = await list('/api/auth/pending', 'pending');
    await act('POST', `/api/auth/deny/${first.id}`);
    for (const verb of ['approve', 'deny']) {
      for (const [id, status] of [[9999, 404], [maya.id, 409], [first.id, 409], ['abc', 400], ['0', 400], ['1.5', 400]]) {
        const res = await act('POST', `/api/auth/${verb}/${id}`);
        assert.equal(res.status, status, `${verb} ${id}`);
        assert.equal(typeof res.json.error, 'string');
      }
    }
  });

  it('delete removes a user with their files and releases the locks they hold', async () => {
    const users = await list('/api/admin/users', 'users');
    const locks = await list('/api/admin/locks', 'locks');
    // Someone who both owns files and holds a lock on another's file.
    const victim = users.find((u) => u.file_count > 0 && locks.some((l) => l.locked_by_name === u.display_name));
    assert.ok(victim, 'demo data should have such a user');
    const res = await act('DELETE', `/api/auth/users/${victim.id}`);
    assert.equal(res.status, 200);
    assert.ok(!(await list('/api/admin/users', 'users')).some((u) => u.id === victim.id));
    const files = await list('/api/admin/files/all', 'files');
    assert.ok(!files.some((f) => f.owner_name === victim.display_name));
    assert.ok(!(await list('/api/admin/locks', 'locks')).some((l) => l.locked_by_name === victim.display_name));
    assert.equal((await hub.latestLog(admin)).event_type, 'user_deleted');
  });

  it('delete refuses the admin, unknown ids and malformed ids', async () => {
    const adminId = (await list('/api/admin/users', 'users')).find((u) => u.role === 'admin').id;
    for (const [id, status] of [[adminId, 403], [9999, 404], ['x', 400]]) {
      const res = await act('DELETE', `/api/auth/users/${id}`);
      assert.equal(res.status, status, `delete ${id}`);
      assert.equal(typeof res.json.error, 'string');
    }
    assert.ok((await list('/api/admin/users', 'users')).some((u) => u.id === adminId));
  });

  it('break-lock frees the file and logs it; refuses unlocked and unknown files', async () => {
    const [lock] = await list('/api/admin/locks', 'locks');
    assert.equal((await act('POST', `/api/admin/break-lock/${lock.file_id}`)).status, 200);
    assert.ok(!(await list('/api/admin/locks', 'locks')).some((l) => l.file_id === lock.file_id));
    const file = (await list('/api/admin/files/all', 'files')).find((f) => f.id === lock.file_id);
    assert.equal(file.is_locked, 0);
    const entry = await hub.latestLog(admin);
    assert.equal(entry.event_type, 'lock_broken');
    assert.match(entry.description, new RegExp(lock.locked_by_name));
    for (const [id, status] of [[lock.file_id, 409], [9999, 404], ['-3', 400]]) {
      const res = await act('POST', `/api/admin/break-lock/${id}`);
      assert.equal(res.status, status, `break-lock ${id}`);
      assert.equal(typeof res.json.error, 'string');
    }
  });

  it('safe eject releases the drive until it is reinserted', async () => {
    const steps = [
      { path: '/api/admin/safe-eject', status: 200, connected: false, event: 'usb_ejected' },
      { path: '/api/admin/safe-eject', status: 409, connected: false },
      { path: '/api/admin/usb-reinsert', status: 200, connected: true, event: 'usb_reinserted' },
      { path: '/api/admin/usb-reinsert', status: 409, connected: true },
    ];
    for (const step of steps) {
      const res = await act('POST', step.path);
      assert.equal(res.status, step.status, step.path);
      const usb = (await act('GET', '/api/admin/usb-status')).json;
      assert.equal(usb.connected, step.connected, step.path);
      assert.equal(usb.info === null, !step.connected, 'info only while connected');
      if (step.event) assert.equal((await hub.latestLog(admin)).event_type, step.event);
    }
  });
});
