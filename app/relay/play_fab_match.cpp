// The start and the end of a relay match on every device (start event,
// scene load, ready count, result event, win report) and the notice to the
// game scene after a rejoin.
#include <set>

#include "app/backend/api_request.h"
#include "app/backend/fcm_push.h"
#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_result_requests.h"
#include "app/relay/match_state_manager.h"
#include "app/relay/play_fab_manager.h"
#include "app/relay/relay_match_ports.h"
#include "app/relay/relay_protocol.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

using engine::Prefs;
namespace pref = relay::pref;
namespace http = engine::http;

namespace relay {

namespace {
// Room names whose win has already been claimed for sending. The set lives in the current
// Runtime's state, and this file only adds names to it, so a claim holds for as long as that state
// does.
struct WinReports {
    std::set<std::string> claimed;
};
}  // namespace

// The insert does the test and the marking in one step: its second value is true only when the
// name was not there yet. For the name "A7" the first call returns true and each later one false.
// An empty name is refused, because wins without a known room would otherwise all share one entry.
bool ClaimWinReport(const std::string& roomName) {
    if (roomName.empty()) return false;
    return engine::Runtime::Current().State<WinReports>().claimed.insert(roomName).second;
}

// Only looks the name up; unlike ClaimWinReport it leaves the set unchanged, so asking never uses
// up the claim.
bool WinReportClaimed(const std::string& roomName) {
    return engine::Runtime::Current().State<WinReports>().claimed.count(roomName) != 0;
}

}  // namespace relay

void PlayFabManager::OnRelayEvent(const platform::RelayEvent& event) {
    switch (static_cast<EnumPhoton>(event.code)) {
        case EnumPhoton::StartGame: OnStartGame(); break;
        case EnumPhoton::ReadyToPlay:
            // Only the master client counts ready players; on the other devices this event changes
            // nothing.
            if (Relay().IsMasterClient()) GameManager::Instance().readyPlayersCount += 1;
            break;
        case EnumPhoton::AddBot: OnAddBot(event.content); break;
        case EnumPhoton::MatchResult: OnMatchResult(event.content); break;
        default: break;
    }
}

// ---- start ----

void PlayFabManager::TryLudoStart() {
    // Runs after a join and again after players enter, so each guard below must let a repeated
    // call end without effect. Only the master client gets past them, which keeps the start event
    // to one sender.
    auto& gm = GameManager::Instance();
    if (gm.isSkillMode) return;
    auto& relay = Relay();
    const auto* room = relay.CurrentRoom();
    if (!relay.IsMasterClient() || !room) return;
    // With all three values set, this is the saved match being rejoined. It is already under way
    // and must not be started again.
    if (Prefs::GetInt(pref::kReconnectRequested, 0) == 1 && Prefs::GetInt(pref::kInMatch, 0) == 1 &&
        Prefs::GetString(pref::kLastRoom, "") == room->name)
        return;
    const std::string started = RoomProperty(relay::room_key::kStarted);
    // The room property tells any later master client that the match has begun, while
    // ludoStartEventSent covers this device's own earlier call. Both "1" and any casing of "true"
    // count as started.
    if (started == "1" || engine::EqualsIgnoreCase(started, "true") || ludoStartEventSent) return;
    // A match between people waits for a full room: with requiredPlayers at 4 and three present,
    // nothing happens yet. A bot match starts with whoever is there.
    if (!gm.isBotMatch && room->playerCount() < gm.requiredPlayers) return;
    // The mode is written before the start event is raised, because OnStartGame reads it from the
    // room to set the bot flags.
    relay.SetRoomProperties({{relay::room_key::kStarted, platform::RelayValue("1")},
                             {relay::room_key::kMatchMode,
                              platform::RelayValue(gm.isBotMatch ? relay::kMatchModeBot : relay::kMatchModeHuman)}});
    // Closed and hidden ahead of the event, so that matchmaking does not bring another player into
    // a match that is starting.
    relay.SetRoomOpen(false);
    relay.SetRoomVisible(false);
    ludoStartEventSent = true;
    relay.RaiseEvent(relay::Code(EnumPhoton::StartGame), relay::EncodeStartGame(true), relay::ToAll());
    relay.SendOutgoingCommands();
}

