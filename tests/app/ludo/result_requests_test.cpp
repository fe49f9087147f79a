// The match's result requests: the win-status and history formats, the
// controller's win reports, quit history and league points, and the rules
// of one win report and one history per match.
#include "app/ludo/ludo_result_requests.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/http/fake_client.h"
#include "engine/prefs/prefs.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::LogCapture;
using engine::Prefs;
using engine::http::Fields;
using engine::http::Reply;

// A reply that credits the win. The balance is text here; WinReplyCases also sends it as a JSON
// number.
constexpr const char* kCredited = R"({"notice":"User Win Status Update","totalcoin":"250"})";

class ResultRequestsTest : public ::testing::Test {
protected:
    // Gives each test a player, a fee of 100 and a good answer on every result path. The fee is
    // held twice: win reports take it from payoutCoins, the history from "EN". They are equal
    // here, so a test that has to tell them apart changes just one.
    void SetUp() override {
        Prefs::SetString("PID", "me-1");
        Prefs::SetInt("EN", 100);
        auto& gm = GameManager::Instance();
        gm.payoutCoins = 100;
        gm.type = MyGameType::TwoPlayer;
        h.http().Route("POST", "api/gameplay/status", Reply::Ok(kCredited));
        h.http().Route("POST", "api/player/playerhistory", Reply::Ok("{}"));
        h.http().Route("POST", "api/player/updateleaguepoint", Reply::Ok("{}"));
        h.http().Route("POST", "api/player/updateleaguepointbot", Reply::Ok("{}"));
        requests = LudoResultRequests::ForScene();
    }

    std::vector<engine::http::Request> Sent(const char* path) { return h.http().RequestsTo(path); }

    // As a member it is built before SetUp runs, so the routes can be set there.
    testsupport::Harness h;
    LudoResultRequests* requests = nullptr;
};

// The prize less the fee; a prize at or below the fee is no gain.
struct GainCase {
    float prize;
    int fee;
    // Whole coins as text with the fraction dropped: 180.9 less 100 is 80.9 and is sent as "80".
    const char* winamount;
};

class WinAmountGain : public ResultRequestsTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(WinAmountGain, SendsTheGainAboveTheFeeInFieldOrder) {
    const auto& c = GetParam();
    // "EN" stays at 100, so an entrycoin of "10" shows that the report reads payoutCoins.
    GameManager::Instance().payoutCoins = c.fee;
    requests->Wintype = "fourplayerwin";
    requests->WinAmount(c.prize, true);
    auto sent = Sent("api/gameplay/status");
    ASSERT_EQ(sent.size(), 1u) << c.prize;
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].url, "http://127.0.0.1:8080/api/gameplay/status");
    // The form is compared as an ordered list of pairs, so moving a field fails the test just as a
    // wrong value does.
    EXPECT_EQ(sent[0].form, (Fields{{"playerid", "me-1"},
                                    {"entrycoin", std::to_string(c.fee)},
                                    {"winamount", c.winamount},
                                    {"status", "win"},
                                    {"wintype", "fourplayerwin"}}))
        << c.prize << " over " << c.fee;
    // Zero means the request sets no limit of its own. The client's default then ends it, as the
    // test with a silent server shows.
    EXPECT_EQ(sent[0].timeoutSeconds, 0);
}

INSTANTIATE_TEST_SUITE_P(ResultRequestsTest, WinAmountGain,
                         ::testing::Values(GainCase{18, 10, "8"}, GainCase{10, 10, "0"}, GainCase{5, 10, "0"},
                                           GainCase{180.9f, 100, "80"}, GainCase{0, 0, "0"}));

