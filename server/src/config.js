// Settings from the environment, read once at start.
function number(env, name, fallback, { min = 0, max = Number.MAX_SAFE_INTEGER } = {}) {
  const text = env[name];
  if (text === undefined || text === '') return fallback;
  const value = Number(text);
  if (!Number.isFinite(value) || value < min || value > max) throw new Error(`${name} must be a number from ${min} to ${max}`);
  return value;
}

export function readConfig(env = process.env) {
  const ticketCheckUrl = env.TICKET_CHECK_URL ?? '';
  if (!ticketCheckUrl) throw new Error('TICKET_CHECK_URL is not set: the back-end address that checks match tickets.');
  const playerCheckUrl = env.PLAYER_CHECK_URL ?? '';
  if (!playerCheckUrl)
    throw new Error('PLAYER_CHECK_URL is not set: the back-end address that answers the player of a sign-in bearer.');
  return {
    host: env.HOST || '127.0.0.1',
    port: number(env, 'PORT', 2567, { max: 65535 }),
    ticketCheckUrl,
    ticketCheckTimeoutMs: number(env, 'TICKET_CHECK_TIMEOUT_MS', 5000, { min: 1 }),
    playerCheckUrl,
    playerCheckTimeoutMs: number(env, 'PLAYER_CHECK_TIMEOUT_MS', 5000, { min: 1 }),
    redisUrl: env.REDIS_URL || '',
    publicAddress: env.PUBLIC_ADDRESS || '',
    room: {
      turnMs: number(env, 'TURN_SECONDS', 15, { min: 0.05 }) * 1000,
      matchMs: number(env, 'MATCH_SECONDS', 300, { min: 0.05 }) * 1000,
      searchMs: number(env, 'SEARCH_SECONDS', 60, { min: 0.05 }) * 1000,
      reconnectSeconds: number(env, 'RECONNECT_SECONDS', 30, { min: 1 }),
      maxSkips: number(env, 'MAX_SKIPS', 3, { min: 1 }),
      botDelayMs: number(env, 'BOT_DELAY_MS', 700),
      noMoveDelayMs: number(env, 'NO_MOVE_DELAY_MS', 800),
    },
  };
}
