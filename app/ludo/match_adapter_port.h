#pragma once
// What the match screen asks of the services outside the Ludo subsystem:
// - the room-server adapter: the resume after the app returns to the
//   foreground and the round-trip figure of the ping label;
// - the room-server session: leaving the match room, the quit message, and
//   whether the room server's result sheet is on screen;
// - the relay client: the local player id it holds, its ping, the log-out,
//   and the few room facts the relay rejoin notice reads;
// - the player card a seat tap opens, a component of the screens subsystem
//   found under the match screen's window by this interface.
// The services implement these interfaces and register themselves while
// they exist; the match screen never names their types. Registrations live
// in the current Runtime and may be tied to the engine object that owns the
// service, so a destroyed service reads as absent without unregistering.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/runtime.h"
#include "engine/graphics/texture.h"

namespace orvistar {

class IMatchAdapterPort {
public:
    virtual ~IMatchAdapterPort() = default;
    // The app came back from the background or regained focus; the adapter
    // re-reads the room state and restores the turn (it debounces the two).
    virtual void OnAppResumed() = 0;
    // The last measured round trip to the room server, in milliseconds.
    virtual int CurrentPingMs() const = 0;
    // The server has decided the match for this player (a finish, or a
    // result of the player's own); the device's game clock then ranks
    // nobody.
    virtual bool MatchDecided() const { return false; }
};

class IRoomSessionPort {
public:
    virtual ~IRoomSessionPort() = default;
    // Leaves the match room (a no-op outside one); the answer is not awaited.
    virtual void LeaveMatchRoom() = 0;
    // Sends the quit message of the match room; the answer is not awaited.
    virtual void SendMatchQuit() = 0;
    // Whether the room server's result sheet is showing.
    virtual bool ResultSheetShown() const = 0;
};

class MyPlayerData;

class IPlayerInfoView {
public:
    virtual ~IPlayerInfoView() = default;
    // Opens the card for another player; `data` may be null.
    virtual void ShowPlayerInfo(std::shared_ptr<engine::Sprite> avatarSprite, const std::string& name,
                                MyPlayerData* data) = 0;
};

class IRelayClientPort {
public:
    virtual ~IRelayClientPort() = default;
    virtual std::string PlayFabId() const = 0;
    virtual void SetPlayFabId(std::string id) = 0;
    // The relay connection's round trip in milliseconds.
    virtual int PingMs() const = 0;
    // Log-out: ends the relay session, clears the shared state and the
    // preferences and loads the sign-in splash.
    virtual void switchUser() = 0;
    // A custom property of the current relay room ("" when absent).
    virtual std::string RoomProperty(std::string_view key) const = 0;
    // Other players of the current relay room that are still active.
    virtual int OtherActivePlayers() const = 0;
    // Connected, in a room and ready to send.
    virtual bool InRoomAndReady() const = 0;
    // How long the relay connection is kept while the app is in the
    // background, in seconds (a finished player may switch away longer).
    virtual void SetBackgroundKeepAlive(int /*seconds*/) {}
    // Whether this client created the current relay room.
    virtual void SetRoomOwner(bool /*owner*/) {}
};

namespace detail {

template <class Port>
struct PortSlot {
    Port* port = nullptr;
    bool tiedToOwner = false;
    std::weak_ptr<char> ownerLife;

    Port* Get() {
        if (!port) return nullptr;
        if (tiedToOwner && ownerLife.expired()) {
            port = nullptr;
            tiedToOwner = false;
            return nullptr;
        }
        return port;
    }
    void Set(Port* p, const engine::Object* owner) {
        port = p;
        tiedToOwner = owner != nullptr;
        ownerLife = owner ? std::weak_ptr<char>(owner->lifeToken()) : std::weak_ptr<char>();
    }
    void Clear(const Port* p) {
        if (port != p) return;
        port = nullptr;
        tiedToOwner = false;
        ownerLife.reset();
    }
};

template <class Port>
PortSlot<Port>* FindPortSlot() {
    auto* runtime = engine::Runtime::TryCurrent();
    return runtime ? &runtime->State<PortSlot<Port>>() : nullptr;
}

}  // namespace detail

// `owner` is the engine object whose destruction ends the registration
// (normally the service component itself); null keeps it until replaced or cleared.
template <class Port>
void RegisterPort(Port* port, const engine::Object* owner) {
    if (auto* slot = detail::FindPortSlot<Port>()) slot->Set(port, owner);
}
template <class Port>
void UnregisterPort(const Port* port) {
    if (auto* slot = detail::FindPortSlot<Port>()) slot->Clear(port);
}
// Null when no service of that port exists.
template <class Port>
Port* CurrentPort() {
    auto* slot = detail::FindPortSlot<Port>();
    return slot ? slot->Get() : nullptr;
}

inline void RegisterMatchAdapter(IMatchAdapterPort* adapter, const engine::Object* owner) {
    RegisterPort(adapter, owner);
}
inline void UnregisterMatchAdapter(const IMatchAdapterPort* adapter) { UnregisterPort(adapter); }
inline IMatchAdapterPort* CurrentMatchAdapter() { return CurrentPort<IMatchAdapterPort>(); }

inline void RegisterRoomSession(IRoomSessionPort* session, const engine::Object* owner) {
    RegisterPort(session, owner);
}
inline void UnregisterRoomSession(const IRoomSessionPort* session) { UnregisterPort(session); }
inline IRoomSessionPort* CurrentRoomSession() { return CurrentPort<IRoomSessionPort>(); }

inline void RegisterRelayClient(IRelayClientPort* client, const engine::Object* owner) { RegisterPort(client, owner); }
inline void UnregisterRelayClient(const IRelayClientPort* client) { UnregisterPort(client); }
inline IRelayClientPort* CurrentRelayClient() { return CurrentPort<IRelayClientPort>(); }

}  // namespace orvistar
