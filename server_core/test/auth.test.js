// Sign-in, sign-up, tokens and password changes.

import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { FIRST_LOCK_MS, FREE_SIGN_IN_ATTEMPTS, MAX_LOCK_MS } from '../src/auth.js';
import { createDemoData } from '../src/demo.js';
import { MAX_PENDING_SIGNUPS } from '../src/routes.js';
import { settings, startTestHub, suiteHub } from '../test_support/hub_harness.js';

const ADMIN_ROUTES = [
  ['GET', '/api/auth/pending'],
  ['GET', '/api/admin/users'],
  ['GET', '/api/admin/files/all'],
  ['GET', '/api/admin/locks'],
  ['GET', '/api/admin/logs?limit=5'],
  ['GET', '/api/admin/usb-status'],
  ['POST', '/api/auth/approve/5'],
  ['POST', '/api/auth/deny/5'],
  ['DELETE', '/api/auth/users/2'],
  ['POST', '/api/admin/break-lock/1'],
  ['POST', '/api/admin/safe-eject'],
  ['POST', '/api/admin/usb-reinsert'],
];
const ACCOUNT_ROUTES = [
  ['POST', '/api/auth/change-password'],
  ['POST', '/api/files'],
  ['POST', '/api/files/2/lock'],
  ['POST', '/api/files/2/unlock'],
];

const register = (hub, fields) =>
  hub.call('POST', '/api/auth/register', {
    body: { username: 'newbie', password: 'pass-1234', displayName: 'New Bie', inviteCode: settings.inviteCode, ...fields },
  });

