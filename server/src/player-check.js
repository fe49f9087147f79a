// Asks the back-end which player a sign-in bearer belongs to. The back-end
// answers 200 with {"valid": true, "playerId": "..."}; anything else means
// the bearer is not a live sign-in. `unreachable` tells a back-end that did
// not answer (or failed) from one that refused.
import { askBackEnd } from './back-end.js';

export async function checkPlayer(url, accessToken, timeoutMs) {
  const { error, status, body } = await askBackEnd(url, accessToken, {}, timeoutMs);
  if (error) return { ok: false, unreachable: true, why: `the sign-in check could not reach the back-end (${error})` };
  if (status >= 500) return { ok: false, unreachable: true, why: `the sign-in check failed at the back-end (status ${status})` };
  if (status !== 200 || !body || body.valid !== true || typeof body.playerId !== 'string' || !body.playerId)
    return { ok: false, why: `the back-end refused the sign-in (status ${status})` };
  return { ok: true, playerId: body.playerId };
}
