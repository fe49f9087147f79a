// The end of a carrom match: the result panel and its rows, the forced end
// the room flow declares, the quit, the way home, and the match's entry-fee,
// prize and history requests.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>

#include "app/backend/api_request.h"
#include "app/carrom/board_script.h"
#include "app/carrom/carrom_net.h"
#include "app/carrom/game_manager_zudezev.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_result_requests.h"
#include "app/relay/relay_match_ports.h"
#include "app/relay/relay_protocol.h"
#include "app/uikit/builder_kit.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

namespace http = engine::http;
using platform::RelayValue;

namespace {

// The cast through unsigned char keeps std::tolower defined for bytes above 127, which a signed
// char would pass as negative values.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Blank or empty text finds no first character and gives an empty string. For "  ab " a is 2 and b
// is 3, so two characters are kept.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// An integer text (or a whole JSON number), else none.
std::optional<int> WholeNumberOf(const engine::json::Value& v) {
    // The decimal text is read when there is one, otherwise the string form, so a number and a
    // numeric string follow the same path.
    std::string text = Trim(v.AsDecimalText().empty() ? v.AsString() : v.AsDecimalText());
    if (text.empty()) return std::nullopt;
    // One leading sign is stepped over. A sign with nothing after it gives none, as does a decimal
    // point or any other non-digit later on.
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    for (size_t k = i; k < text.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return std::nullopt;
    // The cap counts the sign too and keeps std::stoll far from overflow. Ten digits can still
    // exceed an int, as 9999999999 does, so the range test that follows is needed.
    if (text.size() > 10) return std::nullopt;
    long long n = std::stoll(text);
    if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
    return static_cast<int>(n);
}

// "Ann|7" gives "Ann" and a nick without a bar comes back whole. A nick that starts with the bar
// gives an empty string, so callers keep a fallback.
std::string BeforeBar(const std::string& nick) {
    auto bar = nick.find('|');
    return bar == std::string::npos ? nick : nick.substr(0, bar);
}

// A Text on the object itself wins over one in its children. Null is accepted, so the result of a
// failed FindChild can be passed straight in.
engine::Text* TextOf(engine::GameObject* g) {
    if (!g) return nullptr;
    if (auto* t = g->GetComponent<engine::Text>()) return t;
    return g->GetComponentInChildren<engine::Text>(true);
}

// The token is read from the prefs at each call, so a request carries the one stored at the moment
// it is built.
http::Request Authorized(http::Request request) {
    return api::WithBearer(std::move(request), engine::Prefs::GetString("JWT", ""));
}

// Both flags and both stored locations go together, then one Save writes them out, so no half of
// the reconnect state is left behind.
void ClearReconnectKeys() {
    engine::Prefs::SetInt(relay::pref::kInMatch, 0);
    engine::Prefs::SetInt(relay::pref::kReconnectRequested, 0);
    engine::Prefs::DeleteKey(relay::pref::kLastRoom);
    engine::Prefs::DeleteKey(relay::pref::kLastGameScene);
    engine::Prefs::Save();
}

}  // namespace

// ---- names, avatars, scores ----

std::string GameManagerZudezev::GetMyDisplayName() const {
    // The label on the board comes first, then the name held by GameManager, then the relay nick.
    // The result is never empty, because "Player" closes the chain.
    if (PlayerName && !PlayerName->text().empty()) return PlayerName->text();
    auto& gm = GameManager::Instance();
    if (gm.nameMy && !gm.nameMy->empty()) return *gm.nameMy;
    std::string nick = BeforeBar(carrom::Relay().LocalPlayer().nickName);
    return nick.empty() ? "Player" : nick;
}

std::string GameManagerZudezev::GetOpponentDisplayName() const {
    std::string mine = Lower(GetMyDisplayName());
    // A candidate equal to the local name, ignoring case, is refused. If the opponent label reads
    // "ANN" while the local player is "Ann", the search moves on to the next source.
    auto usable = [&](const std::string& s) { return !s.empty() && Lower(s) != mine; };
    if (OpponentName && usable(Trim(OpponentName->text()))) return Trim(OpponentName->text());
    auto& gm = GameManager::Instance();
    if (!gm.opponentsNames.empty() && gm.opponentsNames[0] && usable(Trim(*gm.opponentsNames[0])))
        return Trim(*gm.opponentsNames[0]);
    if (const auto* room = carrom::Relay().CurrentRoom())
        for (const auto& p : room->players)
            if (p.actorNumber != carrom::LocalActor()) {
                std::string nick = BeforeBar(p.nickName);
                if (usable(nick)) return nick;
                // Only the first player who is not the local one is tried; an unusable nick there
                // leads to the fixed names below.
                break;
            }
    return matchType == MatchType::Bot ? "Bot Player" : "Opponent";
}

// Unlike GetOpponentDisplayName, this looks up one given actor in the room. An actor who is no
// longer listed there, or whose nick is empty, becomes "Opponent".
std::string GameManagerZudezev::GetNameByActor(int actor) const {
    if (actor == carrom::LocalActor()) return GetMyDisplayName();
    if (const auto* room = carrom::Relay().CurrentRoom())
        if (const auto* p = room->Player(actor)) {
            std::string nick = BeforeBar(p->nickName);
            return nick.empty() ? "Opponent" : nick;
        }
    return "Opponent";
}

std::shared_ptr<engine::Sprite> GameManagerZudezev::GetMyDisplayAvatar() const {
    if (playerImg && playerImg->sprite()) return playerImg->sprite();
    auto& gm = GameManager::Instance();
    return gm.avatarMy ? gm.avatarMy : defaultAvatar;
}

std::shared_ptr<engine::Sprite> GameManagerZudezev::GetOpponentDisplayAvatar() const {
    auto mine = GetMyDisplayAvatar();
    // Sprites are compared by pointer, so a picture that is the very same object as the local
    // avatar is passed over and the default can be reached.
    if (EnemyImg && EnemyImg->sprite() && EnemyImg->sprite() != mine) return EnemyImg->sprite();
    auto& gm = GameManager::Instance();
    if (!gm.opponentsAvatars.empty() && gm.opponentsAvatars[0] && gm.opponentsAvatars[0] != mine)
        return gm.opponentsAvatars[0];
    return defaultAvatar;
}

std::shared_ptr<engine::Sprite> GameManagerZudezev::GetAvatarByActor(int actor) const {
    // Every actor other than the local one gets the opponent's picture, which fits a table of two.
    return actor == carrom::LocalActor() ? GetMyDisplayAvatar() : GetOpponentDisplayAvatar();
}

int GameManagerZudezev::GetScoreByActor(int actor) const {
    // Scores are stored by seat, not by actor or by device, so the seat must be worked out first.
    // An actor not on seat one reads scoreEnemy.
    const auto& b = BoardScript::S();
    return IsActorSeatOne(actor) ? b.scorePlayer : b.scoreEnemy;
}

// ---- panel ----

void GameManagerZudezev::OpenGameFinishPanel() {
    if (!gameFinishPanel) {
        engine::LogError("[ResultUI] gameFinishPanel is missing.");
        return;
    }
    kit::OpenOverPausedMatch(gameFinishPanel);
}

void GameManagerZudezev::CreateResultRow(const ResultPlayer& player, int rank, bool showCrown) {
    // Rank 1 has its own template and every other rank shares the second one. The template is a
    // callable that builds the row under the parent it is given.
    const RowPrefab& prefab = rank == 1 ? firstPlacePrefab : otherPlacePrefab;
    if (!prefab || !resultListParent) {
        engine::LogError("[ResultUI] Prefab missing for rank: " + std::to_string(rank));
        return;
    }
    engine::GameObject* row = prefab(resultListParent->gameObject());
    if (!row) {
        engine::LogError("[ResultUI] Prefab missing for rank: " + std::to_string(rank));
        return;
    }
    row->SetActive(true);
    // Child paths are looked up below "Position" when the row has it, otherwise below the row
    // itself, so both layouts work with the same paths.
    engine::GameObject* holder = row->FindChild("Position") ? row->FindChild("Position") : row;
    // A missing label is logged and skipped, so the rest of the row is still filled in.
    auto setText = [&](const char* path, const std::string& value) {
        if (auto* t = TextOf(holder->FindChild(path)))
            t->SetText(value);
        else
            engine::LogWarning(std::string("[ResultUI] Row has no ") + path);
    };
    setText("Rank", std::to_string(rank));
    setText("Name", player.name);
    // The score and the winnings sit below "Prize", so one check with one warning covers them
    // both.
    if (holder->FindChild("Prize")) {
        setText("Prize/ScoreText", std::to_string(player.score));
        setText("Prize/WinText", std::to_string(player.winAmount));
    } else {
        engine::LogWarning("[ResultUI] Row has no Prize");
    }
    if (auto* crown = holder->FindChild("Crown"))
        crown->SetActive(showCrown);
    else
        engine::LogWarning("[ResultUI] Row has no Crown");
    // The Image is checked along with the path, and a player without an avatar gets the default
    // sprite.
    if (auto* pic = holder->FindChild("Pic/Mask/Avatar"); pic && pic->GetComponent<engine::Image>())
        pic->GetComponent<engine::Image>()->SetSprite(player.avatar ? player.avatar : defaultAvatar);
    else
        engine::LogWarning("[ResultUI] Row has no Pic/Mask/Avatar");
}

void GameManagerZudezev::ClearResultRows() {
    if (!resultListParent) return;
    // The loop walks a copy of the child list, because destroying a child at once changes the
    // parent's own list while the loop is still running.
    for (engine::GameObject* child : std::vector<engine::GameObject*>(resultListParent->gameObject()->children()))
        engine::DestroyImmediate(child);
}

void GameManagerZudezev::SetResultTitle(const std::string& title) {
    if (resultMessageText) resultMessageText->SetText(title);
}

void GameManagerZudezev::ShowResultUI() {
    if (!resultListParent || !firstPlacePrefab || !otherPlacePrefab) {
        engine::LogError("[ResultUI] Result list parent or templates missing.");
        return;
    }
    // Both winnings start at 0; only a decided match fills in the first row's amount further down.
    ResultPlayer me{GetMyDisplayName(), LocalSeatScore(), 0, true, GetMyDisplayAvatar()};
    ResultPlayer other{GetOpponentDisplayName(), OtherSeatScore(), 0, false, GetOpponentDisplayAvatar()};
    const bool draw = me.score == other.score;
    // The other player leads only with a strictly higher score, so a tie keeps the local player on
    // top. With 5 against 9 the opponent takes row one, the prize and the crown; with 7 against 7
    // nobody gets either.
    std::vector<ResultPlayer> rows = other.score > me.score ? std::vector{other, me} : std::vector{me, other};
    if (!draw) rows[0].winAmount = GameManager::Instance().firstplaceprize;
    ClearResultRows();
    CreateResultRow(rows[0], 1, !draw);
    CreateResultRow(rows[1], 2, false);
    // The title is set last and replaces an earlier one, so a caller with its own wording must set
    // it after this call.
    SetResultTitle(draw ? "It's a Draw" : rows[0].isMe ? "Congratulations" : "Better luck next time");
}

// The title is chosen here before the rows are built, so it still appears when ShowResultUI
// returns early for lack of templates.
void GameManagerZudezev::ShowFinalResult() {
    int mine = LocalSeatScore(), theirs = OtherSeatScore();
    SetResultTitle(mine > theirs ? "Congratulations" : mine < theirs ? "Better luck next time" : "It's a Draw");
    OpenGameFinishPanel();
    ShowResultUI();
}

// ---- the four ends ----

void GameManagerZudezev::OnGameOverRPC() {
    // gameOver lets the first end win; later calls return before touching the panel.
    if (gameOver) return;
    gameOver = true;
    SetTurnControlsVisible(false);
    ShowFinalResult();
    // finishHandled is kept apart from gameOver and guards the requests alone, so the win and
    // history reports are started at most once even when another path has already set it.
    if (!finishHandled) {
        finishHandled = true;
        if (LocalSeatScore() > OtherSeatScore()) {
            StartCoroutine(WinAmount());
            StartCoroutine(History("win", GameManager::Instance().firstplaceprize));
        } else {
            StartCoroutine(History("loss", 0));
        }
    }
    StartCoroutine(FreezeAfterDelay());
}

// The declared actors decide the result, not the scores. A winner with 3 points against 10 still
// takes the first row, the crown and the prize.
void GameManagerZudezev::ShowForcedResultPanel(int winnerActor, int loserActor, const std::string& reason) {
    if (gameOver) return;
    gameOver = true;
    SetShown(reconnectPanel, false);
    SetTurnControlsVisible(false);
    engine::Log("[CARROM RESULT] Winner=" + std::to_string(winnerActor) + " Loser=" + std::to_string(loserActor) +
                " Reason=" + reason);
    // Each device compares the winner with its own actor, so the same declaration gives one side
    // the win title and win requests and the other the loss.
    const bool won = winnerActor == carrom::LocalActor();
    ClearResultRows();
    const int prize = GameManager::Instance().firstplaceprize;
    CreateResultRow(
        {GetNameByActor(winnerActor), GetScoreByActor(winnerActor), prize, won, GetAvatarByActor(winnerActor)}, 1,
        true);
    CreateResultRow({GetNameByActor(loserActor), GetScoreByActor(loserActor), 0, !won, GetAvatarByActor(loserActor)}, 2,
                    false);
    SetResultTitle(won ? "Congratulations" : "Better luck next time");
    OpenGameFinishPanel();
    if (!finishHandled) {
        finishHandled = true;
        if (won) {
            StartCoroutine(WinAmount());
            StartCoroutine(History("win", prize));
        } else {
            StartCoroutine(History("loss", 0));
        }
    }
    StartCoroutine(FreezeAfterDelay());
}

// The rows come from the scores through ShowResultUI, while the won argument alone decides which
// requests are sent.
void GameManagerZudezev::ShowMatchResultPanel(bool won, const std::string& message) {
    if (gameOver) return;
    gameOver = true;
    SetShown(reconnectPanel, false);
    SetTurnControlsVisible(false);
    OpenGameFinishPanel();
    ShowResultUI();
    // The caller's message is the one that stays.
    SetResultTitle(message);
    if (!finishHandled) {
        finishHandled = true;
        if (won) {
            StartCoroutine(WinAmount());
            StartCoroutine(History("win", GameManager::Instance().firstplaceprize));
        } else {
            StartCoroutine(History("loss", 0));
        }
    }
    StartCoroutine(FreezeAfterDelay());
}

// The pause state and its menu are cleared before the result is shown, so the menu does not stay
// open with the panel.
void GameManagerZudezev::OnConfirmQuit() {
    isPaused = false;
    SetShown(pauseMenu, false);
    ShowQuitLossResult();
}

void GameManagerZudezev::ShowQuitLossResult() {
    // The guard is quitResultShown rather than gameOver, so a quit can still show its result after
    // gameOver was set elsewhere; finishHandled then stops a second history entry.
    if (quitResultShown) return;
    quitResultShown = true;
    quitResultMode = true;
    // Normal time is restored in case the quit came from a paused board; FreezeAfterDelay stops it
    // again later.
    engine::Time::SetTimeScale(1);
    gameOver = true;
    SetShown(reconnectPanel, false);
    SetTurnControlsVisible(false);
    // Set ahead of the template check so the title is there even when no rows can be built.
    SetResultTitle("You Lost");
    if (!resultListParent || !firstPlacePrefab || !otherPlacePrefab) {
        engine::LogError("[ResultUI] Result list parent or templates missing.");
    } else {
        ClearResultRows();
        // The opponent takes the first row whatever the score: quitting at 10 against 3 still
        // lists the local player second.
        CreateResultRow({GetOpponentDisplayName(), OtherSeatScore(), GameManager::Instance().firstplaceprize, false,
                         GetOpponentDisplayAvatar()},
                        1, true);
        CreateResultRow({GetMyDisplayName(), LocalSeatScore(), 0, true, GetMyDisplayAvatar()}, 2, false);
        SetResultTitle("You Lost");
    }
    OpenGameFinishPanel();
    if (!finishHandled) {
        finishHandled = true;
        StartCoroutine(History("loss", 0));
    }
    // The room is left at once, so the other player's match goes on (its
    // device takes over as master) instead of freezing with this board.
    LeaveMatchRoom();
    StartCoroutine(FreezeAfterDelay());
}

void GameManagerZudezev::GoHomeAfterResult() {
    if (goHomeRequested) return;
    // Set before LeaveRoom is called, because OnLeftRoom loads Home only when it finds this flag.
    // It also makes a second press do nothing.
    goHomeRequested = true;
    engine::Time::SetTimeScale(1);
    engine::Prefs::DeleteKey(relay::pref::kLastRoom);
    engine::Prefs::SetInt(relay::pref::kInMatch, 0);
    engine::Prefs::Save();
    if (carrom::InRoom() && carrom::Relay().LeaveRoom(true)) return;  // Home loads once the room is left
    // Reached when there is no room to leave or the leave call reports false, since no OnLeftRoom
    // can then be counted on to load the scene.
    engine::SceneManager::LoadScene("Home");
}

void GameManagerZudezev::OnLeftRoom() {
    // A room can also be left while the result panel is up, as after a quit. Without this check
    // the callback would replace the panel with Home before the player asked for it.
    if (!goHomeRequested) return;
    engine::Time::SetTimeScale(1);
    engine::SceneManager::LoadScene("Home");
}

// Rebuilds the result from the room's properties instead of an event, for a device that finds the
// match already ended.
void GameManagerZudezev::TryShowPersistedMatchResult() {
    const auto* room = carrom::Relay().CurrentRoom();
    if (!room) return;
    const RelayValue* ended = platform::FindProp(room->customProperties, relay::room_key::kMatchEnded);
    const RelayValue* w = platform::FindProp(room->customProperties, relay::room_key::kWinnerActor);
    const RelayValue* l = platform::FindProp(room->customProperties, relay::room_key::kLoserActor);
    // The ended flag must be present and true, and both actors must be there and convert to
    // integers; otherwise nothing is changed.
    if (!ended || !ended->AsBool() || !*ended->AsBool() || !w || !l) return;
    auto winner = relay::ToInt(*w), loser = relay::ToInt(*l);
    if (!winner || !loser) return;
    // Scores are applied only when both seats have one, and before the panel opens, because its
    // rows read the current scores.
    if (platform::FindProp(room->customProperties, CarromScoreSeatOneKey) &&
        platform::FindProp(room->customProperties, CarromScoreSeatTwoKey))
        ApplyScoreState();
    // Both waiting states are dropped first, since an ended match has no resume left to wait for.
    waitingForCarromResumeSync = false;
    gamePausedForReconnect = false;
    engine::Prefs::SetInt(relay::pref::kInMatch, 0);
    engine::Prefs::SetInt(relay::pref::kReconnectRequested, 0);
    engine::Prefs::Save();
    const RelayValue* reason = platform::FindProp(room->customProperties, relay::room_key::kResultReason);
    ShowForcedResultPanel(*winner, *loser, reason && reason->AsString() ? *reason->AsString() : "");
}

bool GameManagerZudezev::HandleMatchResultEvent(const RelayValue& content) {
    // The content is an array of winner, loser and reason in that order; further items are
    // ignored. Bad data returns false before any state is changed.
    const auto* items = content.AsArray();
    if (!items || items->size() < 3) {
        engine::LogError("[CARROM RESULT] Invalid MatchResult data.");
        return false;
    }
    auto winner = relay::ToInt((*items)[0]), loser = relay::ToInt((*items)[1]);
    if (!winner || !loser) {
        engine::LogError("[CARROM RESULT] Invalid MatchResult data.");
        return false;
    }
    auto reason = relay::ToText((*items)[2]);
    // The pending sync, its popups and the reconnect keys are cleared before the panel opens, so
    // nothing keeps waiting for a match that has ended.
    StopSyncFallback();
    waitingForCarromResumeSync = false;
    gamePausedForReconnect = false;
    SetShown(reconnectChoicePopup, false);
    SetShown(reconnectPanel, false);
    ClearReconnectKeys();
    // A repeated event ends here without effect, because the first one has set gameOver. A reason
    // that cannot be read becomes empty text, which only affects the log.
    ShowForcedResultPanel(*winner, *loser, reason.value_or(""));
    return true;
}

void GameManagerZudezev::OnEvent(const platform::RelayEvent& e) {
    const auto code = static_cast<EnumPhoton>(e.code);
    // Other codes leave before the sender check, so ordinary traffic between players does not fill
    // the log with warnings about the master.
    if (code != EnumPhoton::MatchResult && code != EnumPhoton::SyncState && code != EnumPhoton::PlayerReconnecting &&
        code != EnumPhoton::ReconnectCountdown)
        return;
    // Only the master declares results, sends snapshots and runs the reconnect window.
    const auto* room = carrom::Relay().CurrentRoom();
    if (!room || e.sender != room->masterClientId) {
        engine::LogWarning("[CARROM] Ignored event " + std::to_string(e.code) +
                           " from Actor=" + std::to_string(e.sender) + ", who is not the master.");
        return;
    }
    switch (code) {
        case EnumPhoton::MatchResult: HandleMatchResultEvent(e.content); break;
        case EnumPhoton::SyncState: OnSyncStateReceived(e.content); break;
        case EnumPhoton::PlayerReconnecting:
            // Content that fails to decode is ignored, and so is a reconnect notice that arrives
            // after the end, which would otherwise cover the result.
            if (auto panel = relay::PlayerReconnectingEvent::Decode(e.content); panel && !gameOver) {
                if (panel->show) {
                    PauseForReconnect();
                    // Rounding up avoids starting below the real time left: 9.2 seconds is shown
                    // as 10.
                    ShowReconnectPanel(panel->playerName, static_cast<int>(std::ceil(panel->timeoutSeconds)));
                } else {
                    HideReconnectPanel();
                }
            }
            break;
        case EnumPhoton::ReconnectCountdown:
            if (auto count = relay::ReconnectCountdownEvent::Decode(e.content); count && !gameOver)
                ShowReconnectPanel(count->playerName, count->secondsLeft);
            break;
        default: break;
    }
}

engine::Routine GameManagerZudezev::FreezeAfterDelay() {
    // The wait runs on real time, so it finishes even if the time scale is already 0. The half
    // second leaves the scene running briefly before it freezes.
    co_await engine::WaitForSecondsRealtime(0.5);
    engine::Time::SetTimeScale(0);
}

// ---- requests ----

engine::Routine GameManagerZudezev::JoinFees() {
    // The room name is copied before the request is awaited, so the charge is recorded against the
    // room it was made for even if the room changes meanwhile. Outside a room it is empty, and the
    // repeat check is skipped.
    const std::string room =
        carrom::InRoom() && carrom::Relay().CurrentRoom() ? carrom::Relay().CurrentRoom()->name : "";
    // The fee is charged once per match: a rejoin or a reloaded scene of the
    // same room is not charged again.
    if (!room.empty() && engine::Prefs::GetString(kFeeRoomKey, "") == room) {
        entryFeeSettled = true;
        engine::Log("[JoinFees] Already charged for this match.");
        StartFirstTurn();
        co_return;
    }
    // The player, stake and game name go as form fields; a missing stake is sent as 0.
    auto request = Authorized(http::Request::PostForm(api::Url("api/join/game"),
                                                      {{"playerid", engine::Prefs::GetString("PID", "")},
                                                       {"bidamount", std::to_string(engine::Prefs::GetInt("EN", 0))},
                                                       {"game_name", "Carrom"}}));
    http::Response reply = co_await http::Send(std::move(request));
    // Each failed step calls RefuseMatchForFee and ends the coroutine, so the first turn never
    // starts on an unconfirmed fee.
    if (!api::Succeeded(reply)) {
        engine::LogError("[JoinFees] Request failed: " + api::FailureText(reply));
        RefuseMatchForFee();
        co_return;
    }
    auto json = engine::json::Parse(reply.body);
    if (!json.ok || !json.value.IsObject()) {
        engine::LogError("[JoinFees] Invalid JSON response.");
        RefuseMatchForFee();
        co_return;
    }
    const auto& v = json.value;
    std::string notice = v["notice"].AsString();
    // A successful transport is not enough: the notice must be one of two wordings, in any letter
    // case, to count as a paid fee.
    if (Lower(notice) != "coin updated" && Lower(notice) != "coins updated") {
        engine::LogWarning("[JoinFees] Unexpected notice: " + notice);
        RefuseMatchForFee();
        co_return;
    }
    // The room is recorded only once the fee is confirmed, so a failed attempt does not pass as
    // paid on the next entry.
    if (!room.empty()) engine::Prefs::SetString(kFeeRoomKey, room);
    engine::Prefs::Save();
    entryFeeSettled = true;
    // The turn starts before the balances are read, so an unreadable coin total does not hold up a
    // paid match.
    StartFirstTurn();
    if (auto total = WholeNumberOf(v["totalcoin"])) engine::Prefs::SetInt("Coins", *total);
    if (auto win = WholeNumberOf(v["wincoin"])) {
        // A negative amount is raised to 0, and the value is stored before
        // ApplyCurrentBotDifficulty runs. If wincoin cannot be read, the earlier amount and
        // difficulty stay as they are.
        currentPlayerWinCoins = std::max(0, *win);
        engine::Prefs::SetInt("WIN_COINS", currentPlayerWinCoins);
        engine::Prefs::Save();
        ApplyCurrentBotDifficulty();
    } else {
        engine::LogWarning("[JoinFees] wincoin unreadable: " + (v["wincoin"].IsNull() || !v.Has("wincoin")
                                                                    ? std::string("null")
                                                                    : v["wincoin"].AsString()));
    }
}

void GameManagerZudezev::RefuseMatchForFee() {
    // A match whose entry fee was not paid does not go on: the player is
    // told why and leaves it before playing; nothing is credited or recorded.
    entryFeeSettled = false;
    engine::LogError("[JoinFees] The entry fee was not charged; leaving the match.");
    // With both flags set, the other ends return early or skip their requests, so no win or
    // history is sent for this match.
    gameOver = true;
    finishHandled = true;
    SetTurnControlsVisible(false);
    ClearResultRows();
    // The rows are cleared and left empty, so the panel shows only the message.
    SetResultTitle(kFeeRefusedMessage);
    OpenGameFinishPanel();
    LeaveMatchRoom();
}

engine::Routine GameManagerZudezev::WinAmount() {
    // One win report per relay room, whether the relay client or this match sends it.
    if (const auto* room = platform::RelayClientOfRuntime().CurrentRoom(); room && !relay::ClaimWinReport(room->name)) {
        engine::Log("[WinAmount] The win of room " + room->name + " is already reported.");
        co_return;
    }
    auto& gm = GameManager::Instance();
    resultapi::WinStatus form;
    form.playerid = engine::Prefs::GetString("PID", "");
    form.entrycoin = std::to_string(gm.payoutCoins);
    form.winamount = std::to_string(gm.firstplaceprize);
    form.wintype = "twoplayerwin";
    http::Response reply = co_await http::Send(Authorized(resultapi::WinStatusRequest(form)));
    if (!api::Succeeded(reply)) {
        engine::LogError("[WinAmount] Request failed: " + reply.error);
        co_return;
    }
    auto read = resultapi::ReadWinReply(reply.body);
    // The stored balance changes only when the reply says the win was credited and also carries a
    // total.
    if (read.credited && read.totalcoin) engine::Prefs::SetInt("Coins", *read.totalcoin);
}

// The status is taken by value so the coroutine owns its text instead of pointing at a caller's
// temporary.
engine::Routine GameManagerZudezev::History(std::string status, int WinM) {
    auto& gm = GameManager::Instance();
    // Set before the request is sent, so it stays set even if the request fails.
    gm.Historycalled = true;
    const auto form = resultapi::FinishHistory(gm, std::move(status), WinM, "Carrom");
    http::Response reply = co_await http::Send(Authorized(resultapi::HistoryRequest(form)));
    if (!api::Succeeded(reply)) engine::LogError("[History] " + reply.error);
}

}  // namespace orvistar
