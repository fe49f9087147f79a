// The "relay" room over the wire: matchmaking by name and at random, the
// lobby, properties, the master and its hand-over, events and remote calls
// with the sender stamped, cached calls, seats kept for the player
// time-out, bad input ending nothing but itself, and every route seating
// only the player the back-end signed in.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { readConfig } from '../src/config.js';
import { createServer } from '../src/server.js';
import { RelayTestClient, bearerOf, post, sleep, startPlayerCheck, waitFor } from './relay-client.js';

let server, port, check;
const clients = [];

before(async () => {
  check = await startPlayerCheck();
  server = await createServer(readConfig({ TICKET_CHECK_URL: 'http://127.0.0.1:9/unused', PLAYER_CHECK_URL: check.url }));
  await server.listen(0, '127.0.0.1');
  port = server.transport.server.address().port;
});

after(async () => {
  for (const c of clients) c.ws?.terminate();
  await server.gracefullyShutdown(false);
  await check.close();
});

let roomCounter = 0;
const uniqueName = () => `r${++roomCounter}-${Date.now()}`;
const client = (userId) => {
  const c = new RelayTestClient(port, userId);
  clients.push(c);
  return c;
};
const seats = (maxPlayers, extra = {}) => ({ maxPlayers, playerTtlMs: 180000, emptyRoomTtlMs: 1000, ...extra });

// `count` clients in one new room, the first its creator.
async function roomOf(count, options = seats(4)) {
  const name = uniqueName();
  const list = [];
  for (let i = 0; i < count; i++) {
    const c = client(`u${i}-${name}`);
    const answer = await c.enter(i === 0 ? 'create' : 'join', i === 0 ? { name, options } : { name });
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    list.push(c);
  }
  if (count > 1) await waitFor(() => list[0].of('entered').length === count - 1);
  return { name, list };
}

