// The relay's matchmaking over HTTP: connect (the signed-in player's user id
// and the server clock), create by name, join by name, rejoin an inactive
// seat, and join random by expected properties. Every route needs the
// player's sign-in bearer ("Authorization: Bearer ..."), which the back-end
// at PLAYER_CHECK_URL turns into the player's id: that id is the user id of
// the connection and of the seat, and a request claiming another one is
// refused. A success answers 200 with a normal seat reservation under
// "reservation"; a refusal answers 4xx (503 when the sign-in could not be
// checked) with the relay's error code and message: {"code": N, "error":
// "..."}, with "stage": "create" when a random join's fallback creation failed.
import express from 'express';
import { generateId, logger, matchMaker } from '@colyseus/core';
import { signedInPlayer } from '../player-check.js';
import { RELAY_ERROR, isRoomName, readPlayer, readProps, readRoomOptions } from './relay-room.js';

const STATUS = {
  [RELAY_ERROR.nameTaken]: 409, [RELAY_ERROR.roomFull]: 409, [RELAY_ERROR.roomClosed]: 409,
  [RELAY_ERROR.roomNotFound]: 404, [RELAY_ERROR.noMatch]: 404, [RELAY_ERROR.notInactive]: 409,
  [RELAY_ERROR.refused]: 400,
};
const MAX_USER_ID = 128;
// How long a name stays claimed by a creation that never finished (its
// process died): the claim is otherwise dropped as soon as the room exists.
const CLAIM_SECONDS = 30;

class Refusal extends Error {
  constructor(code, message, status = STATUS[code] ?? 400) {
    super(message);
    this.code = code;
    this.status = status;
  }
}

// The id of the player whose sign-in bearer came with the request. A
// claimed user id ("" or absent: none) must be that player's.
async function signedIn(req, config, claimed) {
  const bearer = /^Bearer +(\S.*)$/i.exec(req.get('authorization') ?? '')?.[1];
  const player = await signedInPlayer(config, bearer);
  if (player.error) throw new Refusal(RELAY_ERROR.refused, player.error, player.status);
  if (player.playerId.length > MAX_USER_ID) throw new Refusal(RELAY_ERROR.refused, 'The player id is too long.');
  if (claimed !== undefined && claimed !== '' && claimed !== player.playerId)
    throw new Refusal(RELAY_ERROR.refused, 'The user id is not the signed-in player\'s.', 403);
  return player.playerId;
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

// A name of the service's own: room-1, room-2, ... counted in the presence,
// so processes sharing it (Redis) never pick one number twice.
const unnamedKey = 'relay:unnamed';
const serviceName = async () => `room-${await matchMaker.presence.incr(unnamedKey)}`;

// One creation per name at a time: the first claim of a name wins, in this
// process and in every process sharing the presence (Redis).
const claimKey = (name) => `relay:creating:${name}`;
async function claimName(name) {
  return (await matchMaker.presence.hincrbyex(claimKey(name), 'claims', 1, CLAIM_SECONDS)) === 1;
}

// The new room of that name, or null when the name is taken.
async function createNamed(name, options) {
  if (!(await claimName(name))) return null;
  try {
    if (await findRoom(name)) return null;
    return await matchMaker.createRoom('relay', { name, options });
  } catch (error) {
    if (await findRoom(name)) return null;
    throw new Refusal(RELAY_ERROR.refused, error.message);
  } finally {
    // Listed now (or never): later creations find the room itself.
    await matchMaker.presence.del(claimKey(name));
  }
}

async function create(body, player) {
  const picked = body.name === undefined || body.name === '';
  if (!picked && !isRoomName(body.name)) throw new Refusal(RELAY_ERROR.refused, 'The room name is malformed.');
  const options = readRoomOptions(body.options ?? {});
  if (options.error) throw new Refusal(RELAY_ERROR.refused, options.error);
  for (;;) {
    const name = picked ? await serviceName() : body.name;
    const room = await createNamed(name, body.options ?? {});
    if (room) return { reservation: await seat(room, 'create', player), created: true };
    // A picked name a player chose first: the next number.
    if (!picked) throw new Refusal(RELAY_ERROR.nameTaken, `A room named ${name} exists.`);
  }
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

export function relayRoutes(config) {
  const router = express.Router();
  router.use(express.json({ limit: '256kb' }));
  const refuse = (res, path, error) => {
    const refused = error instanceof Refusal;
    if (!refused) logger.warn(`[relay] ${path} failed: ${error.message}`);
    const code = refused ? error.code : RELAY_ERROR.refused;
    res.status(refused ? error.status : 400).json({
      code, error: refused ? error.message : 'The relay service refused the request.', ...(error.stage ? { stage: error.stage } : {}),
    });
  };
  router.post('/connect', async (req, res) => {
    const claimed = req.body?.userId;
    try {
      if (claimed !== undefined && claimed !== '' && (typeof claimed !== 'string' || claimed.length > MAX_USER_ID))
        throw new Refusal(RELAY_ERROR.refused, 'The user id is malformed.');
      res.json({ userId: await signedIn(req, config, claimed), time: Date.now() });
    } catch (error) {
      refuse(res, '/connect', error);
    }
  });
  const seatRoute = (path, run) => router.post(path, async (req, res) => {
    const body = req.body && typeof req.body === 'object' ? req.body : {};
    try {
      const claimed = body.player ?? {};
      if (!claimed || typeof claimed !== 'object' || Array.isArray(claimed))
        throw new Refusal(RELAY_ERROR.refused, 'The player is not an object.');
      const player = readPlayer({ ...claimed, userId: await signedIn(req, config, claimed.userId) });
      if (player.error) throw new Refusal(RELAY_ERROR.refused, player.error);
      res.json(await run(body, player));
    } catch (error) {
      refuse(res, path, error);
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
