// The relay's matchmaking over HTTP: connect (the user id and the server
// clock), create by name, join by name, rejoin an inactive seat, and join
// random by expected properties. A success answers 200 with a normal seat
// reservation under "reservation"; a refusal answers 4xx with the relay's
// error code and message: {"code": N, "error": "..."}, with "stage": "create"
// when a random join's fallback creation failed.
import express from 'express';
import { generateId, logger, matchMaker } from '@colyseus/core';
import { RELAY_ERROR, isRoomName, readPlayer, readProps, readRoomOptions } from './relay-room.js';

const STATUS = {
  [RELAY_ERROR.nameTaken]: 409, [RELAY_ERROR.roomFull]: 409, [RELAY_ERROR.roomClosed]: 409,
  [RELAY_ERROR.roomNotFound]: 404, [RELAY_ERROR.noMatch]: 404, [RELAY_ERROR.notInactive]: 409,
  [RELAY_ERROR.refused]: 400,
};

class Refusal extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

async function findRoom(name) {
  const [room] = await matchMaker.query({ name: 'relay', roomId: name });
  return room;
}

// Asks the room for a seat, then reserves it for a session of our own id.
async function seat(room, mode, player) {
  const sessionId = generateId();
  const answer = await matchMaker.remoteRoomCall(room.roomId, 'admit', [sessionId, mode, player.userId]);
  if (!answer?.ok) throw new Refusal(answer?.code ?? RELAY_ERROR.refused, answer?.error ?? 'The room refused the seat.');
  return matchMaker.reserveSeatFor(room, player, { sessionId });
}

// A name of the service's own: room-1, room-2, ... skipping taken ones.
let unnamed = 0;
async function serviceName() {
  for (;;) {
    const name = `room-${++unnamed}`;
    if (!(await findRoom(name))) return name;
  }
}

async function create(body, player) {
  const name = body.name === undefined || body.name === '' ? await serviceName() : body.name;
  if (!isRoomName(name)) throw new Refusal(RELAY_ERROR.refused, 'The room name is malformed.');
  const options = readRoomOptions(body.options ?? {});
  if (options.error) throw new Refusal(RELAY_ERROR.refused, options.error);
  // Not atomic across processes: a second process may pass this check too,
  // and then one of the two creations fails on the duplicate id.
  if (await findRoom(name)) throw new Refusal(RELAY_ERROR.nameTaken, `A room named ${name} exists.`);
  let room;
  try {
    room = await matchMaker.createRoom('relay', { name, options: body.options ?? {} });
  } catch (error) {
    if (await findRoom(name)) throw new Refusal(RELAY_ERROR.nameTaken, `A room named ${name} exists.`);
    throw new Refusal(RELAY_ERROR.refused, error.message);
  }
  return { reservation: await seat(room, 'create', player), created: true };
}

// Open, visible rooms with a free seat whose properties hold `expected`, oldest first.
async function candidates(expected, maxPlayers) {
  const rooms = await matchMaker.query({ name: 'relay', private: false, locked: false });
  return rooms
    .filter((r) => {
      const m = r.metadata;
      if (!m?.relay || !m.open || !m.visible) return false;
      if (maxPlayers !== 0 && m.maxPlayers !== maxPlayers) return false;
      if (m.maxPlayers !== 0 && m.players >= m.maxPlayers) return false;
      return Object.entries(expected).every(([k, v]) => m.props?.[k] === v);
    })
    .sort((a, b) => a.metadata.createdAt - b.metadata.createdAt);
}

async function random(body, player) {
  const expected = readProps(body.expected ?? {}, { allowNull: false });
  if (!expected) throw new Refusal(RELAY_ERROR.refused, 'The expected properties are malformed.');
  const maxPlayers = body.maxPlayers ?? 0;
  if (!Number.isInteger(maxPlayers) || maxPlayers < 0 || maxPlayers > 255)
    throw new Refusal(RELAY_ERROR.refused, 'maxPlayers must be a whole number from 0 to 255.');
  for (const room of await candidates(expected, maxPlayers)) {
    try {
      return { reservation: await seat(room, 'random', player), created: false };
    } catch (error) {
      // Taken meanwhile: the next one.
      if (!(error instanceof Refusal)) logger.warn(`[relay] random join into ${room.roomId} failed: ${error.message}`);
    }
  }
  if (body.create && typeof body.create === 'object') {
    try {
      return await create(body.create, player);
    } catch (error) {
      // The caller hears it as a failed creation.
      if (error instanceof Refusal) error.stage = 'create';
      throw error;
    }
  }
  throw new Refusal(RELAY_ERROR.noMatch, 'No open room matches.');
}

async function join(body, player, mode) {
  if (!isRoomName(body.name)) throw new Refusal(RELAY_ERROR.refused, 'The room name is malformed.');
  const room = await findRoom(body.name);
  if (!room) throw new Refusal(RELAY_ERROR.roomNotFound, `No room named ${body.name}.`);
  return { reservation: await seat(room, mode, player), created: false };
}

export function relayRoutes() {
  const router = express.Router();
  router.use(express.json({ limit: '256kb' }));
  let guests = 0;
  router.post('/connect', (req, res) => {
    const userId = req.body?.userId;
    if (userId !== undefined && userId !== '' && (typeof userId !== 'string' || userId.length > 128)) {
      res.status(400).json({ code: RELAY_ERROR.refused, error: 'The user id is malformed.' });
      return;
    }
    res.json({ userId: userId || `guest-${++guests}-${generateId()}`, time: Date.now() });
  });
  const seatRoute = (path, run) => router.post(path, async (req, res) => {
    const body = req.body && typeof req.body === 'object' ? req.body : {};
    const player = readPlayer(body.player);
    try {
      if (player.error) throw new Refusal(RELAY_ERROR.refused, player.error);
      res.json(await run(body, player));
    } catch (error) {
      const refused = error instanceof Refusal;
      if (!refused) logger.warn(`[relay] ${path} failed: ${error.message}`);
      const code = refused ? error.code : RELAY_ERROR.refused;
      res.status(STATUS[code] ?? 400).json({
        code, error: refused ? error.message : 'The relay service refused the request.', ...(error.stage ? { stage: error.stage } : {}),
      });
    }
  });
  seatRoute('/create', create);
  seatRoute('/join', (body, player) => join(body, player, 'join'));
  seatRoute('/rejoin', (body, player) => join(body, player, 'rejoin'));
  seatRoute('/random', random);
  // A body that is not JSON.
  router.use((error, req, res, next) => {
    if (!error) return next();
    res.status(400).json({ code: RELAY_ERROR.refused, error: 'The request is not JSON.' });
  });
  return router;
}
