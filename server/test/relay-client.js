// A minimal relay client over the real protocol, for the server's tests:
// the relay routes over HTTP with the player's bearer, then the room's
// WebSocket with its messages decoded; and a scripted back-end sign-in check.
import { createServer } from 'node:http';
import { pack, unpack } from 'msgpackr';
import { WebSocket } from 'ws';

// The bearer the scripted check takes for `userId`.
export const bearerOf = (userId) => `token-${userId}`;

// The back-end's sign-in check as the tests script it: "token-X" is player
// X, "broken" fails at the back-end (500), anything else is refused (401).
// `bearers` lists the bearers asked about. With `batch`, answers wait until
// that many questions are pending and then go out together.
export async function startPlayerCheck({ batch = 1 } = {}) {
  const bearers = [];
  let held = [];
  const server = createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      const bearer = (req.headers.authorization ?? '').replace(/^Bearer /, '');
      bearers.push(bearer);
      const id = bearer.startsWith('token-') ? bearer.slice(6) : '';
      const status = bearer === 'broken' ? 500 : id ? 200 : 401;
      held.push(() => {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(id ? { valid: true, playerId: id } : { valid: false }));
      });
      if (held.length < batch) return;
      for (const answer of held) answer();
      held = [];
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/player`,
    bearers,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// `bearer` null sends none.
export async function post(port, path, body, bearer = null) {
  const res = await fetch(`http://127.0.0.1:${port}${path}`, {
    method: 'POST',
    headers: {
      'Content-Type': 'application/json', Accept: 'application/json',
      ...(bearer !== null ? { Authorization: `Bearer ${bearer}` } : {}),
    },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(pred, ms = 3000) {
  const end = Date.now() + ms;
  while (!pred()) {
    if (Date.now() > end) throw new Error('timed out');
    await sleep(5);
  }
}

function encodeType(type) {
  const bytes = Buffer.from(type);
  return bytes.length < 32 ? Buffer.concat([Buffer.of(0xa0 | bytes.length), bytes]) : Buffer.concat([Buffer.of(0xd9, bytes.length), bytes]);
}

export class RelayTestClient {
  constructor(port, userId, nickName = userId, bearer = bearerOf(userId)) {
    this.port = port;
    this.player = { userId, nickName };
    this.bearer = bearer;
    this.messages = [];
    this.closed = null;
  }

  // Takes a seat through a relay route and joins it; resolves with the
  // route's answer (the seat is joined once "joined" arrives).
  async enter(route, body = {}) {
    const answer = await post(this.port, `/relay/${route}`, { ...body, player: { ...this.player, ...(body.player ?? {}) } }, this.bearer);
    if (answer.status !== 200) return answer;
    this.open(answer.body.reservation);
    await waitFor(() => this.of('joined').length > 0);
    return answer;
  }

  open({ processId, roomId, sessionId }) {
    this.messages = [];
    this.ws = new WebSocket(`ws://127.0.0.1:${this.port}/${processId}/${encodeURIComponent(roomId)}?sessionId=${sessionId}`);
    this.ws.on('message', (data) => {
      const bytes = new Uint8Array(data);
      if (bytes[0] === 10) this.ws.send(Uint8Array.of(10));
      if (bytes[0] !== 13) return;
      let len, start;
      if ((bytes[1] & 0xe0) === 0xa0) [len, start] = [bytes[1] & 0x1f, 2];
      else [len, start] = [bytes[2], 3];
      const type = Buffer.from(bytes.subarray(start, start + len)).toString();
      const rest = bytes.subarray(start + len);
      this.messages.push({ type, ...(rest.length ? { payload: unpack(rest) } : {}) });
    });
    this.ws.on('close', (code) => { this.closed = code; });
  }

  send(type, payload) {
    const parts = [Buffer.of(13), encodeType(type)];
    if (payload !== undefined) parts.push(pack(payload));
    this.ws.send(Buffer.concat(parts));
  }

  sendRaw(bytes) { this.ws.send(Buffer.from(bytes)); }

  of(type) { return this.messages.filter((m) => m.type === type).map((m) => m.payload); }

  get joined() { return this.of('joined').at(-1); }

  async leave(inactive = false) {
    this.send('leave', { inactive });
    this.ws.send(Uint8Array.of(12));
    await waitFor(() => this.closed !== null);
  }

  // The connection lost without a word.
  async drop() {
    this.ws.terminate();
    await waitFor(() => this.closed !== null);
  }
}
