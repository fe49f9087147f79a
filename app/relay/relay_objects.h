#pragma once
// The relay client (PlayFabManager) and the master's room flow
// (MatchStateManager) of the running app. Scene "Home" makes them the first
// time it loads with a signed-in player; both are persistent singletons, so
// they live on through the game scenes and every later Home finds them.
// Log-out destroys the relay client; the older splash it loads makes a new
// one (which keeps the bots' pictures), and that one connects only once a
// player has signed in: the next Home connects it.
//
// Main thread, inside the runtime whose scene is loading.
namespace orvistar {

class PlayFabManager;

// Makes the relay client when none exists, else connects one that waits for
// a signed-in player; gives the relay client.
PlayFabManager* EnsureRelayClient();
// The same, and makes the room flow when it does not exist yet.
PlayFabManager* EnsureRelayObjects();

}  // namespace orvistar
