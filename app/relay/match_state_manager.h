#pragma once
// The room-level flow of a relay match, run by the room's master client: a
// limited wait for human players, bots for the empty seats, the start, the
// ready count of a carrom room, a reconnect window with a countdown for a
// carrom player who dropped (and the forfeit when it runs out), the board
// snapshot for a rejoining player, a player's voluntary quit, and the one
// declaration of the result. On the other clients it only sends the
// snapshot request (event 6) and the quit request (event 17).
//
// A client that becomes master in the middle carries on: before the start
// it runs the wait; after it, it opens the reconnect window for the old
// master when that one dropped, or declares its forfeit when it left for
// good. The winner of a forfeit in a bot-filled room with no other human is
// the bots' side (relay::kBotSideActor), so a result is always declared
// there.
//
// A persistent singleton on a scene object (the first one wins); main
// thread. Events arrive through relay::RelayEventGate.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "platform/relay_client.h"

namespace orvistar {

class MatchStateManager final : public engine::Component, public platform::RelayCallbacks {
public:
    static constexpr double CARROM_SYNC_COOLDOWN = 2.0;

    // Null when none exists.
    static MatchStateManager* Instance();

    float humanWaitTime = 30;  // seconds; the contest screens set it before a search
    float reconnectTimeout = 60;  // seconds; the carrom match reads it too
    engine::Coroutine waitCoroutine;
    int readyCount = 0;
    std::map<std::int32_t, double> disconnectedPlayers;  // actor -> start on the unscaled clock
    std::map<std::int32_t, double> lastCarromSyncSentAt;  // actor -> relay clock

    bool IsReconnectWindowOpen() const { return !disconnectedPlayers.empty(); }

    // Non-master carrom client: asks the master for the current board.
    void RequestStateSync();
    // Carrom client: gives the match up (the master declares it at once).
    void RequestVoluntaryCarromQuit();
    // Master: declares the result once per room.
    void DeclareWinnerExcept(std::int32_t loserActor, const std::string& reason);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

    void OnJoinedRoom() override;
    void OnLeftRoom() override;
    void OnPlayerEnteredRoom(const platform::RelayPlayer& player) override;
    void OnPlayerLeftRoom(const platform::RelayPlayer& player) override;
    void OnMasterClientSwitched(const platform::RelayPlayer& master) override;

private:
    struct Leaver {
        std::int32_t actor = 0;
        bool inactive = false;
    };

    platform::RelayClient& Relay() const;
    void OnRelayEvent(const platform::RelayEvent& event);
    void SetMatchMode(const char* mode);
    void StartWait();
    void StopWait();
    engine::Routine CarromWait();
    engine::Routine LudoWait();
    void BotFill();
    void CarromStart();
    void LudoStart();
    void PlayerGone(std::int32_t actor, bool inactive);
    void OpenWindow(std::int32_t actor, double start);
    double ReconnectStartTime(std::int32_t actor) const;
    void OnSnapshotRequest(std::int32_t sender);
    void ResetPauseProperties();
    void StepReconnectWindow();
    std::string NicknameOf(std::int32_t actor) const;

    std::shared_ptr<platform::RelayClient> relay_;
    engine::Subscription events_;
    bool claimed_ = false;
    bool resultDeclared_ = false;
    std::optional<Leaver> masterLeaver_;
};

}  // namespace orvistar
