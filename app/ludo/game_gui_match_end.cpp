// The end of a Ludo match on the match screen: the room server's finish,
// the Timer-Ludo clock end, recording finishers, the finish check, the
// finish window (opened once per scene), leaving and quitting.
//
// A match sends at most one win report whichever way it ends: the scene's
// LudoResultRequests takes the first one (the controller's or the window's)
// and refuses the rest, and the window opens only once.
#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "app/backend/static_strings.h"
#include "app/ludo/game_finish_window_controller.h"
#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_result_requests.h"
#include "app/ludo/match_adapter_port.h"
#include "app/ludo/player_avatar_controller.h"
#include "app/uikit/builder_kit.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

using engine::GameObject;
using engine::Log;
using engine::LogError;
using engine::LogWarning;
using engine::Prefs;

namespace {

using engine::TrueFalse;

LudoResultRequests& Requests() { return *LudoResultRequests::ForScene(); }

// The keys that bring a player back into this match after a restart.
void ForgetMatchKeys() {
    Prefs::DeleteKey("LAST_ROOM");
    Prefs::DeleteKey("LAST_GAME_SCENE");
    Prefs::SetInt("IN_MATCH", 0);
    Prefs::SetInt("RECONNECT_REQUESTED", 0);
    Prefs::Save();
}

}  // namespace

std::string GameGUIController::GetStringBeforeBot(const std::string& id) {
    const auto at = id.find("_BOT");
    return at == std::string::npos ? id : id.substr(0, at);
}

// ---------------------------------------------------------------- server finish

void GameGUIController::ShowServerFinishWindow(const std::vector<std::shared_ptr<PlayerObject>>& ranked) {
    playersFinished.clear();
    for (const auto& player : ranked)
        if (player) playersFinished.push_back(player);
    ShowGameFinishWindow();
}

// ---------------------------------------------------------------- finish window

void GameGUIController::OpenGameFinishPanel() {
    GameObject* panel = GameFinishWindow.get();
    kit::OpenOverPausedMatch(panel);
    Log(std::string("[Ludo Result] Finish panel opened. activeSelf=") + TrueFalse(panel->activeSelf()) +
        " activeInHierarchy=" + TrueFalse(panel->activeInHierarchy()));
}

void GameGUIController::ShowGameFinishWindow() {
    SetActive(connectionLostwindow, false);
    if (FinishWindowActive) return;
    FinishWindowActive = true;

    auto finished = [this](const PlayerObject& player) {
        return std::any_of(playersFinished.begin(), playersFinished.end(),
                           [&](const auto& f) { return f && f->id == player.id; });
    };
    std::vector<std::shared_ptr<PlayerObject>> stillPlaying;
    for (int slot = 0; slot < static_cast<int>(playerObjects.size()); ++slot) {
        auto* panel = PanelOf(slot);
        if (panel && panel->Active && !panel->finished && !finished(*playerObjects[slot]))
            stillPlaying.push_back(playerObjects[slot]);
    }

    // The position rows name each player beside their own score.
    auto rows = playersFinished;
    for (auto& player : RankedForPositionRows())
        if (!finished(*player)) rows.push_back(player);
    FillPositionRows(rows);

    if (!GameFinishWindow) {
        LogError("[Ludo Result] GameFinishWindow is not assigned; the result cannot be shown.");
        return;
    }
    OpenGameFinishPanel();
    if (auto* window = GameFinishWindow->GetComponent<GameFinishWindowController>()) {
        window->forceLoss = forceQuitLoss;
        window->showWindow(playersFinished, stillPlaying, firstPlacePrize, secondPlacePrize, playerObjects);
    } else {
        LogError("[Ludo Result] GameFinishWindow has no GameFinishWindowController.");
    }
    if (GameManager::Instance().isLeague) SendLeaguePoints(rows);
}

std::vector<std::shared_ptr<PlayerObject>> GameGUIController::RankedForPositionRows() const {
    std::vector<std::shared_ptr<PlayerObject>> others;
    std::vector<int> scores;
    for (int slot = 0; slot < static_cast<int>(playerObjects.size()); ++slot) {
        if (!playerObjects[slot]) continue;
        others.push_back(playerObjects[slot]);
        auto* panel = PanelOf(slot);
        scores.push_back(panel ? panel->Score : 0);
    }
    std::vector<int> order(others.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return scores[a] > scores[b]; });
    std::vector<std::shared_ptr<PlayerObject>> out;
    for (int i : order) out.push_back(others[i]);
    return out;
}

void GameGUIController::FillPositionRows(const std::vector<std::shared_ptr<PlayerObject>>& ranked) {
    for (int row = 0; row < static_cast<int>(ps.size()); ++row) {
        const bool has = row < static_cast<int>(ranked.size()) && ranked[row];
        std::string name, score;
        if (has) {
            name = ranked[row]->name;
            auto* panel = PanelOf(GetPlayerPosition(ranked[row]->id));
            score = std::to_string(panel ? panel->Score : 0);
        }
        if (playersname[row]) playersname[row]->SetText(name);
        if (ps[row]) ps[row]->SetText(score);
    }
}

