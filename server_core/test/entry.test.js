// The real entry script as a child process: start-up, refused starts, and
// what survives a restart.

import assert from 'node:assert/strict';
import { existsSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { request, settings, spawnHub, tempDir } from '../test_support/hub_harness.js';

const dirs = [];
function freshDir() {
  const dir = tempDir();
  dirs.push(dir);
  return dir;
}
after(() => dirs.forEach((d) => rmSync(d, { recursive: true, force: true })));

async function stop(hub) {
  hub.child.kill('SIGTERM');
  return hub.exited;
}

describe('entry script', () => {
  it('starts from another folder with the committed settings and stops cleanly on SIGTERM', async () => {
    const hub = spawnHub({ env: { HUB_DATA_DIR: freshDir() }, cwd: freshDir() });
    const port = await hub.started;
    assert.ok(port > 0);
    const health = await request(port, 'GET', '/api/health');
    assert.equal(health.status, 200);
    assert.equal(health.json.status, 'ok');

    const login = await request(port, 'POST', '/api/auth/login', {
      body: { username: settings.adminUsername, password: settings.adminPassword },
    });
    assert.equal(login.status, 200);
    await request(port, 'GET', '/api/admin/users', { token: login.json.token });

    assert.equal(await stop(hub), 0);
    assert.match(hub.output.stdout, /POST \/api\/auth\/login 200/);
    for (const secret of [settings.adminPassword, login.json.token]) {
      assert.ok(!hub.output.stdout.includes(secret), 'a secret reached stdout');
      assert.ok(!hub.output.stderr.includes(secret), 'a secret reached stderr');
    }
  });

  it('keeps a changed password and new accounts across a restart', async () => {
    const dataDir = freshDir();
    const settingsFile = join(freshDir(), 'custom.json');
    writeFileSync(settingsFile, JSON.stringify({ ...settings, adminUsername: 'keeper' }));
    const env = { HUB_DATA_DIR: dataDir, HUB_SETTINGS: settingsFile };
    const newPassword = 'fresh-pass';

    const first = spawnHub({ env });
    let port = await first.started;
    const token = (
      await request(port, 'POST', '/api/auth/login', { body: { username: 'keeper', password: settings.adminPassword } })
    ).json.token;
    const change = await request(port, 'POST', '/api/auth/change-password', {
      token,
      body: { currentPassword: settings.adminPassword, newPassword },
    });
    assert.equal(change.status, 200);
    const reg = await request(port, 'POST', '/api/auth/register', {
      body: { username: 'survivor', password: 'pass-1234', displayName: 'Survivor', inviteCode: settings.inviteCode },
    });
    assert.equal(reg.status, 201);
    assert.equal(await stop(first), 0);

    const second = spawnHub({ env });
    port = await second.started;
    const login = (password) =>
      request(port, 'POST', '/api/auth/login', { body: { username: 'keeper', password } });
    assert.equal((await login(settings.adminPassword)).status, 401);
    const fresh = await login(newPassword);
    assert.equal(fresh.status, 200);
    const oldToken = await request(port, 'GET', '/api/auth/pending', { token });
    assert.equal(oldToken.status, 401, 'tokens must not survive a restart');
    const pending = await request(port, 'GET', '/api/auth/pending', { token: fresh.json.token });
    assert.ok(pending.json.pending.some((p) => p.username === 'survivor'));
    assert.equal(await stop(second), 0);
  });

  it('exits with code 1 and says why when it cannot start', async () => {
    const blocker = net.createServer();
    await new Promise((resolve) => blocker.listen(0, '127.0.0.1', resolve));
    const takenPort = String(blocker.address().port);
    const badSettings = join(freshDir(), 'bad.json');
    writeFileSync(badSettings, JSON.stringify({ ...settings, adminPassword: 'abc' }));
    const corruptData = freshDir();
    writeFileSync(join(corruptData, 'hub.json'), '{ not json');

    const cases = [
      { name: 'port taken', env: { HUB_PORT: takenPort }, stderr: new RegExp(`Port ${takenPort} .*already in use`) },
      { name: 'port not a number', env: { HUB_PORT: 'eighty' }, stderr: /HUB_PORT/ },
      { name: 'port out of range', env: { HUB_PORT: '70000' }, stderr: /HUB_PORT/ },
      { name: 'settings file missing', env: { HUB_SETTINGS: join(freshDir(), 'none.json') }, stderr: /Cannot read settings/ },
      { name: 'settings invalid', env: { HUB_SETTINGS: badSettings }, stderr: /adminPassword/ },
      { name: 'data file corrupt', env: { HUB_DATA_DIR: corruptData }, stderr: /not valid JSON/ },
      { name: 'unknown seed', env: { HUB_SEED: 'huge' }, stderr: /HUB_SEED must be one of demo, scale/ },
      { name: 'unknown update switch', env: { HUB_UPDATE: 'yes' }, stderr: /HUB_UPDATE must be one of off, on, forced/ },
    ];
    try {
      for (const c of cases) {
        const hub = spawnHub({ env: { HUB_DATA_DIR: freshDir(), ...c.env } });
        assert.equal(await hub.exited, 1, c.name);
        assert.match(hub.output.stderr, c.stderr, c.name);
        assert.doesNotMatch(hub.output.stdout, /listening/, c.name);
      }
    } finally {
      blocker.close();
    }
  });

  it('keeps serving after whoever read its output has gone', async () => {
    const hub = spawnHub({ env: { HUB_DATA_DIR: freshDir() } });
    const port = await hub.started;
    hub.child.stdout.destroy();
    hub.child.stderr.destroy();
    // Each request logs a line into the closed pipes.
    for (let i = 0; i < 3; i++) {
      const login = await request(port, 'POST', '/api/auth/login', { body: { username: 'nobody', password: 'x' } });
      assert.equal(login.status, 401);
    }
    assert.equal((await request(port, 'GET', '/api/health')).status, 200);
    assert.equal(await stop(hub), 0);
  });

  it('creates a missing data folder on first start', async () => {
    const dataDir = join(freshDir(), 'nested', 'data');
    const hub = spawnHub({ env: { HUB_DATA_DIR: dataDir } });
    const port = await hub.started;
    assert.equal((await request(port, 'GET', '/api/health')).status, 200);
    assert.equal(await stop(hub), 0);
    assert.ok(existsSync(join(dataDir, 'hub.json')));
  });
});
