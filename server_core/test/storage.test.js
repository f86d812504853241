// The data file on disk: nothing acknowledged is lost when writes fail, no
// temporary files pile up, and nobody else on the machine can read it.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { request, settings, spawnHub, startTestHub, tempDir } from '../test_support/hub_harness.js';

const dirs = [];
function freshDir() {
  const dir = tempDir();
  dirs.push(dir);
  return dir;
}
// A hub still running after a failed check must not keep the test process alive.
const spawned = [];
function launch(options) {
  const hub = spawnHub(options);
  spawned.push(hub);
  return hub;
}
after(() => {
  for (const hub of spawned) if (hub.child.exitCode === null) hub.child.kill('SIGKILL');
  dirs.forEach((d) => rmSync(d, { recursive: true, force: true }));
});

async function stop(hub) {
  hub.child.kill('SIGTERM');
  return hub.exited;
}

const signUp = (port, username) =>
  request(port, 'POST', '/api/auth/register', {
    body: { username, password: 'pass-1234', displayName: `Name ${username}`, inviteCode: settings.inviteCode },
  });

describe('data file', { timeout: 30000 }, () => {
  it('refuses a change it cannot write whole and keeps every acknowledged one', async () => {
    const dataDir = freshDir();
    // Room for the demo data and a dozen sign-ups, as on a disk about to fill up.
    const full = launch({ env: { HUB_DATA_DIR: dataDir }, fileSizeLimitKiB: 12 });
    let port = await full.started;
    const acknowledged = [];
    let refused;
    for (let i = 0; i < 200 && !refused; i++) {
      const res = await signUp(port, `filler${i}`);
      if (res.status === 201) acknowledged.push(`filler${i}`);
      else refused = { res, username: `filler${i}` };
    }
    assert.ok(refused, 'a sign-up past the space left must fail');
    assert.ok(acknowledged.length > 0, 'sign-ups that fit must succeed');
    assert.ok(refused.res.status >= 500, `status ${refused.res.status}`);
    assert.equal(typeof refused.res.json?.error, 'string');
    assert.equal((await request(port, 'GET', '/api/health')).status, 200, 'the hub keeps running');
    assert.equal((await signUp(port, 'oneMore')).status >= 500, true, 'it keeps refusing while the disk is full');
    assert.equal(await stop(full), 0);
    assert.deepEqual(readdirSync(dataDir), ['hub.json'], 'no temporary file is left behind');
    JSON.parse(readFileSync(join(dataDir, 'hub.json'), 'utf8'));

    // Started again with no room at all, it serves what it has and refuses changes.
    const again = launch({ env: { HUB_DATA_DIR: dataDir }, fileSizeLimitKiB: 1 });
    port = await again.started;
    assert.equal((await request(port, 'GET', '/api/health')).status, 200);
    assert.ok((await signUp(port, 'stillFull')).status >= 500);
    assert.equal(await stop(again), 0);

    const roomy = launch({ env: { HUB_DATA_DIR: dataDir } });
    port = await roomy.started;
    const login = await request(port, 'POST', '/api/auth/login', {
      body: { username: settings.adminUsername, password: settings.adminPassword },
    });
    const pending = (await request(port, 'GET', '/api/auth/pending', { token: login.json.token })).json.pending;
    const names = pending.map((p) => p.username);
    for (const name of acknowledged) assert.ok(names.includes(name), `${name} was acknowledged but lost`);
    for (const name of [refused.username, 'oneMore', 'stillFull']) assert.ok(!names.includes(name), `${name} was refused`);
    assert.equal((await signUp(port, 'roomAgain')).status, 201, 'with room again, changes are taken');
    assert.equal(await stop(roomy), 0);
  });

  it('removes temporary files a killed hub left behind, and nothing else', async () => {
    const dataDir = freshDir();
    const stale = ['hub.json.4242.tmp', 'hub.json.7.tmp'];
    for (const name of [...stale, 'notes.txt', 'hub.json.bak']) writeFileSync(join(dataDir, name), '{"half":');
    const hub = await startTestHub({}, { dataDir });
    try {
      assert.deepEqual(readdirSync(dataDir).sort(), ['hub.json', 'hub.json.bak', 'notes.txt']);
    } finally {
      await hub.close();
    }
  });

  it('keeps its data folder and data file to the account that runs it', async () => {
    const dataDir = join(freshDir(), 'data');
    const hub = await startTestHub({}, { dataDir });
    try {
      assert.equal(statSync(dataDir).mode & 0o777, 0o700, 'data folder');
      assert.equal(statSync(join(dataDir, 'hub.json')).mode & 0o777, 0o600, 'data file on first start');
      await hub.call('POST', '/api/auth/login', { body: { username: 'nobody', password: 'x' } });
      assert.equal(statSync(join(dataDir, 'hub.json')).mode & 0o777, 0o600, 'data file after a change');
    } finally {
      await hub.close();
    }
  });
});