void GameGUIController::SendLeaguePoints(const std::vector<std::shared_ptr<PlayerObject>>& rows) {
    // Rows are matched to the local player by id: the name label holds only
    // the first word of a name, and a row without a player earns nothing.
    const std::string playerName = Prefs::GetString("PlayerName", "");
    for (int row = 0; row < static_cast<int>(ps.size()); ++row) {
        Log(playerName);
        if (row >= static_cast<int>(rows.size()) || !rows[row] || !ps[row] || !playersname[row]) continue;
        const std::string points = ps[row]->text();
        if (rows[row]->id == myId)
            Requests().UpdatePoints(Prefs::GetString("PID", ""), points);
        else
            Requests().UpdatePointsBot(playersname[row]->text(), points);
    }
}

// ---------------------------------------------------------------- clock end

void GameGUIController::GameOver() {
    if (MatchDecidedByServer()) {
        // A player with a result, or a match the server has ended, is not
        // ranked again by this device's clock.
        Log("[GAMEOVER] The server has decided the match; the clock ranks nobody.");
        return;
    }
    Log("[GAMEOVER] Ranking the seats by score.");
    auto& gm = GameManager::Instance();
    SetActive(skipwindow, false);
    SetActive(positionwindow, true);

    std::array<int, 4> scores{0, 0, 0, 0};
    const int seats = std::min<int>(4, static_cast<int>(playerObjects.size()));
    for (int slot = 0; slot < seats; ++slot)
        if (auto* panel = PanelOf(slot)) scores[slot] = panel->Score;
    const int myScore = ValidSlot(myIndex) && myIndex < 4 ? scores[myIndex] : 0;

    // Only seats in the roster can be on top.
    int topSlot = 0;
    for (int slot = 1; slot < seats; ++slot)
        if (scores[slot] > scores[topSlot]) topSlot = slot;
    const int topScore = scores[topSlot];

    auto sorted = scores;
    std::sort(sorted.begin(), sorted.end());
    first = sorted[3];
    second = sorted[2];
    thrirdMaxValue = sorted[1];
    fourthMaxValue = sorted[0];
    Log("My Score" + std::to_string(myScore));
    Log("Max Index:" + std::to_string(topSlot));
    Log("Max Value" + std::to_string(topScore));
    Log("my Score" + std::to_string(myScore));

    const std::string topId = ValidSlot(topSlot) ? playerObjects[topSlot]->id : std::string();
    const bool twoPlayers = gm.type == MyGameType::TwoPlayer;
    auto title = [this](const char* text) {
        if (GameFinishTitle) GameFinishTitle->SetText(text);
    };

    // The top slot wins, ties going to the first tied slot in roster order:
    // every device orders the roster alike, so exactly one device claims the
    // win, the same one the finish list names.
    if (ValidSlot(topSlot) && topSlot == myIndex) {
        if (twoPlayers) {
            Log("2 Player Game");
            title("Game Over");
        } else {
            title("You win this Match");
        }
        SetFinishGame(topId, true);
        if (!twoPlayers) Log("I Win " + topId);
        ShowGameFinishWindow();
        Log("Game Ginish Window 1 Called" + topId);
        return;
    }

    title("Game Over");
    if (twoPlayers && ValidSlot(topSlot) && playerObjects[topSlot]->isBot) {
        // A bot has no device of its own to report its win; a human winner's
        // device reports theirs.
        // The back-end's id of the bot, from the bot list the splash loads;
        // without that list, the winner's own id.
        const auto& ids = gm.botid;
        const bool listed =
            gm.bot1id >= 0 && gm.bot1id < static_cast<int>(ids.size()) && ids[gm.bot1id] && !ids[gm.bot1id]->empty();
        const std::string botId = listed ? *ids[gm.bot1id] : GetStringBeforeBot(topId);
        Log("Bot id=" + botId);
        Requests().WinAmountBot(static_cast<float>(firstPlacePrize), true, botId);
    }
    SetFinishGame(topId, false);
    ShowGameFinishWindow();
    Log("Game Ginish Window 1 Called" + topId);
}

// ---------------------------------------------------------------- finishers

