/*
 * Reads and writes one reachability value in the state of the current Runtime, so the getter
 * returns what was set while that same Runtime was current.
 */
#include "engine/core/application.h"

#include "engine/core/runtime.h"

namespace engine {
namespace {

struct ApplicationState {
    NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
};

}  // namespace

NetworkReachability Application::internetReachability() {
    return Runtime::Current().State<ApplicationState>().reachability;
}

void Application::SetInternetReachability(NetworkReachability reachability) {
    Runtime::Current().State<ApplicationState>().reachability = reachability;
}

}  // namespace engine
