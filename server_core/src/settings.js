// The hub's settings file: factory admin account, demo account password,
// invite code and the console update announcement.

import { readFileSync } from 'node:fs';
import { MIN_PASSWORD_LENGTH, USERNAME_PATTERN, USERNAME_RULE } from './auth.js';

const VERSION_PATTERN = /^\d+(\.\d+)*$/;

export function readSettingsFile(file) {
  let text;
  try {
    text = readFileSync(file, 'utf8');
  } catch (err) {
    throw new Error(`Cannot read settings file ${file}: ${err.message}`);
  }
  try {
    return JSON.parse(text);
  } catch (err) {
    throw new Error(`Settings file ${file} is not valid JSON: ${err.message}`);
  }
}

// Throws an Error naming the first setting that is missing or malformed.
export function checkSettings(settings) {
  const fail = (what) => {
    throw new Error(`Invalid settings: ${what}`);
  };
  if (settings === null || typeof settings !== 'object') fail('expected a JSON object');
  const { adminUsername, adminPassword, demoPassword, inviteCode, update } = settings;
  if (typeof adminUsername !== 'string' || !USERNAME_PATTERN.test(adminUsername)) {
    fail(`"adminUsername" must be ${USERNAME_RULE}`);
  }
  for (const [key, value] of Object.entries({ adminPassword, demoPassword })) {
    if (typeof value !== 'string' || value.length < MIN_PASSWORD_LENGTH) {
      fail(`"${key}" must be a string of at least ${MIN_PASSWORD_LENGTH} characters`);
    }
  }
  if (inviteCode !== null && (typeof inviteCode !== 'string' || inviteCode === '')) {
    fail('"inviteCode" must be a non-empty string or null');
  }
  if (update === null || typeof update !== 'object') fail('"update" must be an object');
  if (typeof update.enabled !== 'boolean') fail('"update.enabled" must be true or false');
  if (typeof update.latestVersion !== 'string' || !VERSION_PATTERN.test(update.latestVersion)) {
    fail('"update.latestVersion" must be a dotted version such as 1.2.0');
  }
  for (const key of ['downloadUrl', 'changelog']) {
    if (typeof update[key] !== 'string') fail(`"update.${key}" must be a string`);
  }
  if (typeof update.isForceUpdate !== 'boolean') fail('"update.isForceUpdate" must be true or false');
}

// What HUB_UPDATE makes of the announcement, so a demo can switch it without
// editing the settings file.
const UPDATE_SWITCHES = {
  off: { enabled: false },
  on: { enabled: true, isForceUpdate: false },
  forced: { enabled: true, isForceUpdate: true },
};

// The settings with the update announcement switched as `text` (off, on or
// forced) says; unchanged when `text` is empty or undefined.
export function withUpdateSwitch(settings, text) {
  if (text === undefined || text === '') return settings;
  if (!Object.hasOwn(UPDATE_SWITCHES, text)) {
    throw new Error(`HUB_UPDATE must be one of ${Object.keys(UPDATE_SWITCHES).join(', ')}, not "${text}"`);
  }
  // Not settings at all: left for checkSettings to name.
  if (settings === null || typeof settings !== 'object') return settings;
  return { ...settings, update: { ...settings.update, ...UPDATE_SWITCHES[text] } };
}

// Numeric comparison of dotted versions ("1.10.0" is newer than "1.9.2").
// Returns null when either text is not a dotted version.
export function compareVersions(a, b) {
  if (!VERSION_PATTERN.test(a) || !VERSION_PATTERN.test(b)) return null;
  const left = a.split('.').map(Number);
  const right = b.split('.').map(Number);
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const diff = (left[i] ?? 0) - (right[i] ?? 0);
    if (diff !== 0) return Math.sign(diff);
  }
  return 0;
}
