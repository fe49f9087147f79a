import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { trackCellAt } from '../src/ludo/board.js';
import { applyMove, capturesAt, chooseBotMove, legalMoves } from '../src/ludo/rules.js';
import { boardState } from './helpers.js';

const B = -1;

describe('board', () => {
  test('seats enter the track at the app\'s start cells and walk it in order', () => {
    const cases = [
      // seats, seat, pos, cell
      [4, 0, 0, 28], [4, 1, 0, 41], [4, 2, 0, 2], [4, 3, 0, 15],
      [2, 0, 0, 28], [2, 1, 0, 2],
      [4, 0, 24, 52], [4, 0, 25, 1], [4, 0, 50, 26],
      [4, 0, 51, null], [4, 0, 56, null], [4, 0, -1, null],
    ];
    for (const [seats, seat, pos, cell] of cases) assert.equal(trackCellAt(seat, pos, seats), cell, `${seats}/${seat}/${pos}`);
  });
});

describe('legal moves', () => {
  const cases = [
    { what: 'any roll leaves the base', pawns: [B, B, B, B], dice: 3, want: [0, 1, 2, 3] },
    { what: 'the final cell is reached exactly', pawns: [52, 53, 55, 56], dice: 4, want: [0] },
    { what: 'an exact roll takes a pawn home', pawns: [51, B, B, B], dice: 5, want: [0, 1, 2, 3] },
    { what: 'a pawn already home never moves', pawns: [56, 56, 56, 50], dice: 6, want: [3] },
    { what: 'nothing fits', pawns: [56, 56, 55, 54], dice: 3, want: [] },
    { what: 'a locked home column stops at the shared track', pawns: [48, 46, B, 56], dice: 4, lock: true, want: [1, 2] },
  ];
  for (const c of cases) {
    test(c.what, () => {
      const state = boardState([c.pawns, [B, B, B, B]], { canEnterHome: !c.lock });
      assert.deepEqual(legalMoves(state, 0, c.dice), c.want);
    });
  }
});

describe('moves and captures', () => {
  // Four seats: seat 0 starts on cell 28, seat 1 on 41, seat 2 on 2, seat 3 on 15.
  // Seat 0 at pos 13 stands on cell 41 (safe, seat 1's start); pos 14 on 42.
  const cases = [
    {
      what: 'a lone opponent pawn is captured and loses its progress',
      seats: [[10, B, B, B], [1, B, B, B], [B, B, B, B], [B, B, B, B]],
      move: [0, 0, 4], captures: [{ seat: 1, pawn: 0 }], extraTurn: true, scores: [4, -1, 0, 0],
    },
    {
      what: 'nobody is captured on a safe cell',
      seats: [[10, B, B, B], [0, B, B, B], [B, B, B, B], [B, B, B, B]],
      move: [0, 0, 3], captures: [], extraTurn: false, scores: [3, 0, 0, 0],
    },
    {
      what: 'two pawns of one seat on a cell are a joint and stay',
      seats: [[10, B, B, B], [1, 1, B, B], [B, B, B, B], [B, B, B, B]],
      move: [0, 0, 4], captures: [], extraTurn: false, scores: [4, 0, 0, 0],
    },
    {
      what: 'lone pawns of two seats on one cell are both captured',
      // cell 45: seat 0 pos 17, seat 1 pos 4, seat 3 pos 30.
      seats: [[12, B, B, B], [4, B, B, B], [B, B, B, B], [30, B, B, B]],
      move: [0, 0, 5], captures: [{ seat: 1, pawn: 0 }, { seat: 3, pawn: 0 }], extraTurn: true, scores: [5, -4, 0, -30],
    },
    {
      what: 'a six gives another roll',
      seats: [[B, B, B, B], [B, B, B, B], [B, B, B, B], [B, B, B, B]],
      move: [0, 2, 6], captures: [], extraTurn: true, scores: [6, 0, 0, 0], to: 5,
    },
    {
      what: 'reaching the final cell gives another roll',
      seats: [[54, B, B, B], [B, B, B, B], [B, B, B, B], [B, B, B, B]],
      move: [0, 0, 2], captures: [], extraTurn: true, scores: [2, 0, 0, 0], to: 56,
    },
    {
      what: 'pawns in the home column are out of reach',
      // seat 2 pos 51 is in its home column; seat 0 landing on pos 25 (cell 1) finds no-one.
      seats: [[21, B, B, B], [B, B, B, B], [51, B, B, B], [B, B, B, B]],
      move: [0, 0, 4], captures: [], extraTurn: false, scores: [4, 0, 0, 0],
    },
  ];
  for (const c of cases) {
    test(c.what, () => {
      const state = boardState(c.seats);
      const [seat, pawn, dice] = c.move;
      const result = applyMove(state, seat, pawn, dice);
      assert.deepEqual(result.captures, c.captures);
      assert.equal(result.extraTurn, c.extraTurn);
      if (c.to !== undefined) assert.equal(result.to, c.to);
      assert.deepEqual(state.seats.map((s) => s.score), c.scores);
      for (const victim of c.captures) assert.equal(state.pawns[victim.seat * 4 + victim.pawn].pos, -1);
    });
  }

  test('a capture unlocks the capturer\'s home column', () => {
    const state = boardState([[10, 48, B, B], [1, B, B, B]], { canEnterHome: false });
    // Two seats: seat 1 starts on cell 2; seat 0 pos 10 is cell 38, pos 14 cell 42 (seat 1 pos 40).
    state.pawns[4].pos = 40;
    assert.deepEqual(capturesAt(state, 0, 14), [{ seat: 1, pawn: 0 }]);
    assert.deepEqual(legalMoves(state, 0, 4), [0, 2, 3]);
    applyMove(state, 0, 0, 4);
    assert.equal(state.seats[0].canEnterHome, true);
    assert.deepEqual(legalMoves(state, 0, 4), [0, 1, 2, 3]);
  });

  test('joints are marked on the shared track only', () => {
    const state = boardState([[3, 7, 52, 56], [B, B, B, B]]);
    applyMove(state, 0, 0, 4);
    assert.deepEqual([0, 1, 2, 3].map((p) => state.pawns[p].joint), [true, true, false, false]);
  });
});

describe('bot choice', () => {
  test('prefers a capture, then home, then escaping danger, then the pawn ahead', () => {
    const cases = [
      { what: 'capture', seats: [[10, 30, B, B], [1, B, B, B], [B, B, B, B], [B, B, B, B]], dice: 4, movable: [0, 1, 2], want: 0 },
      { what: 'home', seats: [[53, 30, B, B], [B, B, B, B], [B, B, B, B], [B, B, B, B]], dice: 3, movable: [0, 1, 2], want: 0 },
      { what: 'escape an unsafe cell', seats: [[8, 3, B, B], [B, B, B, B], [B, B, B, B], [B, B, B, B]], dice: 1, movable: [0, 1, 2], want: 1 },
      { what: 'furthest ahead', seats: [[B, 13, B, B], [B, B, B, B], [B, B, B, B], [B, B, B, B]], dice: 2, movable: [0, 1], want: 1 },
    ];
    for (const c of cases) {
      const state = boardState(c.seats);
      assert.equal(chooseBotMove(state, 0, c.dice, c.movable), c.want, c.what);
    }
  });
});