describe('relay matchmaking', () => {
  test('create and join by name, with the refusals coded', async () => {
    const { name, list: [a, b] } = await roomOf(2, seats(2));
    assert.equal(a.joined.actor, 1);
    assert.equal(a.joined.created, true);
    assert.equal(b.joined.actor, 2);
    assert.equal(b.joined.room.master, 1);
    assert.deepEqual(b.joined.room.players.map((p) => p.actor), [1, 2]);
    assert.deepEqual(a.of('entered').map((p) => p.actor), [2]);

    const closed = uniqueName();
    await client('x').enter('create', { name: closed, options: seats(4, { isOpen: false }) });
    const c = client('c');
    const cases = [
      { what: 'name taken', route: 'create', body: { name, options: seats(2) }, status: 409, code: 1, error: `A room named ${name} exists.` },
      { what: 'full', route: 'join', body: { name }, status: 409, code: 2, error: `Room ${name} is full.` },
      { what: 'closed', route: 'join', body: { name: closed }, status: 409, code: 3, error: `Room ${closed} is closed.` },
      { what: 'missing', route: 'join', body: { name: 'nope' }, status: 404, code: 4, error: 'No room named nope.' },
      { what: 'no seat to take back', route: 'rejoin', body: { name }, status: 409, code: 6, error: `No inactive seat of c in ${name}.` },
      { what: 'bad options', route: 'create', body: { name: uniqueName(), options: { maxPlayers: 'x' } }, status: 400, code: 7 },
      { what: 'a name with a path in it', route: 'create', body: { name: '../x', options: {} }, status: 400, code: 7 },
    ];
    for (const k of cases) {
      const answer = await c.enter(k.route, k.body);
      assert.equal(answer.status, k.status, k.what);
      assert.equal(answer.body.code, k.code, k.what);
      if (k.error) assert.equal(answer.body.error, k.error, k.what);
    }
    const notJson = await post(port, '/relay/join', '{not json');
    assert.equal(notJson.status, 400);
    const standard = await post(port, '/matchmake/joinById/' + name, {});
    assert.notEqual(standard.status, 200, 'the standard routes do not seat anyone in a relay room');
  });

  test('every route seats only the player the bearer signs in', async () => {
    const { name, list: [a] } = await roomOf(1, seats(4));
    await a.drop();
    const connect = (body, bearer) => post(port, '/relay/connect', body, bearer);
    const joinAs = (userId, bearer, route = 'join') => post(port, `/relay/${route}`, { name, player: { userId } }, bearer);
    const signIn = 'Sign in first: the relay needs the player\'s access token.';
    const refusedSignIn = 'The sign-in was refused; sign in again.';
    const notYours = 'The user id is not the signed-in player\'s.';
    const cases = [
      { what: 'connect without a bearer', ask: () => connect({ userId: 'eve' }, null), status: 401, error: signIn },
      { what: 'connect with a blank bearer', ask: () => connect({}, ''), status: 401, error: signIn },
      { what: 'connect with a forged bearer', ask: () => connect({ userId: 'eve' }, 'forged'), status: 401, error: refusedSignIn },
      { what: 'connect as another player', ask: () => connect({ userId: 'bob' }, bearerOf('eve')), status: 403, error: notYours },
      { what: 'back-end failing', ask: () => connect({}, 'broken'), status: 503, error: 'The sign-in could not be checked; try again.' },
      { what: 'join without a bearer', ask: () => joinAs('eve', null), status: 401, error: signIn },
      { what: 'create without a bearer', ask: () => post(port, '/relay/create', { name: uniqueName(), player: {} }, null), status: 401, error: signIn },
      { what: 'random join without a bearer', ask: () => post(port, '/relay/random', { player: {} }, null), status: 401, error: signIn },
      { what: 'random join with a forged bearer', ask: () => post(port, '/relay/random', { player: {} }, 'forged'), status: 401, error: refusedSignIn },
      { what: 'random join as another player', ask: () => post(port, '/relay/random', { player: { userId: 'bob' } }, bearerOf('eve')),
        status: 403, error: notYours },
      { what: 'join as another player', ask: () => joinAs(a.player.userId, bearerOf('eve')), status: 403, error: notYours },
      { what: 'rejoin into another player\'s seat', ask: () => joinAs(a.player.userId, bearerOf('eve'), 'rejoin'), status: 403, error: notYours },
      { what: 'rejoin with no id claimed takes only the bearer\'s seat', ask: () => joinAs('', bearerOf('eve'), 'rejoin'),
        status: 409, code: 6, error: `No inactive seat of eve in ${name}.` },
    ];
    for (const k of cases) {
      const answer = await k.ask();
      assert.equal(answer.status, k.status, k.what);
      assert.deepEqual(answer.body, { code: k.code ?? 7, error: k.error }, k.what);
    }

    const own = await connect({}, bearerOf('eve'));
    assert.equal(own.status, 200);
    assert.equal(own.body.userId, 'eve', 'the connection takes the signed-in id');
    assert.equal((await connect({ userId: 'eve' }, bearerOf('eve'))).body.userId, 'eve');
    // A seat taken with no id claimed is the bearer's.
    const back = new RelayTestClient(port, '', '', bearerOf(a.player.userId));
    clients.push(back);
    assert.equal((await back.enter('rejoin', { name })).status, 200);
    assert.equal(back.joined.actor, 1);
    assert.equal(back.joined.room.players[0].userId, a.player.userId);
  });

  test('random joins take the oldest open matching room with a free seat, else create or answer 404', async () => {
    const key = `K-${Date.now()}`;
    const make = async (user, props, maxPlayers, extra = {}) => {
      const name = uniqueName();
      await client(user).enter('create', { name, options: seats(maxPlayers, { props, ...extra }) });
      return name;
    };
    const oldest = await make('o1', { m: key }, 2);
    const newer = await make('o2', { m: key }, 2);
    await make('o3', { m: key }, 2, { isVisible: false });
    await make('o4', { m: 'other' }, 2);
    const cases = [
      { what: 'other key', expected: { m: 'none' }, maxPlayers: 2, status: 404 },
      { what: 'other seat count', expected: { m: key }, maxPlayers: 4, status: 404 },
      { what: 'the oldest', expected: { m: key }, maxPlayers: 2, room: oldest },
      { what: 'the oldest is full now', expected: { m: key }, maxPlayers: 2, room: newer },
      { what: 'hidden and full rooms are passed over', expected: { m: key }, maxPlayers: 2, status: 404 },
    ];
    for (const k of cases) {
      const c = client(`rand-${k.what}`);
      const answer = await c.enter('random', { expected: k.expected, maxPlayers: k.maxPlayers });
      if (k.status) {
        assert.equal(answer.status, k.status, k.what);
        assert.deepEqual(answer.body, { code: 5, error: 'No open room matches.' }, k.what);
      } else {
        assert.equal(answer.status, 200, k.what);
        assert.equal(c.joined.room.name, k.room, k.what);
      }
    }
    const c = client('creator');
    const created = await c.enter('random', { expected: { m: 'fresh' }, maxPlayers: 2, create: { name: '', options: seats(2, { props: { m: 'fresh' } }) } });
    assert.equal(created.body.created, true);
    assert.match(c.joined.room.name, /^room-\d+$/);
    assert.equal(c.joined.created, true);
    // The next numbers taken by players naming rooms so: the server's pick passes them over.
    const next = Number(c.joined.room.name.slice('room-'.length)) + 1;
    for (const n of [next, next + 1]) await client(`namer-${n}`).enter('create', { name: `room-${n}`, options: seats(2) });
    const picked = client('picked');
    assert.equal((await picked.enter('create', { options: seats(2) })).status, 200);
    assert.equal(picked.joined.room.name, `room-${next + 2}`);
    const taken = await client('taken').enter('random', { expected: { m: 'none' }, create: { name: oldest, options: seats(2) } });
    assert.deepEqual(taken.body, { code: 1, error: `A room named ${oldest} exists.`, stage: 'create' });
  });

  test('the lobby seats only signed-in players, lists visible relay rooms with their metadata and hears of changes', async () => {
    const name = uniqueName();
    const owner = client('owner');
    await owner.enter('create', { name, options: seats(2, { props: { m: 'L', pc: 'x' }, listed: ['m'] }) });
    const hidden = uniqueName();
    await client('hider').enter('create', { name: hidden, options: seats(2, { isVisible: false }) });
    const lobbyAs = (bearer) => post(port, '/matchmake/joinOrCreate/lobby', { filter: { name: 'relay' } }, bearer);
    const refusals = [
      { what: 'no bearer', bearer: null, status: 401, error: 'Sign in first: the relay needs the player\'s access token.' },
      { what: 'a blank bearer', bearer: '', status: 401, error: 'Sign in first: the relay needs the player\'s access token.' },
      { what: 'a forged bearer', bearer: 'forged', status: 401, error: 'The sign-in was refused; sign in again.' },
      { what: 'the back-end failing', bearer: 'broken', status: 503, error: 'The sign-in could not be checked; try again.' },
    ];
    for (const k of refusals) {
      const answer = await lobbyAs(k.bearer);
      assert.equal(answer.status, k.status, k.what);
      assert.equal(answer.body.error, k.error, k.what);
    }
    for (const method of ['create', 'join'])
      assert.equal((await post(port, `/matchmake/${method}/lobby`, {}, null)).status, 401, `${method} without a bearer`);
    const seat = await lobbyAs(bearerOf('lobby'));
    assert.equal(seat.status, 200, JSON.stringify(seat.body));
    const lobby = new RelayTestClient(port, 'lobby');
    clients.push(lobby);
    lobby.open(seat.body);
    await waitFor(() => lobby.of('rooms').length === 1);
    const listed = lobby.of('rooms')[0].filter((r) => r.roomId === name);
    assert.equal(listed.length, 1);
    assert.deepEqual(listed[0].metadata.listed, { m: 'L' });
    assert.equal(listed[0].metadata.players, 1);
    assert.ok(!lobby.of('rooms')[0].some((r) => r.roomId === hidden), 'a private room is not listed');
    owner.send('flags', { open: false });
    await waitFor(() => lobby.of('+').some(([id, r]) => id === name && r.metadata.open === false));
    owner.send('flags', { visible: false });
    await waitFor(() => lobby.of('+').some(([id, r]) => id === name && r.metadata.visible === false));
  });
});

