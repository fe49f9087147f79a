#pragma once
// A room of the room-server client typed to its state and message records:
// the state is decoded from the library's snapshot (once per update) and
// message handlers receive decoded records.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/roomserver/ludo_state.h"
#include "app/roomserver/protocol_values.h"
#include "app/roomserver/record_io.h"
#include "engine/core/task.h"
#include "platform/room_client.h"

namespace orvistar::colyseus {

static_assert(std::is_same_v<FieldList, platform::RoomFields>, "payload maps must be the library's");

template <Record TState>
class ColyseusRoom {
public:
    explicit ColyseusRoom(platform::RoomPtr room) : room_(std::move(room)) {}

    std::string Id() const { return room_->Id(); }
    std::optional<platform::ReconnectionToken> ReconnectionToken() const { return room_->GetReconnectionToken(); }

    // The current state; null before the first state arrived. A snapshot:
    // later updates never change the returned record.
    std::shared_ptr<const TState> State() const {
        const auto version = room_->StateVersion();
        if (version != decodedVersion_) {
            auto raw = room_->State();
            decoded_ = raw ? std::make_shared<const TState>(FromJson<TState>(*raw)) : nullptr;
            decodedVersion_ = version;
        }
        return decoded_;
    }

    engine::Task<void> WaitForFirstState() { return room_->WaitForFirstState(); }
    bool Connected() const { return room_->Connected(); }

    engine::Task<void> Send(std::string type) { return room_->Send(std::move(type)); }
    engine::Task<void> Send(std::string type, FieldList payload) {
        return room_->Send(std::move(type), std::move(payload));
    }

    // The handler gets the payload decoded as M (missing fields at their
    // defaults). Returns the removal action.
    template <Record M>
    platform::Removal OnMessage(std::string_view type, std::function<void(const M&)> handler) {
        return room_->OnMessage(std::string(type), [handler = std::move(handler)](const engine::json::Value& payload) {
            handler(FromJson<M>(payload));
        });
    }

    engine::Task<void> Leave(bool consented = true) { return room_->Leave(consented); }
    platform::Removal OnLeave(std::function<void(int)> handler) { return room_->OnLeave(std::move(handler)); }
    platform::Removal OnDrop(std::function<void(int)> handler) { return room_->OnDrop(std::move(handler)); }
    platform::Removal OnReconnect(std::function<void()> handler) { return room_->OnReconnect(std::move(handler)); }

    platform::Room& raw() const { return *room_; }

private:
    platform::RoomPtr room_;
    mutable std::uint64_t decodedVersion_ = 0;
    mutable std::shared_ptr<const TState> decoded_;
};

using LudoRoom = ColyseusRoom<LudoState>;
using LudoRoomPtr = std::shared_ptr<LudoRoom>;

}  // namespace orvistar::colyseus
