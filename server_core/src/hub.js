// The hub server: HTTP requests through the routing table, and a WebSocket
// on the same port (base address, no path) that pushes events to clients.

import http from 'node:http';
import { WebSocket, WebSocketServer } from 'ws';
import { authenticate, createSessions } from './auth.js';
import { SEEDS } from './demo.js';
import { createBodyReader, HttpError, sendJson } from './http_json.js';
import { createRequestGuard } from './request_guard.js';
import { createRoutes } from './routes.js';
import { checkSettings } from './settings.js';
import { openStore, SaveError } from './store.js';

const consoleLog = { info: console.log, error: console.error };

// '/api/auth/approve/:id' -> matcher giving { params: { id: 7 } } for
// '/api/auth/approve/7', { invalidId: 'x' } for '/api/auth/approve/x', else null.
function compilePath(path) {
  const parts = path.split('/');
  return (requestPath) => {
    const given = requestPath.split('/');
    if (given.length !== parts.length) return null;
    if (parts.some((part, i) => !part.startsWith(':') && part !== given[i])) return null;
    const params = {};
    for (let i = 0; i < parts.length; i++) {
      if (!parts[i].startsWith(':')) continue;
      if (!/^[1-9]\d{0,14}$/.test(given[i])) return { invalidId: given[i] };
      params[parts[i].slice(1)] = Number(given[i]);
    }
    return { params };
  };
}

function createRouter(routes, { guard, sessions, store, log }) {
  const table = routes.map((r) => ({ ...r, match: compilePath(r.path) }));
  const readJsonObject = createBodyReader();

  async function handle(req, path, query) {
    guard(req);
    const matching = table.map((r) => ({ route: r, found: r.match(path) })).filter((m) => m.found);
    if (matching.length === 0) throw new HttpError(404, `No such endpoint: ${path}`);
    const hit = matching.find((m) => m.route.method === req.method);
    if (!hit) {
      const allowed = [...new Set(matching.map((m) => m.route.method))].join(', ');
      throw new HttpError(405, `${req.method} is not allowed here; use ${allowed}`, { Allow: allowed });
    }
    if (hit.found.invalidId !== undefined) {
      throw new HttpError(400, `Invalid id: ${hit.found.invalidId}`);
    }
    const { route } = hit;
    const auth = route.access === 'public' ? {} : authenticate(req, route.access, sessions, (id) => store.findUser(id));
    const result = await route.handler({ params: hit.found.params, query, body: () => readJsonObject(req), ...auth });
    return [route.status ?? 200, result];
  }

  return async (req, res) => {
    const started = Date.now();
    const mark = req.url.indexOf('?');
    const path = mark === -1 ? req.url : req.url.slice(0, mark);
    const query = new URLSearchParams(mark === -1 ? '' : req.url.slice(mark + 1));
    // Method, path and status only: bodies, queries and headers may hold secrets.
    res.on('finish', () => log.info(`${req.method} ${path} ${res.statusCode} ${Date.now() - started}ms`));
    // A request answered before its body was read whole gets its connection
    // closed: reading on could take as long as the client cares to send.
    const reply = (status, body, headers = {}) =>
      sendJson(res, status, body, req.complete ? headers : { ...headers, Connection: 'close' });
    try {
      const [status, body] = await handle(req, path, query);
      reply(status, body);
    } catch (err) {
      if (err instanceof HttpError) {
        reply(err.status, { error: err.message }, err.headers);
      } else {
        log.error(`${req.method} ${path} failed: ${err.stack ?? err}`);
        const message = err instanceof SaveError ? 'The hub could not save the change, so it made none' : 'Internal server error';
        reply(500, { error: message });
      }
    }
  };
}

function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve();
    });
  });
}

// Starts a hub and resolves once it listens. Rejects on bad settings, an
// unreadable data file, or a port that cannot be taken (err.code EADDRINUSE).
// `seed` names the data a first start writes (see SEEDS).
export async function startHub({ port = 8080, host = '127.0.0.1', dataDir, settings, seed = 'demo', log = consoleLog }) {
  checkSettings(settings);
  const store = await openStore(dataDir, () => SEEDS[seed](settings));
  const sessions = createSessions();
  const server = http.createServer();
  server.on('clientError', (err, socket) => {
    // Unparseable HTTP: still answer with a JSON error when the socket allows.
    if (!socket.writable) {
      socket.destroy();
      return;
    }
    const body = JSON.stringify({ error: 'Malformed HTTP request' });
    socket.end(
      'HTTP/1.1 400 Bad Request\r\nContent-Type: application/json; charset=utf-8\r\n' +
        `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`,
    );
  });
  await listen(server, port, host);

  // The port is known once listening (port 0 picks one).
  const guard = createRequestGuard(server.address().port);
  // Created after listening, so a listen error is not re-emitted on it.
  const wss = new WebSocketServer({
    server,
    path: '/',
    maxPayload: 64 * 1024,
    verifyClient: ({ req }, accept) => {
      try {
        guard(req);
        accept(true);
      } catch (err) {
        accept(false, err.status, err.message);
      }
    },
  });
  wss.on('error', (err) => log.error(`WebSocket server error: ${err.message}`));
  wss.on('connection', (socket) => {
    // What clients send is ignored; a bad frame only closes that socket.
    socket.on('error', () => socket.terminate());
  });
  const broadcast = (event) => {
    const text = JSON.stringify(event);
    for (const client of wss.clients) {
      if (client.readyState === WebSocket.OPEN) client.send(text);
    }
  };

  const routes = createRoutes({ store, settings, sessions, broadcast, onlineCount: () => wss.clients.size });
  server.on('request', createRouter(routes, { guard, sessions, store, log }));
  store.addLog('hub_started', 'Hub started');
  try {
    store.commit();
  } catch (err) {
    // A full disk must not keep the data from being read; changes fail until there is room.
    if (!(err instanceof SaveError)) throw err;
    log.error(`Hub started without recording it: ${err.message}`);
  }

  return {
    port: server.address().port,
    close() {
      for (const client of wss.clients) client.terminate();
      wss.close();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
