// Password hashing, bearer-token sessions, and the check every protected
// request goes through.

import { randomBytes, scrypt, timingSafeEqual } from 'node:crypto';
import { promisify } from 'node:util';
import { HttpError } from './http_json.js';

export const MIN_PASSWORD_LENGTH = 4;
export const USERNAME_PATTERN = /^[A-Za-z0-9_.-]{3,32}$/;
export const USERNAME_RULE = '3 to 32 letters, digits, dots, dashes or underscores';

const scryptAsync = promisify(scrypt);
const KEY_LENGTH = 64;

// Failed sign-ins per user name: the first few are free; each one after
// them locks the name for twice as long as the one before, up to a short cap,
// so guessing is slow while the real owner waits seconds, never longer.
export const FREE_SIGN_IN_ATTEMPTS = 5;
export const FIRST_LOCK_MS = 1000;
export const MAX_LOCK_MS = 30 * 1000;
// A name that has seen no failure for this long starts over; failed sign-ins closer
// together than this are also one log entry.
export const ATTEMPT_MEMORY_MS = 15 * 60 * 1000;
// Names tracked at once: guesses at many names cannot grow memory without end.
const MAX_TRACKED_NAMES = 10000;

export async function hashPassword(password) {
  const salt = randomBytes(16);
  const hash = await scryptAsync(password, salt, KEY_LENGTH);
  return { salt: salt.toString('hex'), hash: hash.toString('hex') };
}

// Compares in constant time. Without a stored hash (unknown user) it still
// runs scrypt once, so the reply time does not tell which names exist.
export async function verifyPassword(password, stored) {
  const salt = stored ? Buffer.from(stored.salt, 'hex') : randomBytes(16);
  const expected = stored ? Buffer.from(stored.hash, 'hex') : randomBytes(KEY_LENGTH);
  const actual = await scryptAsync(password, salt, KEY_LENGTH);
  return timingSafeEqual(actual, expected) && stored !== undefined;
}

// Counts completed failed sign-ins: sign-ins in flight count for nothing, so any
// number of correct ones at once all get in. Guesses sent at once are held by the
// second look at the lock once each is checked (see routes.js).
export function createSignInThrottle() {
  const byName = new Map();

  const forgetOld = (now) => {
    for (const [name, entry] of byName) {
      if (now - entry.lastAt < ATTEMPT_MEMORY_MS && byName.size < MAX_TRACKED_NAMES) break;
      byName.delete(name);
    }
  };

  return {
    // The milliseconds left while `name` is locked, or 0.
    lockedFor(name) {
      const now = Date.now();
      const entry = byName.get(name);
      if (!entry || now - entry.lastAt >= ATTEMPT_MEMORY_MS) return 0;
      return Math.max(0, entry.lockedUntil - now);
    },
    failed(name) {
      const now = Date.now();
      let entry = byName.get(name);
      if (entry && now - entry.lastAt >= ATTEMPT_MEMORY_MS) entry = undefined;
      entry ??= { count: 0, lockedUntil: 0 };
      entry.count++;
      entry.lastAt = now;
      if (entry.count > FREE_SIGN_IN_ATTEMPTS) {
        entry.lockedUntil = now + Math.min(MAX_LOCK_MS, FIRST_LOCK_MS * 2 ** (entry.count - FREE_SIGN_IN_ATTEMPTS - 1));
      }
      // Kept in order of the last failure, oldest first.
      byName.delete(name);
      forgetOld(now);
      byName.set(name, entry);
    },
    succeeded(name) {
      byName.delete(name);
    },
  };
}

// Tokens live in memory only: a restarted hub asks everyone to sign in again.
export function createSessions() {
  const userByToken = new Map();
  return {
    issue(userId) {
      const token = randomBytes(32).toString('base64url');
      userByToken.set(token, userId);
      return token;
    },
    userId(token) {
      return userByToken.get(token);
    },
    revokeUser(userId, keepToken) {
      for (const [token, id] of userByToken) {
        if (id === userId && token !== keepToken) userByToken.delete(token);
      }
    },
  };
}

// Resolves the request's bearer token to an approved user. `access` is
// 'user' for any signed-in account or 'admin' for the admin only.
export function authenticate(req, access, sessions, findUser) {
  const match = /^Bearer (\S+)$/.exec(req.headers.authorization ?? '');
  if (!match) throw new HttpError(401, 'Sign in first: missing bearer token');
  const user = findUser(sessions.userId(match[1]));
  if (!user || user.status !== 'approved') {
    throw new HttpError(401, 'Session expired or invalid: sign in again');
  }
  if (access === 'admin' && user.role !== 'admin') {
    throw new HttpError(403, 'Only the admin may do this');
  }
  return { user, token: match[1] };
}
