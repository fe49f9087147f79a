#pragma once
// The room-server client's process-wide state (the search flags, the window,
// the three search events and the hooks), kept in the current runtime.
// Internal to the client; others read it through ColyseusNetworkManager.
#include <string>

#include "app/roomserver/colyseus_network_manager.h"
#include "app/roomserver/search_event.h"

namespace orvistar::colyseus {

struct SearchState {
    bool matchFlowActive = false;
    bool matchFlowCancelled = false;
    int searchGeneration = 0;
    // The generation of the search started last (cancels do not count):
    // only its stages may clear the shared keys and raise the search events.
    int latestStartedGeneration = 0;
    double searchEndsAt = -1;
    double searchStartedAt = -1;
    SearchEvent<float> tick;
    SearchEvent<> ended;
    SearchEvent<std::string> failed;
    ColyseusNetworkManager::AdapterAttach attach;
};

SearchState& Search();

}  // namespace orvistar::colyseus
