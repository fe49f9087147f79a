// Asks the back-end whether a match ticket is good for this player and
// contest. The back-end answers 200 with {"valid": true, "playerId": "...",
// "name": "...", "avatar": "..."}; anything else refuses the ticket.
import { askBackEnd } from './back-end.js';

export async function checkTicket(url, { accessToken, ticket, matchKey, variant, maxPlayers, entryFee }, timeoutMs) {
  const { error, status, body } = await askBackEnd(url, accessToken, { ticket, matchKey, variant, maxPlayers, entryFee }, timeoutMs);
  if (error) return { ok: false, why: `the ticket check could not reach the back-end (${error})` };
  if (status !== 200 || !body || body.valid !== true || typeof body.playerId !== 'string' || !body.playerId)
    return { ok: false, why: `the back-end refused the ticket (status ${status})` };
  return {
    ok: true,
    playerId: body.playerId,
    name: typeof body.name === 'string' ? body.name : '',
    avatar: typeof body.avatar === 'string' ? body.avatar : '',
  };
}
