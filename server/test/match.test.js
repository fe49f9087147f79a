import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { makeMatch } from './helpers.js';

function twoPlayers(overrides = {}, dice = []) {
  const m = makeMatch(overrides, dice);
  m.match.addSeat({ playerRef: 'alice', displayName: 'Alice' });
  m.match.addSeat({ playerRef: 'bob', displayName: 'Bob' });
  m.match.start();
  return m;
}

describe('match start', () => {
  test('starts when the seats are full and names the first turn', () => {
    const m = makeMatch({ maxPlayers: 2 });
    m.match.addSeat({ playerRef: 'alice', displayName: 'Alice' });
    m.match.start();
    assert.equal(m.state.phase, 'waiting');
    m.match.addSeat({ playerRef: 'bob', displayName: 'Bob' });
    m.match.start();
    assert.equal(m.state.phase, 'playing');
    assert.deepEqual(m.of('seat_taken').map((x) => [x.seat, x.bot]), [[0, false], [1, false]]);
    assert.deepEqual(m.of('match_started'), [{ type: 'match_started', turn: 0, names: ['Alice', 'Bob'] }]);
    assert.equal(m.state.pawns.length, 8);
    assert.equal(m.match.addSeat({ playerRef: 'carol' }), -1);
  });

  test('bots fill the empty seats and play their turns', () => {
    const m = makeMatch({ maxPlayers: 4 }, [3, 5, 2, 4]);
    m.match.addSeat({ playerRef: 'alice', displayName: 'Alice' });
    m.match.fillWithBots();
    assert.deepEqual(m.of('seat_taken').map((x) => x.bot), [false, true, true, true]);
    assert.equal(m.state.seats.filter((s) => s.isBot).length, 3);
    // Alice plays first, then each bot rolls and moves by itself.
    m.match.roll(0);
    m.match.move(0, 0);
    m.clock.advance(5000);
    assert.deepEqual(m.of('pawn_moved').map((x) => [x.seat, x.steps]), [[0, 3], [1, 5], [2, 2], [3, 4]]);
    assert.equal(m.state.turnSeat, 0);
  });
});

describe('turns', () => {
  test('a roll offers the movable pawns and a move hands the turn over', () => {
    const m = twoPlayers({}, [4]);
    assert.equal(m.match.roll(1), false, 'not its turn');
    assert.equal(m.match.roll(0), true);
    assert.equal(m.match.roll(0), false, 'one roll per turn');
    assert.deepEqual(m.of('dice_rolled')[0], { type: 'dice_rolled', seat: 0, value: 4, movable: [0, 1, 2, 3] });
    assert.equal(m.state.waitingForMove, true);
    assert.deepEqual([...m.state.seats[0].movable], [0, 1, 2, 3]);
    assert.equal(m.match.move(0, 7), false, 'not a movable pawn');
    assert.equal(m.match.move(0, 2), true);
    assert.deepEqual(m.of('pawn_moved')[0],
      { type: 'pawn_moved', seat: 0, pawn: 2, steps: 4, from: -1, to: 3, captures: [], extraTurn: false });
    assert.deepEqual(m.of('turn_advanced'), [{ type: 'turn_advanced', seat: 1, extraTurn: false }]);
    assert.equal(m.state.seats[0].turnsTaken, 1);
    assert.equal(m.state.seats[0].movable.length, 0);
  });

  test('a six plays again; the third six in a row forfeits the turn', () => {
    const m = twoPlayers({}, [6, 6, 6]);
    m.match.roll(0); m.match.move(0, 0);
    m.match.roll(0); m.match.move(0, 0);
    assert.deepEqual(m.of('turn_advanced').map((x) => [x.seat, x.extraTurn]), [[0, true], [0, true]]);
    m.match.roll(0);
    assert.deepEqual(m.of('dice_rolled')[2].movable, []);
    m.clock.advance(800);
    assert.deepEqual(m.of('turn_advanced').at(-1), { type: 'turn_advanced', seat: 1, extraTurn: false });
    assert.equal(m.state.pawns[0].pos, 11);
  });

  test('a roll with no legal move passes the turn after a pause', () => {
    const m = twoPlayers({}, [2]);
    for (let p = 0; p < 4; p++) m.state.pawns[p].pos = 55;
    m.match.roll(0);
    assert.deepEqual(m.of('dice_rolled')[0].movable, []);
    assert.equal(m.state.waitingForMove, false);
    m.clock.advance(799);
    assert.equal(m.state.turnSeat, 0);
    m.clock.advance(1);
    assert.equal(m.state.turnSeat, 1);
  });

  test('bringing every pawn home wins the match', () => {
    const m = twoPlayers({}, [1]);
    for (let p = 0; p < 3; p++) { m.state.pawns[p].pos = 56; m.state.pawns[p].finished = true; }
    m.state.seats[0].finishedPawns = 3;
    m.state.pawns[3].pos = 55;
    m.match.roll(0);
    m.match.move(0, 3);
    assert.equal(m.state.phase, 'finished');
    assert.equal(m.state.winnerSeat, 0);
    assert.equal(m.state.finishReason, 'completed');
    const finished = m.of('match_finished')[0];
    assert.equal(finished.winner, 0);
    assert.deepEqual(finished.scores.map((s) => s.playerRef), ['alice', 'bob']);
  });
});

