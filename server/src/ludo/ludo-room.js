// The "ludo" room: the authoritative match of Ludo contests. Players come in
// through the matchmaker with a match ticket that the back-end checks; the
// match (match.js) decides everything else. Messages that describe a state
// change go out after the patch that carries it.
import { randomInt } from 'node:crypto';
import { ClientState, CloseCode, ErrorCode, Room, ServerError, logger } from '@colyseus/core';
import { checkTicket } from '../ticket-check.js';
import { LudoMatch, REASON, VARIANTS } from './match.js';
import { LudoState } from './schema.js';

const SEAT_COUNTS = [2, 4];
const MAX_TEXT = 512;

const isText = (v, max = MAX_TEXT) => typeof v === 'string' && v.length > 0 && v.length <= max;
const isWhole = (v, min, max) => Number.isInteger(v) && v >= min && v <= max;

// The join options a room is created and matched by, or a refusal message.
export function readJoinOptions(options) {
  const o = options && typeof options === 'object' ? options : {};
  if (!isText(o.matchKey, 64)) return { error: 'The join options need a matchKey.' };
  if (!VARIANTS.includes(o.variant)) return { error: `Unknown variant "${String(o.variant).slice(0, 16)}".` };
  if (!SEAT_COUNTS.includes(o.maxPlayers)) return { error: 'maxPlayers must be 2 or 4.' };
  if (!isWhole(o.entryFee, 0, 2 ** 31 - 1)) return { error: 'entryFee must be a whole number.' };
  if (!isWhole(o.totalTurns, 1, 1000)) return { error: 'totalTurns must be a whole number from 1.' };
  if (o.matchTicket !== undefined && !isText(o.matchTicket)) return { error: 'matchTicket must be a text.' };
  if (o.jwt !== undefined && typeof o.jwt !== 'string') return { error: 'jwt must be a text.' };
  return {
    matchKey: o.matchKey, variant: o.variant, maxPlayers: o.maxPlayers, entryFee: o.entryFee,
    totalTurns: o.totalTurns, matchTicket: o.matchTicket ?? '', jwt: o.jwt ?? '', forceBot: o.forceBot === true,
  };
}

// The match's clock on the room's. The room's clock advances its timers only
// when it ticks (with each patch), by the whole time since the last tick, so
// a timer set between ticks would be credited time from before it existed: a
// 20 ms delay set 30 ms after a tick fired with the very next patch, and the
// message before it went out with a state that had already moved on. Each
// timer is therefore charged back the time since the last tick.
export function matchClock(roomClock) {
  return {
    now: () => Date.now(),
    setTimeout: (fn, ms) => {
      const delayed = roomClock.setTimeout(fn, ms);
      delayed.elapsedTime = Math.min(0, roomClock.currentTime - roomClock.now());
      return { clear: () => delayed.clear() };
    },
  };
}

export const MATCH_OPTIONS = ['matchKey', 'variant', 'maxPlayers', 'entryFee', 'totalTurns'];