void GameGUIController::SetFinishGame(const std::string& id, bool me) {
    if (FinishedGamee) return;
    FinishedGamee = true;
    Log("id====" + id + "me=====" + TrueFalse(me));
    if (me && iFinished) return;
    if (playerObjects.empty()) {
        LogWarning("[FINISH] No roster; the finisher " + id + " is not recorded.");
        return;
    }
    Log(std::string("SET FINISH") + TrueFalse(me));
    if (ActivePlayersInRoom > 0) ActivePlayersInRoom -= 1;

    int slot = GetPlayerPosition(id);
    if (slot < 0) slot = 0;
    playersFinished.push_back(playerObjects[slot]);
    const int n = static_cast<int>(playersFinished.size());

    auto* panel = PanelOf(slot);
    if (panel) {
        if (panel->Name)
            if (auto* label = panel->Name->GetComponent<engine::Text>()) label->SetText("");
        panel->Active = false;
        panel->finished = true;
        if (n == 1) SetActive(panel->Crown, true);
    }
    SetActive(playerObjects[slot]->dice, false);

    if (me) {
        auto& gm = GameManager::Instance();
        if (auto* relay = CurrentRelayClient())
            relay->SetBackgroundKeepAlive(StaticStrings::photonDisconnectTimeoutLong);
        iFinished = true;
        Log("--pos->" + std::to_string(n));
        if (n == 2 && gm.type == MyGameType::FourPlayer && !gm.isLeague)
            Requests().WinAmount(static_cast<float>(secondPlacePrize), true);
        if (n == 1) {
            if (WinSound) WinSound->Play();
            Log("-type-->" + MyGameTypeName(gm.type));
            Wintype = gm.type == MyGameType::FourPlayer ? "fourplayerwin" : "twoplayerwin";
            Requests().Wintype = Wintype;
            if (!gm.isLeague) Requests().WinAmount(static_cast<float>(firstPlacePrize), true);
        }
    }
    if (panel) panel->setPositionSprite(n);
    CheckPlayersIfShouldFinishGame(true);
}

void GameGUIController::CheckPlayersIfShouldFinishGame(bool won) {
    Log("Check Player should finish game called");
    if (!AllPlayersReady) {
        Log("[FINISH CHECK] Ignored because all players are not ready yet.");
        return;
    }
    if (playerObjects.size() < 2) {
        LogWarning("[FINISH CHECK] Ignored because valid player count is less than 2.");
        return;
    }
    if (FinishWindowActive) return;
    if (ActivePlayersInRoom <= 0) {
        StopAndFinishGame(won);
        Log("Stop and finish game 3");
        return;
    }
    if (ActivePlayersInRoom == 1) {
        if (!iFinished) {
            StopAndFinishGame(won);
            Log("Stop and finish game 2");
            return;
        }
        std::vector<int> activeBots;
        for (int slot = 0; slot < static_cast<int>(playerObjects.size()); ++slot) {
            auto* panel = PanelOf(slot);
            if (playerObjects[slot]->isBot && panel && panel->Active && !panel->finished) activeBots.push_back(slot);
        }
        if (activeBots.empty()) return;
        PanelOf(activeBots.front())->finished = true;
        for (int slot : activeBots) playersFinished.push_back(playerObjects[slot]);
        GameOver();
        Log(std::string("Stop and finish game 4") + TrueFalse(won));
        return;
    }
    if (iFinished) SetActive(TIPButtonObject, true);
}

void GameGUIController::StopAndFinishGame(bool /*won*/) {
    StopTimers();
    SetFinishGame(myId, true);
    ShowGameFinishWindow();
    Log("Game Ginish Window 3 Called");
}

// ---------------------------------------------------------------- leaving

void GameGUIController::LeaveGame(bool finishWindow) {
    SetActive(connectionLostwindow, false);
    if (finishWindow || FinishWindowActive) {
        LeaveToHome();
    } else if (iFinished) {
        ShowGameFinishWindow();
    } else {
        ShowQuitLossResult();
    }
}

void GameGUIController::LeaveToHome() {
    // A second press while the scene is being swapped changes nothing more.
    if (leftToHome_) return;
    leftToHome_ = true;
    Prefs::SetInt("GamesPlayed", Prefs::GetInt("GamesPlayed", 1) + 1);
    ForgetMatchKeys();
    if (auto* session = CurrentRoomSession()) session->LeaveMatchRoom();
    if (auto* relay = CurrentRelayClient()) relay->SetRoomOwner(false);
    auto& gm = GameManager::Instance();
    gm.roomOwner = false;
    gm.resetAllData();
    engine::SceneManager::LoadScene("Home");
}

void GameGUIController::ShowQuitLossResult() {
    if (quitLossResultShown || FinishWindowActive) return;
    quitLossResultShown = true;
    voluntaryExit = true;
    forceQuitLoss = true;

    StopTimers();
    SetActive(connectionLostwindow, false);
    SetActive(skipwindow, false);
    if (auto* session = CurrentRoomSession()) session->SendMatchQuit();
    if (!GameManager::Instance().Historycalled) Requests().LeaveHistory();
    ForgetMatchKeys();
    StartCoroutine(AwaitQuitAnswer());
}

// The room server answers a quit by ending the match for the player, and
// the adapter shows that end. Without an answer (the connection is gone)
// the player would be stuck on a match they gave up, so it is left.
engine::Routine GameGUIController::AwaitQuitAnswer() {
    co_await engine::WaitForSecondsRealtime(QuitAnswerSeconds);
    if (FinishWindowActive || (CurrentRoomSession() && CurrentRoomSession()->ResultSheetShown())) co_return;
    LogWarning("[QUIT] The room server did not answer the quit; leaving the match.");
    LeaveToHome();
}

}  // namespace orvistar
