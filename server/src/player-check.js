// Asks the back-end which player a sign-in bearer belongs to. The back-end
// answers 200 with {"valid": true, "playerId": "..."}; anything else means
// the bearer is not a live sign-in. `unreachable` tells a back-end that did
// not answer (or failed) from one that refused.
import { logger } from '@colyseus/core';
import { askBackEnd } from './back-end.js';

const MAX_BEARER = 8192;

export async function checkPlayer(url, accessToken, timeoutMs) {
  const { error, status, body } = await askBackEnd(url, accessToken, {}, timeoutMs);
  if (error) return { ok: false, unreachable: true, why: `the sign-in check could not reach the back-end (${error})` };
  if (status >= 500) return { ok: false, unreachable: true, why: `the sign-in check failed at the back-end (status ${status})` };
  if (status !== 200 || !body || body.valid !== true || typeof body.playerId !== 'string' || !body.playerId)
    return { ok: false, why: `the back-end refused the sign-in (status ${status})` };
  return { ok: true, playerId: body.playerId };
}

// The player a request's bearer signs in, as every route a player uses
// needs it: { playerId }, or { status, error } with 401 (no bearer, or one
// the back-end refused) or 503 (the back-end could not tell).
export async function signedInPlayer(config, bearer) {
  if (!bearer || bearer.length > MAX_BEARER)
    return { status: 401, error: 'Sign in first: the relay needs the player\'s access token.' };
  const check = await checkPlayer(config.playerCheckUrl, bearer, config.playerCheckTimeoutMs);
  if (check.ok) return { playerId: check.playerId };
  logger.warn(`[relay] sign-in refused: ${check.why}`);
  if (check.unreachable) return { status: 503, error: 'The sign-in could not be checked; try again.' };
  return { status: 401, error: 'The sign-in was refused; sign in again.' };
}
