// The console update announcement.

import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { request, settings, spawnHub, startTestHub, suiteHub, tempDir } from '../test_support/hub_harness.js';

const check = (hub, query) => hub.call('GET', `/api/updates/check${query}`);

describe('update check', () => {
  it('announces nothing with the committed settings', async () => {
    const hub = await startTestHub();
    try {
      assert.equal(settings.update.enabled, false);
      const res = await check(hub, '?app=admin&currentVersion=0.0.1');
      assert.equal(res.status, 200);
      assert.deepEqual(res.json, { updateAvailable: false });
    } finally {
      await hub.close();
    }
  });

  describe('when an update is announced', () => {
    const announced = {
      latestVersion: '1.10.0',
      downloadUrl: 'http://127.0.0.1/admin-1.10.0.msi',
      changelog: 'Shiny things',
      isForceUpdate: true,
    };
    const hub = suiteHub({ overrides: { update: { enabled: true, ...announced } } });

    it('offers it to older admin consoles only', async () => {
      const cases = [
        { query: '?app=admin&currentVersion=1.0.0', offered: true },
        { query: '?app=admin&currentVersion=1.9.9', offered: true },
        { query: '?currentVersion=1.2&app=admin', offered: true },
        { query: '?app=admin&currentVersion=1.10.0', offered: false },
        { query: '?app=admin&currentVersion=1.10', offered: false },
        { query: '?app=admin&currentVersion=2.0.0', offered: false },
        { query: '?app=mobile&currentVersion=1.0.0', offered: false },
      ];
      for (const { query, offered } of cases) {
        const res = await check(hub, query);
        assert.equal(res.status, 200, query);
        assert.deepEqual(res.json, offered ? { updateAvailable: true, ...announced } : { updateAvailable: false }, query);
      }
    });

    it('refuses a check without app or with a bad version', async () => {
      for (const query of ['', '?app=admin', '?currentVersion=1.0.0', '?app=admin&currentVersion=latest', '?app=admin&currentVersion=1..0']) {
        const res = await check(hub, query);
        assert.equal(res.status, 400, query);
        assert.equal(typeof res.json.error, 'string', query);
      }
    });
  });

  describe('switched by HUB_UPDATE', () => {
    const dirs = [];
    const freshDir = () => {
      const dir = tempDir();
      dirs.push(dir);
      return dir;
    };
    after(() => dirs.forEach((d) => rmSync(d, { recursive: true, force: true })));
    // An announcing settings file, so that off has something to switch off.
    const announcing = join(freshDir(), 'announcing.json');
    writeFileSync(announcing, JSON.stringify({ ...settings, update: { ...settings.update, enabled: true, isForceUpdate: true } }));

    it('turns the announcement off, on or forced whatever the settings say', async () => {
      const { latestVersion, downloadUrl, changelog } = settings.update;
      const cases = [
        { value: 'on', settingsFile: undefined, reply: { updateAvailable: true, latestVersion, downloadUrl, changelog, isForceUpdate: false } },
        { value: 'forced', settingsFile: undefined, reply: { updateAvailable: true, latestVersion, downloadUrl, changelog, isForceUpdate: true } },
        { value: 'off', settingsFile: announcing, reply: { updateAvailable: false } },
        { value: '', settingsFile: announcing, reply: { updateAvailable: true, latestVersion, downloadUrl, changelog, isForceUpdate: true } },
      ];
      for (const { value, settingsFile, reply } of cases) {
        const env = { HUB_DATA_DIR: freshDir(), HUB_UPDATE: value, ...(settingsFile ? { HUB_SETTINGS: settingsFile } : {}) };
        const hub = spawnHub({ env });
        try {
          const res = await request(await hub.started, 'GET', '/api/updates/check?app=admin&currentVersion=1.0.0');
          assert.deepEqual(res.json, reply, `HUB_UPDATE=${value}`);
        } finally {
          hub.child.kill('SIGTERM');
          await hub.exited;
        }
      }
    });
  });
});
