// Test helpers: a hub on a free loopback port with its own temporary data
// folder, a small HTTP client, and a way to run the real entry script.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startHub } from '../src/hub.js';
import { readSettingsFile } from '../src/settings.js';

const hubRoot = fileURLToPath(new URL('..', import.meta.url));
const entryScript = join(hubRoot, 'src', 'index.js');

// The committed settings: the tests sign in with what a developer would.
export const settings = readSettingsFile(join(hubRoot, 'settings.json'));

export function tempDir() {
  return mkdtempSync(join(tmpdir(), 'hub-test-'));
}

// One request on a fresh connection. `body` is sent as JSON, `raw` as is;
// a header given as null is left out.
export function request(port, method, path, { token, body, raw, headers = {} } = {}) {
  const payload = raw ?? (body === undefined ? undefined : JSON.stringify(body));
  const sent = {
    'Content-Type': 'application/json',
    ...(token ? { Authorization: `Bearer ${token}` } : {}),
    ...(payload === undefined ? {} : { 'Content-Length': Buffer.byteLength(payload) }),
    ...headers,
  };
  return new Promise((resolve, reject) => {
    const req = http.request(
      {
        host: '127.0.0.1',
        port,
        method,
        path,
        agent: false,
        headers: Object.fromEntries(Object.entries(sent).filter(([, value]) => value !== null)),
      },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let json;
          try {
            json = JSON.parse(text);
          } catch {
            json = undefined;
          }
          resolve({ status: res.statusCode, headers: res.headers, text, json });
        });
      },
    );
    req.on('error', reject);
    req.end(payload);
  });
}

// An in-process hub. `overrides` replace top-level settings; `dataDir` is its
// data folder (a fresh temporary one by default), `data` a data file to start on.
export async function startTestHub(overrides = {}, { dataDir = tempDir(), data } = {}) {
  if (data) writeFileSync(join(dataDir, 'hub.json'), JSON.stringify(data));
  const lines = [];
  const log = { info: (l) => lines.push(l), error: (l) => lines.push(l) };
  const hub = await startHub({ port: 0, dataDir, settings: { ...settings, ...overrides }, log });
  const call = (method, path, options) => request(hub.port, method, path, options);
  return {
    port: hub.port,
    dataDir,
    lines,
    call,
    async login(username, password) {
      const res = await call('POST', '/api/auth/login', { body: { username, password } });
      if (res.status !== 200) throw new Error(`login as ${username} failed: ${res.text}`);
      return res.json.token;
    },
    adminToken() {
      return this.login(settings.adminUsername, settings.adminPassword);
    },
    // Signs up a user and has the admin approve it; resolves to its token.
    async newUser(adminToken, username, password = 'pass-1234') {
      const reg = await call('POST', '/api/auth/register', {
        body: { username, password, displayName: `User ${username}`, inviteCode: settings.inviteCode },
      });
      if (reg.status !== 201) throw new Error(`register ${username} failed: ${reg.text}`);
      await call('POST', `/api/auth/approve/${reg.json.id}`, { token: adminToken });
      return { id: reg.json.id, token: await this.login(username, password) };
    },
    async latestLog(adminToken) {
      const res = await call('GET', '/api/admin/logs?limit=1', { token: adminToken });
      return res.json.logs[0];
    },
    async close() {
      await hub.close();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

// One hub for the calling suite's tests: started before the first, closed after
// the last. The returned object takes on the hub's fields once started, and with
// `signIn` also `admin`, a token the admin signed in with at the start.
export function suiteHub({ overrides, signIn = false } = {}) {
  const hub = {};
  before(async () => {
    Object.assign(hub, await startTestHub(overrides));
    if (signIn) hub.admin = await hub.adminToken();
  });
  after(() => hub.close());
  return hub;
}

// Runs the real entry script. `started` resolves to the port it prints, or
// rejects if the process exits first; `exited` resolves to its exit code.
// `fileSizeLimitKiB` caps the size of every file it writes (ulimit -f), the
// way a nearly full disk would: a write past the cap is cut short or fails.
export function spawnHub({ env = {}, cwd = tmpdir(), fileSizeLimitKiB } = {}) {
  const [command, args] =
    fileSizeLimitKiB === undefined
      ? [process.execPath, [entryScript]]
      : ['bash', ['-c', `ulimit -f ${fileSizeLimitKiB} && exec "$0" "$@"`, process.execPath, entryScript]];
  const child = spawn(command, args, {
    cwd,
    env: { ...process.env, HUB_PORT: '0', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const output = { stdout: '', stderr: '' };
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const started = new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      output.stdout += chunk;
      const match = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(output.stdout);
      if (match) resolve(Number(match[1]));
    });
    child.stderr.on('data', (chunk) => {
      output.stderr += chunk;
    });
    exited.then((code) => reject(new Error(`hub exited with code ${code}: ${output.stderr}`)));
  });
  // A start that is expected to fail must not count as an unhandled rejection.
  started.catch(() => {});
  return { child, output, started, exited };
}
