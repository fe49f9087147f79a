/*
 * Keeps the two registrations in the current Runtime: the adapter through the port slot helpers,
 * the room client's roll in a slot of its own. When no port slot is found, registering and
 * clearing do nothing and the lookup gives null.
 */
#include "app/ludo/board_adapter_port.h"

#include <utility>

#include "app/ludo/match_adapter_port.h"
#include "engine/core/runtime.h"

namespace orvistar {
namespace {

struct RoomClientRollSlot {
    std::function<void()> roll;
};

}  // namespace

void RegisterBoardAdapter(IBoardAdapterPort* adapter, const engine::Object* owner) {
    if (auto* slot = detail::FindPortSlot<IBoardAdapterPort>()) slot->Set(adapter, owner);
}

void UnregisterBoardAdapter(const IBoardAdapterPort* adapter) {
    if (auto* slot = detail::FindPortSlot<IBoardAdapterPort>()) slot->Clear(adapter);
}

IBoardAdapterPort* CurrentBoardAdapter() {
    auto* slot = detail::FindPortSlot<IBoardAdapterPort>();
    return slot ? slot->Get() : nullptr;
}

void RegisterRoomClientRoll(std::function<void()> ensureAndSendRoll) {
    engine::Runtime::Current().State<RoomClientRollSlot>().roll = std::move(ensureAndSendRoll);
}

bool SendRollWithoutAdapter() {
    // A missing runtime and an empty roll both give false, so the caller handles one failure.
    auto* runtime = engine::Runtime::TryCurrent();
    if (!runtime) return false;
    auto roll = runtime->State<RoomClientRollSlot>().roll;  // a copy: the call may register another
    if (!roll) return false;
    roll();
    return true;
}

}  // namespace orvistar
