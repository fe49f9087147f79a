// Board geometry shared with the app: a 52-cell shared track numbered 1..52,
// each seat's path of 57 positions (51 track cells from its start cell, five
// home-column cells, the final cell), -1 being the base.

export const TRACK_CELLS = 52;
export const LAST_TRACK_POS = 50;   // last shared-track position of a path
export const FINAL_POS = 56;        // the final home cell
export const BASE_POS = -1;
export const PAWNS_PER_SEAT = 4;

// Track number of each seat's start cell, by seat count.
const START_CELLS = { 2: [28, 2], 4: [28, 41, 2, 15] };

// The four start cells and the star eight cells after each.
export const SAFE_CELLS = new Set([2, 10, 15, 23, 28, 36, 41, 49]);

export function startCell(seat, seatCount) {
  const starts = START_CELLS[seatCount];
  if (!starts || seat < 0 || seat >= starts.length) throw new RangeError(`no seat ${seat} of ${seatCount}`);
  return starts[seat];
}

// The shared-track number under `pos` of a seat's path, or null off the
// shared track (base, home column, final cell).
export function trackCellAt(seat, pos, seatCount) {
  if (pos < 0 || pos > LAST_TRACK_POS) return null;
  return ((startCell(seat, seatCount) - 1 + pos) % TRACK_CELLS) + 1;
}

export function isSafeCell(cell) {
  return SAFE_CELLS.has(cell);
}
