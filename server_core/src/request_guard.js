// Which requests the hub serves at all. It is there for programs on this
// machine, such as the console, which call it by its own address and send no
// Origin. A web page can reach a loopback port too: through a DNS name rebound
// to 127.0.0.1 (a foreign Host), or cross-site (a foreign Origin, and a form
// body that is not JSON). Those are turned away before any route runs.

import { HttpError } from './http_json.js';

const LOOPBACK_NAMES = ['127.0.0.1', 'localhost', '[::1]'];
const JSON_TYPE = /^application\/json\s*(;|$)/i;

// The check for a hub on `port`: throws the HttpError to answer with, for
// plain requests and WebSocket handshakes alike.
export function createRequestGuard(port) {
  const hosts = new Set(LOOPBACK_NAMES.map((name) => `${name}:${port}`));
  const origins = new Set([...hosts].map((host) => `http://${host}`));
  return (req) => {
    if (!hosts.has(req.headers.host?.toLowerCase())) {
      throw new HttpError(421, `This hub answers only as 127.0.0.1:${port} or localhost:${port}`);
    }
    const origin = req.headers.origin;
    if (origin !== undefined && !origins.has(origin.toLowerCase())) {
      throw new HttpError(403, 'Requests from web pages of other sites are not accepted');
    }
    const hasBody = req.headers['transfer-encoding'] !== undefined || Number(req.headers['content-length'] ?? 0) !== 0;
    if (hasBody && !JSON_TYPE.test(req.headers['content-type'] ?? '')) {
      throw new HttpError(415, 'Request bodies must be JSON, sent as Content-Type: application/json');
    }
  };
}