TEST_F(ResultRequestsTest, AServerThatNeverAnswersEndsEveryResultRequestOnItsFailurePath) {
    for (const char* path : {"api/gameplay/status", "api/player/playerhistory", "api/player/updateleaguepoint"})
        h.http().Route("POST", path, Reply::Never());
    Prefs::SetInt("Coins", 7);
    LogCapture log;
    requests->WinAmount(180, true);
    requests->LeaveHistory();
    requests->UpdatePoints("me-1", "40");
    // One second before the default limit all three requests must still be waiting; the next 1.5
    // seconds carry the clock half a second past it.
    h.RunFor(engine::http::kDefaultTimeoutSeconds - 1);
    EXPECT_EQ(h.http().PendingCount(), 3u);
    h.RunFor(1.5);
    EXPECT_EQ(h.http().PendingCount(), 0u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Error"));  // the win report's failure
    int timeouts = 0;  // history and league points log the transport's text
    for (const auto& entry : log.entries()) timeouts += entry.text == "Request timeout";
    EXPECT_EQ(timeouts, 2);
    // A timed-out win report must leave the stored balance alone.
    EXPECT_EQ(Prefs::GetInt("Coins"), 7);
}

TEST_F(ResultRequestsTest, NoResultRequestCarriesABearerTokenWhenThePlayerHasNone) {
    requests->LeaveHistory();
    requests->UpdatePoints("me-1", "40");
    requests->WinAmount(180, true);
    ASSERT_EQ(h.http().requests().size(), 3u);
    for (const auto& request : h.http().requests()) EXPECT_EQ(request.Header("Authorization"), "") << request.url;
}

// Uses the bot variants for points and win, so together with the test above both kinds of sender
// are covered.
TEST_F(ResultRequestsTest, EveryResultRequestCarriesTheBearerTokenWhenThePlayerHasOne) {
    Prefs::SetString("JWT", "access.token.value");
    requests->LeaveHistory();
    requests->UpdatePointsBot("Bot Ravi", "12");
    requests->WinAmountBot(180, true, "B7_BOT");
    ASSERT_EQ(h.http().requests().size(), 3u);
    for (const auto& request : h.http().requests())
        EXPECT_EQ(request.Header("Authorization"), "Bearer access.token.value") << request.url;
}

struct WinReplyCase {
    Reply reply;
    int coinsAfter;  // -1: unchanged
    const char* log;
    engine::LogLevel level;
};

// Crediting needs the exact notice "User Win Status Update" and a whole, non-negative total, as
// text or as a number. "12.5", -310 and the list [310] are refused with an error, and another
// notice is only logged, even with a valid total beside it. A failed request logs "Error" at Info
// level, unlike an unreadable reply, which is logged as an error.
std::vector<WinReplyCase> WinReplyCases() {
    return {
        {Reply::Ok(kCredited), 250, "Won Amount added !", engine::LogLevel::Info},
        {Reply::Ok(R"({"notice":"User Win Status Update","totalcoin":310})"), 310, "Won Amount added !",
         engine::LogLevel::Info},
        {Reply::Ok(R"({"notice":"Already credited","totalcoin":"999"})"), -1, "Already credited",
         engine::LogLevel::Info},
        {Reply::Ok(R"({"notice":"User Win Status Update","totalcoin":"12.5"})"), -1, "not a whole number",
         engine::LogLevel::Error},
        {Reply::Ok(R"({"notice":"User Win Status Update","totalcoin":-310})"), -1, "not a whole number",
         engine::LogLevel::Error},
        {Reply::Ok(R"({"notice":"User Win Status Update","totalcoin":[310]})"), -1, "not a whole number",
         engine::LogLevel::Error},
        {Reply::Ok("<html>busy</html>"), -1, "Win status reply unreadable", engine::LogLevel::Error},
        {Reply::Status(500, "oops"), -1, "Error", engine::LogLevel::Info},
        {Reply::ConnectionFailure(), -1, "Error", engine::LogLevel::Info},
    };
}

class WinReply : public ResultRequestsTest, public ::testing::WithParamInterface<WinReplyCase> {};

TEST_P(WinReply, StoresTheNewBalanceOnlyWhenCreditedWithAWholeTotal) {
    const auto& c = GetParam();
    // A starting balance that no reply contains, so an unwanted write would show.
    Prefs::SetInt("Coins", 7);
    h.http().Route("POST", "api/gameplay/status", c.reply);
    LogCapture log;
    requests->WinAmount(180, true);
    // The reply is handled while frames run, so neither the balance nor the log is checked before
    // this.
    h.Frames(2);
    // The fallback of -1 tells a deleted key apart from an unchanged 7.
    EXPECT_EQ(Prefs::GetInt("Coins", -1), c.coinsAfter < 0 ? 7 : c.coinsAfter) << c.log;
    EXPECT_TRUE(log.Contains(c.level, c.log)) << c.log;
}

INSTANTIATE_TEST_SUITE_P(ResultRequestsTest, WinReply, ::testing::ValuesIn(WinReplyCases()));

// The bot's gain is worked out like the player's, 180 less 100 giving "80". The reply carries a
// total of 250, but that must not replace the 7 coins stored for the player on this device.
TEST_F(ResultRequestsTest, BotWinReportsTheBotAndKeepsThePlayersBalance) {
    Prefs::SetInt("Coins", 7);
    LogCapture log;
    requests->WinAmountBot(180, false, "R2_BOT");
    h.Frames(2);
    auto sent = Sent("api/gameplay/status");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Field("playerid"), "R2_BOT");
    EXPECT_EQ(sent[0].Field("winamount"), "80");
    EXPECT_TRUE(log.Contains("Bot Won Amount added !"));
    EXPECT_EQ(Prefs::GetInt("Coins", -1), 7);
}

