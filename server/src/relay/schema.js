// The synchronised state of a "relay" room. Property values are kept as the
// clients encoded them (opaque texts); the server only compares them.
import { schema, t } from '@colyseus/schema';

export const RelayPlayerState = schema({
  actor: t.number().default(0),
  userId: t.string().default(''),
  nickName: t.string().default(''),
  active: t.boolean().default(true),
  props: t.map('string'),
}, 'RelayPlayerState');

export const RelayState = schema({
  name: t.string().default(''),
  master: t.number().default(0),
  open: t.boolean().default(true),
  visible: t.boolean().default(true),
  maxPlayers: t.number().default(0),
  props: t.map('string'),
  // By actor number (as text): a seat outlives the session that held it.
  players: t.map(RelayPlayerState),
}, 'RelayState');