export function createLudoRoom(config) {
  const settings = config.room;

  return class LudoRoom extends Room {
    // Runs with the matchmaking request, before any room is chosen: a join
    // without a ticket the back-end accepts never takes a seat.
    static async onAuth(token, options) {
      const read = readJoinOptions(options);
      if (read.error) throw new ServerError(ErrorCode.APPLICATION_ERROR, read.error);
      if (!read.matchTicket) throw new ServerError(ErrorCode.AUTH_FAILED, 'A match ticket is required.');
      const check = await checkTicket(config.ticketCheckUrl, {
        accessToken: token || read.jwt, ticket: read.matchTicket, matchKey: read.matchKey,
        variant: read.variant, maxPlayers: read.maxPlayers, entryFee: read.entryFee,
      }, config.ticketCheckTimeoutMs);
      if (!check.ok) {
        logger.warn(`[ludo] join refused: ${check.why}`);
        throw new ServerError(ErrorCode.AUTH_FAILED, 'The match ticket was refused.');
      }
      return { playerId: check.playerId, name: check.name, avatar: check.avatar, ticket: read.matchTicket };
    }

    onCreate(options) {
      const read = readJoinOptions(options);
      if (read.error) throw new ServerError(ErrorCode.APPLICATION_ERROR, read.error);
      this.maxClients = read.maxPlayers;
      this.setState(new LudoState());
      this.state.matchId = this.roomId;
      this.resyncing = new Set();
      const clock = matchClock(this.clock);
      this.match = new LudoMatch(this.state, {
        variant: read.variant, maxPlayers: read.maxPlayers, totalTurns: read.totalTurns, ...settings,
      }, {
        clock,
        rng: { dice: () => randomInt(1, 7), int: (n) => randomInt(n) },
        emit: (type, payload) => this.broadcast(type, payload, { afterNextPatch: true }),
      });
      this.searchTimer = this.clock.setTimeout(() => this.requestStart(true), settings.searchMs);

      // A player's request is answered at once: its patch and the messages
      // behind it go out now instead of at the next patch tick.
      const answer = (type, handler) => this.onMessage(type, (client, payload) => {
        handler(client, payload);
        this.broadcastPatch();
      });
      answer('roll', (client) => this.match.roll(this.seatOf(client)));
      answer('move', (client, payload) => this.match.move(this.seatOf(client), payload?.pawn));
      answer('quit', (client) => this.match.eliminate(this.seatOf(client), REASON.quit));
      answer('force_bot_match', (client) => {
        if (this.seatOf(client) >= 0) this.requestStart(true);
      });
      this.onMessage('ticket', (client, payload) => {
        if (payload?.jwt !== client.auth?.ticket)
          logger.warn(`[ludo] ${this.roomId}: seat ${this.seatOf(client)} presented another ticket than it joined with`);
      });
    }

    seatOf(client) {
      const id = client.auth?.playerId;
      return id ? this.state.seats.findIndex((seat) => !seat.isBot && seat.playerRef === id) : -1;
    }

    onJoin(client, options) {
      const { playerId, name, avatar } = client.auth;
      if (this.seatOf(client) >= 0) throw new ServerError(ErrorCode.APPLICATION_ERROR, 'This player already has a seat in the room.');
      if (this.match.addSeat({ playerRef: playerId, displayName: name, avatar }) < 0)
        throw new ServerError(ErrorCode.APPLICATION_ERROR, 'The room is full.');
      if (options?.forceBot === true) this.requestStart(true);
      else if (this.match.full) this.requestStart(false);
    }

    // The match starts once every seated client has its first state. A
    // client still joining is sent the full state and then every message
    // queued meanwhile, so a start or a bot's turn before its state would
    // reach it as messages older than the board it already shows.
    requestStart(withBots) {
      if (this.match.phase !== 'waiting' || this.state.seats.length === 0) return;
      this.searchTimer?.clear();
      this.lock();
      this.pendingStart = withBots || this.pendingStart === 'bots' ? 'bots' : 'full';
      this.startOnceJoined();
    }

    startOnceJoined() {
      if (!this.pendingStart) return;
      if (this.clients.some((client) => client.state !== ClientState.JOINED)) return;
      const withBots = this.pendingStart === 'bots';
      this.pendingStart = undefined;
      if (this.match.phase !== 'waiting' || this.state.seats.length === 0) return;
      if (withBots) this.match.fillWithBots();
      else if (this.match.full) this.match.start();
      else this.unlock();
    }

    // Runs before every patch, so a start waiting for a join goes out with
    // the first patch after the last client acknowledged its state.
    onBeforePatch() {
      this.startOnceJoined();
    }

    onDrop(client) {
      const seat = this.seatOf(client);
      if (seat < 0 || this.match.phase === 'finished') return;
      this.match.setConnected(seat, false, settings.reconnectSeconds);
      // A seat not taken back in time leaves through onLeave; a room shutting
      // down refuses the hold, which needs no handling here.
      this.allowReconnection(client, settings.reconnectSeconds).then(undefined, () => {});
    }

    onReconnect(client) {
      // Everything queued for this client until its state goes out is
      // already in that state; sent after it, it would tell the past again.
      this.resyncing.add(client);
      const seat = this.seatOf(client);
      if (seat >= 0) this.match.setConnected(seat, true);
    }

    sendFullState(client) {
      super.sendFullState(client);
      if (this.resyncing.delete(client) && client._enqueuedMessages) client._enqueuedMessages.length = 0;
    }

    onLeave(client, code) {
      this.resyncing.delete(client);
      const seat = this.seatOf(client);
      if (seat < 0) return;
      if (this.match.phase === 'waiting') {
        this.match.removeSeat(seat);
        if (this.state.seats.length === 0) this.pendingStart = undefined;
        if (this.state.seats.length < this.maxClients && this.pendingStart !== 'bots') this.unlock();
      } else {
        this.match.eliminate(seat, code === CloseCode.CONSENTED ? REASON.quit : REASON.abandoned);
      }
    }

    onDispose() {
      this.searchTimer?.clear();
      this.match?.dispose();
    }
  };
}
