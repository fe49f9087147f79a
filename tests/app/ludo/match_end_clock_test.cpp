// The clock end of a Timer-Ludo match: the seats ranked by score, the top
// seat recorded as first finisher, the finish window opened, and the one
// win report of the match; the finish check and the league points.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/ludo/match_end_fixture.h"

namespace orvistar {
namespace {

using engine::LogCapture;
using testing_match_end::FieldOf;
using testing_match_end::kHistory;
using testing_match_end::kStatus;
using testing_match_end::MatchEndFixture;

// Every row runs the whole clock end by calling GameOver directly, with the scores written onto
// the panels beforehand. In a row, ids, bots and scores share one index, while ps is in rank order
// and holds four entries, blank past the number of seats.
TEST(MatchEndClock, TheTopScoreWinsAndOnlyItsOwnerIsReported) {
    struct Case {
        const char* what;
        MyGameType type;
        std::vector<std::string> ids;
        std::vector<bool> bots;
        std::vector<int> scores;  // by ids
        const char* title;
        std::vector<std::string> ps;
        const char* firstFinisher;
        const char* windowStatus;
        // Null means the local device must stay silent; wintype is then null too and is not read.
        const char* reportFor;  // playerid of the one win report, or none
        const char* wintype;
    };
    const auto Two = MyGameType::TwoPlayer, Four = MyGameType::FourPlayer;
    // In the bot row the bot leads 30 to 10, so the position labels read 30 then 10. The finisher
    // list keeps the full id b1_BOT, while the win report names b1, without the suffix. The local
    // device sends that report although its own player lost.
    const Case cases[] = {
        {"two players, the local player ahead",
         Two,
         {"me", "op"},
         {false, false},
         {40, 25},
         "Game Over",
         {"40", "25", "", ""},
         "me",
         "win",
         "me",
         "twoplayerwin"},
        {"two players, a bot ahead",
         Two,
         {"me", "b1_BOT"},
         {false, true},
         {10, 30},
         "Game Over",
         {"30", "10", "", ""},
         "b1_BOT",
         "loss",
         "b1",
         "twoplayerwin"},
        // The winner's own device reports a human's win.
        {"two players, a human ahead",
         Two,
         {"me", "op"},
         {false, false},
         {10, 30},
         "Game Over",
         {"30", "10", "", ""},
         "op",
         "loss",
         nullptr,
         nullptr},
        {"four players, the local player ahead",
         Four,
         {"me", "p2", "p3", "p4"},
         {false, false, false, false},
         {50, 20, 35, 5},
         "You win this Match",
         {"50", "35", "20", "5"},
         "me",
         "win",
         "me",
         "fourplayerwin"},
        {"four players, the local player behind",
         Four,
         {"me", "p2", "p3", "p4"},
         {false, false, false, false},
         {20, 50, 35, 5},
         "Game Over",
         {"50", "35", "20", "5"},
         "p2",
         "loss",
         nullptr,
         nullptr},
        // Ties go to the earlier slot of the id-sorted roster on every device,
        // so exactly one device claims the win, the one the window names.
        {"a tie with the local player in the later slot",
         Two,
         {"aa", "me"},
         {false, false},
         {20, 20},
         "Game Over",
         {"20", "20", "", ""},
         "aa",
         "loss",
         nullptr,
         nullptr},
        {"a tie with the local player in the earlier slot",
         Two,
         {"me", "zz"},
         {false, false},
         {20, 20},
         "Game Over",
         {"20", "20", "", ""},
         "me",
         "win",
         "me",
         "twoplayerwin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A finisher is recorded once per scene and the sent requests add up, so each row needs
        // its own fixture.
        MatchEndFixture f;
        f.Begin(c.type, {c.ids, {}, c.bots});
        // Scores can be set after Begin and not before it, because they live on the seat panels of
        // the loaded scene.
        for (size_t i = 0; i < c.ids.size(); ++i) f.SetScore(c.ids[i], c.scores[i]);

        f.gui->GameOver();
        f.Settle();

        EXPECT_EQ(f.gui->GameFinishTitle->text(), c.title);
        EXPECT_TRUE(f.gui->positionwindow->activeSelf());
        EXPECT_EQ(f.PositionScores(), c.ps);
        // An assertion that stops the test is needed here, since front() on an empty list is
        // undefined.
        ASSERT_FALSE(f.gui->playersFinished.empty());
        EXPECT_EQ(f.FinishIds().front(), c.firstFinisher);
        auto* first = f.Panel(c.firstFinisher);
        // Recording the first finisher closes the seat: it stops being active, shows the crown and
        // position badge, and its name label is blanked.
        EXPECT_TRUE(first->finished);
        EXPECT_FALSE(first->Active);
        EXPECT_TRUE(first->Crown->activeSelf());
        EXPECT_TRUE(first->Position->activeSelf());
        EXPECT_EQ(first->NameText(), "");
        // The conversion to std::string makes this a comparison of the text; two const char
        // pointers would compare addresses.
        const bool won = std::string(c.windowStatus) == "win";
        EXPECT_EQ(f.gui->iFinished, won);
        EXPECT_EQ(f.gui->WinSound->isPlaying(), won);

        // The window opens for a losing local player too, and in a four-seat match without waiting
        // for the other seats to finish.
        EXPECT_TRUE(f.gui->FinishWindowActive);
        EXPECT_TRUE(f.Window()->Window->activeInHierarchy());
        EXPECT_EQ(f.Window()->status, c.windowStatus);

        auto reports = f.Sent(kStatus);
        if (c.reportFor) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(FieldOf(reports[0], "playerid"), c.reportFor);
            EXPECT_EQ(FieldOf(reports[0], "entrycoin"), "10");
            // The 8 matches the fixture's first prize of 18 less the entry of 10.
            EXPECT_EQ(FieldOf(reports[0], "winamount"), "8");
            EXPECT_EQ(FieldOf(reports[0], "status"), "win");
            EXPECT_EQ(FieldOf(reports[0], "wintype"), c.wintype);
        } else {
            EXPECT_TRUE(reports.empty());
        }
        // The history goes out once in every row and follows the local player's result. After a
        // bot's win the report therefore says win while the history says loss.
        auto histories = f.Sent(kHistory);
        ASSERT_EQ(histories.size(), 1u);
        EXPECT_EQ(FieldOf(histories[0], "status"), c.windowStatus);
    }
}

// With a list loaded, the report takes its first entry, bot-9001. Without one it falls back to the
// winner's own id with the suffix removed, so b7_BOT becomes b7.
TEST(MatchEndClock, TheBotWinGoesToTheBackEndsBotIdElseTheWinnersOwnId) {
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "bot list loaded" : "no bot list");
        MatchEndFixture f;
        // The list sits on the GameManager singleton, so it is cleared before the branch that may
        // fill it; otherwise the second pass could see the first pass's ids.
        GameManager::Instance().botid.clear();
        if (listed) GameManager::Instance().botid = {std::string("bot-9001"), std::string("bot-9002")};
        f.Begin(MyGameType::TwoPlayer, {{"me", "b7_BOT"}, {}, {false, true}});
        f.SetScore("b7_BOT", 12);
        f.gui->GameOver();
        f.Settle();
        auto reports = f.Sent(kStatus);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(FieldOf(reports[0], "playerid"), listed ? "bot-9001" : "b7");
        // The replaced id is used for the report alone. The losing human is not added to the
        // finishers, unlike a losing bot, which the next test finds behind the winner.
        EXPECT_EQ(f.FinishIds(), (std::vector<std::string>{"b7_BOT"}));
    }
}

