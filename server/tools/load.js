// A bounded load run on loopback: starts a ticket stand-in and one server
// process, drives simulated players over the real protocol into four-seat
// Ludo rooms, and reports the roll-to-dice latency, lost or duplicated
// messages, and the server's CPU and memory per room. Stops by itself.
//
//   node tools/load.js [--rooms 500] [--seconds 60] [--think-ms 500] [--max-p99-ms 50] [--drivers 4]
// A player waits --think-ms before each roll and each move, as a person would.
// The players run on --drivers worker threads (whole rooms on each), so the
// measuring side is not what holds the messages up.
// Exit status 1 when a message was lost or duplicated, or the p99 is over
// the limit.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import { unpack } from 'msgpackr';
import { WebSocket } from 'ws';

const args = Object.fromEntries(process.argv.slice(2).reduce((out, a, i, all) =>
  (a.startsWith('--') ? [...out, [a.slice(2), all[i + 1]]] : out), []));
const ROOMS = Number(args.rooms ?? 500);
const SECONDS = Number(args.seconds ?? 60);
const MAX_P99 = Number(args['max-p99-ms'] ?? 50);
const THINK_MS = Number(args['think-ms'] ?? 500);
const DRIVERS = Math.max(1, Math.min(Number(args.drivers ?? 4), ROOMS || 1));
const SEATS = 4;
const here = dirname(fileURLToPath(import.meta.url));

const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

if (isMainThread) await main();
else await drive(workerData);

async function main() {
  // Every ticket "t:<name>" stands for the player <name>.
  const check = createServer((req, res) => {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      const { ticket } = JSON.parse(body);
      const name = String(ticket).slice(2);
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ valid: true, playerId: name, name }));
    });
  });
  const checkPort = await listen(check);
  const probe = createServer();
  const port = await listen(probe);
  await new Promise((r) => probe.close(r));

  const server = spawn(process.execPath, [join(here, '../src/index.js')], {
    env: { ...process.env, HOST: '127.0.0.1', PORT: String(port), TICKET_CHECK_URL: `http://127.0.0.1:${checkPort}/`,
      PLAYER_CHECK_URL: `http://127.0.0.1:${checkPort}/`,
      TURN_SECONDS: '30', MATCH_SECONDS: String(SECONDS * 4), SEARCH_SECONDS: String(SECONDS * 4), NO_MOVE_DELAY_MS: '0' },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  for (let i = 0; ; i++) {
    try { await fetch(`http://127.0.0.1:${port}/matchmake/`); break; } catch { if (i > 200) throw new Error('server did not start'); await sleep(50); }
  }

  // Seconds of CPU and resident bytes of the server process.
  function usage() {
    const stat = readFileSync(`/proc/${server.pid}/stat`, 'utf8').split(') ')[1].split(' ');
    const ticks = Number(stat[11]) + Number(stat[12]);
    const rss = Number(stat[21]) * 4096;
    return { cpu: ticks / 100, rss };
  }

  const start = performance.now();
  const before = usage();
  // Each driver fills its rooms in batches, then plays for the same time.
  const per = Math.ceil(ROOMS / DRIVERS);
  const results = await Promise.all(Array.from({ length: DRIVERS }, (_, w) => new Promise((resolve, reject) => {
    const first = w * per;
    const worker = new Worker(fileURLToPath(import.meta.url), {
      argv: process.argv.slice(2), workerData: { port, first, count: Math.max(0, Math.min(per, ROOMS - first)) },
    });
    worker.once('message', resolve);
    worker.once('error', reject);
  })));
  const after = usage();
  server.kill('SIGTERM');
  check.close();

  const latencies = results.flatMap((r) => r.latencies).sort((a, b) => a - b);
  const problems = results.reduce((n, r) => n + r.problems, 0);
  const filled = Math.max(...results.map((r) => r.filled));
  const pct = (q) => latencies.length ? latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))] : NaN;
  const elapsed = (performance.now() - start) / 1000;
  const report = {
    rooms: ROOMS, connections: ROOMS * SEATS, drivers: DRIVERS, thinkMs: THINK_MS, secondsFilling: +filled.toFixed(1),
    secondsPlayed: SECONDS, rolls: latencies.length,
    rollToDiceMs: { p50: +pct(0.5).toFixed(2), p99: +pct(0.99).toFixed(2), max: +pct(1).toFixed(2) },
    lostOrDuplicated: problems,
    serverCpuSecondsPerRoomPerMinute: +(((after.cpu - before.cpu) / ROOMS) * (60 / elapsed)).toFixed(4),
    serverRssKiBPerRoom: Math.round((after.rss / ROOMS) / 1024),
  };
  console.log(JSON.stringify(report, null, 1));
  process.exit(problems > 0 || !(pct(0.99) < MAX_P99) || latencies.length === 0 ? 1 : 0);
}

