// Prints, as JSON with hex strings, the reflection, a full state of a
// four-seat match in play and one patch of it (a roll), as the room's encoder
// writes them: data for the C++ decoder's tests and benchmarks.
//   node tools/encode-sample-state.js > ../tests/platform/net/frames/ludo-four-seats.json
import { Encoder, Reflection } from '@colyseus/schema';
import { LudoMatch } from '../src/ludo/match.js';
import { LudoState } from '../src/ludo/schema.js';

const state = new LudoState();
const noTimer = { clear() {} };
const dice = [6, 3, 5, 2, 4, 1, 6, 2];
const match = new LudoMatch(state, {
  variant: 'quick', maxPlayers: 4, totalTurns: 12, turnMs: 15000, matchMs: 300000, maxSkips: 3, botDelayMs: 0, noMoveDelayMs: 0,
}, { clock: { now: () => 1767225600000, setTimeout: () => noTimer }, rng: { dice: () => dice.shift() ?? 3, int: () => 0 }, emit: () => {} });
state.matchId = 'sample-room';
for (const [ref, name] of [['alice', 'Alice'], ['bob', 'Bob'], ['carol', 'Carol'], ['dan', 'Dan']])
  match.addSeat({ playerRef: ref, displayName: name, avatar: `/avatars/${ref}.png` });
match.start();
// A few turns so the board is not empty.
for (let i = 0; i < 6; i++) {
  const seat = state.turnSeat;
  match.roll(seat);
  if (state.waitingForMove) match.move(seat, state.seats[seat].movable[0]);
}
const encoder = new Encoder(state);
const hex = (bytes) => Buffer.from(bytes).toString('hex');
const reflection = hex(Reflection.encode(encoder));
const full = hex(encoder.encodeAll());
const stateFull = state.toJSON();
encoder.discardChanges();
match.roll(state.turnSeat);
const patch = hex(encoder.encode());
const after = state.toJSON();
console.log(JSON.stringify({ reflection, full, stateFull, patch, stateAfterPatch: after }, null, 1));
