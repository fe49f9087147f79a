#pragma once
// Whether a new match search may start: not while the remote configuration
// says the game is under maintenance. Reads RemoteConfig and keeps no state.
#include <string>
#include <string_view>

namespace engine {
class GameObject;
}

namespace orvistar::content {

class MaintenanceGate {
public:
    static constexpr std::string_view DefaultMessage = "The game is under maintenance. Please try again shortly.";

    static bool IsActive();
    // The configured message, or DefaultMessage when it is empty.
    static std::string Message();
    // False, and nothing else, while maintenance is off. Otherwise writes the
    // message into the panel's first text (the panel and its children depth
    // first, inactive ones included), shows the panel, logs the refusal and
    // gives true: the caller does not start the search. The panel may be null.
    static bool Block(engine::GameObject* noticePanel);
};

}  // namespace orvistar::content
