// JSON over HTTP: the error type handlers throw, the one reply writer, and
// request-body and field readers that turn bad input into 4xx errors.

export const MAX_BODY_BYTES = 1024 * 1024;
const MAX_TEXT_LENGTH = 1000;

export class HttpError extends Error {
  constructor(status, message, headers = {}) {
    super(message);
    this.status = status;
    this.headers = headers;
  }
}

export function sendJson(res, status, body, headers = {}) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
    ...headers,
  });
  res.end(text);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const tooLarge = () => new HttpError(413, `Request body is larger than ${MAX_BODY_BYTES} bytes`);
    if (Number(req.headers['content-length']) > MAX_BODY_BYTES) {
      reject(tooLarge());
      return;
    }
    const chunks = [];
    let size = 0;
    const onData = (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        // Stop buffering; Node discards the rest once the reply is sent.
        req.off('data', onData);
        reject(tooLarge());
        return;
      }
      chunks.push(chunk);
    };
    req.on('data', onData);
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// The body of a request that must carry a JSON object.
export async function readJsonObject(req) {
  const raw = await readBody(req);
  let value;
  try {
    value = JSON.parse(raw.toString('utf8'));
  } catch {
    throw new HttpError(400, 'Request body must be valid JSON');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new HttpError(400, 'Request body must be a JSON object');
  }
  return value;
}

export function badRequest(message) {
  return new HttpError(400, message);
}

// A required, non-empty text field of bounded length.
export function textField(body, key) {
  const value = body[key];
  if (typeof value !== 'string' || value.length === 0 || value.length > MAX_TEXT_LENGTH) {
    throw badRequest(`"${key}" must be a non-empty string of at most ${MAX_TEXT_LENGTH} characters`);
  }
  return value;
}

// A required whole number of zero or more.
export function countField(body, key) {
  const value = body[key];
  if (!Number.isSafeInteger(value) || value < 0) {
    throw badRequest(`"${key}" must be a whole number of zero or more`);
  }
  return value;
}