TEST(MatchEndClock, ABotStillPlayingIsRankedBehindTheLocalWinner) {
    MatchEndFixture f;
    f.Begin(MyGameType::TwoPlayer, {{"me", "b1_BOT"}, {}, {false, true}});
    f.SetScore("me", 40);
    f.SetScore("b1_BOT", 10);
    // The capture starts before GameOver so that the line logged during the finish falls inside
    // it.
    LogCapture log;
    f.gui->GameOver();
    f.Settle();
    EXPECT_EQ(f.FinishIds(), (std::vector<std::string>{"me", "b1_BOT"}));
    EXPECT_TRUE(f.Panel("b1_BOT")->finished);
    EXPECT_TRUE(log.Contains("Stop and finish game 4True"));
    EXPECT_EQ(f.Window()->status, "win");
    // Two seats are now recorded as finished, yet the match still yields a single report and a
    // single history.
    EXPECT_EQ(f.WinReports(), 1);
    EXPECT_EQ(f.Histories(), 1);
}

// Two separate guards are tested, each on its own fixture. Both leave the window closed, so the
// log text is what tells which guard stopped the check.
TEST(MatchEndClock, TheFinishCheckWaitsForTheFirstTurnAndTwoSeats) {
    {
        MatchEndFixture f;
        // Begin would apply the first turn and insist that all players are ready, so the seats are
        // laid out by hand and left just short of that point.
        GameManager::Instance().type = MyGameType::TwoPlayer;
        f.Load("me");
        f.HandOver({{"me", "op"}, {}, {}}, 0);
        ASSERT_FALSE(f.gui->AllPlayersReady);
        f.gui->ActivePlayersInRoom = 1;
        LogCapture log;
        f.gui->CheckPlayersIfShouldFinishGame(true);
        EXPECT_TRUE(log.Contains("[FINISH CHECK] Ignored because all players are not ready yet."));
        EXPECT_FALSE(f.gui->FinishWindowActive);
    }
    {
        MatchEndFixture f;
        f.Begin(MyGameType::TwoPlayer, {{"me", "op"}, {}, {}});
        // The roster is cut after Begin, when the readiness guard has already been satisfied, so
        // the check gets as far as counting players.
        f.gui->playerObjects.resize(1);
        f.gui->ActivePlayersInRoom = 0;
        LogCapture log;
        f.gui->CheckPlayersIfShouldFinishGame(true);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                                 "[FINISH CHECK] Ignored because valid player count is less than 2."));
        EXPECT_FALSE(f.gui->FinishWindowActive);
    }
}

