// A hub seeded at scale for benchmarks, through the entry script as a
// benchmark starts it.

import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, describe, it } from 'node:test';
import { SCALE } from '../src/demo.js';
import { request, settings, spawnHub, tempDir } from '../test_support/hub_harness.js';

describe('scale seed', { timeout: 30000 }, () => {
  const dataDir = tempDir();
  const hub = spawnHub({ env: { HUB_DATA_DIR: dataDir, HUB_SEED: 'scale' } });
  after(async () => {
    hub.child.kill('SIGTERM');
    await hub.exited;
    rmSync(dataDir, { recursive: true, force: true });
  });

  it('holds the counts it promises, shaped as the console reads them', async () => {
    const port = await hub.started;
    const login = (username, password) => request(port, 'POST', '/api/auth/login', { body: { username, password } });
    const admin = (await login(settings.adminUsername, settings.adminPassword)).json.token;
    const list = async (path, key) => (await request(port, 'GET', path, { token: admin })).json[key];

    const users = await list('/api/admin/users', 'users');
    assert.equal(users.filter((u) => u.role === 'user').length, SCALE.users);
    assert.equal(users.filter((u) => u.role === 'admin').length, 1);
    assert.equal((await list('/api/auth/pending', 'pending')).length, SCALE.pending);
    const files = await list('/api/admin/files/all', 'files');
    assert.equal(files.length, SCALE.files);
    assert.equal(files.filter((f) => f.is_locked === 1).length, SCALE.lockedFiles);
    const locks = await list('/api/admin/locks', 'locks');
    assert.equal(locks.length, SCALE.lockedFiles);
    assert.ok(locks.every((l) => l.locked_by_name !== 'Unknown' && Number.isInteger(l.duration_minutes)));
    assert.ok(files.every((f) => f.owner_name !== 'Unknown' && /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/.test(f.uploaded_at)));
    assert.equal(users.reduce((sum, u) => sum + u.file_count, 0), SCALE.files);
    assert.ok((await list('/api/admin/logs?limit=1000', 'logs')).length >= 20);

    // Seeded accounts sign in with the demo password.
    assert.equal((await login(users.find((u) => u.role === 'user').username, settings.demoPassword)).status, 200);
  });
});
