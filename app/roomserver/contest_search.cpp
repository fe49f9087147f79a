#include "app/roomserver/contest_search.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>

#include "app/backend/api_endpoints.h"
#include "app/backend/api_request.h"
#include "app/backend/maintenance_gate.h"
#include "app/backend/static_strings.h"
#include "app/ludo/game_manager.h"
#include "app/roomserver/colyseus_mode.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "app/roomserver/join_options.h"
#include "app/roomserver/ludo_messages.h"
#include "app/roomserver/search_state.h"
#include "engine/core/log.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

namespace http = engine::http;
using colyseus::LudoRoomPtr;
using engine::Prefs;
using engine::TaskCompletionSource;

namespace {

constexpr int kChargeAttempts = 3;
constexpr int kJoinAttempts = 2;
constexpr double kPollSeconds = 0.25;

double Now() { return engine::Time::realtimeSinceStartup(); }

// "Ludo Classic", "Ludo Skill" or "Ludo Timer", as the back-end names them.
std::string GameName(const GameManager& game) {
    if (game.classicLudoMode) return "Ludo Classic";
    if (game.isSkillMode) return "Ludo Skill";
    return "Ludo Timer";
}

// A 32-bit integer written in decimal, with optional surrounding blanks and
// sign; nothing else ("12.5" and "1e3" are not).
bool ParseInt32(std::string_view text, int& out) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

// One key per charge, sent with every attempt of it, so the back-end can
// tell a retry from a second charge.
std::string NewIdempotencyKey() {
    std::random_device device;
    std::mt19937_64 gen((static_cast<std::uint64_t>(device()) << 32) ^ device());
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    for (int part = 0; part < 2; ++part) {
        std::uint64_t v = gen();
        for (int i = 0; i < 16; ++i, v >>= 4) key += hex[v & 0xF];
    }
    return key;
}

// The key of a charge that may stand for this table (same match key and
// fee), so a search after a failed one is answered with the same ticket
// instead of a second charge; a new key otherwise. Stored before it is sent.
std::string ChargeKeyFor(const std::string& table) {
    std::string key = Prefs::GetString(ColyseusMode::PrefsChargeKey, "");
    if (key.empty() || Prefs::GetString(ColyseusMode::PrefsChargeFor, "") != table) {
        key = NewIdempotencyKey();
        Prefs::SetString(ColyseusMode::PrefsChargeKey, key);
        Prefs::SetString(ColyseusMode::PrefsChargeFor, table);
        Prefs::Save();
    }
    return key;
}

// The charge has led to a match, or the back-end refused it: no charge stands.
void ForgetChargeKey() {
    Prefs::DeleteKey(ColyseusMode::PrefsChargeKey);
    Prefs::DeleteKey(ColyseusMode::PrefsChargeFor);
    Prefs::Save();
}

bool IsPlaying(const LudoRoomPtr& room) {
    auto state = room->State();
    return state && state->phase == colyseus::kPhasePlaying;
}

// The search has failed for `reason`: pending keys purged, the screens told.
void FailSearch(const char* reason) {
    ColyseusNetworkManager::PurgePendingSessions();
    ColyseusNetworkManager::NotifySearchFailed(reason);
}

// The form of the entry charge for the contest the player picked.
http::Fields EntryForm(const GameManager& game, const std::string& matchKey, const std::string& variant) {
    return {
        {"playerid", Prefs::GetString("PID", "")},
        {"bidamount", std::to_string(game.payoutCoins)},
        {"game_name", GameName(game)},
        {"matchkey", matchKey},
        {"variant", variant},
        {"maxplayers", std::to_string(game.requiredPlayers)},
    };
}

// Stores what the charge's reply grants (balance, match id, ticket); false,
// with the search failed, where the back-end refused the entry or issued no
// ticket.
bool AcceptEntryReply(const ColyseusNetworkManager::JoinGameResponse& reply) {
    if (reply.notice != "Coins Updated" && reply.notice != "Coin Updated") {
        engine::LogError("[COLYSEUS] Entry rejected: " + reply.notice);
        ForgetChargeKey();
        FailSearch("entry");
        return false;
    }
    int coins = 0;
    if (!reply.totalcoin.empty() && ParseInt32(reply.totalcoin, coins) && coins >= 0)
        Prefs::SetInt("Coins", coins);
    else if (!reply.totalcoin.empty())
        engine::LogWarning("[COLYSEUS] Entry reply balance \"" + reply.totalcoin +
                           "\" is not a whole amount of 0 or more; not stored.");
    if (!reply.matchId.empty()) Prefs::SetString(ColyseusMode::PrefsMatchId, reply.matchId);
    if (!reply.matchTicket.empty()) Prefs::SetString(ColyseusMode::PrefsMatchTicket, reply.matchTicket);
    Prefs::Save();
    if (reply.matchTicket.empty()) {
        engine::LogError("[COLYSEUS] No entry ticket issued; cannot join.");
        ForgetChargeKey();
        FailSearch("entry");
        return false;
    }
    return true;
}

// The reconnect keys name this room; a room without a token must not be
// paired with an older token.
void StoreReconnectKeys(const LudoRoomPtr& room) {
    Prefs::SetString(ColyseusMode::PrefsReconnectRoom, room->Id());
    if (auto token = room->ReconnectionToken())
        Prefs::SetString(ColyseusMode::PrefsReconnectToken, token->token);
    else
        Prefs::DeleteKey(ColyseusMode::PrefsReconnectToken);
    Prefs::Save();
}

// The search has led to a match: the scene loads.
void SucceedSearch() {
    ForgetChargeKey();
    ColyseusNetworkManager::ClearMatchmakingFlags();
    ColyseusNetworkManager::NotifySearchEnded();
    engine::SceneManager::LoadScene("LudoGame");
}

}  // namespace

