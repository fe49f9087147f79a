// The moves of a Ludo seat, as pure functions over the room state (or any
// object of the same shape: `seats[i]` with the seat fields, `pawns[seat * 4
// + pawn]` with `pos`, `finished` and `joint`).
//
// A pawn moves by the dice value along its own path: from the base (-1) a
// roll of n lands on position n - 1. The final cell must be reached exactly.
// A seat whose home column is locked (`canEnterHome` false) cannot move past
// the shared track until it has captured. A pawn ending on a shared-track
// cell that is not safe sends home every opponent pawn standing there alone;
// two pawns of one seat on a cell are a joint and are not captured. A six, a
// capture or a pawn reaching the final cell gives another roll.
import { BASE_POS, FINAL_POS, LAST_TRACK_POS, PAWNS_PER_SEAT, isSafeCell, trackCellAt } from './board.js';

export const SIX = 6;
export const MAX_SIX_STREAK = 3;  // the third six in a row forfeits the turn

export function pawnOf(state, seat, pawn) {
  return state.pawns[seat * PAWNS_PER_SEAT + pawn];
}

export function seatCount(state) {
  return state.seats.length;
}

// Where `pawn` of `seat` would land with `dice`, or null when it cannot move.
export function target(state, seat, pawn, dice) {
  const p = pawnOf(state, seat, pawn);
  if (!p || p.finished || state.seats[seat].eliminated) return null;
  const to = p.pos + dice;
  if (to > FINAL_POS) return null;
  if (to > LAST_TRACK_POS && !state.seats[seat].canEnterHome) return null;
  return to;
}

export function legalMoves(state, seat, dice) {
  const out = [];
  for (let pawn = 0; pawn < PAWNS_PER_SEAT; pawn++)
    if (target(state, seat, pawn, dice) !== null) out.push(pawn);
  return out;
}

// The opponent pawns a pawn of `seat` landing on `pos` would capture.
export function capturesAt(state, seat, pos) {
  const seats = seatCount(state);
  const cell = trackCellAt(seat, pos, seats);
  if (cell === null || isSafeCell(cell)) return [];
  const out = [];
  for (let other = 0; other < seats; other++) {
    if (other === seat || state.seats[other].eliminated) continue;
    const here = [];
    for (let pawn = 0; pawn < PAWNS_PER_SEAT; pawn++)
      if (trackCellAt(other, pawnOf(state, other, pawn).pos, seats) === cell) here.push(pawn);
    if (here.length === 1) out.push({ seat: other, pawn: here[0] });
  }
  return out;
}

// Marks every pawn that shares a shared-track cell with a pawn of its own seat.
export function updateJoints(state) {
  for (let seat = 0; seat < seatCount(state); seat++) {
    for (let pawn = 0; pawn < PAWNS_PER_SEAT; pawn++) {
      const p = pawnOf(state, seat, pawn);
      let joint = false;
      if (p.pos >= 0 && p.pos <= LAST_TRACK_POS)
        for (let k = 0; k < PAWNS_PER_SEAT && !joint; k++)
          joint = k !== pawn && pawnOf(state, seat, k).pos === p.pos;
      if (p.joint !== joint) p.joint = joint;
    }
  }
}

// Plays a legal move and returns what happened. Scores: the mover gains the
// steps walked; a captured pawn's seat loses the position it had reached.
export function applyMove(state, seat, pawn, dice) {
  const to = target(state, seat, pawn, dice);
  if (to === null) throw new RangeError(`pawn ${pawn} of seat ${seat} cannot move ${dice}`);
  const mover = pawnOf(state, seat, pawn);
  const from = mover.pos;
  const captures = capturesAt(state, seat, to);
  mover.pos = to;
  state.seats[seat].score += dice;
  for (const c of captures) {
    const victim = pawnOf(state, c.seat, c.pawn);
    state.seats[c.seat].score -= victim.pos;
    victim.pos = BASE_POS;
  }
  if (captures.length > 0) state.seats[seat].canEnterHome = true;
  const home = to === FINAL_POS;
  if (home) {
    mover.finished = true;
    state.seats[seat].finishedPawns += 1;
  }
  updateJoints(state);
  return { from, to, captures, extraTurn: dice === SIX || captures.length > 0 || home, home };
}

export function allHome(state, seat) {
  return state.seats[seat].finishedPawns >= PAWNS_PER_SEAT;
}

// Seats still playing, in seat order.
export function activeSeats(state) {
  const out = [];
  for (let seat = 0; seat < seatCount(state); seat++) if (!state.seats[seat].eliminated) out.push(seat);
  return out;
}

// The next seat still playing after `seat`, or -1 when none.
export function nextSeat(state, seat) {
  const n = seatCount(state);
  for (let k = 1; k <= n; k++) {
    const s = (seat + k) % n;
    if (!state.seats[s].eliminated) return s;
  }
  return -1;
}

// The leader among the seats still playing: highest score, then most pawns
// home, then the earlier seat.
export function leader(state) {
  let best = -1;
  for (const seat of activeSeats(state)) {
    if (best < 0) { best = seat; continue; }
    const a = state.seats[seat], b = state.seats[best];
    if (a.score > b.score || (a.score === b.score && a.finishedPawns > b.finishedPawns)) best = seat;
  }
  return best;
}

// The bot's choice among the legal moves: a capture first, then a pawn
// reaching the final cell, then a pawn escaping a cell where it could be
// captured, then entering the home column, then the pawn furthest ahead.
export function chooseBotMove(state, seat, dice, movable) {
  const seats = seatCount(state);
  let best = movable[0], bestScore = -Infinity;
  for (const pawn of movable) {
    const from = pawnOf(state, seat, pawn).pos;
    const to = from + dice;
    let score = from;
    if (capturesAt(state, seat, to).length > 0) score += 1000;
    if (to === FINAL_POS) score += 500;
    const fromCell = trackCellAt(seat, from, seats);
    if (fromCell !== null && !isSafeCell(fromCell)) score += 100;
    if (to > LAST_TRACK_POS && from <= LAST_TRACK_POS) score += 200;
    if (score > bestScore) { best = pawn; bestScore = score; }
  }
  return best;
}
