// The "ludo" room over the wire: matchmaking with the ticket check, the
// WebSocket join, and messages arriving after the state they describe.
import assert from 'node:assert/strict';
import { createServer as createHttpServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { Clock } from '@colyseus/core';
import { WebSocket } from 'ws';
import { readConfig } from '../src/config.js';
import { matchClock } from '../src/ludo/ludo-room.js';
import { createServer } from '../src/server.js';

const TICKETS = { 'good-a': 'alice', 'good-b': 'bob' };
let checkServer, server, port, checks = [];

async function listen(httpServer) {
  await new Promise((resolve) => httpServer.listen(0, '127.0.0.1', resolve));
  return httpServer.address().port;
}

before(async () => {
  checkServer = createHttpServer((req, res) => {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      const json = JSON.parse(body);
      checks.push({ auth: req.headers.authorization, ...json });
      const player = TICKETS[json.ticket];
      res.writeHead(player ? 200 : 403, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(player ? { valid: true, playerId: player, name: player.toUpperCase() } : { valid: false }));
    });
  });
  const checkPort = await listen(checkServer);
  const config = readConfig({
    TICKET_CHECK_URL: `http://127.0.0.1:${checkPort}/check`, PLAYER_CHECK_URL: 'http://127.0.0.1:9/unused', SEARCH_SECONDS: '30',
  });
  server = await createServer(config);
  await server.listen(0, '127.0.0.1');
  port = server.transport.server.address().port;
});

after(async () => {
  await server.gracefullyShutdown(false);
  checkServer.close();
});

const options = (ticket, extra = {}) => ({
  jwt: 'access', matchKey: 'TwoPlayer10classicLudoMode', variant: 'classic', maxPlayers: 2, entryFee: 10,
  totalTurns: 12, ...(ticket ? { matchTicket: ticket } : {}), ...extra,
});

async function matchmake(body) {
  const res = await fetch(`http://127.0.0.1:${port}/matchmake/joinOrCreate/ludo`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json', Authorization: 'Bearer access' },
    body: JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

// Joins over the WebSocket and collects the protocol codes and message types;
// with `holdAck` the join is acknowledged only when `ack()` is called.
// `token` reconnects by that reconnection token; `joins` collects the
// tokens the server hands out.
function connect(reservation, { holdAck = false, token } = {}) {
  const query = `sessionId=${reservation.sessionId}${token ? `&reconnectionToken=${token}` : ''}`;
  const ws = new WebSocket(`ws://127.0.0.1:${port}/${reservation.processId}/${reservation.roomId}?${query}`);
  const frames = [];
  const tokens = [];
  ws.on('message', (data) => {
    const bytes = new Uint8Array(data);
    if (bytes[0] === 10) tokens.push(Buffer.from(bytes.subarray(2, 2 + bytes[1])).toString());
    if (bytes[0] === 10 && !holdAck) ws.send(Uint8Array.of(10));
    const entry = { code: bytes[0] };
    if (bytes[0] === 13) entry.type = Buffer.from(bytes.subarray(2, 2 + (bytes[1] & 0x1f))).toString();
    frames.push(entry);
  });
  const ack = () => ws.send(Uint8Array.of(10));
  return { ws, frames, tokens, ack, opened: new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); }) };
}

const waitFor = async (pred, ms = 3000) => {
  const end = Date.now() + ms;
  while (!pred()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 10));
  }
};