TEST_F(ResultRequestsTest, BotWinWithoutAnIdSendsNothingAndLeavesTheReportFree) {
    LogCapture log;
    requests->WinAmountBot(180, false, "");
    EXPECT_TRUE(Sent("api/gameplay/status").empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no bot id"));
    // The one report of the match is not used up by a call that sent nothing, so a later call can
    // still send it.
    EXPECT_FALSE(requests->winReportStarted());
}

TEST_F(ResultRequestsTest, AMatchSendsOneWinReportWhicheverPathComesFirst) {
    // The clock end reports first; the finish window that follows does not.
    requests->WinAmount(180, true);
    // The return value tells the finish window whether its report was sent; here the earlier
    // WinAmount has taken the match's only one.
    EXPECT_FALSE(requests->SendWindowWinReport(180, "twoplayerwin", nullptr));
    requests->WinAmount(180, true);
    requests->WinAmountBot(180, true, "R2_BOT");
    EXPECT_EQ(Sent("api/gameplay/status").size(), 1u);

    // The next match scene has its own report.
    engine::Ref<LudoResultRequests> first(requests);
    engine::SceneManager::RegisterScene("LudoGame", [] {});
    h.LoadScene("LudoGame");
    EXPECT_FALSE(first);
    // The started flag lives in the object and not in a global, so the one made for the new scene
    // begins with it cleared.
    auto* next = LudoResultRequests::ForScene();
    EXPECT_FALSE(next->winReportStarted());
    EXPECT_TRUE(next->SendWindowWinReport(180, "twoplayerwin", nullptr));
    // The client's record spans both scenes: one report from the first match and one from the
    // second.
    EXPECT_EQ(Sent("api/gameplay/status").size(), 2u);
}

// The fee of 100 appears as both the bid and the loss. In this form game_name comes before oppo1,
// while HistoryRequest puts it after the opponents, so the two layouts must not be merged without
// care for the order.
TEST_F(ResultRequestsTest, QuitHistoryIsALossWithTheFeeAndGameNameBeforeTheOpponents) {
    auto& gm = GameManager::Instance();
    gm.Name1 = "Ravi";
    gm.Name2 = "Sita";
    gm.isLeague = true;  // the quit history keeps the fee in a league too
    // Stored as a float on purpose: the quit must leave an integer 0, so the type of the key
    // changes along with its value.
    Prefs::SetFloat("WINAMT", 55.5f);
    requests->LeaveHistory();
    auto sent = Sent("api/player/playerhistory");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url, "http://127.0.0.1:8080/api/player/playerhistory");
    EXPECT_EQ(sent[0].form, (Fields{{"playerid", "me-1"},
                                    {"status", "loss"},
                                    {"bid_amount", "100"},
                                    {"Win_amount", "0"},
                                    {"loss_amount", "100"},
                                    {"seat_limit", "2"},
                                    {"game_name", "Ludo Timer"},
                                    {"oppo1", "Ravi"},
                                    {"oppo2", "Sita"},
                                    {"oppo3", ""}}));
    EXPECT_TRUE(gm.Historycalled);
    EXPECT_EQ(Prefs::TypeOf("WINAMT"), Prefs::Type::Int);
    EXPECT_EQ(Prefs::GetInt("WINAMT", -1), 0);
}

struct HistoryCase {
    MyGameType type;
    // Skill is looked at before classic: with both set the name is "Ludo Skill", and with neither
    // it is "Ludo Timer".
    bool skill, classic;
    // Comes from the game type alone, and is empty for a private match.
    const char* seatLimit;
    const char* gameName;
};

class HistoryFields : public ResultRequestsTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryFields, FollowTheMatch) {
    const auto& c = GetParam();
    // payoutCoins is still 100, so a bid of "0" shows that the history reads "EN" and does not
    // fall back on the other fee.
    Prefs::DeleteKey("EN");
    auto& gm = GameManager::Instance();
    gm.type = c.type;
    gm.isSkillMode = c.skill;
    gm.classicLudoMode = c.classic;
    requests->LeaveHistory();
    auto sent = Sent("api/player/playerhistory");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Field("seat_limit"), c.seatLimit);
    EXPECT_EQ(sent[0].Field("game_name"), c.gameName);
    EXPECT_EQ(sent[0].Field("bid_amount"), "0");  // no "EN" stored
}

INSTANTIATE_TEST_SUITE_P(ResultRequestsTest, HistoryFields,
                         ::testing::Values(HistoryCase{MyGameType::TwoPlayer, false, true, "2", "Ludo Classic"},
                                           HistoryCase{MyGameType::FourPlayer, true, true, "4", "Ludo Skill"},
                                           HistoryCase{MyGameType::FourPlayer, false, false, "4", "Ludo Timer"},
                                           HistoryCase{MyGameType::Private, false, true, "", "Ludo Classic"}));