using Net = ColyseusNetworkManager;

bool ContestSearch::IsStale(int generation) const {
    return Net::matchFlowCancelled() || Net::searchGeneration() != generation;
}

void ContestSearch::EndStaleSearch(int generation) {
    if (colyseus::Search().latestStartedGeneration != generation) return;
    Net::PurgePendingSessions();
    Net::NotifySearchEnded();
}

// ---- A: start ----

void ContestSearch::Start() {
    if (content::MaintenanceGate::IsActive()) {
        engine::LogWarning("[MAINTENANCE] match flow refused: " + content::MaintenanceGate::Message());
        // The contest screen has its search panel open: tell it to close.
        Net::NotifySearchFailed("maintenance");
        return;
    }
    if (Net::matchFlowActive() || net_.LudoRoom) {
        engine::LogWarning("[COLYSEUS] Matchmaking already in progress; ignoring duplicate join.");
        // A running search keeps driving the panel and ends it itself; a room
        // held without a search would leave the panel counting for ever.
        if (!Net::matchFlowActive()) Net::NotifySearchFailed("busy");
        return;
    }
    auto& s = colyseus::Search();
    s.matchFlowActive = true;
    s.matchFlowCancelled = false;
    net_.botFallbackTriggered = false;
    const int generation = ++s.searchGeneration;
    s.latestStartedGeneration = generation;

    const double t0 = Now();
    s.searchStartedAt = t0;
    s.searchEndsAt = t0 + Net::SearchTimeoutSeconds;
    net_.lastTickSecond = Net::SearchTimeoutSeconds;
    Prefs::SetInt("MATCHMAKING_ACTIVE", 1);
    Prefs::Save();
    Net::OnSearchTick().Raise(static_cast<float>(Net::SearchTimeoutSeconds));
    net_.StartCoroutine(ColyseusMatchFlowAsync(generation));
}

// ---- B: entry charge ----

struct ContestSearch::Charge {
    http::Fields form;
    std::string idempotencyKey;
    std::optional<Net::JoinGameResponse> reply;
};

engine::Routine ContestSearch::ColyseusMatchFlowAsync(int generation) {
    const std::string jwt = colyseus::JoinAccessToken();
    if (jwt.empty()) {
        engine::LogError("[COLYSEUS] Login token missing, cannot matchmake.");
        FailSearch("login");
        co_return;
    }
    const auto& game = GameManager::Instance();
    const std::string matchKey = colyseus::MatchKey(game);
    const std::string variant = colyseus::VariantFromPrefs();
    http::Fields form = EntryForm(game, matchKey, variant);
    if (IsStale(generation)) {
        engine::Log("[COLYSEUS] matchmaking cancelled before the entry charge.");
        EndStaleSearch(generation);
        co_return;
    }

    auto charge = std::make_shared<Charge>();
    charge->form = std::move(form);
    charge->idempotencyKey = ChargeKeyFor(matchKey + "|" + std::to_string(game.payoutCoins));
    co_await ChargeEntryAsync(jwt, generation, charge);
    if (!charge->reply || !AcceptEntryReply(*charge->reply)) co_return;
    AdoptServerWindow(charge->reply->searchDeadline - charge->reply->serverTime);

    if (IsStale(generation)) {
        engine::Log("[COLYSEUS] matchmaking cancelled after the entry charge; purging session.");
        EndStaleSearch(generation);
        co_return;
    }
    co_await JoinWaitAndLoadAsync(jwt, matchKey, variant, charge->reply->matchTicket, generation);
}

