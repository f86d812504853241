// The console update announcement.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { settings, startTestHub, suiteHub } from '../test_support/hub_harness.js';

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
});
