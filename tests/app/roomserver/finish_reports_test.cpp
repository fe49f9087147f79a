// Whatever way a room-server match ends for the player, the back-end gets
// at most one win report (only for a win) and exactly one history.
#include <functional>
#include <ostream>
#include <string>

#include "app/ludo/game_gui_controller.h"
#include "app/ludo/player_avatar_controller.h"
#include "tests/app/roomserver/finish_fixture.h"

namespace orvistar::adapter_testing {
namespace {

class FinishReportsTest;

struct ReportCase {
    const char* label;
    std::function<void(FinishReportsTest&)> end;
    int winReports;
    int histories;
    bool sheet;
    std::string historyStatus;  // "win" or "loss"
    int window = -1;  // the ranked finish window open (1) or not (0); -1 not checked
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.label; }

class FinishReportsTest : public FinishTest, public ::testing::WithParamInterface<ReportCase> {
public:
    using FinishTest::Eliminate;
    using FinishTest::Finish;
    // The Timer-Ludo game clock ends with the player ahead on points.
    void ScoreThePlayerAhead() {
        state.seats[1].score = 50;
        state.seats[0].score = 10;
        PanelOfSeat(1)->Score = 50;
        PanelOfSeat(0)->Score = 10;
    }
    void ClockEndWithThePlayerAhead() {
        ScoreThePlayerAhead();
        Gui()->GameOver();
        Deliver();
    }
    void LeaveFromTheWindow() {
        Gui()->LeaveGame(true);
        Deliver(2);
    }
    void QuitHere() {
        Gui()->LeaveGame(false);
        Deliver();
    }
};

TEST_P(FinishReportsTest, OneWinReportAtMostAndOneHistory) {
    const auto& c = GetParam();
    JoinAndLoad(TwoSeats());
    ASSERT_EQ(WinReports(), 0);
    ASSERT_EQ(Histories(), 0);

    c.end(*this);
    h.RunFor(1.0);

    EXPECT_EQ(WinReports(), c.winReports);
    EXPECT_EQ(Histories(), c.histories);
    EXPECT_EQ(Sheet() != nullptr, c.sheet);
    if (c.window >= 0) {
        EXPECT_EQ(WindowOpen(), c.window == 1);
    }
    for (const auto& r : h.http().requests())
        if (r.url.find("api/player/playerhistory") != std::string::npos) {
            std::string status;
            for (const auto& [k, v] : r.form)
                if (k == "status") status = v;
            EXPECT_EQ(status, c.historyStatus);
        }
    ExpectNoErrorLogged();
}

INSTANTIATE_TEST_SUITE_P(
    EndPaths, FinishReportsTest,
    ::testing::Values(
        ReportCase{"server_finish_won", [](FinishReportsTest& t) { t.Finish(1, "completed"); }, 1, 1, false, "win"},
        ReportCase{"server_finish_lost", [](FinishReportsTest& t) { t.Finish(0, "completed"); }, 0, 1, false, "loss"},
        ReportCase{"server_finish_lost_inactive", [](FinishReportsTest& t) { t.Finish(0, "inactive", 1); }, 0, 1, true,
                   "loss"},
        // The player's connection stayed down: the seat is put out, then the
        // match ends.
        ReportCase{"drop",
                   [](FinishReportsTest& f) {
                       f.Eliminate(1, "abandoned");
                       f.Finish(0, "abandoned", 1);
                   },
                   0, 1, true, "loss"},
        ReportCase{"quit",
                   [](FinishReportsTest& f) {
                       f.QuitHere();
                       f.Finish(0, "quit", 1);
                   },
                   0, 1, true, "loss"},
        ReportCase{"clock_end_then_server_finish",
                   [](FinishReportsTest& f) {
                       f.ClockEndWithThePlayerAhead();
                       f.Finish(1, "timeout");
                   },
                   1, 1, false, "win"},
        // A player with a result is never ranked again by this device's
        // clock; the server's own ranking still replaces the sheet.
        ReportCase{"inactive_then_clock_end_ahead",
                   [](FinishReportsTest& f) {
                       f.Eliminate(1, "inactive");
                       f.ClockEndWithThePlayerAhead();
                   },
                   0, 1, true, "loss", 0},
        ReportCase{"inactive_then_clock_end_then_another_seat_wins",
                   [](FinishReportsTest& f) {
                       f.Eliminate(1, "inactive");
                       f.ClockEndWithThePlayerAhead();
                       f.Finish(0, "completed");
                   },
                   0, 1, false, "loss", 1},
        ReportCase{"server_finish_then_clock_end_ahead",
                   [](FinishReportsTest& f) {
                       f.Finish(0, "completed");
                       f.ClockEndWithThePlayerAhead();
                   },
                   0, 1, false, "loss", 1},
        // A finish that names no seat as the winner: no device claims one,
        // whoever is ahead on points.
        ReportCase{"finish_without_a_winner",
                   [](FinishReportsTest& f) {
                       f.ScoreThePlayerAhead();
                       f.Finish(-1, "completed");
                   },
                   0, 1, false, "loss", 1},
        ReportCase{"finish_naming_no_seat",
                   [](FinishReportsTest& f) {
                       f.ScoreThePlayerAhead();
                       f.Finish(5, "completed");
                   },
                   0, 1, false, "loss", 1},
        ReportCase{"server_finish_then_leave",
                   [](FinishReportsTest& f) {
                       f.Finish(1, "completed");
                       f.LeaveFromTheWindow();
                   },
                   1, 1, false, "win"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FinishTest, AReplayedFinishSendsNothingMore) {
    JoinAndLoad(TwoSeats());
    Finish(1, "completed");
    // The same finish seen again, as after a reconnection.
    Adapter()->PresentFinish(1, "completed");
    Send("match_finished", R"({"winner":1,"reason":"completed","scores":[]})");
    Deliver(2);
    h.RunFor(1.0);
    EXPECT_EQ(WinReports(), 1);
    EXPECT_EQ(Histories(), 1);
}

}  // namespace
}  // namespace orvistar::adapter_testing
