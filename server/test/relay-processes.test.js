// Two server processes on one Redis: a room name is created once across
// both, even when the creations arrive at both at the same moment, and the
// names the server picks never collide between them.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { connect } from 'node:net';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { bearerOf, post, sleep, startPlayerCheck } from './relay-client.js';

const REDIS = '/usr/bin/redis-server';
const INDEX = fileURLToPath(new URL('../src/index.js', import.meta.url));
const children = [];
let check, ports = [];

// Below the kernel's ephemeral range: the local port of an outgoing
// connection of a parallel test is never one of these.
async function freePort() {
  for (;;) {
    const port = 20000 + Math.floor(Math.random() * 12000);
    const probe = createServer();
    const free = await new Promise((resolve) => {
      probe.once('error', () => resolve(false));
      probe.listen(port, '127.0.0.1', () => resolve(true));
    });
    if (free) {
      await new Promise((resolve) => probe.close(resolve));
      return port;
    }
  }
}

// True once `ready` holds, false as soon as `gaveUp` does.
async function until(ready, gaveUp, what) {
  for (let i = 0; i < 400; i++) {
    if (gaveUp()) return false;
    try {
      if (await ready()) return true;
    } catch { /* not up yet */ }
    await sleep(25);
  }
  throw new Error(`${what} did not start`);
}

function start(args, env = {}) {
  const child = spawn(args[0], args.slice(1), { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'ignore'] });
  children.push(child);
  return child;
}

const connects = (port) => new Promise((resolve) => {
  const socket = connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
  socket.once('error', () => resolve(false));
});

// Starts `args(port)` on a free port. Another process can take the port
// first; the program then exits at once and another port is tried.
async function startOnFreePort(args, env, ready, what) {
  for (let attempt = 0; attempt < 5; attempt++) {
    const port = await freePort();
    const child = start(args(port), env(port));
    let exited = false;
    child.once('exit', () => { exited = true; });
    if (await until(() => ready(port), () => exited, what)) return port;
  }
  throw new Error(`${what} did not start`);
}

before(async () => {
  if (!existsSync(REDIS)) return;
  // Both processes' sign-in checks are answered together, so the two
  // creations go on at the same moment.
  check = await startPlayerCheck({ batch: 2 });
  const redisPort = await startOnFreePort(
    (port) => [REDIS, '--port', String(port), '--bind', '127.0.0.1', '--save', '', '--appendonly', 'no'],
    () => ({}), connects, 'redis-server');
  // One after the other: the first sets the matchmaker up in Redis.
  for (let i = 0; i < 2; i++) {
    ports.push(await startOnFreePort(() => [process.execPath, INDEX], (port) => ({
      HOST: '127.0.0.1', PORT: String(port), REDIS_URL: `redis://127.0.0.1:${redisPort}`,
      PUBLIC_ADDRESS: `127.0.0.1:${port}`, TICKET_CHECK_URL: 'http://127.0.0.1:9/unused', PLAYER_CHECK_URL: check.url,
    }), async (port) => (await fetch(`http://127.0.0.1:${port}/matchmake/`)).status > 0, 'server'));
  }
});

after(async () => {
  for (const child of children) child.kill('SIGKILL');
  await check?.close();
});

test('creations of one name at two processes at once make one room there', { skip: !existsSync(REDIS) && 'no redis-server' }, async () => {
  for (let round = 0; round < 5; round++) {
    const name = `shared-${round}-${Date.now()}`;
    const answers = await Promise.all(ports.map((port, i) =>
      post(port, '/relay/create', { name, options: { maxPlayers: 2 }, player: { userId: `p${i}` } }, bearerOf(`p${i}`))));
    const won = answers.filter((x) => x.status === 200);
    assert.equal(won.length, 1, JSON.stringify(answers.map((x) => x.body)));
    assert.deepEqual(answers.find((x) => x.status !== 200), { status: 409, body: { code: 1, error: `A room named ${name} exists.` } });
  }
});

test('creations without a name at two processes at once each get a room of a name of their own', { skip: !existsSync(REDIS) && 'no redis-server' }, async () => {
  const names = new Set();
  for (let round = 0; round < 5; round++) {
    const answers = await Promise.all(ports.map((port, i) =>
      post(port, '/relay/create', { options: { maxPlayers: 2 }, player: { userId: `q${i}` } }, bearerOf(`q${i}`))));
    for (const answer of answers) {
      assert.equal(answer.status, 200, JSON.stringify(answer.body));
      assert.match(answer.body.reservation.roomId, /^room-\d+$/);
      names.add(answer.body.reservation.roomId);
    }
  }
  assert.equal(names.size, 10, [...names].join(' '));
});
