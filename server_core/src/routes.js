// The hub's requests: one routing table, one handler per request.
//
// A handler gets { params, query, body, user, token } (body() reads the JSON
// object the request carries) and returns the reply object, or throws an
// HttpError. Each change is committed to disk before its event goes out.

import {
  createSignInThrottle,
  hashPassword,
  verifyPassword,
  MIN_PASSWORD_LENGTH,
  USERNAME_PATTERN,
  USERNAME_RULE,
  ATTEMPT_MEMORY_MS,
} from './auth.js';
import { compareVersions } from './settings.js';
import { HttpError, badRequest, countField, textField } from './http_json.js';

const MAX_NAME_LENGTH = 255;
const DEFAULT_LOG_LIMIT = 100;
const MAX_LOG_LIMIT = 1000;
// Sign-ups kept waiting for approval at once; past it new ones are refused.
export const MAX_PENDING_SIGNUPS = 1000;

// Local time as YYYY-MM-DD HH:MM:SS.
function formatTime(ms) {
  const d = new Date(ms);
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}

function notFound(what, id) {
  return new HttpError(404, `No ${what} with id ${id}`);
}

function nameField(body, key) {
  const value = textField(body, key).trim();
  if (value === '' || value.length > MAX_NAME_LENGTH) {
    throw badRequest(`"${key}" must be 1 to ${MAX_NAME_LENGTH} characters`);
  }
  return value;
}

function newPasswordField(body, key) {
  const value = textField(body, key);
  if (value.length < MIN_PASSWORD_LENGTH) {
    throw badRequest(`"${key}" must be at least ${MIN_PASSWORD_LENGTH} characters`);
  }
  return value;
}