// Takes the bot mode from the room, then saves the room name, the scene and the in-match flag,
// which together let a later join be recognised as a rejoin. The save comes before the scene load,
// so the record exists even if the load is interrupted.
void PlayFabManager::OnStartGame() {
    auto& gm = GameManager::Instance();
    gm.matchStarted = true;
    const auto* room = Relay().CurrentRoom();
    if (room)
        if (const auto* mode = platform::FindProp(room->customProperties, relay::room_key::kMatchMode)) {
            // A property that cannot be read as text counts as a match between people. When the
            // property is absent, the flags keep the values they had.
            gm.isBotMatch = relay::ToText(*mode).value_or("") == relay::kMatchModeBot;
            gm.isPlayingWithComputer = gm.isBotMatch;
        }
    Prefs::SetString(pref::kLastRoom, room ? room->name : "");
    Prefs::SetString(pref::kLastGameScene, gm.isSkillMode ? relay::kCarromScene : relay::kLudoScene);
    Prefs::SetInt(pref::kInMatch, 1);
    Prefs::Save();
    if (Relay().IsMasterClient()) LoadGameScene();
}

void PlayFabManager::LoadGameScene() {
    auto& gm = GameManager::Instance();
    // Set ahead of the guards, so the scene name is up to date even when the load itself is
    // skipped.
    gm.GameScene = gm.isSkillMode ? relay::kCarromScene : relay::kLudoScene;
    if (gm.gameSceneStarted) return;
    // Hand Cricket's match screen is on Home: its room loads no game scene.
    if (gm.isHancricket) return;
    if (!Relay().IsMasterClient()) return;
    Relay().LoadLevel(gm.GameScene);
    // Blocks a second load for the same match. JoinRoomAndStartGame and OnLeftRoom clear the flag
    // for the next one.
    gm.gameSceneStarted = true;
}

// ---- result ----

void PlayFabManager::OnMatchResult(const platform::RelayValue& content) {
    // The first accepted result decides the match. The flag stays set until OnLeftRoom clears it,
    // so a second result in the same room is dropped.
    if (matchResultProcessed) {
        engine::Log("[MatchResult] Already processed, ignoring duplicate");
        return;
    }
    const auto result = relay::MatchResultEvent::Decode(content);
    if (!result) {
        engine::LogWarning("[MatchResult] Unreadable result content; ignored.");
        return;
    }
    // While a reconnect window is open, a result with the normal reason is passed over; any other
    // reason goes through. matchResultProcessed is still false at this point, so a later result
    // can be accepted.
    if (result->reason == relay::reason::kNormal)
        if (auto* flow = MatchStateManager::Instance(); flow && flow->IsReconnectWindowOpen()) {
            engine::Log("[MatchResult] Reconnect window open; result ignored.");
            return;
        }
    auto& relay = Relay();
    const auto* room = relay.CurrentRoom();
    // Stays null when there is no room or the winning actor is not in it.
    const platform::RelayPlayer* winner = room ? room->Player(result->winnerActor) : nullptr;
    // Bots hold no actor: the bots' side wins only in a room whose seats are bots.
    const bool botWon = !winner && room && result->winnerActor == relay::kBotSideActor &&
                        RoomProperty(relay::room_key::kMatchMode) == relay::kMatchModeBot;
    if (!winner && !botWon) {
        engine::LogWarning("[MatchResult] Winner not found – ignoring");
        return;
    }
    // Set only once a winner is established, so the results turned away above do not use up the
    // single acceptance.
    matchResultProcessed = true;
    // The match is over: nothing is to be rejoined after this.
    Prefs::SetInt(pref::kReconnectRequested, 0);
    Prefs::Save();
    // A seat held under a bot's id is the bots' side too. The id is tested,
    // not the nickname, which begins with the name a player picks.
    if (botWon || relay::IsBotId(relay::PlayerIdOf(*winner))) {
        // In the test above botWon has to come first: when it is true winner is null, and the
        // short circuit keeps it from being dereferenced.
        ShowEnd(false, "Bot match ended");
        return;
    }
    const bool iWon = winner->actorNumber == relay.LocalPlayer().actorNumber;
    if (auto* carrom = CurrentCarromMatch()) {
        carrom->ShowForcedResultPanel(result->winnerActor, result->loserActor, result->reason);
        // Both sides see the carrom panel, but only the winner's device reports, so the loser
        // sends nothing.
        if (iWon) SendMatchResultToBackend(true);
        return;
    }
    if (iWon) {
        ShowEnd(true, "You Won!");
        SendMatchResultToBackend(true);
    } else {
        ShowEnd(false, winner->nickName + " won");
    }
}

// Shows the end on the carrom match's panel if there is such a match. In any other game the
// message goes to the log alone.
void PlayFabManager::ShowEnd(bool won, const std::string& message) {
    if (auto* carrom = CurrentCarromMatch()) {
        carrom->ShowMatchResultPanel(won, message);
        return;
    }
    // The scene keeps running: its own screen shows the end.
    engine::LogError("[MatchResult] No carrom match to show \"" + message + "\".");
}