describe('relay rooms', () => {
  test('events reach the receivers the sender chose, stamped with its actor', async () => {
    const { list } = await roomOf(3);
    const cases = [
      { what: 'others', from: 1, msg: { to: 'others' }, reached: [0, 2] },
      { what: 'all', from: 1, msg: { to: 'all' }, reached: [0, 1, 2] },
      { what: 'master', from: 2, msg: { to: 'master' }, reached: [0] },
      { what: 'listed actors', from: 0, msg: { to: 'actors', actors: '3' }, reached: [2] },
      { what: 'a forged sender is overwritten', from: 2, msg: { to: 'others', from: 1 }, reached: [0, 1] },
    ];
    for (const k of cases) {
      const before = list.map((c) => c.of('event').length);
      list[k.from].send('event', { code: 42, data: '["x",7]', ...k.msg });
      await sleep(60);
      const reached = list.map((c, i) => c.of('event').length - before[i]).flatMap((n, i) => (n ? [i] : []));
      assert.deepEqual(reached, k.reached, k.what);
      for (const i of reached) assert.deepEqual(list[i].of('event').at(-1), { code: 42, data: '["x",7]', from: k.from + 1 }, k.what);
    }
  });

  test('malformed messages are dropped alone', async () => {
    const { list: [a, b] } = await roomOf(2);
    const bad = [
      () => a.send('event', { code: 'x' }),
      () => a.send('event', { code: 300 }),
      () => a.send('event', { code: 1, to: 'everyone' }),
      () => a.send('event', { code: 1, data: 5 }),
      () => a.send('rpc', { view: 1 }),
      () => a.send('props.room', { props: '{broken' }),
      () => a.send('props.room', { props: '{"k": 5}' }),
      () => a.send('props.player', { actor: 'me', props: '{}' }),
      () => a.send('nope', {}),
      () => a.send('event'),
      () => a.sendRaw([13, 0xa5, 0x65, 0x76, 0x65, 0x6e, 0x74, 0xc1]),  // "event" with an unreadable payload
      () => a.sendRaw([99, 1, 2, 3]),
    ];
    for (const send of bad) send();
    a.send('event', { code: 9, data: 'ok' });
    await waitFor(() => b.of('event').length === 1);
    assert.deepEqual(b.of('event'), [{ code: 9, data: 'ok', from: 1 }]);
    assert.equal(a.closed, null, 'the sender stays connected');
  });

  test('properties reach every member with what changed and who changed it; expected values guard a change', async () => {
    const { list: [a, b] } = await roomOf(2, seats(4, { props: { pc: 'i10', keep: 'T' } }));
    b.send('props.room', { props: JSON.stringify({ pc: 'i20', keep: null, new: 'sx' }) });
    await waitFor(() => a.of('props.room').length === 1 && b.of('props.room').length === 1);
    assert.deepEqual(a.of('props.room')[0], { changed: { pc: 'i20', keep: null, new: 'sx' }, by: 2 });
    a.send('props.room', { props: JSON.stringify({ pc: 'i30' }), expected: JSON.stringify({ pc: 'i10' }) });
    await waitFor(() => a.of('props.refused').length === 1);
    a.send('props.room', { props: JSON.stringify({ pc: 'i30' }), expected: JSON.stringify({ pc: 'i20', keep: null }) });
    await waitFor(() => b.of('props.room').length === 2);
    assert.deepEqual(b.of('props.room')[1].changed, { pc: 'i30' });
    a.send('props.room', { props: JSON.stringify({ pc: 'i30' }) });
    a.send('props.player', { actor: 2, props: JSON.stringify({ inactive_ludo: 'T' }) });
    await waitFor(() => b.of('props.player').length === 1);
    assert.deepEqual(b.of('props.player')[0], { actor: 2, changed: { inactive_ludo: 'T' }, by: 1 });
    assert.equal(b.of('props.room').length, 2, 'an unchanged value is not announced');
  });

  test('master-only room properties are taken from the master alone, and from its successor', async () => {
    const { list: [a, b] } = await roomOf(2, seats(4, { masterOnly: ['matchEnded'] }));
    b.send('props.room', { props: JSON.stringify({ matchEnded: 'T', pause: 'i2' }) });
    b.send('props.room', { props: JSON.stringify({ pause: 'i1' }) });
    await waitFor(() => a.of('props.room').length === 1);
    assert.deepEqual(a.of('props.room')[0], { changed: { pause: 'i1' }, by: 2 }, 'the write naming a master-only key is dropped whole');
    a.send('props.room', { props: JSON.stringify({ matchEnded: 'T' }) });
    await waitFor(() => b.of('props.room').length === 2);
    assert.deepEqual(b.of('props.room')[1].changed, { matchEnded: 'T' });
    await a.leave(true);
    await waitFor(() => b.of('master').length === 1);
    b.send('props.room', { props: JSON.stringify({ matchEnded: 'F' }) });
    await waitFor(() => b.of('props.room').length === 3);
    assert.deepEqual(b.of('props.room')[2].changed, { matchEnded: 'F' });
  });

  test('bad room options are refused', async () => {
    const c = client('opts');
    const answer = await c.enter('create', { name: uniqueName(), options: seats(2, { masterOnly: 'matchEnded' }) });
    assert.equal(answer.status, 400);
    assert.match(answer.body.error, /masterOnly/);
  });

  test('the master leaving or dropping hands the room to the lowest active actor; seats come back within the time-out', async () => {
    const { name, list: [a, b, c] } = await roomOf(3, seats(4, { playerTtlMs: 400 }));
    await a.leave(true);
    await waitFor(() => b.of('master').length === 1);
    assert.deepEqual(b.of('gone'), [{ actor: 1, inactive: true }]);
    assert.deepEqual(c.of('master'), [{ actor: 2 }]);
    await b.drop();
    await waitFor(() => c.of('master').length === 2);
    assert.deepEqual(c.of('master')[1], { actor: 3 });

    const back = new RelayTestClient(port, a.player.userId);
    clients.push(back);
    assert.equal((await back.enter('rejoin', { name })).status, 200);
    assert.equal(back.joined.actor, 1, 'the same actor number comes back');
    assert.equal(back.joined.room.master, 3, 'the master stays where it went');
    await waitFor(() => c.of('entered').some((p) => p.actor === 1));

    await sleep(500);
    assert.ok(c.of('gone').some((g) => g.actor === 2 && !g.inactive), 'the dropped seat went for good after its time-out');
    const late = new RelayTestClient(port, b.player.userId);
    clients.push(late);
    const refused = await late.enter('rejoin', { name });
    assert.equal(refused.body.code, 6);
  });

  test('remote calls reach their receivers and cached ones reach later joiners until their sender leaves', async () => {
    const { name, list: [a, b] } = await roomOf(2);
    a.send('rpc', { view: 7, method: 'SetTurn', args: '[2]', to: 'all', buffered: true });
    b.send('rpc', { view: 7, method: 'RequestState', args: '[]', to: 'master' });
    a.send('event', { code: 5, data: 'snap', to: 'others', cache: true });
    await waitFor(() => a.of('rpc').length === 1 && b.of('rpc').length === 1);
    assert.deepEqual(b.of('rpc')[0], { view: 7, method: 'SetTurn', args: '[2]', from: 1 });
    assert.deepEqual(a.of('rpc')[0], { view: 7, method: 'RequestState', args: '[]', from: 2 });
    const c = client('late');
    await c.enter('join', { name });
    assert.deepEqual(c.messages.map((m) => m.type), ['joined', 'rpc', 'event'], 'the snapshot first, then what was cached');
    a.send('rpc.clear');
    await sleep(50);
    const d = client('later');
    await d.enter('join', { name });
    await sleep(50);
    assert.deepEqual(d.of('rpc'), []);
    assert.equal(d.of('event').length, 1, 'a cached event stays until its sender leaves');
    await a.leave(false);
    await sleep(50);
    const e = client('latest');
    await e.enter('join', { name });
    await sleep(50);
    assert.deepEqual(e.of('event'), []);
  });

  test('only the master loads a scene for the room, and later joiners hear of it', async () => {
    const { name, list: [a, b] } = await roomOf(2);
    b.send('level', { scene: 'carrom' });
    a.send('level', { scene: 'carrom' });
    await waitFor(() => b.of('level').length === 1);
    assert.deepEqual(a.of('level'), []);
    const c = client('late');
    await c.enter('join', { name });
    assert.equal(c.joined.level, 'carrom');
  });

  test('a room without active players goes after its empty-room time', async () => {
    const { name, list: [a] } = await roomOf(1, seats(2, { emptyRoomTtlMs: 200 }));
    await a.leave(true);
    await sleep(120);
    const back = new RelayTestClient(port, a.player.userId);
    clients.push(back);
    assert.equal((await back.enter('rejoin', { name })).status, 200, 'still there within the time');
    await back.leave(true);
    await sleep(400);
    assert.equal((await client('x').enter('join', { name })).body.code, 4);
  });
});
