/*
 * Runs the whole search for an opponent against a scripted HTTP client and a local room server:
 * the entry charge, the join, the wait for the start, and the ways each of these can fail or be
 * cancelled. Replies and join outcomes are set up before StartColyseusMatchFlow, then the harness
 * moves time on and the test reads back what happened. The results show up as "tick", "failed" and
 * "ended" events, in the stored preferences, in the log and in the room server's record of joins
 * and leaves. Tests that walk through a table build a new harness, room server and log for each
 * case, because the flow keeps static state and preferences that would carry over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backend/api_endpoints.h"
#include "app/backend/remote_config.h"
#include "app/backend/static_strings.h"
#include "engine/input/input.h"
#include "tests/app/roomserver/room_client_fixture.h"

namespace orvistar::testing {
namespace {

namespace http = engine::http;
using Net = ColyseusNetworkManager;
using platform::RoomFields;

// Search times are checked as differences of this clock. Net::SearchEndsAt() is compared with it
// directly, so the two have to count from the same start.
double Now() { return engine::Time::realtimeSinceStartup(); }

// The list holds one address per line and takes effect through Load. The address in use at the
// start is not in it, so a charge can reach three: that one, then m1, then m2. In the table tests
// this has to follow the new harness, whose preferences it fills.
void UseMirrors() {
    Prefs::SetString(ApiEndpoints::PrefsList, "http://m1.test/\nhttp://m2.test/");
    ApiEndpoints::Load();
}

// ---- the whole road, inline and with completions from another thread ----

class SearchEndToEnd : public RoomClientTest, public ::testing::WithParamInterface<bool> {};

// The parameter decides whether the room server completes its calls inline or from another thread.
// The expectations are the same for both, so the flow may not depend on where a completion
// arrives.
TEST_P(SearchEndToEnd, ChargesJoinsWaitsForTheStartAndLoadsLudoGame) {
    server->SetOffThreadCompletions(GetParam());
    RouteCharge(ChargeBody());
    server->QueueJoin(JoinOutcome::Accept().WithState(R"({"phase":"waiting"})"));
    // A remaining time of -1 means that no search is running, which keeps it apart from 0, the
    // value of a search whose window has run out.
    EXPECT_EQ(Net::CurrentRemainingSeconds(), -1.0f);

    net->StartColyseusMatchFlow();
    // The first tick is raised inside the start call itself, so the screen has a number to show
    // before a frame has passed.
    EXPECT_EQ(events, std::vector<std::string>{"tick 60"});
    EXPECT_TRUE(Net::matchFlowActive());
    EXPECT_EQ(Prefs::GetInt("MATCHMAKING_ACTIVE"), 1);
    EXPECT_FLOAT_EQ(Net::CurrentRemainingSeconds(), 60.0f);

    // The entry charge.
    ASSERT_EQ(ChargeRequests(), 1);
    const auto charge = h.http().Last();
    EXPECT_EQ(charge.method, "POST");
    EXPECT_EQ(charge.url, StaticStrings::baseURL() + "api/join/game");
    EXPECT_EQ(charge.form, (http::Fields{{"playerid", "P-7"},
                                         {"bidamount", "10"},
                                         {"game_name", "Ludo Classic"},
                                         {"matchkey", "TwoPlayer10classicLudoMode"},
                                         {"variant", "classic"},
                                         {"maxplayers", "2"}}));
    ASSERT_EQ(charge.headers.size(), 2u);
    EXPECT_EQ(charge.headers[0], (std::pair<std::string, std::string>{"Authorization", "Bearer jwt-abc"}));
    EXPECT_EQ(charge.headers[1].first, "Idempotency-Key");
    // The key differs from charge to charge, so its length is all that can be checked here. Later
    // tests compare keys with one another.
    EXPECT_EQ(charge.headers[1].second.size(), 32u);
    // The request has no time limit of its own. An unanswered charge is dropped when the search
    // window ends, as a later test shows.
    EXPECT_EQ(charge.timeoutSeconds, 0);

    // The join.
    ASSERT_TRUE(h.RunUntil([&] { return net->LudoRoom != nullptr; }, 30));
    ASSERT_EQ(server->joins().size(), 1u);
    const auto& join = server->joins()[0];
    EXPECT_EQ(join.endpoint, ColyseusMode::ServerUrl());
    EXPECT_EQ(join.authToken, "jwt-abc");
    EXPECT_EQ(join.roomName, "ludo");
    // The values are typed here, unlike in the charge form: maxPlayers is the integer 2, where the
    // form carried the text "2". The ticket comes out of the charge's reply, which is why the join
    // cannot be sent before it.
    EXPECT_EQ(join.options, (RoomFields{{"jwt", std::string("jwt-abc")},
                                        {"matchKey", std::string("TwoPlayer10classicLudoMode")},
                                        {"variant", std::string("classic")},
                                        {"maxPlayers", 2},
                                        {"entryFee", 10},
                                        {"totalTurns", 12},
                                        {"matchTicket", std::string("T-1")}}));
    auto* room = server->LastRoom();
    // The stored balance is the one the charge reply reports, not a sum worked out locally from
    // the entry fee.
    EXPECT_EQ(Prefs::GetInt("Coins"), 90);
    EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsMatchId), "M-1");
    EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsMatchTicket), "T-1");
    EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsReconnectRoom), room->id());
    EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsReconnectToken), room->TokenOf(0)->token);
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "[COLYSEUS] join/game sent no server search window."));

    // The wait for the start.
    h.RunFor(2);
    // Being in a room is not enough to enter the match: two seconds in the "waiting" phase must
    // load nothing.
    EXPECT_TRUE(scenesLoaded.empty());
    room->Broadcast("match_started", R"({"turn":0,"names":["Me","Them"]})");
    ASSERT_TRUE(h.RunUntil([&] { return !scenesLoaded.empty(); }, 60));
    EXPECT_EQ(scenesLoaded, std::vector<std::string>{"LudoGame"});
    // "ended" is raised on success as well, so a listener can tell the outcome only by whether a
    // "failed" event came before it.
    EXPECT_EQ(Without("tick"), std::vector<std::string>{"ended"});
    EXPECT_FALSE(Net::matchFlowActive());
    EXPECT_EQ(Prefs::GetInt("MATCHMAKING_ACTIVE"), 0);
    EXPECT_EQ(Net::CurrentRemainingSeconds(), -1.0f);
    // The room stays held and goes to the adapter; the ticket stays for it.
    ASSERT_TRUE(net->LudoRoom);
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0], net->LudoRoom);
    EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsMatchTicket), "T-1");
    EXPECT_EQ(room->liveConnections(), 1);
    // The start came well before the 40 second mark at which bots are requested, so no such
    // request may have gone out.
    EXPECT_EQ(room->Count("force_bot_match"), 0);
}

INSTANTIATE_TEST_SUITE_P(Completions, SearchEndToEnd, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OffThread" : "Inline"; });

// ---- the entry charge ----

using SearchTest = RoomClientTest;

// A 500 or 502 reply counts as a failure to reach the back-end, just like a broken connection, and
// moves the charge to the next address. The attempts end at the first success, after three tries,
// or when there is no other address to go to.
TEST_F(SearchTest, ChargeTriesRotateMirrorsOnTransportFailuresWithOneIdempotencyKey) {
    struct Case {
        const char* name;
        bool mirrors;
        std::vector<http::Reply> replies;
        std::vector<std::string> bases;  // where each attempt went
        bool charged;
    };
    const std::string seed = StaticStrings::baseURL();
    const std::vector<Case> cases = {
        {"three failures over three addresses",
         true,
         {http::Reply::ConnectionFailure(), http::Reply::ConnectionFailure(), http::Reply::Status(502)},
         {seed, "http://m1.test/", "http://m2.test/"},
         false},
        {"no other mirror: one attempt", false, {http::Reply::ConnectionFailure()}, {seed}, false},
        {"a failure, then the mirror charges",
         true,
         {http::Reply::Status(500), http::Reply::Ok(ChargeBody())},
         {seed, "http://m1.test/"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Harness fresh;  // a fresh app per case
        auto rooms = LocalRoomServer::Install();
        engine::LogCapture caseLogs;
        std::vector<std::string> seen;
        Net::OnSearchFailed().Add([&](std::string r) { seen.push_back("failed " + r); });
        Net::OnSearchEnded().Add([&] { seen.push_back("ended"); });
        Prefs::SetString("JWT", "jwt-abc");
        if (c.mirrors) UseMirrors();
        size_t n = 0;
        // The at() call throws if the flow sends more requests than the case has replies, so an
        // attempt too many cannot pass unnoticed.
        fresh.http().Route("POST", "api/join/game", [&](const http::Request&) { return c.replies.at(n++); });
        Net::Ensure()->StartColyseusMatchFlow();
        fresh.RunFor(1);

        const auto sent = fresh.http().RequestsTo("api/join/game");
        ASSERT_EQ(sent.size(), c.bases.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].url, c.bases[i] + "api/join/game");
            // A charge may have been booked although its reply was lost. With the same key and the
            // same form on each address, the back-end can recognise the repeat and need not charge
            // twice.
            EXPECT_EQ(sent[i].Header("Idempotency-Key"), sent[0].Header("Idempotency-Key"));
            EXPECT_EQ(sent[i].form, sent[0].form);
        }
        EXPECT_TRUE(caseLogs.Contains(engine::LogLevel::Warning, "[COLYSEUS] join/game failed on " + seed + " ("));
        // The count in the log names the limit, not the addresses at hand: the case without
        // mirrors also reads "attempt 1/3", although no second one follows.
        EXPECT_TRUE(caseLogs.Contains(engine::LogLevel::Warning, "), attempt 1/3"));
        if (c.charged) {
            EXPECT_EQ(rooms->joins().size(), 1u);
            EXPECT_TRUE(seen.empty());
        } else {
            EXPECT_TRUE(rooms->joins().empty());
            EXPECT_EQ(seen, (std::vector<std::string>{"failed entry", "ended"}));
            EXPECT_TRUE(
                caseLogs.Contains(engine::LogLevel::Error, "[COLYSEUS] Entry charge failed on every endpoint."));
            EXPECT_TRUE(SessionKeysGone());
            EXPECT_FALSE(Net::matchFlowActive());
        }
    }
}

// A 200 reply may mean that the coins are already taken, so the charge is not repeated however odd
// the body is. Besides a page of HTML and a JSON list, fields of the wrong type count as
// unreadable: a ticket that is a number, or a match id that is an object.
TEST_F(SearchTest, AnUnreadableReplyIsNeverChargedASecondTime) {
    for (const char* body :
         {"<html>gateway</html>", "[1,2]", R"({"notice":"Coins Updated","totalcoin":"90","matchTicket":7781})",
          R"({"notice":"Coins Updated","totalcoin":"90","matchTicket":"T-1","matchId":{"id":1}})"}) {
        SCOPED_TRACE(body);
        testsupport::Harness fresh;
        auto rooms = LocalRoomServer::Install();
        engine::LogCapture caseLogs;
        std::vector<std::string> seen;
        Net::OnSearchFailed().Add([&](std::string r) { seen.push_back("failed " + r); });
        Net::OnSearchEnded().Add([&] { seen.push_back("ended"); });
        Prefs::SetString("JWT", "jwt-abc");
        // Mirrors are set up so that there is somewhere to rotate to. Without them a single
        // request would prove nothing.
        UseMirrors();
        const std::string base = StaticStrings::baseURL();
        fresh.http().Route("POST", "api/join/game", http::Reply::Ok(body));
        Net::Ensure()->StartColyseusMatchFlow();
        fresh.RunFor(2);
        EXPECT_EQ(fresh.http().Count("POST", "api/join/game"), 1);
        EXPECT_EQ(StaticStrings::baseURL(), base);  // no rotation either
        EXPECT_TRUE(caseLogs.Contains(engine::LogLevel::Error, "[COLYSEUS] Entry response parse failed: "));
        EXPECT_EQ(seen, (std::vector<std::string>{"failed entry", "ended"}));
        EXPECT_TRUE(rooms->joins().empty());
    }
}

// The notice is compared exactly, letter case included, and both "Coins Updated" and "Coin
// Updated" are accepted. The balance is handled apart from the verdict. A reply without a ticket
// still changes the coins from 55 to 90 although the search fails, while "12.5", "-40" and true
// leave 55 in place and the join goes on.
TEST_F(SearchTest, ChargeRepliesThatRefuseOrAccept) {
    struct Case {
        const char* name;
        std::string body;
        bool joins;
        int coins;  // the stored balance afterwards (55 before)
        const char* log;
    };
    const std::vector<Case> cases = {
        {"notice in another letter case", ChargeBody("coins updated"), false, 55,
         "[COLYSEUS] Entry rejected: coins updated"},
        {"no ticket", ChargeBody("Coins Updated", ""), false, 90, "[COLYSEUS] No entry ticket issued; cannot join."},
        {"the singular notice", ChargeBody("Coin Updated"), true, 90, nullptr},
        {"a balance that is not an integer", R"({"notice":"Coins Updated","totalcoin":"12.5","matchTicket":"T-1"})",
         true, 55, nullptr},
        {"a negative balance", R"({"notice":"Coins Updated","totalcoin":"-40","matchTicket":"T-1"})", true, 55,
         nullptr},
        {"a balance that is a flag", R"({"notice":"Coins Updated","totalcoin":true,"matchTicket":"T-1"})", true, 55,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Harness fresh;
        auto rooms = LocalRoomServer::Install();
        engine::LogCapture caseLogs;
        std::vector<std::string> seen;
        Net::OnSearchFailed().Add([&](std::string r) { seen.push_back("failed " + r); });
        Prefs::SetString("JWT", "jwt-abc");
        Prefs::SetInt("Coins", 55);
        fresh.http().Route("POST", "api/join/game", http::Reply::Ok(c.body));
        Net::Ensure()->StartColyseusMatchFlow();
        fresh.RunFor(1);
        EXPECT_EQ(rooms->joins().size(), c.joins ? 1u : 0u);
        EXPECT_EQ(Prefs::GetInt("Coins"), c.coins);
        if (c.joins) {
            EXPECT_TRUE(seen.empty());
        } else {
            EXPECT_EQ(seen, std::vector<std::string>{"failed entry"});
            // The refused cases alone reach this line, which is why the accepted ones can leave
            // their log text null.
            EXPECT_TRUE(caseLogs.Contains(engine::LogLevel::Error, c.log));
            EXPECT_TRUE(SessionKeysGone());
        }
    }
}

// The search window is the limit for the charge too. The reason reported is "entry", whereas a
// join cut off by the same window reports "timeout".
TEST_F(SearchTest, AChargeThatNeverAnswersFailsWhenTheSearchWindowEnds) {
    h.http().Route("POST", "api/join/game", http::Reply::Never());
    const double t0 = Now();
    net->StartColyseusMatchFlow();
    // Stopping a tenth of a second short shows that the search does not end early; the next lines
    // then pin the end to 60 seconds.
    h.RunFor(59.9);
    EXPECT_EQ(Count("ended"), 0);
    ASSERT_TRUE(h.RunUntil([&] { return Count("ended") == 1; }, 30));
    EXPECT_NEAR(Now() - t0, 60.0, 0.05);
    EXPECT_EQ(Without("tick"), (std::vector<std::string>{"failed entry", "ended"}));
    EXPECT_EQ(Count("tick 0"), 1);
    EXPECT_EQ(ChargeRequests(), 1);
    EXPECT_TRUE(
        logs.Contains(engine::LogLevel::Error, "[COLYSEUS] Entry charge got no reply before the search window ended."));
    EXPECT_FALSE(Net::matchFlowActive());
    EXPECT_EQ(h.http().PendingCount(), 0u);  // the request was dropped
}

// The window is the deadline minus the server's own time, in milliseconds, so the clock of the
// device plays no part. For example, 35500 - 5000 gives 30.5 seconds, and 901000 - 1000 gives 900,
// which is cut to 600. A difference below zero, or missing fields, leaves the 60 seconds the
// search began with.
TEST_F(SearchTest, TheBackEndMaySetTheSearchWindow) {
    struct Case {
        const char* name;
        std::string extra;
        double window;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"fifteen minutes are capped", R"("serverTime":1000,"searchDeadline":901000)", 600,
         "[COLYSEUS] server search window adopted: 600s"},
        {"thirty and a half seconds", R"("serverTime":5000,"searchDeadline":35500)", 30.5,
         "[COLYSEUS] server search window adopted: 30s"},
        {"a deadline before the server time", R"("serverTime":5000,"searchDeadline":4000)", 60,
         "[COLYSEUS] join/game sent no server search window."},
        {"no window fields", R"("wincoin":"0")", 60, "[COLYSEUS] join/game sent no server search window."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Harness fresh;
        auto rooms = LocalRoomServer::Install();
        // The join is held so that the search stays open after the charge and nothing but the
        // window can end it.
        rooms->QueueJoin(JoinOutcome::Hold());
        engine::LogCapture caseLogs;
        std::vector<int> ticks;
        Net::OnSearchTick().Add([&](float left) { ticks.push_back(static_cast<int>(std::ceil(left))); });
        Prefs::SetString("JWT", "jwt-abc");
        fresh.http().Route("POST", "api/join/game", http::Reply::Ok(ChargeBody("Coins Updated", "T-1", c.extra)));
        const double t0 = Now();
        Net::Ensure()->StartColyseusMatchFlow();
        ASSERT_TRUE(fresh.RunUntil([&] { return rooms->HeldJoins() == 1; }, 10));
        const double answeredAt = Now();
        EXPECT_TRUE(caseLogs.Contains(c.log));
        // An adopted window counts from the moment the reply arrived, while the standing one keeps
        // counting from the start of the search. The value 60 in the table therefore stands for
        // "not adopted".
        const double endsAt = c.window == 60 ? t0 + 60 : answeredAt + c.window;
        EXPECT_NEAR(Net::SearchEndsAt(), endsAt, 0.02);
        fresh.Step();
        if (c.window == 30.5) {
            EXPECT_EQ(ticks.back(), 31);  // reported on the next frame
        }
        fresh.RunFor(endsAt - Now() + 0.1);
        EXPECT_EQ(ticks.back(), 0);
        // The join that never answered is bounded by that window.
        EXPECT_FALSE(Net::matchFlowActive());
        EXPECT_TRUE(
            caseLogs.Contains(engine::LogLevel::Error,
                              "[COLYSEUS] The room server did not answer the join before the search window ended."));
    }
}

// The list is compared as a whole, so it proves three things at once: each second from 60 down to
// 0 is reported once, none is skipped, and no "failed" or "ended" comes between them.
TEST_F(SearchTest, TicksFollowTheRoundedUpSecondsAndEndWithOneZero) {
    const double t0 = Now();
    ASSERT_TRUE(SearchIntoWaitingRoom());
    // Getting into the room has already used some time, which is taken off so that the check falls
    // on the thirtieth second of the search.
    h.RunFor(30 - (Now() - t0));
    EXPECT_NEAR(Net::CurrentRemainingSeconds(), 30.0, 0.05);
    // This stops at about 60.5 seconds, which is past the window but before the second attempt
    // gives up at about 61. Running longer would let the search end and break the last check.
    h.RunFor(30.5);
    std::vector<std::string> expected;
    for (int s = 60; s >= 0; --s) expected.push_back("tick " + std::to_string(s));
    EXPECT_EQ(events, expected);
    EXPECT_EQ(Net::CurrentRemainingSeconds(), 0.0f);
    EXPECT_TRUE(Net::matchFlowActive());  // the window's end does not end the search in a room
}

TEST_F(SearchTest, AJoinThatNeverAnswersFailsWhenTheWindowEndsAndItsLateRoomIsLeft) {
    RouteCharge(ChargeBody());
    server->QueueJoin(JoinOutcome::Hold());
    const double t0 = Now();
    net->StartColyseusMatchFlow();
    h.RunFor(59.9);
    EXPECT_EQ(Count("ended"), 0);
    ASSERT_TRUE(h.RunUntil([&] { return Count("ended") == 1; }, 30));
    EXPECT_NEAR(Now() - t0, 60.0, 0.05);
    EXPECT_EQ(Without("tick"), (std::vector<std::string>{"failed timeout", "ended"}));
    EXPECT_FALSE(Net::matchFlowActive());

    // The late room is already in the "playing" phase, which would normally load the match at
    // once. It must be left all the same, because the search it belongs to is over.
    server->ReleaseHeldJoin(JoinOutcome::Accept().WithState(R"({"phase":"playing"})"));
    h.RunFor(1);
    auto* late = server->LastRoom();
    ASSERT_TRUE(late);
    ASSERT_EQ(late->leaves().size(), 1u);
    // A consented leave tells the server that the player meant to go, as opposed to a dropped
    // connection.
    EXPECT_TRUE(late->leaves()[0].consented);
    EXPECT_FALSE(net->LudoRoom);
    EXPECT_TRUE(scenesLoaded.empty());
    EXPECT_TRUE(logs.Contains("[COLYSEUS] a room arrived after nobody waited for it; leaving it."));
}

// Follows the idempotency key through four searches. The first is closed by the server and the
// second is cancelled, and neither spends the charge, so the first three requests share one key.
// The third search reaches its match, and the fourth must therefore send a new one.
TEST_F(SearchTest, AWaitingRoomClosedByTheServerFailsTheSearchAndTheNextSearchIsNotChargedAgain) {
    auto* first = SearchIntoWaitingRoom();
    ASSERT_TRUE(first);
    const std::string key = h.http().RequestsTo("api/join/game").at(0).Header("Idempotency-Key");
    ASSERT_FALSE(key.empty());
    first->Close();
    ASSERT_TRUE(h.RunUntil([&] { return Count("ended") == 1; }, 30));
    EXPECT_EQ(Without("tick"), (std::vector<std::string>{"failed closed", "ended"}));
    EXPECT_FALSE(net->LudoRoom);
    EXPECT_FALSE(Net::matchFlowActive());
    const size_t ticks = events.size();
    h.RunFor(2);
    EXPECT_EQ(events.size(), ticks) << "the countdown stops with the search";

    // The charge stands: the next search sends it under the same key, which
    // the back-end answers with the same ticket instead of a second charge.
    server->QueueJoin(JoinOutcome::Accept().WithState(R"({"phase":"waiting"})"));
    net->StartColyseusMatchFlow();
    ASSERT_TRUE(h.RunUntil([&] { return net->LudoRoom != nullptr; }, 60));
    const auto charges = h.http().RequestsTo("api/join/game");
    ASSERT_EQ(charges.size(), 2u);
    EXPECT_EQ(charges[1].Header("Idempotency-Key"), key);
    // Back still cancels the second search.
    engine::input::Inject::Key(engine::KeyCode::Escape);
    h.Step();
    EXPECT_TRUE(logs.Contains("[COLYSEUS] hardware Back pressed during search; cancelling."));
    EXPECT_FALSE(Net::matchFlowActive());

    // A search that reaches its match spends the charge: the next one is new.
    server->QueueJoin(JoinOutcome::Accept().WithState(R"({"phase":"playing"})"));
    h.RunFor(4);
    net->StartColyseusMatchFlow();
    ASSERT_TRUE(h.RunUntil([&] { return !scenesLoaded.empty(); }, 60));
    server->QueueJoin(JoinOutcome::Accept().WithState(R"({"phase":"waiting"})"));
    h.LoadScene("Home");
    // The match's room is still held at this point, and a start with a held room is refused as
    // "busy", so it has to be left first.
    net->LeaveLudoAsync();
    h.RunFor(4);
    net->StartColyseusMatchFlow();
    ASSERT_TRUE(h.RunUntil([&] { return h.http().RequestsTo("api/join/game").size() == 4; }, 60));
    const auto all = h.http().RequestsTo("api/join/game");
    // The second search was cancelled by Back, so its charge was still unspent when the third one
    // began.
    EXPECT_EQ(all[2].Header("Idempotency-Key"), key);
    EXPECT_NE(all[3].Header("Idempotency-Key"), key);
}

// ---- the join and the bot fallback ----

TEST_F(SearchTest, BotRequestAtFortySecondsThenASecondRoomWithForcedBots) {
    // With no opponent, the flow asks the waiting room for bots at 40 seconds. If the start has
    // still not come 8 seconds later, it leaves that room and joins another with bots forced from
    // the outset.
    const double t0 = Now();
    auto* first = SearchIntoWaitingRoom();
    ASSERT_TRUE(first);
    EXPECT_EQ(platform::FindRoomField(server->joins()[0].options, "forceBot"), nullptr);

    ASSERT_TRUE(h.RunUntil([&] { return first->Count("force_bot_match") == 1; }, 60 * 45));
    EXPECT_NEAR(Now() - t0, 40.0, 0.3);
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning,
                              "[COLYSEUS] 40s mark reached with no human opponent; forcing bot room."));

    ASSERT_TRUE(h.RunUntil([&] { return server->joins().size() == 2; }, 60 * 10));
    EXPECT_NEAR(Now() - t0, 48.0, 0.3);
    EXPECT_TRUE(
        logs.Contains(engine::LogLevel::Warning,
                      "[COLYSEUS] no match_started after bot fallback (attempt 1/2); retrying with a fresh room."));
    ASSERT_EQ(first->leaves().size(), 1u);
    EXPECT_TRUE(first->leaves()[0].consented);
    const auto& options = server->joins()[1].options;
    ASSERT_FALSE(options.empty());
    // The second join repeats the options of the first with forceBot added at the end; the first
    // join carried no such field at all.
    EXPECT_EQ(options.back(), (std::pair<std::string, platform::RoomValue>{"forceBot", true}));

    // The room id is compared as well, since a room being held does not by itself show that the
    // second one has replaced the first.
    ASSERT_TRUE(h.RunUntil([&] { return net->LudoRoom && net->LudoRoom->Id() != first->id(); }, 30));
    auto* second = server->LastRoom();
    EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsReconnectRoom), second->id());
    second->SetState(R"({"phase":"playing"})");  // the start seen in the state alone also counts
    ASSERT_TRUE(h.RunUntil([&] { return !scenesLoaded.empty(); }, 60));
    EXPECT_EQ(scenesLoaded, std::vector<std::string>{"LudoGame"});
    EXPECT_EQ(Without("tick"), std::vector<std::string>{"ended"});
    EXPECT_EQ(first->Count("force_bot_match"), 1);
}

// Neither room ever starts. The window runs out at 60 seconds and gives its single "tick 0", but
// the search ends with the second attempt: 48 + 13 = 61 seconds.
TEST_F(SearchTest, NoStartInEitherAttemptEndsWithTimeout) {
    const double t0 = Now();
    auto* first = SearchIntoWaitingRoom();
    ASSERT_TRUE(first);
    ASSERT_TRUE(h.RunUntil([&] { return Count("ended") > 0; }, 60 * 80));
    // Attempt 2 joins at about 48 s and gives up 13 s after it looked at the clock.
    EXPECT_NEAR(Now() - t0, 61.0, 0.5);
    EXPECT_EQ(Without("tick"), (std::vector<std::string>{"failed timeout", "ended"}));
    EXPECT_EQ(Count("tick 0"), 1);
    ASSERT_EQ(server->Rooms().size(), 2u);
    for (auto* room : server->Rooms()) EXPECT_EQ(room->liveConnections(), 0);
    // One bot request per attempt; the window's end found one already made.
    EXPECT_EQ(server->Rooms()[0]->Count("force_bot_match"), 1);
    // The second room is sent the request too, although it was joined with forceBot.
    EXPECT_EQ(server->Rooms()[1]->Count("force_bot_match"), 1);
    EXPECT_FALSE(logs.Contains("search window elapsed"));
    EXPECT_EQ(net->LudoRoom, nullptr);
    // The stored ticket and reconnect keys are removed even though the log calls the ticket still
    // valid.
    EXPECT_TRUE(SessionKeysGone());
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                              "[COLYSEUS] matchmaking gave up after 2 attempts; the entry ticket is still valid."));
    EXPECT_TRUE(scenesLoaded.empty());
}

TEST_F(SearchTest, AJoinThatStartsAfterTheBotMarkForcesBots) {
    // The reply takes 41 seconds, so the first join begins after the 40 second mark and has to ask
    // for bots in its own options. Holding the join keeps the flow from moving on while these are
    // read.
    h.http().Route("POST", "api/join/game", http::Reply::Ok(ChargeBody()).After(41));
    server->QueueJoin(JoinOutcome::Hold());
    net->StartColyseusMatchFlow();
    ASSERT_TRUE(h.RunUntil([&] { return server->joins().size() == 1; }, 60 * 45));
    ASSERT_NE(platform::FindRoomField(server->joins()[0].options, "forceBot"), nullptr);
}

// A join that fails outright uses up one of the two attempts. The next one forces bots although
// the 40 second mark is far off, and the screen hears nothing of the failure: no "failed" event is
// raised as long as an attempt is left.
TEST_F(SearchTest, AFailedJoinIsFollowedByTheSecondAttempt) {
    RouteCharge(ChargeBody());
    server->QueueJoin(JoinOutcome::Fail("socket closed"));
    server->QueueJoin(JoinOutcome::Accept().WithState(R"({"phase":"playing"})"));
    net->StartColyseusMatchFlow();
    ASSERT_TRUE(h.RunUntil([&] { return !scenesLoaded.empty(); }, 60));
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "[COLYSEUS] Matchmaking failed (attempt 1/2): socket closed"));
    ASSERT_EQ(server->joins().size(), 2u);
    EXPECT_NE(platform::FindRoomField(server->joins()[1].options, "forceBot"), nullptr);
    EXPECT_EQ(Without("tick"), std::vector<std::string>{"ended"});
}

// A reconnect needs a room id and a token that belong together. If the new room brings no token,
// the stored one has to be deleted, or it would be paired with the id of a room it was not issued
// for.
TEST_F(SearchTest, ARoomWithoutATokenDoesNotKeepAnOlderToken) {
    Prefs::SetString(ColyseusMode::PrefsReconnectToken, "old-token");
    RouteCharge(ChargeBody());
    server->QueueJoin(JoinOutcome::Accept().WithoutToken().WithState(R"({"phase":"waiting"})"));
    net->StartColyseusMatchFlow();
    ASSERT_TRUE(h.RunUntil([&] { return net->LudoRoom != nullptr; }, 30));
    h.Step();
    EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsReconnectRoom), server->LastRoom()->id());
    EXPECT_FALSE(Prefs::HasKey(ColyseusMode::PrefsReconnectToken));
}

// ---- refusals at the start ----

TEST_F(SearchTest, RefusedStartsTellTheContestScreen) {
    // Maintenance: no request, the panel is told to close.
    content::RemoteConfigDto config;
    config.maintenance = true;
    config.message = "Back at five";
    content::RemoteConfig::Apply(&config, "v9");
    net->StartColyseusMatchFlow();
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "[MAINTENANCE] match flow refused: Back at five"));
    // There is no tick here: maintenance is checked before the countdown begins and before the
    // active flag is written. The missing login below is found later, after the first "tick 60".
    EXPECT_EQ(events, (std::vector<std::string>{"failed maintenance", "ended"}));
    EXPECT_EQ(ChargeRequests(), 0);
    EXPECT_FALSE(Prefs::HasKey("MATCHMAKING_ACTIVE"));
    // Maintenance has to be lifted again, or the starts that follow would be refused for this
    // reason and not for their own.
    config.maintenance = false;
    content::RemoteConfig::Apply(&config, "v10");

    // No access token at all.
    events.clear();
    Prefs::DeleteKey("JWT");
    // The access token is looked for under two keys, so both are removed. Further down, "token"
    // alone is enough for the charge to be authorised.
    Prefs::DeleteKey("token");
    net->StartColyseusMatchFlow();
    EXPECT_EQ(events, (std::vector<std::string>{"tick 60", "failed login", "ended"}));
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "[COLYSEUS] Login token missing, cannot matchmake."));
    EXPECT_EQ(ChargeRequests(), 0);
    EXPECT_FALSE(Net::matchFlowActive());
    EXPECT_EQ(Prefs::GetInt("MATCHMAKING_ACTIVE"), 0);

    // A duplicate start while the search runs: the running search keeps the panel.
    Prefs::SetString("token", "legacy-jwt");
    events.clear();
    RouteCharge(ChargeBody());
    server->QueueJoin(JoinOutcome::Accept().WithState(R"({"phase":"playing"})"));
    net->StartColyseusMatchFlow();
    net->StartColyseusMatchFlow();
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning,
                              "[COLYSEUS] Matchmaking already in progress; ignoring duplicate join."));
    // The refused duplicate raises no event at all. An "ended" from it would close the panel of
    // the search that is still running.
    EXPECT_EQ(events, std::vector<std::string>{"tick 60"});
    EXPECT_EQ(ChargeRequests(), 1);
    EXPECT_EQ(h.http().Last().Header("Authorization"), "Bearer legacy-jwt");
    ASSERT_TRUE(h.RunUntil([&] { return !scenesLoaded.empty(); }, 60));

    // A room still held with no search running: the new panel would wait for ever.
    events.clear();
    // The match has loaded and its room is still held, so this start is refused before it costs
    // the player a charge.
    net->StartColyseusMatchFlow();
    EXPECT_EQ(events, (std::vector<std::string>{"failed busy", "ended"}));
    EXPECT_EQ(ChargeRequests(), 1);
}

// ---- cancel at each stage ----

TEST_F(SearchTest, CancelAtEachStageLeavesNoRoomNoKeysAndEndsTheSearch) {
    enum class Stage { Charging, Joining, Waiting };
    for (Stage stage : {Stage::Charging, Stage::Joining, Stage::Waiting}) {
        SCOPED_TRACE(static_cast<int>(stage));
        testsupport::Harness fresh;
        engine::SceneManager::RegisterScene("LudoGame", [] {});
        auto rooms = LocalRoomServer::Install();
        engine::LogCapture caseLogs;
        std::vector<std::string> seen;
        Net::OnSearchFailed().Add([&](std::string r) { seen.push_back("failed " + r); });
        Net::OnSearchEnded().Add([&] { seen.push_back("ended"); });
        Prefs::SetString("JWT", "jwt-abc");
        // An old ticket is planted so that the check for removed keys means something in the
        // charging stage too, where no new ticket has been stored yet.
        Prefs::SetString(ColyseusMode::PrefsMatchTicket, "T-old");
        auto* m = Net::Ensure();
        auto charge = http::Reply::Ok(ChargeBody());
        // Five seconds put the reply after the cancel at one second, and inside the six seconds
        // that run afterwards.
        if (stage == Stage::Charging) charge.After(5);
        fresh.http().Route("POST", "api/join/game", charge);
        rooms->QueueJoin(stage == Stage::Joining ? JoinOutcome::Hold()
                                                 : JoinOutcome::Accept().WithState(R"({"phase":"waiting"})"));
        m->StartColyseusMatchFlow();
        fresh.RunFor(1);
        if (stage == Stage::Joining) {
            ASSERT_EQ(rooms->HeldJoins(), 1u);
        }
        if (stage == Stage::Waiting) {
            ASSERT_TRUE(m->LudoRoom);
        }

        m->CancelMatchmaking();
        EXPECT_EQ(seen, std::vector<std::string>{"ended"});  // at once, for every listener
        EXPECT_EQ(m->LudoRoom, nullptr);
        EXPECT_TRUE(SessionKeysGone());
        EXPECT_FALSE(Net::matchFlowActive());

        // The held join is answered with a match already in play, the case in which the flow would
        // otherwise go straight to loading the scene.
        if (stage == Stage::Joining) rooms->ReleaseHeldJoin(JoinOutcome::Accept().WithState(R"({"phase":"playing"})"));
        fresh.RunFor(6);
        // The stage found itself cancelled, cleaned up again and ended again.
        EXPECT_EQ(seen, (std::vector<std::string>{"ended", "ended"}));
        EXPECT_EQ(m->LudoRoom, nullptr);
        EXPECT_TRUE(SessionKeysGone());
        EXPECT_EQ(fresh.engine().activeScene().name(), "");  // "LudoGame" never loaded
        // A cancel during the charge prevents the join from being sent at all, even though the
        // charge is answered later.
        EXPECT_EQ(rooms->joins().size(), stage == Stage::Charging ? 0u : 1u);
        for (auto* r : rooms->Rooms()) EXPECT_EQ(r->liveConnections(), 0);
        EXPECT_TRUE(caseLogs.Contains("[COLYSEUS] matchmaking cancelled by the player; sessions purged."));
        if (stage == Stage::Joining) {
            EXPECT_TRUE(caseLogs.Contains(
                "[COLYSEUS] match found after cancel; leaving immediately without loading the scene."));
        }
        if (stage == Stage::Waiting) {
            EXPECT_TRUE(caseLogs.Contains("[COLYSEUS] cancelled while waiting in room; leaving immediately."));
        }
    }
}

// Two searches overlap here: the first is cancelled while its join is open, and the second is
// already waiting in a room when that join is answered. The late room has to be left without
// touching what the two share, namely the held room, the stored keys and the active flag.
TEST_F(SearchTest, ASupersededSearchsLateJoinLeavesTheNewerSearchAlone) {
    RouteCharge(ChargeBody());
    server->QueueJoin(JoinOutcome::Hold());
    server->QueueJoin(JoinOutcome::Accept().WithState(R"({"phase":"waiting"})"));
    net->StartColyseusMatchFlow();
    ASSERT_TRUE(h.RunUntil([&] { return server->HeldJoins() == 1; }, 30));
    net->CancelMatchmaking();

    // The cancel raised an "ended" of its own. Clearing it lets the count further down speak for
    // the newer search alone.
    events.clear();
    net->StartColyseusMatchFlow();
    ASSERT_TRUE(h.RunUntil([&] { return net->LudoRoom != nullptr; }, 30));
    const std::string newer = net->LudoRoom->Id();
    ASSERT_EQ(server->joins().size(), 2u);
    EXPECT_EQ(server->joins()[1].roomId, newer);

    // The old search's join is answered only now.
    server->ReleaseHeldJoin(JoinOutcome::Accept().WithState(R"({"phase":"waiting"})"));
    h.RunFor(1);
    auto* late = server->Room(server->joins()[0].roomId);
    ASSERT_TRUE(late);
    EXPECT_NE(late->id(), newer);
    EXPECT_EQ(late->liveConnections(), 0);  // left at once
    ASSERT_TRUE(net->LudoRoom);
    EXPECT_EQ(net->LudoRoom->Id(), newer);
    EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsReconnectRoom), newer);
    EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsMatchTicket), "T-1");
    EXPECT_TRUE(Net::matchFlowActive());
    EXPECT_EQ(Prefs::GetInt("MATCHMAKING_ACTIVE"), 1);
    // After a plain cancel the old stage raises a second "ended" when it winds down. Here that
    // would close the newer search's panel, so it must stay silent.
    EXPECT_EQ(Count("ended"), 0);

    // The newer search is then taken to its match, which shows that it was still listening to its
    // room and not merely left in place.
    server->Room(newer)->Broadcast("match_started", R"({"turn":1})");
    ASSERT_TRUE(h.RunUntil([&] { return !scenesLoaded.empty(); }, 60));
    EXPECT_EQ(Without("tick"), std::vector<std::string>{"ended"});
    EXPECT_EQ(server->Room(newer)->liveConnections(), 1);
}

}  // namespace
}  // namespace orvistar::testing