// One driver: the players of rooms first..first+count-1.
async function drive({ port, first, count }) {
  const latencies = [];
  let problems = 0;
  const players = [];

  class Player {
    constructor(room, k) {
      this.name = `r${room}p${k}`;
      this.room = room;
      this.seat = -1;
      this.log = [];       // every message, to compare with the room's other players
      this.rolledAt = 0;
    }
    async join() {
      const options = { jwt: 'load', matchKey: `load-${this.room}`, variant: 'classic', maxPlayers: SEATS, entryFee: 0,
        totalTurns: 12, matchTicket: `t:${this.name}` };
      const res = await fetch(`http://127.0.0.1:${port}/matchmake/joinOrCreate/ludo`, {
        method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: 'Bearer load' }, body: JSON.stringify(options),
      });
      const seat = await res.json();
      if (res.status !== 200) throw new Error(`join refused: ${seat.error}`);
      this.ws = new WebSocket(`ws://127.0.0.1:${port}/${seat.processId}/${seat.roomId}?sessionId=${seat.sessionId}`);
      this.ws.binaryType = 'nodebuffer';
      this.ws.on('message', (data) => this.onFrame(data));
      await new Promise((resolve, reject) => { this.ws.once('open', resolve); this.ws.once('error', reject); });
    }
    send(type, payload) {
      const name = Buffer.from(type);
      const head = Buffer.from([13, 0xa0 | name.length]);
      const body = payload ? Buffer.from([0x81, 0xa4, ...Buffer.from('pawn'), payload.pawn]) : Buffer.alloc(0);
      this.ws.send(Buffer.concat([head, name, body]));
    }
    onFrame(data) {
      if (data[0] === 10) { this.ws.send(Buffer.from([10])); return; }
      if (data[0] !== 13) return;
      const n = data[1] & 0x1f;
      const type = data.subarray(2, 2 + n).toString();
      const payload = data.length > 2 + n ? unpack(data.subarray(2 + n)) : undefined;
      if (type === 'match_started') this.seat = payload.names.indexOf(this.name);
      if (this.seat >= 0) this.log.push(`${type}:${JSON.stringify(payload)}`);  // from the start on, all see the same
      const mine = (type === 'match_started' && payload.turn === this.seat) || (type === 'turn_advanced' && payload.seat === this.seat);
      if (mine) setTimeout(() => {
        if (stopping) return;
        this.rolledAt = performance.now();
        this.send('roll');
      }, THINK_MS);
      if (type === 'dice_rolled' && payload.seat === this.seat) {
        if (!this.rolledAt) { problems++; return; }  // a dice nobody asked for, or twice
        latencies.push(performance.now() - this.rolledAt);
        this.rolledAt = 0;
        if (payload.movable.length) setTimeout(() => { if (!stopping) this.send('move', { pawn: payload.movable[0] }); }, THINK_MS);
      }
    }
  }

  let stopping = false;
  const start = performance.now();
  for (let room = first; room < first + count; room += 25) {
    const batch = [];
    for (let r = room; r < Math.min(first + count, room + 25); r++)
      for (let k = 0; k < SEATS; k++) { const p = new Player(r, k); players.push(p); batch.push(p); }
    for (const p of batch) await p.join();
  }
  const filled = (performance.now() - start) / 1000;
  await sleep(SECONDS * 1000);
  stopping = true;
  await sleep(THINK_MS + 500);  // answers to the last rolls

  // Every player of a room must have seen the same messages in the same order.
  for (let r = 0; r < count; r++) {
    const room = players.slice(r * SEATS, r * SEATS + SEATS);
    const shortest = Math.min(...room.map((p) => p.log.length));
    for (const p of room) for (let i = 0; i < shortest; i++) if (p.log[i] !== room[0].log[i]) { problems++; break; }
  }
  for (const p of players) p.ws.terminate();
  parentPort.postMessage({ latencies, problems, filled });
}
