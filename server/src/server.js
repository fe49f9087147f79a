// Builds the multiplayer server: the WebSocket transport, the "ludo" room
// type, and Redis presence and matchmaking when a Redis address is set.
import { WebSocket } from 'ws';
import { Server } from '@colyseus/core';
import { WebSocketTransport } from '@colyseus/ws-transport';
import { MATCH_OPTIONS, createLudoRoom } from './ludo/ludo-room.js';

// The matchmaker's reconnection reads the global WebSocket, which Node 20 lacks.
globalThis.WebSocket ??= WebSocket;

export async function createServer(config) {
  const options = { transport: new WebSocketTransport(), greet: false };
  if (config.publicAddress) options.publicAddress = config.publicAddress;
  if (config.redisUrl) {
    const { RedisPresence } = await import('@colyseus/redis-presence');
    const { RedisDriver } = await import('@colyseus/redis-driver');
    options.presence = new RedisPresence(config.redisUrl);
    options.driver = new RedisDriver(config.redisUrl);
  }
  const server = new Server(options);
  server.define('ludo', createLudoRoom(config)).filterBy(MATCH_OPTIONS);
  return server;
}
