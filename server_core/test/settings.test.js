// Which settings files the hub accepts.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { checkSettings } from '../src/settings.js';
import { settings } from '../test_support/hub_harness.js';

describe('settings', () => {
  it('accepts the committed file and an announcement without an invite code', () => {
    assert.doesNotThrow(() => checkSettings(settings));
    assert.doesNotThrow(() => checkSettings({ ...settings, inviteCode: null, update: { ...settings.update, enabled: true } }));
  });

  it('names the first bad setting', () => {
    const cases = [
      [null, /JSON object/],
      [{ ...settings, adminUsername: 'a b' }, /adminUsername/],
      [{ ...settings, adminUsername: undefined }, /adminUsername/],
      [{ ...settings, adminPassword: 'abc' }, /adminPassword/],
      [{ ...settings, demoPassword: 1234 }, /demoPassword/],
      [{ ...settings, inviteCode: '' }, /inviteCode/],
      [{ ...settings, inviteCode: 7 }, /inviteCode/],
      [{ ...settings, update: undefined }, /"update"/],
      [{ ...settings, update: { ...settings.update, enabled: 'yes' } }, /update\.enabled/],
      [{ ...settings, update: { ...settings.update, latestVersion: 'v2' } }, /update\.latestVersion/],
      [{ ...settings, update: { ...settings.update, downloadUrl: null } }, /update\.downloadUrl/],
      [{ ...settings, update: { ...settings.update, changelog: 3 } }, /update\.changelog/],
      [{ ...settings, update: { ...settings.update, isForceUpdate: 1 } }, /update\.isForceUpdate/],
    ];
    for (const [candidate, message] of cases) {
      assert.throws(() => checkSettings(candidate), message, JSON.stringify(candidate));
    }
  });
});