describe('ludo room', () => {
  test('joins need a ticket the back-end accepts', async () => {
    const cases = [
      { what: 'no ticket', body: options(null), status: 525 },
      { what: 'a refused ticket', body: options('forged'), status: 525 },
      { what: 'bad options', body: options('good-a', { maxPlayers: 3 }), status: 526 },
    ];
    for (const c of cases) {
      const { status, body } = await matchmake(c.body);
      assert.equal(status, c.status, c.what);
      assert.equal(typeof body.error, 'string', c.what);
    }
    assert.equal(checks.at(-1).ticket, 'forged');
    assert.equal(checks.at(-1).auth, 'Bearer access');
  });

  test('two players meet; seat messages follow the state that holds the seat', async () => {
    const a = await matchmake(options('good-a'));
    assert.equal(a.status, 200);
    const b = await matchmake(options('good-b'));
    assert.equal(b.body.roomId, a.body.roomId);
    const ca = connect(a.body);
    await ca.opened;
    await waitFor(() => ca.frames.some((f) => f.type === 'seat_taken'));
    const cb = connect(b.body);
    await cb.opened;
    await waitFor(() => ca.frames.some((f) => f.type === 'match_started'));
    const seen = ca.frames.map((f) => f.type ?? f.code);
    assert.equal(seen[0], 10);
    assert.equal(seen[1], 14, 'the full state comes first');
    const started = seen.indexOf('match_started');
    const lastFrame = seen.slice(0, started).findLast((x) => typeof x === 'number');
    assert.equal(lastFrame, 15, 'the start message follows a patch');
    ca.ws.close();
    cb.ws.close();
  });

  test('the match starts only once every seated client has its state', async () => {
    const a = await matchmake(options('good-a'));
    const b = await matchmake(options('good-b'));
    const ca = connect(a.body);
    await ca.opened;
    await waitFor(() => ca.frames.some((f) => f.code === 14));
    const cb = connect(b.body, { holdAck: true });
    await cb.opened;
    await waitFor(() => cb.frames.some((f) => f.code === 10));
    await new Promise((r) => setTimeout(r, 200));  // several patch ticks
    assert.ok(!ca.frames.some((f) => f.type === 'match_started'), 'no start while a seat has no state');
    cb.ack();
    await waitFor(() => ca.frames.some((f) => f.type === 'match_started') && cb.frames.some((f) => f.type === 'match_started'));
    const seen = cb.frames.map((f) => f.type ?? f.code);
    assert.ok(seen.indexOf(14) < seen.indexOf('match_started'), 'the start follows the joining client\'s state');
    ca.ws.close();
    cb.ws.close();
  });
});

describe('reconnection by token', () => {
  test('a returning player gets its state and nothing that was queued for it before', async () => {
    const a = await matchmake(options('good-a'));
    const b = await matchmake(options('good-b'));
    const ca = connect(a.body);
    const cb = connect(b.body);
    await Promise.all([ca.opened, cb.opened]);
    await waitFor(() => ca.frames.some((f) => f.type === 'match_started') && cb.frames.some((f) => f.type === 'match_started'));
    const token = ca.tokens[0];
    ca.ws.terminate();
    await waitFor(() => cb.frames.some((f) => f.type === 'seat_reconnecting'));
    const res = await fetch(`http://127.0.0.1:${port}/matchmake/reconnect/${a.body.roomId}`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ reconnectionToken: token }),
    });
    assert.equal(res.status, 200);
    const back = connect(await res.json(), { holdAck: true, token });
    await back.opened;
    await waitFor(() => back.frames.some((f) => f.code === 10));
    // While the returning client has not taken its state, the match moves on.
    cb.ws.send(Buffer.concat([Buffer.of(13, 0xa4), Buffer.from('quit')]));
    await waitFor(() => cb.frames.some((f) => f.type === 'match_finished'));
    await new Promise((r) => setTimeout(r, 150));
    back.ack();
    await waitFor(() => back.frames.some((f) => f.code === 14));
    await new Promise((r) => setTimeout(r, 150));
    const seen = back.frames.map((f) => f.type ?? f.code);
    assert.deepEqual(seen.slice(0, 2), [10, 14], 'the state first');
    for (const type of ['seat_reconnected', 'seat_eliminated', 'match_finished'])
      assert.ok(!seen.includes(type), `${type} was queued before the state and is in it`);
    back.ws.close();
    cb.ws.close();
  });
});

describe('match clock', () => {
  test('a timer set between two ticks runs from when it was set, not from the last tick', async () => {
    const room = new Clock();
    room.tick();
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    await sleep(60);
    let fired = 0;
    matchClock(room).setTimeout(() => { fired += 1; }, 40);
    room.tick();
    assert.equal(fired, 0, 'not on the tick right after it was set');
    await sleep(50);
    room.tick();
    assert.equal(fired, 1);
    const cleared = matchClock(room).setTimeout(() => { fired += 1; }, 1);
    cleared.clear();
    await sleep(5);
    room.tick();
    assert.equal(fired, 1, 'a cleared timer never runs');
  });
});
