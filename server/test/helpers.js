import { LudoMatch } from '../src/ludo/match.js';
import { LudoPawnState, LudoSeatState, LudoState } from '../src/ludo/schema.js';

// A state with `seats` seats whose pawns stand at the given positions
// (`positions[seat][pawn]`, -1 base, 56 final).
export function boardState(positions, { canEnterHome = true } = {}) {
  const state = new LudoState();
  positions.forEach((pawns, seat) => {
    const entry = new LudoSeatState();
    entry.playerRef = `p${seat}`;
    entry.canEnterHome = canEnterHome;
    state.seats.push(entry);
    for (const pos of pawns) {
      const pawn = new LudoPawnState();
      pawn.pos = pos;
      pawn.finished = pos === 56;
      state.pawns.push(pawn);
    }
    entry.finishedPawns = pawns.filter((p) => p === 56).length;
  });
  return state;
}

// A fake clock: timers fire when `advance` passes their time.
export class FakeClock {
  constructor() { this.t = 1_000_000; this.timers = []; }
  now() { return this.t; }
  setTimeout(fn, ms) {
    const timer = { at: this.t + ms, fn, live: true, clear() { this.live = false; } };
    this.timers.push(timer);
    return timer;
  }
  advance(ms) {
    const end = this.t + ms;
    for (;;) {
      const due = this.timers.filter((x) => x.live && x.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      this.t = due.at;
      due.live = false;
      due.fn();
    }
    this.t = end;
  }
}

export const SETTINGS = {
  variant: 'classic', maxPlayers: 2, totalTurns: 12, turnMs: 15000, matchMs: 300000,
  maxSkips: 3, botDelayMs: 500, noMoveDelayMs: 800,
};

// A match on a fake clock whose dice come from `dice` in order.
export function makeMatch(overrides = {}, dice = []) {
  const state = new LudoState();
  const clock = new FakeClock();
  const messages = [];
  const queue = [...dice];
  const match = new LudoMatch(state, { ...SETTINGS, ...overrides }, {
    clock,
    rng: { dice: () => (queue.length ? queue.shift() : 1), int: () => 0 },
    emit: (type, payload) => messages.push({ type, ...payload }),
  });
  return { state, clock, messages, match, dice: queue, of: (type) => messages.filter((m) => m.type === type) };
}
