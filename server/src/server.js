// Builds the multiplayer server: the WebSocket transport, the "ludo" room
// type, the "relay" room type with its lobby and matchmaking routes, and
// Redis presence and matchmaking when a Redis address is set.
import { WebSocket } from 'ws';
import { Server } from '@colyseus/core';
import { WebSocketTransport } from '@colyseus/ws-transport';
import { MATCH_OPTIONS, createLudoRoom } from './ludo/ludo-room.js';
import { createLobbyRoom } from './relay/lobby-room.js';
import { createRelayRoom } from './relay/relay-room.js';
import { relayRoutes } from './relay/routes.js';

// Relay snapshots and board syncs outgrow the transport's 4 KiB default.
const MAX_MESSAGE_BYTES = 64 * 1024;

// The matchmaker's reconnection reads the global WebSocket, which Node 20 lacks.
globalThis.WebSocket ??= WebSocket;

export async function createServer(config) {
  const options = {
    transport: new WebSocketTransport({ maxPayload: MAX_MESSAGE_BYTES }),
    greet: false,
    express: (app) => { app.use('/relay', relayRoutes(config)); },
  };
  if (config.publicAddress) options.publicAddress = config.publicAddress;
  if (config.redisUrl) {
    const { RedisPresence } = await import('@colyseus/redis-presence');
    const { RedisDriver } = await import('@colyseus/redis-driver');
    options.presence = new RedisPresence(config.redisUrl);
    options.driver = new RedisDriver(config.redisUrl);
  }
  const server = new Server(options);
  server.define('ludo', createLudoRoom(config)).filterBy(MATCH_OPTIONS);
  server.define('relay', createRelayRoom()).enableRealtimeListing();
  server.define('lobby', createLobbyRoom(config));
  return server;
}
