// One question to the back-end on behalf of a player: a JSON post with the
// player's bearer. Answers { status, body } (body null when the reply is not
// JSON), or { error } when the back-end could not be reached in time.
export async function askBackEnd(url, accessToken, body, timeoutMs) {
  let response;
  try {
    response = await fetch(url, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        Accept: 'application/json',
        ...(accessToken ? { Authorization: `Bearer ${accessToken}` } : {}),
      },
      body: JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (error) {
    return { error: error.name };
  }
  let answer = null;
  try { answer = await response.json(); } catch { /* read as no answer */ }
  return { status: response.status, body: answer && typeof answer === 'object' ? answer : null };
}
