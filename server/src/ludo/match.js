// The turn flow of one Ludo match on the room state: seats joining, bots
// filling the empty ones, rolls, moves, extra turns, the turn timer with its
// skips, eliminations and the finish. Time, dice and outgoing messages come
// from the caller, so tests drive a match on a fake clock.
//
//   deps.clock: { now() -> ms, setTimeout(fn, ms) -> { clear() } }
//   deps.rng:   { dice() -> 1..6, int(n) -> 0..n-1 }
//   deps.emit(type, payload): a message to every player, sent after the
//   state change it describes.
import { FINAL_POS, PAWNS_PER_SEAT } from './board.js';
import {
  MAX_SIX_STREAK, SIX, activeSeats, allHome, applyMove, chooseBotMove, leader, legalMoves, nextSeat,
} from './rules.js';
import { LudoPawnState, LudoSeatState } from './schema.js';

export const VARIANTS = ['classic', 'skill', 'quick'];

export const REASON = {
  completed: 'completed',  // a seat brought all its pawns home
  turns: 'turns',          // Skill: every seat played its turns
  time: 'time',            // Timer: the match clock ran out
  inactive: 'inactive',
  abandoned: 'abandoned',
  quit: 'quit',
};

export const BOT_NAMES = ['Aarav', 'Meera', 'Kabir', 'Zoya', 'Ishaan', 'Tara', 'Vihaan', 'Anaya'];

export class LudoMatch {
  constructor(state, settings, deps) {
    this.state = state;
    this.settings = settings;
    this.clock = deps.clock;
    this.rng = deps.rng;
    this.emit = deps.emit;
    this.turnTimer = null;
    this.stepTimer = null;   // a bot's next action, or the pause after a roll without a move
    this.matchTimer = null;
    state.variant = settings.variant;
  }

  get phase() { return this.state.phase; }
  get full() { return this.state.seats.length >= this.settings.maxPlayers; }

  // ---- seating (waiting phase) ----

  addSeat({ playerRef, displayName = '', avatar = '', isBot = false }) {
    if (this.phase !== 'waiting' || this.full) return -1;
    const seat = new LudoSeatState();
    seat.playerRef = playerRef;
    seat.displayName = displayName;
    seat.avatar = avatar;
    seat.isBot = isBot;
    seat.canEnterHome = this.settings.variant === 'classic';
    this.state.seats.push(seat);
    for (let p = 0; p < PAWNS_PER_SEAT; p++) this.state.pawns.push(new LudoPawnState());
    const index = this.state.seats.length - 1;
    this.emit('seat_taken', { seat: index, bot: isBot });
    return index;
  }

  // Frees a seat before the match starts; later seats move down by one.
  removeSeat(index) {
    if (this.phase !== 'waiting' || index < 0 || index >= this.state.seats.length) return false;
    this.state.seats.splice(index, 1);
    this.state.pawns.splice(index * PAWNS_PER_SEAT, PAWNS_PER_SEAT);
    return true;
  }

  fillWithBots() {
    if (this.phase !== 'waiting') return;
    let n = 0;
    while (!this.full) {
      const name = BOT_NAMES[(this.state.seats.length + n++) % BOT_NAMES.length];
      this.addSeat({ playerRef: `bot-${this.state.seats.length + 1}`, displayName: name, isBot: true });
    }
    this.start();
  }

  start() {
    if (this.phase !== 'waiting' || !this.full) return;
    const s = this.state;
    s.phase = 'playing';
    if (this.settings.variant === 'quick') {
      s.matchDeadline = this.clock.now() + this.settings.matchMs;
      this.matchTimer = this.clock.setTimeout(() => this.finish(leader(s), REASON.time), this.settings.matchMs);
    }
    const first = this.rng.int(s.seats.length);
    this.emit('match_started', { turn: first, names: s.seats.map((seat) => seat.displayName) });
    this.beginTurn(first, false, false);
  }

  // ---- turns ----

  beginTurn(seat, extraTurn, announce = true) {
    const s = this.state;
    s.turnSeat = seat;
    s.diceValue = 0;
    s.waitingForMove = false;
    if (!extraTurn) s.sixStreak = 0;
    for (const each of s.seats) if (each.movable.length) each.movable.clear();
    if (announce) this.emit('turn_advanced', { seat, extraTurn });
    this.armTurnTimer();
    if (s.seats[seat].isBot) this.schedule(() => this.roll(seat), this.settings.botDelayMs);
  }

  armTurnTimer() {
    this.turnTimer?.clear();
    this.state.turnDeadline = this.clock.now() + this.settings.turnMs;
    this.turnTimer = this.clock.setTimeout(() => this.onTurnTimeout(), this.settings.turnMs);
  }

  schedule(fn, ms) {
    this.stepTimer?.clear();
    this.stepTimer = this.clock.setTimeout(() => { this.stepTimer = null; fn(); }, ms);
  }

