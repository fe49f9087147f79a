// A minimal relay client over the real protocol, for the server's tests:
// the relay routes over HTTP, then the room's WebSocket with its messages
// decoded.
import { pack, unpack } from 'msgpackr';
import { WebSocket } from 'ws';

export async function post(port, path, body) {
  const res = await fetch(`http://127.0.0.1:${port}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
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
  constructor(port, userId, nickName = userId) {
    this.port = port;
    this.player = { userId, nickName };
    this.messages = [];
    this.closed = null;
  }

  // Takes a seat through a relay route and joins it; resolves with the
  // route's answer (the seat is joined once "joined" arrives).
  async enter(route, body = {}) {
    const answer = await post(this.port, `/relay/${route}`, { ...body, player: { ...this.player, ...(body.player ?? {}) } });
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
