// The lobby that lists relay rooms: the framework's lobby room, joined only
// with a sign-in bearer the back-end takes (the relay routes' check).
import { LobbyRoom, ServerError } from '@colyseus/core';
import { signedInPlayer } from '../player-check.js';

export function createLobbyRoom(config) {
  return class SignedInLobbyRoom extends LobbyRoom {
    // The refusal's code is the HTTP status of the matchmaking answer.
    static async onAuth(token) {
      const player = await signedInPlayer(config, token);
      if (player.error) throw new ServerError(player.status, player.error);
      return { playerId: player.playerId };
    }
  };
}
