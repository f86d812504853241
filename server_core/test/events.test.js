// The WebSocket event stream at the base address.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { WebSocket } from 'ws';
import { settings, suiteHub } from '../test_support/hub_harness.js';

// A client that queues what it receives; next() waits for the next message.
async function listen(port, path = '') {
  const socket = new WebSocket(`ws://127.0.0.1:${port}${path}`);
  const queue = [];
  const waiting = [];
  socket.on('message', (data, isBinary) => {
    const message = { isBinary, event: JSON.parse(data.toString()) };
    if (waiting.length) waiting.shift()(message);
    else queue.push(message);
  });
  await new Promise((resolve, reject) => {
    socket.once('open', resolve);
    socket.once('error', reject);
  });
  return {
    socket,
    next: () => (queue.length ? Promise.resolve(queue.shift()) : new Promise((resolve) => waiting.push(resolve))),
    close: () => new Promise((resolve) => {
      socket.once('close', resolve);
      socket.close();
    }),
  };
}

describe('events', { timeout: 20000 }, () => {
  const hub = suiteHub({ signIn: true });
  const act = (path, body) => hub.call('POST', path, { token: hub.admin, body });
  const online = async () => (await hub.call('GET', '/api/health')).json.connectedUsers;

  it('counts connected clients in the health reply', async () => {
    const first = await listen(hub.port);
    const second = await listen(hub.port);
    assert.equal(await online(), 2);
    await first.close();
    while ((await online()) !== 1) await sleep(10);
    await second.close();
    while ((await online()) !== 0) await sleep(10);
  });

  it('sends every client a text event for sign-up, approve, share and reinsert only', async () => {
    const clients = [await listen(hub.port), await listen(hub.port)];
    const [first] = (await hub.call('GET', '/api/auth/pending', { token: hub.admin })).json.pending;
    const maya = await hub.login('maya', settings.demoPassword);
    const register = (username) =>
      hub.call('POST', '/api/auth/register', {
        body: { username, password: 'pass-1234', displayName: 'Walk In', inviteCode: settings.inviteCode },
      });

    // A refused sign-up sends nothing: the first message must be the accepted one's.
    assert.equal((await register('maya')).status, 409);
    const signUp = await register('walkin');
    assert.equal(signUp.status, 201);
    await act(`/api/auth/deny/${first.id}`);
    await act('/api/admin/break-lock/1');
    await act(`/api/auth/approve/${signUp.json.id}`);
    await hub.call('POST', '/api/files', { token: maya, body: { filename: 'event.txt', file_size: 5 } });
    await act('/api/admin/safe-eject');
    await act('/api/admin/usb-reinsert');

    for (const client of clients) {
      const received = [await client.next(), await client.next(), await client.next(), await client.next()];
      assert.ok(received.every((m) => !m.isBinary), 'events are text messages');
      assert.deepEqual(
        received.map((m) => m.event),
        [
          { type: 'user_registered', user_id: signUp.json.id, username: 'walkin' },
          { type: 'user_approved', user_id: signUp.json.id, username: 'walkin' },
          { type: 'file_shared', file_id: received[2].event.file_id, filename: 'event.txt', owner_name: 'Maya Okafor' },
          { type: 'hub_online' },
        ],
      );
      assert.ok(Number.isInteger(received[2].event.file_id));
      await client.close();
    }
  });

  it('ignores what clients send', async () => {
    const client = await listen(hub.port);
    client.socket.send('not json at all');
    client.socket.send(JSON.stringify({ type: 'user_approved' }));
    client.socket.send(Buffer.from([0, 1, 2, 3]));
    await act('/api/admin/safe-eject');
    await act('/api/admin/usb-reinsert');
    assert.deepEqual((await client.next()).event, { type: 'hub_online' });
    assert.equal(client.socket.readyState, WebSocket.OPEN);
    await client.close();
  });

  it('accepts connections only at the base address', async () => {
    await assert.rejects(listen(hub.port, '/events'), /Unexpected server response: 400/);
  });
});