export function createRoutes({ store, settings, sessions, broadcast, onlineCount }) {
  // Looked up on each use: a failed commit puts a fresh copy in store.data.
  const users = () => store.data.users;
  const files = () => store.data.files;
  const displayName = (userId) => store.findUser(userId)?.display_name ?? 'Unknown';
  // For a whole list: one pass over the users instead of one search per record.
  const displayNames = () => {
    const byId = new Map(users().map((u) => [u.id, u.display_name]));
    return (userId) => byId.get(userId) ?? 'Unknown';
  };
  const isAdmin = (u) => u.role === 'admin';

  const record = (eventType, description) => {
    store.addLog(eventType, description);
    store.commit();
  };

  const throttle = createSignInThrottle();
  // Per account id, and under null for names that are no account: the log
  // entry that counts their recent failed sign-ins.
  const failedSignIns = new Map();

  // A run of failures is one entry, moved up with its count on each new one,
  // so guessing can never push the rest of the log out.
  const recordFailedSignIn = (username, user) => {
    const key = user?.id ?? null;
    const run = failedSignIns.get(key);
    const entry = run && store.findLog(run.logId);
    const count = entry && Date.now() - entry.at < ATTEMPT_MEMORY_MS ? run.count + 1 : 1;
    let description = user ? `Failed sign-in for @${username}` : `Failed sign-in for unknown name @${username}`;
    if (count > 1) {
      description = user
        ? `Failed sign-in for @${username} (${count} times)`
        : `Failed sign-ins for unknown names (${count} times, latest @${username})`;
    }
    const logged = store.addLog('login_failed', description, entry?.id);
    store.commit();
    failedSignIns.set(key, { logId: logged.id, count });
  };

  const userWithStatus = (id, status) => {
    const user = store.findUser(id);
    if (!user) throw notFound('user', id);
    if (user.status !== status) throw new HttpError(409, `User ${id} is not ${status}`);
    return user;
  };

  const fileById = (id) => {
    const file = files().find((f) => f.id === id);
    if (!file) throw notFound('file', id);
    return file;
  };

  // The account behind a request, looked up again after a wait (reading the
  // body, hashing): it may have been deleted meanwhile, and a failed commit
  // replaces every record with a fresh copy.
  const stillSignedIn = (user) => {
    const current = store.findUser(user.id);
    if (current?.status !== 'approved') throw new HttpError(401, 'Session expired or invalid: sign in again');
    return current;
  };

  const requirePendingRoom = () => {
    if (users().filter((u) => u.status === 'pending').length >= MAX_PENDING_SIGNUPS) {
      throw new HttpError(503, 'Too many sign-ups are waiting for approval; try again once the admin has handled some');
    }
  };

  const requireUsb = () => {
    if (!store.data.usb.connected) throw new HttpError(503, 'USB storage is disconnected');
  };

  const lockView = (f, nameOf = displayName) => ({
    file_id: f.id,
    filename: f.filename,
    locked_by: f.lock.user_id,
    locked_by_name: nameOf(f.lock.user_id),
    locked_at: formatTime(f.lock.at),
    duration_minutes: Math.max(0, Math.floor((Date.now() - f.lock.at) / 60000)),
  });

  const fileView = (f, nameOf = displayName) => ({
    id: f.id,
    filename: f.filename,
    owner_id: f.owner_id,
    owner_name: nameOf(f.owner_id),
    file_size: f.file_size,
    uploaded_at: formatTime(f.uploaded_at),
    is_locked: f.lock ? 1 : 0,
  });

  const accountView = (u) => ({ id: u.id, username: u.username, display_name: u.display_name, role: u.role });

  // --- open to everyone ---

  function health() {
    return {
      status: 'ok',
      hubInitialized: users().some(isAdmin),
      connectedUsers: onlineCount(),
      inviteCode: settings.inviteCode,
    };
  }

  const refuseWhileLocked = (username) => {
    const wait = throttle.lockedFor(username);
    if (wait === 0) return;
    const seconds = Math.ceil(wait / 1000);
    throw new HttpError(
      429,
      `Too many failed sign-ins for @${username}; try again in ${seconds} second${seconds === 1 ? '' : 's'}`,
      { 'Retry-After': String(seconds) },
    );
  };

  async function login({ body }) {
    const b = await body();
    const username = textField(b, 'username');
    const password = textField(b, 'password');
    refuseWhileLocked(username);
    const found = users().find((u) => u.username === username);
    const valid = await verifyPassword(password, found?.password);
    // Guesses sent at once that are checked after the name locked tell nothing: a
    // burst of them gets no more answers than guesses one by one.
    refuseWhileLocked(username);
    // Looked up again by id: the account may have gone during the wait.
    const user = found && store.findUser(found.id);
    if (!valid || !user) {
      throttle.failed(username);
      recordFailedSignIn(username, user);
      throw new HttpError(401, 'Invalid username or password');
    }
    throttle.succeeded(username);
    failedSignIns.delete(user.id);
    if (user.status === 'pending') throw new HttpError(403, 'Your sign-up is still waiting for approval');
    if (user.status === 'denied') throw new HttpError(403, 'Your sign-up was denied');
    record('user_login', `${user.display_name} signed in`);
    return { token: sessions.issue(user.id), user: accountView(user) };
  }

  async function register({ body }) {
    const b = await body();
    const username = textField(b, 'username');
    if (!USERNAME_PATTERN.test(username)) {
      throw badRequest(`"username" must be ${USERNAME_RULE}`);
    }
    const name = nameField(b, 'displayName');
    const password = newPasswordField(b, 'password');
    if (settings.inviteCode !== null && b.inviteCode !== settings.inviteCode) {
      throw new HttpError(403, 'Invalid invite code');
    }
    requirePendingRoom();
    const hash = await hashPassword(password);
    // Checked after the wait so two sign-ups cannot take the same name or the last place.
    if (users().some((u) => u.username === username)) {
      throw new HttpError(409, `The username ${username} is taken`);
    }
    requirePendingRoom();
    const user = {
      id: store.nextId('user'),
      username,
      display_name: name,
      role: 'user',
      status: 'pending',
      password: hash,
      created_at: Date.now(),
    };
    users().push(user);
    record('user_registered', `${name} (@${username}) signed up`);
    broadcast({ type: 'user_registered', user_id: user.id, username });
    return { success: true, id: user.id, status: user.status };
  }

  function checkUpdate({ query }) {
    const app = query.get('app');
    const current = query.get('currentVersion');
    if (!app || !current) throw badRequest('Query parameters "app" and "currentVersion" are required');
    const order = compareVersions(settings.update.latestVersion, current);
    if (order === null) throw badRequest('"currentVersion" must be a dotted version such as 1.0.0');
    if (!settings.update.enabled || app !== 'admin' || order <= 0) return { updateAvailable: false };
    const { latestVersion, downloadUrl, changelog, isForceUpdate } = settings.update;
    return { updateAvailable: true, latestVersion, downloadUrl, changelog, isForceUpdate };
  }

  // --- any signed-in account ---

  async function changePassword({ body, user, token }) {
    const b = await body();
    const current = textField(b, 'currentPassword');
    const next = newPasswordField(b, 'newPassword');
    if (!(await verifyPassword(current, stillSignedIn(user).password))) {
      throw new HttpError(403, 'Current password is incorrect');
    }
    const hash = await hashPassword(next);
    const account = stillSignedIn(user);
    account.password = hash;
    record('password_changed', `${account.display_name} changed their password`);
    sessions.revokeUser(account.id, token);
    return { success: true };
  }

  async function shareFile({ body, user: signedIn }) {
    const b = await body();
    const user = stillSignedIn(signedIn);
    const filename = nameField(b, 'filename');
    const fileSize = countField(b, 'file_size');
    requireUsb();
    const file = {
      id: store.nextId('file'),
      filename,
      owner_id: user.id,
      file_size: fileSize,
      uploaded_at: Date.now(),
      lock: null,
    };
    files().push(file);
    record('file_upload', `${user.display_name} shared ${filename}`);
    broadcast({ type: 'file_shared', file_id: file.id, filename, owner_name: user.display_name });
    return { success: true, file: fileView(file) };
  }

  function lockFile({ params, user }) {
    requireUsb();
    const file = fileById(params.id);
    if (file.lock) {
      throw new HttpError(409, `${file.filename} is already locked by ${displayName(file.lock.user_id)}`);
    }
    file.lock = { user_id: user.id, at: Date.now() };
    record('file_locked', `${user.display_name} locked ${file.filename}`);
    return { success: true, lock: lockView(file) };
  }

  function unlockFile({ params, user }) {
    requireUsb();
    const file = fileById(params.id);
    if (!file.lock) throw new HttpError(409, `${file.filename} is not locked`);
    if (file.lock.user_id !== user.id) {
      throw new HttpError(403, `${file.filename} is locked by ${displayName(file.lock.user_id)}`);
    }
    file.lock = null;
    record('file_unlocked', `${user.display_name} unlocked ${file.filename}`);
    return { success: true };
  }

  // --- admin only ---

  function listPending() {
    return {
      pending: users()
        .filter((u) => u.status === 'pending')
        .map((u) => ({ id: u.id, username: u.username, display_name: u.display_name, created_at: formatTime(u.created_at) })),
    };
  }

  function listUsers() {
    const fileCounts = new Map();
    for (const f of files()) fileCounts.set(f.owner_id, (fileCounts.get(f.owner_id) ?? 0) + 1);
    return {
      users: users()
        .filter((u) => u.status === 'approved')
        // Added to the account's view in place: a spread into a new object
        // costs about three times as much at ten thousand users.
        .map((u) =>
          Object.assign(accountView(u), { file_count: fileCounts.get(u.id) ?? 0, created_at: formatTime(u.created_at) }),
        ),
    };
  }

  function listFiles() {
    const nameOf = displayNames();
    return { files: files().map((f) => fileView(f, nameOf)) };
  }

  function listLocks() {
    const nameOf = displayNames();
    return { locks: files().filter((f) => f.lock).map((f) => lockView(f, nameOf)) };
  }

  function listLogs({ query }) {
    const text = query.get('limit') ?? String(DEFAULT_LOG_LIMIT);
    const limit = /^\d+$/.test(text) ? Number(text) : NaN;
    if (!(limit >= 1 && limit <= MAX_LOG_LIMIT)) {
      throw badRequest(`"limit" must be a whole number from 1 to ${MAX_LOG_LIMIT}`);
    }
    return {
      logs: store.data.logs
        .slice(-limit)
        .reverse()
        .map((l) => ({ id: l.id, timestamp: formatTime(l.at), event_type: l.event_type, description: l.description })),
    };
  }

  function usbStatus() {
    const { connected, info } = store.data.usb;
    return { connected, info: connected ? info : null };
  }

  function approve({ params }) {
    const user = userWithStatus(params.id, 'pending');
    user.status = 'approved';
    record('user_approved', `Approved ${user.display_name} (@${user.username})`);
    broadcast({ type: 'user_approved', user_id: user.id, username: user.username });
    return { success: true };
  }

  function deny({ params }) {
    const user = userWithStatus(params.id, 'pending');
    user.status = 'denied';
    record('user_denied', `Denied ${user.display_name} (@${user.username})`);
    return { success: true };
  }

  function deleteUser({ params }) {
    const user = store.findUser(params.id);
    if (!user) throw notFound('user', params.id);
    if (isAdmin(user)) throw new HttpError(403, 'The admin account cannot be deleted');
    const data = store.data;
    data.users = data.users.filter((u) => u !== user);
    data.files = data.files.filter((f) => f.owner_id !== user.id);
    for (const f of data.files) if (f.lock?.user_id === user.id) f.lock = null;
    record('user_deleted', `Deleted ${user.display_name} (@${user.username}) and their files`);
    sessions.revokeUser(user.id);
    return { success: true };
  }

  function breakLock({ params }) {
    const file = fileById(params.id);
    if (!file.lock) throw new HttpError(409, `${file.filename} is not locked`);
    const holder = displayName(file.lock.user_id);
    file.lock = null;
    record('lock_broken', `Admin broke ${holder}'s lock on ${file.filename}`);
    return { success: true };
  }

  function safeEject() {
    const usb = store.data.usb;
    if (!usb.connected) throw new HttpError(409, 'USB storage is already ejected');
    usb.connected = false;
    record('usb_ejected', 'USB storage ejected safely');
    return { success: true };
  }

  function reinsertUsb() {
    const usb = store.data.usb;
    if (usb.connected) throw new HttpError(409, 'USB storage is already connected');
    usb.connected = true;
    record('usb_reinserted', 'USB storage reinserted; hub back online');
    broadcast({ type: 'hub_online' });
    return { success: true };
  }

  return [
    { method: 'GET', path: '/api/health', access: 'public', handler: health },
    { method: 'POST', path: '/api/auth/login', access: 'public', handler: login },
    { method: 'POST', path: '/api/auth/register', access: 'public', handler: register, status: 201 },
    { method: 'GET', path: '/api/updates/check', access: 'public', handler: checkUpdate },
    { method: 'POST', path: '/api/auth/change-password', access: 'user', handler: changePassword },
    { method: 'POST', path: '/api/files', access: 'user', handler: shareFile, status: 201 },
    { method: 'POST', path: '/api/files/:id/lock', access: 'user', handler: lockFile },
    { method: 'POST', path: '/api/files/:id/unlock', access: 'user', handler: unlockFile },
    { method: 'GET', path: '/api/auth/pending', access: 'admin', handler: listPending },
    { method: 'GET', path: '/api/admin/users', access: 'admin', handler: listUsers },
    { method: 'GET', path: '/api/admin/files/all', access: 'admin', handler: listFiles },
    { method: 'GET', path: '/api/admin/locks', access: 'admin', handler: listLocks },
    { method: 'GET', path: '/api/admin/logs', access: 'admin', handler: listLogs },
    { method: 'GET', path: '/api/admin/usb-status', access: 'admin', handler: usbStatus },
    { method: 'POST', path: '/api/auth/approve/:id', access: 'admin', handler: approve },
    { method: 'POST', path: '/api/auth/deny/:id', access: 'admin', handler: deny },
    { method: 'DELETE', path: '/api/auth/users/:id', access: 'admin', handler: deleteUser },
    { method: 'POST', path: '/api/admin/break-lock/:id', access: 'admin', handler: breakLock },
    { method: 'POST', path: '/api/admin/safe-eject', access: 'admin', handler: safeEject },
    { method: 'POST', path: '/api/admin/usb-reinsert', access: 'admin', handler: reinsertUsb },
  ];
}