describe('sign-in', () => {
  const hub = suiteHub();

  it('gives the admin a token and the account', async () => {
    const res = await hub.call('POST', '/api/auth/login', {
      body: { username: settings.adminUsername, password: settings.adminPassword },
    });
    assert.equal(res.status, 200);
    assert.equal(typeof res.json.token, 'string');
    assert.ok(res.json.token.length >= 32);
    assert.equal(res.json.user.role, 'admin');
    const again = await hub.adminToken();
    assert.notEqual(again, res.json.token, 'each sign-in gets its own token');
  });

  it('refuses bad credentials, unapproved accounts and bad input', async () => {
    const admin = await hub.adminToken();
    const denied = (await register(hub, { username: 'refused' })).json.id;
    await hub.call('POST', `/api/auth/deny/${denied}`, { token: admin });
    const cases = [
      { name: 'wrong password', body: { username: settings.adminUsername, password: 'nope' }, status: 401 },
      { name: 'unknown user', body: { username: 'ghost', password: 'whatever' }, status: 401 },
      { name: 'pending sign-up', body: { username: 'lena', password: settings.demoPassword }, status: 403, error: /waiting/ },
      { name: 'denied sign-up', body: { username: 'refused', password: 'pass-1234' }, status: 403, error: /denied/ },
      { name: 'missing password', body: { username: settings.adminUsername }, status: 400 },
      { name: 'password not text', body: { username: settings.adminUsername, password: 123 }, status: 400 },
      { name: 'empty username', body: { username: '', password: 'x' }, status: 400 },
      { name: 'huge username', body: { username: 'u'.repeat(1001), password: 'x' }, status: 400 },
    ];
    for (const c of cases) {
      const res = await hub.call('POST', '/api/auth/login', { body: c.body });
      assert.equal(res.status, c.status, c.name);
      assert.equal(typeof res.json.error, 'string', c.name);
      if (c.error) assert.match(res.json.error, c.error, c.name);
      assert.equal(res.json.token, undefined, c.name);
    }
  });

  it('lets any number of correct sign-ins in at once', async () => {
    const own = await startTestHub();
    try {
      const signIn = (password) =>
        own.call('POST', '/api/auth/login', { body: { username: settings.adminUsername, password } });
      const all = await Promise.all(Array.from({ length: 200 }, () => signIn(settings.adminPassword)));
      assert.deepEqual(all.filter((r) => r.status !== 200).map((r) => r.json.error), []);
      assert.equal(new Set(all.map((r) => r.json.token)).size, 200);

      // A few failures, fewer than the free ones, hold up no one either.
      for (let i = 0; i < FREE_SIGN_IN_ATTEMPTS - 1; i++) assert.equal((await signIn(`guess-${i}`)).status, 401);
      const after = await Promise.all(Array.from({ length: 50 }, () => signIn(settings.adminPassword)));
      assert.deepEqual(after.filter((r) => r.status !== 200).map((r) => r.json.error), []);
    } finally {
      await own.close();
    }
  });

  it('logs failed sign-ins without the password', async () => {
    const admin = await hub.adminToken();
    await hub.call('POST', '/api/auth/login', { body: { username: 'maya', password: 'secret-guess' } });
    const entry = await hub.latestLog(admin);
    assert.equal(entry.event_type, 'login_failed');
    assert.match(entry.description, /@maya/);
    assert.ok(!entry.description.includes('secret-guess'));
  });

  it('slows down guessing at one account briefly and logs the guesses as one entry', { timeout: MAX_LOCK_MS + 30000 }, async () => {
    const own = await startTestHub();
    try {
      const logs = async () => (await own.call('GET', '/api/admin/logs?limit=1000', { token })).json.logs;
      const signIn = (username, password) => own.call('POST', '/api/auth/login', { body: { username, password } });
      const token = await own.adminToken();
      const earlier = await logs();

      const statuses = [];
      for (let i = 0; i < 1100; i++) statuses.push((await signIn(settings.adminUsername, `guess-${i}`)).status);
      const checked = statuses.filter((s) => s === 401).length;
      assert.ok(checked < 20, `${checked} guesses were checked`);
      assert.equal(checked + statuses.filter((s) => s === 429).length, statuses.length);

      const locked = await signIn(settings.adminUsername, settings.adminPassword);
      assert.equal(locked.status, 429, 'the right password waits too');
      assert.match(locked.json.error, /try again in \d+ seconds?/);
      const retryAfter = Number(locked.headers['retry-after']);
      assert.ok(retryAfter >= 1 && retryAfter <= MAX_LOCK_MS / 1000, `Retry-After ${retryAfter}`);
      assert.equal((await signIn('maya', settings.demoPassword)).status, 200, 'other accounts are not held up');

      // Guesses sent at once get no more answers than guesses one by one: the free ones
      // and one more, then one each time a lock runs out while the rest are checked
      // (on a slow machine fifty checks outlast the first lock).
      const burstStart = Date.now();
      const burst = await Promise.all(Array.from({ length: 50 }, () => signIn('jonas', 'wrong')));
      const locksRunOut = Math.floor((Date.now() - burstStart) / FIRST_LOCK_MS);
      const answered = burst.filter((r) => r.status === 401).length;
      assert.ok(answered <= FREE_SIGN_IN_ATTEMPTS + 1 + locksRunOut, `a burst is checked: ${answered} answers`);
      for (let i = 0; i < 20; i++) assert.equal((await signIn(`ghost${i}`, 'x')).status, 401);
      const after = await logs();
      for (const entry of earlier) assert.ok(after.some((l) => l.id === entry.id), `entry ${entry.id} was pushed out`);
      const failed = after.filter((l) => l.event_type === 'login_failed' && !earlier.some((e) => e.id === l.id));
      assert.equal(failed.length, 3, JSON.stringify(failed));
      assert.match(failed.find((l) => l.description.includes(`@${settings.adminUsername}`)).description, new RegExp(`\\(${checked} times\\)`));
      assert.match(failed.find((l) => l.description.includes('@ghost19')).description, /unknown.*20 times/);

      await sleep(retryAfter * 1000);
      assert.equal((await signIn(settings.adminUsername, settings.adminPassword)).status, 200, 'the admin gets in once the wait is over');
    } finally {
      await own.close();
    }
  });

  it('lets demo users sign in with the demo password', async () => {
    assert.equal(typeof (await hub.login('maya', settings.demoPassword)), 'string');
  });
});

