// JSON over HTTP: the error type handlers throw, the one reply writer, and
// request-body and field readers that turn bad input into 4xx errors.

export const MAX_BODY_BYTES = 1024 * 1024;
// Bodies buffered at once (at most 32 MiB); past it a new body gets 503.
export const MAX_BODIES_AT_ONCE = 32;
// Time a body has to arrive whole, counted from the request's head.
export const BODY_TIMEOUT_MS = 5000;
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

// Reads the JSON object bodies of one hub's requests. Each body is buffered
// whole, so how many are held at once and for how long is bounded.
export function createBodyReader() {
  let reading = 0;

  function readBody(req) {
    return new Promise((resolve, reject) => {
      const tooLarge = () => new HttpError(413, `Request body is larger than ${MAX_BODY_BYTES} bytes`);
      if (Number(req.headers['content-length']) > MAX_BODY_BYTES) {
        reject(tooLarge());
        return;
      }
      if (reading >= MAX_BODIES_AT_ONCE) {
        reject(new HttpError(503, 'The hub is busy receiving other requests; try again in a moment'));
        return;
      }
      reading++;
      const chunks = [];
      let size = 0;
      let settled = false;
      const settle = (done, value) => {
        if (settled) return;
        settled = true;
        reading--;
        clearTimeout(timer);
        // Stop buffering; the reply closes the connection on what is left.
        req.off('data', onData);
        done(value);
      };
      const timer = setTimeout(
        () => settle(reject, new HttpError(408, `The request body did not arrive within ${BODY_TIMEOUT_MS / 1000} seconds`)),
        BODY_TIMEOUT_MS,
      );
      const onData = (chunk) => {
        size += chunk.length;
        if (size > MAX_BODY_BYTES) settle(reject, tooLarge());
        else chunks.push(chunk);
      };
      req.on('data', onData);
      req.on('end', () => settle(resolve, Buffer.concat(chunks)));
      req.on('error', (err) => settle(reject, err));
      req.on('close', () => settle(reject, new HttpError(400, 'The request ended before its body did')));
    });
  }

  // The body of a request that must carry a JSON object.
  return async function readJsonObject(req) {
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
  };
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