engine::Routine ContestSearch::ChargeEntryAsync(std::string jwt, int generation, std::shared_ptr<Charge> charge) {
    auto& reply = charge->reply;
    // The charge sets no time-out of its own and takes the client's default;
    // the search window bounds it too: a charge still unanswered when the
    // window ends fails the search.
    const double chargeDeadline = Net::SearchEndsAt();
    for (int attempt = 0; attempt < kChargeAttempts && !reply; ++attempt) {
        if (IsStale(generation)) {
            EndStaleSearch(generation);
            co_return;
        }
        const std::string base = StaticStrings::baseURL();
        auto request =
            api::WithBearer(http::Request::PostForm(api::JoinUrl(base, Net::JoinGamePath), charge->form), jwt);
        request.AddHeader(std::string(Net::IdempotencyHeader), charge->idempotencyKey);
        http::Operation op = http::Send(std::move(request));
        std::function<bool()> settled = [&op, chargeDeadline] { return op.Ready() || Now() >= chargeDeadline; };
        if (!settled()) co_await engine::WaitUntil(settled);
        if (!op.Ready()) {
            op.Abort();
            if (IsStale(generation)) {
                EndStaleSearch(generation);
                co_return;
            }
            engine::LogError("[COLYSEUS] Entry charge got no reply before the search window ended.");
            FailSearch("entry");
            co_return;
        }
        const http::Response response = op.Result();
        if (IsStale(generation)) {
            EndStaleSearch(generation);
            co_return;
        }
        if (response.result == http::Response::Result::Success) {
            Net::JoinGameResponse parsed;
            std::string error;
            if (!Net::ParseJoinGameResponse(response.body, parsed, error)) {
                engine::LogError("[COLYSEUS] Entry response parse failed: " + error);
                // The back-end answered, so the fee may have been taken: a
                // retry could charge it a second time.
                engine::LogError("[COLYSEUS] Entry charge not retried after an unreadable reply.");
                FailSearch("entry");
                co_return;
            }
            reply = std::move(parsed);
        } else {
            engine::LogWarning("[COLYSEUS] join/game failed on " + base + " (" + response.error + "), attempt " +
                               std::to_string(attempt + 1) + "/" + std::to_string(kChargeAttempts));
            if (!ApiEndpoints::Rotate()) break;
        }
    }
    if (!reply) {
        engine::LogError("[COLYSEUS] Entry charge failed on every endpoint.");
        FailSearch("entry");
    }
}

void ContestSearch::AdoptServerWindow(double windowMs) {
    if (windowMs > 0) {
        net_.lastTickSecond = -1;
        const double w = std::min(windowMs / 1000.0, Net::MaxServerWindowSeconds);
        Net::SearchEndsAt() = Now() + w;
        engine::Log("[COLYSEUS] server search window adopted: " + std::to_string(static_cast<int>(w)) + "s");
    } else {
        engine::LogWarning("[COLYSEUS] join/game sent no server search window.");
    }
}

// ---- C: join and wait ----

engine::Routine ContestSearch::JoinWaitAndLoadAsync(std::string jwt, std::string matchKey, std::string variant,
                                                    std::string ticket, int generation) {
    const double botMark = (Net::SearchStartedAt() >= 0 ? Net::SearchStartedAt() : Now()) + Net::BotFallbackSeconds;
    for (int attempt = 1; attempt <= kJoinAttempts; ++attempt) {
        const std::string of = std::to_string(attempt) + "/" + std::to_string(kJoinAttempts);
        if (IsStale(generation)) {
            // Rooms of earlier attempts were left when those attempts ended;
            // whatever room is held now belongs to someone else.
            engine::Log("[COLYSEUS] search attempt aborted (cancelled or superseded).");
            EndStaleSearch(generation);
            co_return;
        }
        const bool forceBot = attempt == kJoinAttempts || Now() >= botMark;
        const auto& game = GameManager::Instance();
        auto joined = std::make_shared<TaskCompletionSource<LudoRoomPtr>>();
        // Like the charge, the join is bounded by the search window.
        std::function<bool()> windowOver = [this, generation] {
            return !IsStale(generation) && Now() >= Net::SearchEndsAt();
        };
        co_await net_.JoinRoutine(jwt, matchKey, variant, game.requiredPlayers, game.payoutCoins, game.totalTurnCount,
                                  ticket, forceBot, generation, joined, windowOver);
        auto result = joined->task();
        if (result.IsFaulted() && result.Error() == Net::JoinUnansweredError) {
            engine::LogError("[COLYSEUS] The room server did not answer the join before the search window ended.");
            FailSearch("timeout");
            co_return;
        }
        if (!result.IsCompletedSuccessfully()) {
            engine::LogError("[COLYSEUS] Matchmaking failed (attempt " + of + "): " + result.Error());
            continue;
        }
        LudoRoomPtr room = result.Result();

        // The reconnect keys name this room only while the search is current.
        if (!IsStale(generation)) StoreReconnectKeys(room);
        if (IsStale(generation)) {
            engine::Log("[COLYSEUS] match found after cancel; leaving immediately without loading the scene.");
            co_await LeaveStaleRoomAsync(room, generation);
            co_return;
        }
        if (IsPlaying(room)) {
            SucceedSearch();
            co_return;
        }

        auto waited = std::make_shared<RoomWait>(RoomWait::NoStart);
        co_await WaitForStartAsync(room, botMark, generation, waited);
        if (*waited == RoomWait::Over) co_return;
        if (*waited == RoomWait::Started) {
            if (IsStale(generation)) {
                engine::Log("[COLYSEUS] match_started arrived after cancel; leaving without loading the scene.");
                co_await LeaveStaleRoomAsync(room, generation);
                co_return;
            }
            SucceedSearch();
            co_return;
        }
        engine::LogWarning("[COLYSEUS] no match_started after bot fallback (attempt " + of +
                           "); retrying with a fresh room.");
        net_.ClearRoomIf(room);
        co_await net_.WaitForLeave(room->Leave(true));
    }
    if (IsStale(generation)) {
        // Cancelled during the last leave: the cancel has told the screens.
        EndStaleSearch(generation);
        co_return;
    }
    FailSearch("timeout");
    engine::LogError("[COLYSEUS] matchmaking gave up after " + std::to_string(kJoinAttempts) +
                     " attempts; the entry ticket is still valid.");
}