TEST_F(ResultRequestsTest, AMatchSendsOneHistory) {
    LogCapture log;
    requests->LeaveHistory();
    h.Frames(2);
    EXPECT_TRUE(log.Contains("game history updated"));
    requests->LeaveHistory();
    // The quit path and the finish window share one history per match, so the window is refused
    // after a quit.
    EXPECT_FALSE(requests->SendWindowHistory(false, 0));
    EXPECT_EQ(Sent("api/player/playerhistory").size(), 1u);
}

TEST_F(ResultRequestsTest, FailedHistoryLogsTheTransportError) {
    // Replaces the good answer from SetUp. It has to be in place before the request is sent.
    h.http().Route("POST", "api/player/playerhistory", Reply::ConnectionFailure("Cannot resolve host"));
    LogCapture log;
    requests->LeaveHistory();
    h.Frames(2);
    EXPECT_TRUE(log.Contains("Cannot resolve host"));
    EXPECT_FALSE(log.Contains("game history updated"));
}

// Both forms have the same fields, and the league comes from GameManager, not from the caller.
// Only the path tells player and bot apart, so each call must reach its own endpoint exactly once.
TEST_F(ResultRequestsTest, LeaguePointsGoToThePlayerAndBotEndpoints) {
    GameManager::Instance().league_id = "L-9";
    requests->UpdatePoints("me-1", "40");
    requests->UpdatePointsBot("Ravi", "25");
    auto own = Sent("api/player/updateleaguepoint");
    auto bot = Sent("api/player/updateleaguepointbot");
    ASSERT_EQ(own.size(), 1u);
    ASSERT_EQ(bot.size(), 1u);
    EXPECT_EQ(own[0].form, (Fields{{"playerid", "me-1"}, {"points", "40"}, {"league_id", "L-9"}}));
    EXPECT_EQ(bot[0].form, (Fields{{"playerid", "Ravi"}, {"points", "25"}, {"league_id", "L-9"}}));
}

TEST_F(ResultRequestsTest, RequestsInFlightEndWithTheScene) {
    // The delay keeps the request in flight while its owner is destroyed.
    h.http().Route("POST", "api/gameplay/status", Reply::Ok(kCredited).After(1.0));
    Prefs::SetInt("Coins", 7);
    requests->WinAmount(180, true);
    engine::Destroy(requests->gameObject());
    // Runs well past the moment the reply is due. Had the reply still been handled, the balance
    // would be 250 instead of 7.
    h.RunFor(2.0);
    EXPECT_EQ(Prefs::GetInt("Coins", -1), 7);
}

// Tests the form builders directly, without a scene object or a sent request. An entrycoin that
// was not set is left out of the form altogether, not sent as an empty field.
TEST(ResultApiTest, FormsOfOtherSenders) {
    testsupport::Harness h;
    // The older payment view leaves the entry fee out; Hand Cricket posts to
    // its own path and adds a field after the history's.
    resultapi::WinStatus pay;
    pay.playerid = "p";
    pay.winamount = "40";
    pay.wintype = "player";
    auto payRequest = resultapi::WinStatusRequest(pay);
    EXPECT_EQ(payRequest.form,
              (Fields{{"playerid", "p"}, {"winamount", "40"}, {"status", "win"}, {"wintype", "player"}}));

    resultapi::WinStatus cricket;
    cricket.playerid = "p";
    cricket.entrycoin = "10";
    cricket.winamount = "8";
    cricket.wintype = "twoplayerwin";
    // The second argument replaces the default status path; the host stays the same.
    EXPECT_EQ(resultapi::WinStatusRequest(cricket, resultapi::HandStatusPath).url,
              "http://127.0.0.1:8080/api/gameplay/handstatus");

    resultapi::History history;
    history.playerid = "p";
    history.status = "win";
    history.game_name = "Ludo Classic";
    history.extra = {{"isOpponentBot", "1"}};
    auto historyRequest = resultapi::HistoryRequest(history);
    // Ten standard fields plus one extra. Extras are appended, so game_name keeps index 9 and
    // isOpponentBot gets index 10.
    ASSERT_EQ(historyRequest.form.size(), 11u);
    EXPECT_EQ(historyRequest.form[9], (std::pair<std::string, std::string>{"game_name", "Ludo Classic"}));
    EXPECT_EQ(historyRequest.form[10], (std::pair<std::string, std::string>{"isOpponentBot", "1"}));

    // A prize of 5 against a fee of 10 would be -5; the gain is held at zero.
    EXPECT_EQ(resultapi::WinGain(5, 10), 0);
}

}  // namespace
}  // namespace orvistar