TEST(MatchEndClock, AFinishedPlayerWatchingOthersGetsTheTipButton) {
    MatchEndFixture f;
    f.Begin(MyGameType::FourPlayer, {{"me", "p2", "p3", "p4"}, {}, {}});
    // Hidden first, so that the later check proves SetFinishGame showed the button.
    f.gui->TIPButtonObject->SetActive(false);
    f.gui->SetFinishGame("me", true);
    // One of four seats has finished, 4 - 1 = 3, which is enough for play to go on without the
    // finish window.
    EXPECT_EQ(f.gui->ActivePlayersInRoom, 3);
    EXPECT_TRUE(f.gui->TIPButtonObject->activeSelf());
    EXPECT_FALSE(f.gui->FinishWindowActive);
    // Comparing the whole list also proves the keep-alive was requested exactly once.
    EXPECT_EQ(f.relay.keepAlive, (std::vector<int>{180}));
    // Once per scene: a second finisher is not recorded.
    f.gui->SetFinishGame("p2", false);
    EXPECT_EQ(f.FinishIds(), (std::vector<std::string>{"me"}));
    EXPECT_FALSE(f.Panel("p2")->finished);
}

TEST(MatchEndClock, AFinisherMissingFromTheRosterIsSlotZero) {
    MatchEndFixture f;
    f.Begin(MyGameType::FourPlayer, {{"me", "p2", "p3", "p4"}, {}, {}});
    f.gui->SetFinishGame("nobody", false);
    // The expected id is read from slot zero instead of being written out, so the test does not
    // depend on how the seats are ordered.
    EXPECT_EQ(f.FinishIds(), (std::vector<std::string>{f.gui->playerObjects[0]->id}));
    EXPECT_TRUE(f.gui->playerObjects[0]->AvatarObject->GetComponent<PlayerAvatarController>()->Crown->activeSelf());
}

TEST(MatchEndClock, ALeagueMatchSendsPointsPerPlayerAndNoMoney) {
    MatchEndFixture f;
    auto& gm = GameManager::Instance();
    // The league flag and id are in place before Begin lays out the match.
    gm.isLeague = true;
    gm.league_id = std::string("L-5");
    f.Begin(MyGameType::TwoPlayer, {{"me", "op"}, {"Asha Rao", "Ravi"}, {}});
    f.SetScore("me", 40);
    f.SetScore("op", 25);
    f.gui->GameOver();
    f.Settle();

    auto mine = f.Sent("api/player/updateleaguepoint");
    // The opponents' path begins with this same text, so a count of 1 relies on RequestsTo
    // matching the whole path.
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].form, (engine::http::Fields{{"playerid", "me"}, {"points", "40"}, {"league_id", "L-5"}}));
    auto others = f.Sent("api/player/updateleaguepointbot");
    ASSERT_EQ(others.size(), 1u);
    // The opponent's points travel under the seat's name in the playerid field, not under its id
    // op, whereas the local player's request carries the id me.
    EXPECT_EQ(others[0].form, (engine::http::Fields{{"playerid", "Ravi"}, {"points", "25"}, {"league_id", "L-5"}}));
    // The window's report of a league win carries no amounts.
    auto reports = f.Sent(kStatus);
    ASSERT_EQ(reports.size(), 1u);
    // An ordinary win with the fixture's amounts would report 8 here.
    EXPECT_EQ(FieldOf(reports[0], "winamount"), "0");
}

}  // namespace
}  // namespace orvistar
