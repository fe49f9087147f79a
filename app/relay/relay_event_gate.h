#pragma once
// The one way relay events reach the app. It listens on the runtime's relay
// client and passes an event on only when its sender may send it (results,
// bots, starts and reconnect notices from the master client, a forfeit from
// the player it names) and a ready event only once per sender in a room;
// the rest is logged and dropped, on every device alike.
//
// Process-wide (kept in the current runtime); main thread only. A handler
// lives as long as its subscription.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "engine/core/event.h"
#include "platform/relay_client.h"

namespace orvistar::relay {

class RelayEventGate final : public platform::RelayCallbacks {
public:
    using Handler = std::function<void(const platform::RelayEvent&)>;

    // The runtime's gate, listening on the runtime's current relay client.
    static RelayEventGate& Current();
    ~RelayEventGate() override;

    engine::Subscription Subscribe(Handler handler);

    void OnEvent(const platform::RelayEvent& event) override;
    void OnJoinedRoom() override { readySenders_.clear(); }
    void OnLeftRoom() override { readySenders_.clear(); }
    void OnDisconnected(platform::RelayDisconnectCause) override { readySenders_.clear(); }

private:
    void Attach();

    std::weak_ptr<platform::RelayClient> client_;
    engine::Event<const platform::RelayEvent&> events_;
    std::set<std::int32_t> readySenders_;
};

}  // namespace orvistar::relay
