// Asks the back-end whether a match ticket is good for this player and
// contest. The back-end answers 200 with {"valid": true, "playerId": "...",
// "name": "...", "avatar": "..."}; anything else refuses the ticket.
export async function checkTicket(url, { accessToken, ticket, matchKey, variant, maxPlayers, entryFee }, timeoutMs) {
  let response;
  try {
    response = await fetch(url, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        Accept: 'application/json',
        ...(accessToken ? { Authorization: `Bearer ${accessToken}` } : {}),
      },
      body: JSON.stringify({ ticket, matchKey, variant, maxPlayers, entryFee }),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (error) {
    return { ok: false, why: `the ticket check could not reach the back-end (${error.name})` };
  }
  let body = null;
  try { body = await response.json(); } catch { /* refused below */ }
  if (response.status !== 200 || !body || body.valid !== true || typeof body.playerId !== 'string' || !body.playerId)
    return { ok: false, why: `the back-end refused the ticket (status ${response.status})` };
  return {
    ok: true,
    playerId: body.playerId,
    name: typeof body.name === 'string' ? body.name : '',
    avatar: typeof body.avatar === 'string' ? body.avatar : '',
  };
}