describe('sign-up', () => {
  const hub = suiteHub();

  it('adds a pending sign-up that the admin sees and can approve into a working account', async () => {
    const admin = await hub.adminToken();
    const res = await register(hub, {});
    assert.equal(res.status, 201);
    assert.equal(res.json.status, 'pending');
    assert.equal((await hub.latestLog(admin)).event_type, 'user_registered');
    const pending = (await hub.call('GET', '/api/auth/pending', { token: admin })).json.pending;
    const { created_at: createdAt, ...record } = pending.find((p) => p.id === res.json.id);
    assert.deepEqual(record, { id: res.json.id, username: 'newbie', display_name: 'New Bie' });
    assert.match(createdAt, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    await hub.call('POST', `/api/auth/approve/${res.json.id}`, { token: admin });
    assert.equal(typeof (await hub.login('newbie', 'pass-1234')), 'string');
  });

  it('refuses bad sign-ups', async () => {
    await register(hub, { username: 'taken' });
    const cases = [
      { name: 'username too short', fields: { username: 'ab' }, status: 400 },
      { name: 'username with spaces', fields: { username: 'two words' }, status: 400 },
      { name: 'username not text', fields: { username: 7 }, status: 400 },
      { name: 'password too short', fields: { username: 'shorty', password: 'abc' }, status: 400 },
      { name: 'display name blank', fields: { username: 'blank', displayName: '   ' }, status: 400 },
      { name: 'display name missing', fields: { username: 'nameless', displayName: undefined }, status: 400 },
      { name: 'wrong invite code', fields: { username: 'sneaky', inviteCode: 'WRONG' }, status: 403 },
      { name: 'no invite code', fields: { username: 'sneaky', inviteCode: undefined }, status: 403 },
      { name: 'username taken', fields: { username: 'taken' }, status: 409 },
      { name: 'admin name taken', fields: { username: settings.adminUsername }, status: 409 },
    ];
    for (const c of cases) {
      const res = await register(hub, c.fields);
      assert.equal(res.status, c.status, c.name);
      assert.equal(typeof res.json.error, 'string', c.name);
    }
    const pending = (await hub.call('GET', '/api/auth/pending', { token: await hub.adminToken() })).json.pending;
    assert.equal(pending.filter((p) => p.username === 'taken').length, 1);
  });

  it('takes no more sign-ups while the most it keeps wait for approval', async () => {
    const data = await createDemoData(settings);
    const { password } = data.users[0];
    const waiting = data.users.filter((u) => u.status === 'pending').length;
    for (let i = waiting; i < MAX_PENDING_SIGNUPS - 1; i++) {
      data.users.push({ id: data.nextId.user++, username: `queued${i}`, display_name: `Queued ${i}`, role: 'user', status: 'pending', password, created_at: Date.now() });
    }
    const full = await startTestHub({}, { data });
    try {
      assert.equal((await register(full, { username: 'lastone' })).status, 201);
      const refused = await register(full, { username: 'toomany' });
      assert.equal(refused.status, 503);
      assert.match(refused.json.error, /waiting for approval/);
      const admin = await full.adminToken();
      const pending = (await full.call('GET', '/api/auth/pending', { token: admin })).json.pending;
      assert.equal(pending.length, MAX_PENDING_SIGNUPS);
      await full.call('POST', `/api/auth/deny/${pending[0].id}`, { token: admin });
      assert.equal((await register(full, { username: 'toomany' })).status, 201, 'a handled sign-up makes room');
    } finally {
      await full.close();
    }
  });

  it('needs no invite code when the settings have none', async () => {
    const open = await startTestHub({ inviteCode: null });
    try {
      assert.equal((await open.call('GET', '/api/health')).json.inviteCode, null);
      assert.equal((await register(open, { inviteCode: undefined })).status, 201);
    } finally {
      await open.close();
    }
  });
});

describe('tokens', () => {
  const hub = suiteHub();
  let userToken;
  before(async () => {
    userToken = await hub.login('maya', settings.demoPassword);
  });

  it('refuses protected requests without a valid token', async () => {
    const badHeaders = [
      { name: 'no header', headers: {} },
      { name: 'unknown token', headers: { Authorization: 'Bearer not-a-real-token' } },
      { name: 'empty bearer', headers: { Authorization: 'Bearer ' } },
      { name: 'other scheme', headers: { Authorization: `Basic ${userToken}` } },
    ];
    for (const [method, path] of [...ADMIN_ROUTES, ...ACCOUNT_ROUTES]) {
      for (const { name, headers } of badHeaders) {
        const res = await hub.call(method, path, { headers, body: {} });
        assert.equal(res.status, 401, `${method} ${path}, ${name}`);
        assert.equal(typeof res.json.error, 'string');
      }
    }
  });

  it('refuses admin requests with a user token and changes nothing', async () => {
    for (const [method, path] of ADMIN_ROUTES) {
      const res = await hub.call(method, path, { token: userToken });
      assert.equal(res.status, 403, `${method} ${path}`);
      assert.equal(typeof res.json.error, 'string');
    }
    const admin = await hub.adminToken();
    const usb = (await hub.call('GET', '/api/admin/usb-status', { token: admin })).json;
    assert.equal(usb.connected, true);
    const pending = (await hub.call('GET', '/api/auth/pending', { token: admin })).json.pending;
    assert.ok(pending.some((p) => p.id === 5));
  });

  it('stops accepting a deleted user\'s token', async () => {
    const admin = await hub.adminToken();
    const { id, token } = await hub.newUser(admin, 'shortlived');
    assert.equal((await hub.call('POST', '/api/files', { token, body: { filename: 'a.txt', file_size: 1 } })).status, 201);
    await hub.call('DELETE', `/api/auth/users/${id}`, { token: admin });
    assert.equal((await hub.call('POST', '/api/files', { token, body: { filename: 'b.txt', file_size: 1 } })).status, 401);
  });
});

describe('change password', () => {
  const hub = suiteHub();

  const change = (token, body) => hub.call('POST', '/api/auth/change-password', { token, body });

  it('refuses a wrong current password, a short new one and bad input', async () => {
    const token = await hub.adminToken();
    const cases = [
      { name: 'wrong current', body: { currentPassword: 'wrong', newPassword: 'long-enough' }, status: 403 },
      { name: 'new too short', body: { currentPassword: settings.adminPassword, newPassword: 'abc' }, status: 400 },
      { name: 'new missing', body: { currentPassword: settings.adminPassword }, status: 400 },
      { name: 'current missing', body: { newPassword: 'long-enough' }, status: 400 },
      { name: 'new not text', body: { currentPassword: settings.adminPassword, newPassword: 12345 }, status: 400 },
    ];
    for (const c of cases) {
      const res = await change(token, c.body);
      assert.equal(res.status, c.status, c.name);
      assert.equal(typeof res.json.error, 'string', c.name);
    }
    assert.equal(typeof (await hub.adminToken()), 'string', 'the password must be unchanged');
  });

  it('accepts exactly four characters, switches the password and ends the other sessions', async () => {
    const token = await hub.adminToken();
    const otherSession = await hub.adminToken();
    const res = await change(token, { currentPassword: settings.adminPassword, newPassword: 'four' });
    assert.equal(res.status, 200);
    assert.equal(res.json.success, true);
    assert.equal((await hub.latestLog(token)).event_type, 'password_changed');

    const oldLogin = await hub.call('POST', '/api/auth/login', {
      body: { username: settings.adminUsername, password: settings.adminPassword },
    });
    assert.equal(oldLogin.status, 401);
    assert.equal(typeof (await hub.login(settings.adminUsername, 'four')), 'string');
    assert.equal((await hub.call('GET', '/api/auth/pending', { token })).status, 200, 'own session stays');
    assert.equal((await hub.call('GET', '/api/auth/pending', { token: otherSession })).status, 401);
  });

  it('works for a non-admin account too', async () => {
    const token = await hub.login('jonas', settings.demoPassword);
    assert.equal((await change(token, { currentPassword: settings.demoPassword, newPassword: 'jonas-new' })).status, 200);
    assert.equal(typeof (await hub.login('jonas', 'jonas-new')), 'string');
  });
});
