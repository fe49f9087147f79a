#pragma once
// Facts about the device the app runs on that the game code asks for.
// Process-wide (kept in the current Runtime); a fresh runtime starts
// reachable over a local network, as a desktop does.
namespace engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

struct Application {
    // What the device reports about its network; it says nothing about
    // whether a particular host answers.
    static NetworkReachability internetReachability();
    // Set by the platform when the device's network changes (and by tests).
    static void SetInternetReachability(NetworkReachability reachability);
};

}  // namespace engine
