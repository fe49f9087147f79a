// The synchronised state of a "ludo" room. Field order is the wire order the
// app decodes by: never reorder, only append.
import { schema, t } from '@colyseus/schema';

export const LudoPawnState = schema({
  pos: t.number().default(-1),
  finished: t.boolean().default(false),
  joint: t.boolean().default(false),
}, 'LudoPawnState');

export const LudoSeatState = schema({
  playerRef: t.string().default(''),
  isBot: t.boolean().default(false),
  score: t.number().default(0),
  finishedPawns: t.number().default(0),
  skipCount: t.number().default(0),
  turnsTaken: t.number().default(0),
  eliminated: t.boolean().default(false),
  connected: t.boolean().default(true),
  movable: t.array('number'),
  canEnterHome: t.boolean().default(false),
  displayName: t.string().default(''),
  avatar: t.string().default(''),
}, 'LudoSeatState');

export const LudoState = schema({
  phase: t.string().default('waiting'),
  variant: t.string().default('quick'),
  seats: t.array(LudoSeatState),
  pawns: t.array(LudoPawnState),
  turnSeat: t.number().default(0),
  diceValue: t.number().default(0),
  waitingForMove: t.boolean().default(false),
  sixStreak: t.number().default(0),
  turnDeadline: t.number().default(0),
  matchDeadline: t.number().default(0),
  winnerSeat: t.number().default(-1),
  matchId: t.string().default(''),
  finishReason: t.string().default(''),
}, 'LudoState');
