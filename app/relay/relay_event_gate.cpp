/*
 * Stands between the relay client's callbacks and the app's subscribers. Current attaches to the
 * runtime's present client on each call, and OnEvent passes on what survives the sender check and
 * then the ready check.
 */
#include "app/relay/relay_event_gate.h"

#include <string>

#include "app/relay/relay_protocol.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace orvistar::relay {

RelayEventGate& RelayEventGate::Current() {
    auto& gate = engine::Runtime::Current().State<RelayEventGate>();
    gate.Attach();
    return gate;
}

RelayEventGate::~RelayEventGate() {
    if (auto client = client_.lock()) client->RemoveCallbackTarget(this);
}

void RelayEventGate::Attach() {
    auto client = platform::SharedRelayClientOfRuntime();
    if (client_.lock() == client) return;
    if (auto old = client_.lock()) old->RemoveCallbackTarget(this);
    client_ = client;
    // Actor numbers counted under the old client say nothing about players met through the new
    // one.
    readySenders_.clear();
    client->AddCallbackTarget(this);
}

engine::Subscription RelayEventGate::Subscribe(Handler handler) { return events_.Subscribe(std::move(handler)); }

void RelayEventGate::OnEvent(const platform::RelayEvent& event) {
    auto client = client_.lock();
    const platform::RelayRoom* room = client ? client->CurrentRoom() : nullptr;
    const std::string from =
        "[RELAY] Event " + std::to_string(event.code) + " from actor " + std::to_string(event.sender);
    if (auto why = RefusedSender(event.code, event.sender, event.content, room)) {
        engine::LogWarning(from + " ignored: " + *why + ".");
        return;
    }
    // The insert both tests and records: its second is false for an actor already in the set. It
    // runs after the sender check, so refused events are not recorded.
    if (event.code == Code(EnumPhoton::ReadyToPlay) && !readySenders_.insert(event.sender).second) {
        engine::LogWarning(from + " ignored: that player is already counted as ready.");
        return;
    }
    events_.Invoke(event);
}

}  // namespace orvistar::relay
