#pragma once
// The relay client (PlayFabManager) and the master's room flow
// (MatchStateManager) of the running app. Scene "Home" makes them the first
// time it loads with a signed-in player; both are persistent singletons, so
// they live on through the game scenes and every later Home finds them.
// Log-out destroys the relay client; the next Home makes a new one.
//
// Main thread, inside the runtime whose scene is loading.
namespace orvistar {

class PlayFabManager;

// Makes whichever of the two does not exist yet and gives the relay client.
PlayFabManager* EnsureRelayObjects();

}  // namespace orvistar