  // The seat whose turn ended hands over; ends a Skill match once every seat
  // still playing has played its turns.
  endTurn() {
    const s = this.state;
    const seat = s.turnSeat;
    s.seats[seat].turnsTaken += 1;
    if (this.settings.variant === 'skill' &&
        activeSeats(s).every((i) => s.seats[i].turnsTaken >= this.settings.totalTurns)) {
      this.finish(leader(s), REASON.turns);
      return;
    }
    const next = nextSeat(s, seat);
    if (next < 0) return;
    this.beginTurn(next, false);
  }

  roll(seat) {
    const s = this.state;
    // diceValue is set from the roll until the next turn begins.
    if (s.phase !== 'playing' || seat !== s.turnSeat || s.waitingForMove || s.diceValue !== 0) return false;
    const value = this.rng.dice();
    s.diceValue = value;
    s.sixStreak = value === SIX ? s.sixStreak + 1 : 0;
    const movable = s.sixStreak >= MAX_SIX_STREAK ? [] : legalMoves(s, seat, value);
    s.seats[seat].movable.push(...movable);
    this.emit('dice_rolled', { seat, value, movable });
    if (movable.length === 0) {
      // Give the players a moment to see the dice before the turn moves on.
      const again = value === SIX && s.sixStreak < MAX_SIX_STREAK;
      this.schedule(() => (again ? this.beginTurn(seat, true) : this.endTurn()), this.settings.noMoveDelayMs);
      return true;
    }
    s.waitingForMove = true;
    this.armTurnTimer();
    if (s.seats[seat].isBot)
      this.schedule(() => this.move(seat, chooseBotMove(s, seat, value, movable)), this.settings.botDelayMs);
    return true;
  }

  move(seat, pawn) {
    const s = this.state;
    if (s.phase !== 'playing' || seat !== s.turnSeat || !s.waitingForMove) return false;
    if (!Number.isInteger(pawn) || !s.seats[seat].movable.includes(pawn)) return false;
    const steps = s.diceValue;
    const result = applyMove(s, seat, pawn, steps);
    s.waitingForMove = false;
    s.seats[seat].movable.clear();
    this.emit('pawn_moved', {
      seat, pawn, steps, from: result.from, to: result.to, captures: result.captures, extraTurn: result.extraTurn,
    });
    if (allHome(s, seat)) {
      this.finish(seat, REASON.completed);
      return true;
    }
    if (result.extraTurn) this.beginTurn(seat, true);
    else this.endTurn();
    return true;
  }

  onTurnTimeout() {
    const s = this.state;
    if (s.phase !== 'playing') return;
    this.stepTimer?.clear();
    this.stepTimer = null;
    const seat = s.turnSeat;
    const entry = s.seats[seat];
    entry.skipCount += 1;
    this.emit('timer_skip', { seat, skips: entry.skipCount });
    if (entry.skipCount >= this.settings.maxSkips) {
      this.eliminate(seat, REASON.inactive);
      return;
    }
    this.endTurn();
  }

  // ---- connections and eliminations ----

  setConnected(seat, connected, seconds = 0) {
    const entry = this.state.seats[seat];
    if (!entry || entry.connected === connected) return;
    entry.connected = connected;
    if (this.phase !== 'playing' || entry.eliminated) return;
    if (connected) this.emit('seat_reconnected', { seat });
    else this.emit('seat_reconnecting', { seat, seconds });
  }

  eliminate(seat, reason) {
    const s = this.state;
    const entry = s.seats[seat];
    if (s.phase !== 'playing' || !entry || entry.eliminated) return;
    entry.eliminated = true;
    entry.movable.clear();
    // Out of the match: the seat's pawns leave the board.
    for (let p = 0; p < PAWNS_PER_SEAT; p++) {
      const pawn = s.pawns[seat * PAWNS_PER_SEAT + p];
      if (pawn.pos !== FINAL_POS) { pawn.pos = -1; pawn.joint = false; }
    }
    this.emit('seat_eliminated', { seat, reason });
    const left = activeSeats(s);
    if (left.length <= 1) {
      this.finish(left.length ? left[0] : -1, reason);
      return;
    }
    if (s.turnSeat === seat) {
      this.stepTimer?.clear();
      this.stepTimer = null;
      s.waitingForMove = false;
      this.endTurn();
    }
  }

  finish(winner, reason) {
    const s = this.state;
    if (s.phase === 'finished') return;
    this.dispose();
    s.phase = 'finished';
    s.winnerSeat = winner;
    s.finishReason = reason;
    s.waitingForMove = false;
    s.turnDeadline = 0;
    for (const each of s.seats) if (each.movable.length) each.movable.clear();
    this.emit('match_finished', {
      winner,
      reason,
      scores: s.seats.map((seat, i) => ({
        seat: i, playerRef: seat.playerRef, score: seat.score, isBot: seat.isBot, eliminated: seat.eliminated,
      })),
    });
  }

  dispose() {
    for (const timer of [this.turnTimer, this.stepTimer, this.matchTimer]) timer?.clear();
    this.turnTimer = this.stepTimer = this.matchTimer = null;
  }
}
