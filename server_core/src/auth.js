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
