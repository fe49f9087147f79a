// One win report at most and exactly one history per match, whichever way
// the match ends on the match screen, alone or one end after another.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/ludo/match_end_fixture.h"

namespace orvistar {
namespace {

using testing_match_end::FieldOf;
using testing_match_end::kHistory;
using testing_match_end::kStatus;
using testing_match_end::MatchEndFixture;

// Each row lists seats and a sequence of ends, run one after another on the same match, and the
// totals are counted after the last one. A second end must add neither a report nor a history.
TEST(MatchEndReports, EveryEndPathSendsOneWinReportAtMostAndOneHistory) {
    using F = MatchEndFixture;
    auto serverFinish = [](std::vector<std::string> ids) {
        // The ids are captured by value because the step runs long after serverFinish has
        // returned. Players are looked up inside the step, since the fixture does not exist yet
        // while the table is built.
        return [ids](F& f) {
            std::vector<std::shared_ptr<PlayerObject>> ranked;
            for (const auto& id : ids) ranked.push_back(f.Player(id));
            f.gui->ShowServerFinishWindow(ranked);
        };
    };
    // The Timer-Ludo clock runs down to 0 (or stops early at an open window).
    auto clockEnd = [](F& f) {
        // Time runs in half-second steps until the clock reads 0 or its panel is hidden, which
        // happens early if the finish window is already open.
        f.h.RunUntil([&] { return f.gui->Timer == 0 || !f.gui->GameClockPanel()->activeSelf(); }, 2000, 0.5);
        ASSERT_TRUE(f.gui->FinishWindowActive);
        f.h.RunFor(3, 0.5);  // nothing ends twice
    };
    struct Path {
        const char* what;
        std::vector<std::string> ids;
        std::vector<bool> bots;
        std::vector<std::function<void(F&)>> steps;
        // Null means that no win report may be sent at all.
        const char* winReportFor;  // or none
        const char* historyStatus;
    };
    // The bot row gives the bot 9 points so that it leads. The other clock rows leave the seats at
    // their starting scores, where a tie goes to me, the earlier id. After a quit the history
    // stays a loss even if the server then ranks the player first.
    const Path paths[] = {
        {"server finish, the player first", {"me", "op"}, {}, {serverFinish({"me", "op"})}, "me", "win"},
        {"server finish, the player second", {"me", "op"}, {}, {serverFinish({"op", "me"})}, nullptr, "loss"},
        {"server finish twice",
         {"me", "op"},
         {},
         {serverFinish({"me", "op"}), serverFinish({"me", "op"})},
         "me",
         "win"},
        {"clock end, the player ahead", {"me", "op"}, {}, {clockEnd}, "me", "win"},
        {"clock end, a bot ahead",
         {"me", "b1_BOT"},
         {false, true},
         {[](F& f) { f.SetScore("b1_BOT", 9); }, clockEnd},
         "b1",
         "loss"},
        {"clock end, then the server's finish", {"me", "op"}, {}, {clockEnd, serverFinish({"me", "op"})}, "me", "win"},
        {"server finish, then the clock runs out",
         {"me", "op"},
         {},
         {serverFinish({"me", "op"}), clockEnd},
         "me",
         "win"},
        {"quit, then the server ranks the player first",
         {"me", "op"},
         {},
         {[](F& f) { f.gui->LeaveGame(false); }, serverFinish({"me", "op"})},
         nullptr,
         "loss"},
        {"quit pressed twice",
         {"me", "op"},
         {},
         {[](F& f) { f.gui->LeaveGame(false); }, [](F& f) { f.gui->LeaveGame(false); }},
         nullptr,
         "loss"},
        {"leave from the finish window",
         {"me", "op"},
         {},
         {serverFinish({"me", "op"}), [](F& f) { f.gui->LeaveGame(true); }},
         "me",
         "win"},
        {"the opponent drops", {"me", "op"}, {}, {[](F& f) { f.Panel("op")->PlayerLeftRoom(true); }}, "me", "win"},
        {"the opponent drops after the clock end",
         {"me", "op"},
         {},
         {clockEnd, [](F& f) { f.Panel("op")->PlayerLeftRoom(true); }},
         "me",
         "win"},
        {"three of four drop",
         {"me", "p2", "p3", "p4"},
         {},
         {[](F& f) {
             // The three seats drop within one step, with no frames run in between, so their ends
             // fall together.
             for (const char* id : {"p2", "p3", "p4"}) f.Panel(id)->PlayerLeftRoom(true);
         }},
         "me",
         "win"},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.what);
        MatchEndFixture f;
        std::vector<bool> bots = path.bots;
        // An empty list becomes one false per seat, so every seat counts as human.
        bots.resize(path.ids.size(), false);
        f.Begin(path.ids.size() == 2 ? MyGameType::TwoPlayer : MyGameType::FourPlayer, {path.ids, {}, bots},
                /*timerLudo=*/true);
        for (const auto& step : path.steps) {
            step(f);
            // Settling after each step lets the requests of one end go out before the next end
            // starts.
            f.Settle();
        }
        auto reports = f.Sent(kStatus);
        if (path.winReportFor) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(FieldOf(reports[0], "playerid"), path.winReportFor);
        } else {
            EXPECT_TRUE(reports.empty());
        }
        auto histories = f.Sent(kHistory);
        // Exactly one is required here, where the win report may be missing, because a lost match
        // is recorded too.
        ASSERT_EQ(histories.size(), 1u);
        EXPECT_EQ(FieldOf(histories[0], "status"), path.historyStatus);
    }
}

}  // namespace
}  // namespace orvistar