void PlayFabManager::SendMatchResultToBackend(bool isWinner) {
    if (!isWinner) return;
    const auto* room = Relay().CurrentRoom();
    // The saved name stands in when the room has already been left, so the claim is still made
    // under the right match.
    const std::string name = room ? room->name : Prefs::GetString(pref::kLastRoom, "");
    // The claim is taken before the request starts, so a second call cannot slip in while the
    // first waits for its reply. ReportWin does not give it back on failure.
    if (!relay::ClaimWinReport(name)) {
        engine::Log("[Backend] Win report of room " + name + " already sent; not sent again.");
        return;
    }
    StartCoroutine(ReportWin(name));
}

// The room name is taken by value because the coroutine outlives the caller's local string. It is
// used for the log only and is not part of the form.
engine::Routine PlayFabManager::ReportWin(std::string roomName) {
    auto& gm = GameManager::Instance();
    resultapi::WinStatus form;
    form.playerid = Prefs::GetString("PID", "");
    form.entrycoin = std::to_string(gm.payoutCoins);
    form.winamount = std::to_string(resultapi::WinGain(gm.firstplaceprize, gm.payoutCoins));
    form.status = "win";
    // Every type other than FourPlayer, Private included, is reported as a two player win.
    form.wintype = gm.type == MyGameType::FourPlayer ? "fourplayerwin" : "twoplayerwin";
    auto request = http::Request::PostForm(api::Url(resultapi::StatusPath), {{"playerid", form.playerid},
                                                                             {"entrycoin", *form.entrycoin},
                                                                             {"winamount", form.winamount},
                                                                             {"status", form.status},
                                                                             {"wintype", form.wintype}});
    // Without a stored token the header is left out and the request is still sent.
    if (const std::string jwt = Prefs::GetString("JWT", ""); !jwt.empty())
        request.headers.emplace_back("Authorization", "Bearer " + jwt);
    http::Response reply = co_await http::Send(api::WithTimeout(std::move(request), kWinReportTimeoutSeconds));
    if (api::Succeeded(reply)) {
        engine::Log("[Backend] Game status updated: " + roomName);
        engine::Log("[Backend] Response: " + reply.body);
        co_return;
    }
    // An empty error text means a reply did arrive, so its status is logged instead, for example
    // "HTTP 500".
    engine::LogError("[Backend] Game status failed: " +
                     (reply.error.empty() ? "HTTP " + std::to_string(reply.status) : reply.error));
    engine::LogError("[Backend] Response: " + reply.body);
    FcmPush::ShowInAppDialog("Win not recorded",
                             "Your win could not be sent to the server. Please contact support if your prize "
                             "does not appear.");
}

// ---- rejoin ----

PlayFabManager::ReconnectGameType PlayFabManager::RejoinGameType() {
    auto of = [](const std::string& name) {
        if (engine::EqualsIgnoreCase(name, relay::kLudoScene)) return ReconnectGameType::Ludo;
        if (engine::EqualsIgnoreCase(name, relay::kCarromScene)) return ReconnectGameType::Carrom;
        return ReconnectGameType::None;
    };
    // The saved scene decides first. The active scene is asked only when the saved name is empty
    // or matches neither game, as after a rejoin with nothing recorded.
    const ReconnectGameType saved = of(Prefs::GetString(pref::kLastGameScene, ""));
    return saved != ReconnectGameType::None ? saved : of(engine::SceneManager::GetActiveScene().name());
}

// Looks once per frame for a game that can take the notice, until one does or the time runs out.
// The limit uses real time, so a paused time scale cannot stretch it.
engine::Routine PlayFabManager::RejoinNotice(ReconnectGameType type) {
    const double until = engine::Time::realtimeSinceStartup() + kRejoinNoticeSeconds;
    while (engine::Time::realtimeSinceStartup() < until) {
        // An unknown type is worked out anew on each pass, since the game scene may become active
        // only after the room was rejoined.
        if (type == ReconnectGameType::None) type = RejoinGameType();
        if (type == ReconnectGameType::Carrom) co_return;  // the carrom match asks for its snapshot itself
        if (type == ReconnectGameType::Ludo)
            if (auto* gui = engine::FindObjectOfType<GameGUIController>()) {
                // The Ludo controller exists only once its scene is up; until then the loop goes
                // on to the next frame.
                gui->OnPhotonRoomRejoined();
                co_return;
            }
        co_await engine::NextFrame();
    }
    engine::LogWarning("[RECONNECT] No game handled the rejoin (game type " + std::to_string(static_cast<int>(type)) +
                       ").");
}

}  // namespace orvistar