engine::Routine ContestSearch::WaitForStartAsync(LudoRoomPtr room, double botMark, int generation,
                                                 std::shared_ptr<RoomWait> outcome) {
    auto started = std::make_shared<bool>(false);
    platform::Removal removeStarted = room->OnMessage<colyseus::MatchStartedMessage>(
        colyseus::MatchStartedMessage::kType, [started](const colyseus::MatchStartedMessage&) { *started = true; });
    auto closedWith = std::make_shared<std::optional<int>>();
    platform::Removal removeLeft = room->OnLeave([closedWith](int code) { *closedWith = code; });
    bool botRequestSent = false;
    double now = Now();
    const double deadline = std::max(botMark, now + 5.0) + 8.0;
    while (now < deadline && !*started) {
        if (IsStale(generation)) {
            engine::Log("[COLYSEUS] cancelled while waiting in room; leaving immediately.");
            removeStarted();
            removeLeft();
            *outcome = RoomWait::Over;
            co_await LeaveStaleRoomAsync(room, generation);
            co_return;
        }
        if (IsPlaying(room)) break;
        if (*closedWith) {
            // The server closed the waiting room: this search is over; the
            // charge stands for the next one (same key, same ticket).
            engine::LogWarning("[COLYSEUS] the room server closed the waiting room (" + std::to_string(**closedWith) +
                               "); the search has failed.");
            removeStarted();
            removeLeft();
            net_.ClearRoomIf(room);
            FailSearch("closed");
            *outcome = RoomWait::Over;
            co_return;
        }
        if (!botRequestSent && now >= botMark) {
            botRequestSent = true;
            net_.botFallbackTriggered = true;
            engine::LogWarning("[COLYSEUS] 40s mark reached with no human opponent; forcing bot room.");
            room->Send(std::string(colyseus::kForceBotMatchType));  // not waited for
        }
        co_await engine::WaitForSecondsRealtime(kPollSeconds);
        now = Now();
    }
    removeStarted();
    removeLeft();
    *outcome = *started || IsPlaying(room) ? RoomWait::Started : RoomWait::NoStart;
}

engine::Routine ContestSearch::LeaveStaleRoomAsync(LudoRoomPtr room, int generation) {
    net_.ClearRoomIf(room);
    co_await net_.WaitForLeave(room->Leave(true));
    EndStaleSearch(generation);
}

// ---- D: the search window, once per frame ----

void ContestSearch::SearchWindowStep() {
    const double left = Net::SearchEndsAt() - Now();
    if (left <= 0) {
        if (!net_.botFallbackTriggered) {
            net_.botFallbackTriggered = true;
            engine::LogWarning("[COLYSEUS] search window elapsed; forcing bot match transition.");
            if (net_.LudoRoom && !IsPlaying(net_.LudoRoom))
                net_.LudoRoom->Send(std::string(colyseus::kForceBotMatchType));
        }
        if (net_.lastTickSecond != 0) {
            net_.lastTickSecond = 0;
            Net::OnSearchTick().Raise(0.0f);
        }
        return;
    }
    const int s = static_cast<int>(std::ceil(left));
    if (s != net_.lastTickSecond) {
        net_.lastTickSecond = s;
        Net::OnSearchTick().Raise(static_cast<float>(left));
    }
}

}  // namespace orvistar
