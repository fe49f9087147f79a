#pragma once
// The interruptions of a room-server Ludo match, for LudoColyseusAdapter:
// the player's own dropped connection (the reconnect overlay, or an amber
// "Reconnecting..." badge under the player's avatar when the overlay cannot
// be made), another seat's drop and return (a badge under that seat's
// avatar), an eliminated seat, the library's reconnection (the room state
// re-applied) and the return from the background (the state re-read in three
// steps: the turn, the stored dice and the highlights).
//
// Owned by the adapter, whose fields (`reconnectOverlay`,
// `localReconnectBadge`, `reconnectBadges`, `socketDown`, `lastResumeAt`,
// `resumeGeneration`) it keeps; main thread only. Each acted-on return from
// the background starts a new generation, and an older resume stops at its
// next step. Stored times are real seconds since start-up.
#include <cstdint>
#include <functional>
#include <string>

#include "app/roomserver/ludo_messages.h"
#include "app/roomserver/ludo_state.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace orvistar {

class LudoColyseusAdapter;
namespace zandoro::ui {
class ZandoroReconnect;
}

class LudoReconnectPresenter {
public:
    // Between two acted-on returns from the background.
    static constexpr double ResumeDebounceSeconds = 0.4;
    // How long the player's badge stays after a reconnection.
    static constexpr double SettleShortestSeconds = 1.0;
    static constexpr double SettleLongestSeconds = 3.0;
    // A dropped connection the library has not brought back by then is given
    // up: the player sees the result sheet of a lost connection.
    static constexpr double DropGiveUpSeconds = 45.0;
    static constexpr const char* BadgeName = "ReconnectBadge";
    static constexpr const char* BuiltInFont = "LegacyRuntime.ttf";
    static constexpr const char* ReconnectingText = "Reconnecting...";

    // The overlay resource: builds the widget under `parent` and returns it,
    // or null when the resource is missing or carries no widget. By default
    // the app's own art (ZandoroReconnect::Instantiate); null: no resource.
    using OverlayResource = std::function<zandoro::ui::ZandoroReconnect*(engine::GameObject* parent)>;
    static void SetOverlayResource(OverlayResource resource);
    static void ResetOverlayResource();

    explicit LudoReconnectPresenter(LudoColyseusAdapter& adapter) : a_(adapter) {}

    void ShowLocalReconnectIndicator();
    void HideLocalReconnectIndicator();
    // Creates the overlay once; whether it exists.
    bool EnsureReconnectOverlay();
    // A badge under `avatar` (inactive until shown).
    engine::GameObject* CreateReconnectBadge(engine::GameObject* avatar) const;
    std::string BadgeFont() const;
    void SetReconnectBadge(int seat, bool show, int seconds);
    void OnSeatEliminated(const colyseus::SeatEliminatedMessage& message);

    // The attached room's connection events.
    void OnDropped(int code);
    void OnReconnected();
    void OnLeft(int code);
    void HandleReconnectState();

    void OnAppResumed();

    // A new room: the settle routine of the old one stops.
    void Forget();

private:
    engine::Routine SettleReconnectIndicator();
    engine::Routine ResumeAfterBackground(int generation);
    // Step 2 of the resume; false when the resume stops there.
    bool ResumeReadState();
    // Step 3: the stored dice and highlights, or the local turn re-armed.
    void ResumeRestoreDice();
    // The server waits for the player's move: its dice stored again and the
    // movable pawns lit.
    void RestoreServerDice(const colyseus::LudoState& state);
    // Pawns that stand still are put where the state has them; the scores
    // follow the state.
    void SyncBoard(const colyseus::LudoState& state);
    engine::Routine GiveUpAfter(std::uint64_t drop);
    // The result sheet of a lost connection, unless the match has ended.
    void ShowConnectionLost();

    LudoColyseusAdapter& a_;
    engine::Coroutine settle_;
    // Counts drops; a give-up of an earlier drop does nothing.
    std::uint64_t dropGeneration_ = 0;
};

}  // namespace orvistar