describe('inactivity', () => {
  test('each expired turn is a skip; the third eliminates the seat and ends a two-seat match', () => {
    const m = twoPlayers({}, [3, 3, 3, 3, 3]);
    for (let round = 1; round <= 3; round++) {
      m.clock.advance(15000);               // alice lets her turn run out
      assert.deepEqual(m.of('timer_skip').at(-1), { type: 'timer_skip', seat: 0, skips: round });
      if (round < 3) {
        assert.equal(m.state.turnSeat, 1);
        m.match.roll(1); m.match.move(1, 0); // bob plays
      }
    }
    assert.deepEqual(m.of('seat_eliminated'), [{ type: 'seat_eliminated', seat: 0, reason: 'inactive' }]);
    assert.equal(m.state.winnerSeat, 1);
    assert.equal(m.state.finishReason, 'inactive');
  });

  test('a skip also ends a turn left waiting for the move', () => {
    const m = twoPlayers({}, [3]);
    m.match.roll(0);
    m.clock.advance(15000);
    assert.equal(m.of('timer_skip').length, 1);
    assert.equal(m.state.waitingForMove, false);
    assert.equal(m.state.turnSeat, 1);
  });
});

describe('variants', () => {
  test('Timer: the match clock ends it and the higher score wins', () => {
    const m = twoPlayers({ variant: 'quick', matchMs: 60000 }, [5, 2]);
    assert.equal(m.state.matchDeadline, m.clock.now() + 60000);
    assert.equal(m.state.seats[0].canEnterHome, false, 'the home column starts locked');
    m.match.roll(0); m.match.move(0, 0);
    m.match.roll(1); m.match.move(1, 0);
    m.clock.advance(60000);
    assert.equal(m.state.phase, 'finished');
    assert.equal(m.state.finishReason, 'time');
    assert.equal(m.state.winnerSeat, 0);
  });

  test('Skill: ends once every seat has played its turns', () => {
    const m = twoPlayers({ variant: 'skill', totalTurns: 2 }, [1, 2, 1, 4]);
    for (let i = 0; i < 4; i++) {
      const seat = m.state.turnSeat;
      m.match.roll(seat); m.match.move(seat, 0);
    }
    assert.equal(m.state.phase, 'finished');
    assert.equal(m.state.finishReason, 'turns');
    assert.equal(m.state.winnerSeat, 1);
    assert.deepEqual(m.state.seats.map((s) => s.turnsTaken), [2, 2]);
  });
});

describe('connections', () => {
  test('a dropped seat is announced, and announced again when it is back', () => {
    const m = twoPlayers();
    m.match.setConnected(1, false, 30);
    m.match.setConnected(1, true);
    assert.deepEqual(m.messages.slice(-2).map((x) => x.type), ['seat_reconnecting', 'seat_reconnected']);
    assert.equal(m.of('seat_reconnecting')[0].seconds, 30);
  });

  test('an abandoned seat in a four-seat match drops out and play goes on', () => {
    const m = makeMatch({ maxPlayers: 4 }, [2]);
    for (const p of ['a', 'b', 'c', 'd']) m.match.addSeat({ playerRef: p });
    m.match.start();
    m.state.pawns[0].pos = 5;
    m.match.eliminate(0, 'abandoned');
    assert.equal(m.state.phase, 'playing');
    assert.equal(m.state.turnSeat, 1);
    assert.equal(m.state.pawns[0].pos, -1);
    m.match.roll(1); m.match.move(1, 0);
    assert.equal(m.state.turnSeat, 2);
    m.match.eliminate(2, 'quit');
    m.match.eliminate(3, 'quit');
    assert.equal(m.state.winnerSeat, 1);
    assert.equal(m.state.finishReason, 'quit');
    assert.equal(m.match.roll(1), false, 'nothing happens after the finish');
  });
});
