// The tournament screen: rows filled from the list (each under its own
// guard), countdowns to the start, the details with their play button and
// players, and the join with its balance check.
#include "app/lobby/tournament_controller.h"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/backend/progress_bar.h"
#include "app/ludo/game_manager.h"
#include "app/scenes/tournament_screen.h"
#include "app/uikit/builder_kit.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "platform/local_clock.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

// The local time at which each fixture test begins. The countdowns and the started or upcoming
// cases below are worked out from it, so changing it changes their expected texts.
constexpr const char* kNow = "2026-12-27 10:00:00";

// Builds one list entry with each value as text, numbers included, so the controller has to parse
// them. start and fee are passed through unchecked, which lets a test send an unreadable one. The
// prizes are fixed and add up to 850.
std::string Row(const std::string& id, const std::string& start, const std::string& joined, const std::string& places,
                const std::string& isJoined, const std::string& fee = "25") {
    return R"({"id":")" + id + R"(","title":"Cup )" + id +
           R"(","prize1":"500","prize2":"250","prize3":"100",)"
           R"("bit_amount":")" +
           fee + R"(","total_rounds":"3","start_time":")" + start + R"(","joined":")" + joined +
           R"(","no_of_player":")" + places + R"(","is_joined":")" + isJoined + R"("})";
}

// Takes rows already joined by commas; an empty string gives a valid list with no entries.
std::string List(const std::string& rows) { return R"({"tournamentlist":[)" + rows + "]}"; }

class Tournaments : public ::testing::Test {
protected:
    testsupport::Harness h;
    TournamentController* c = nullptr;
    GameObject* screen = nullptr;

    // The routes and the clock are put in place before the screen is activated, so whatever it
    // asks for on opening is answered and dated by the script.
    void SetUp() override {
        Prefs::SetString("PID", "1001");
        h.http().Route("POST", "api/player/get_tournaments",
                       Reply::Ok(List(Row("7", "2026-12-28 12:00:05", "7", "10", "0"))));
        // The three bot flags differ on purpose: the number 1, the text "1" and the number 0.
        h.http().Route("POST", "api/player/get_tournament_player",
                       Reply::Ok(R"({"playerlist":[{"player_name":"Meera","pic_url":"","is_bot":1},)"
                                 R"({"player_name":"Demo","pic_url":"","is_bot":"1"},)"
                                 R"({"player_name":"Ravi","pic_url":"","is_bot":0}]})"));
        h.On([&] {
            auto clock = std::make_unique<platform::ScriptedLocalClock>();
            const double base = *ParseLocalDateTime(kNow);
            // Local time is the parsed start plus the harness clock, so running the harness for a
            // second also brings each tournament a second nearer. The base comes from the same
            // parser as the start times, which keeps both on one scale.
            clock->now = [this, base] { return base + h.clock().Now(); };
            platform::SetLocalClock(std::move(clock));
            auto page = kit::MakePortraitPage();
            auto built = BuildTournamentScreen(page.page);
            c = built.controller;
            screen = built.screen;
            screen->SetActive(true);
        });
        h.Frames(3);
    }

    GameObject* RowAt(int i) const { return c->ludolistitemHolder->GetChild(i); }
    static std::string TextOf(GameObject* row, const char* child) {
        auto* go = row->FindChild(child);
        return go ? go->GetComponentInChildren<engine::Text>(true)->text() : "<none>";
    }
    // Loading a list replaces the rows, so a row pointer taken before this call must be fetched
    // again with RowAt.
    void Show(const std::string& body) {
        h.http().Route("POST", "api/player/get_tournaments", Reply::Ok(body));
        c->Upcoming();
        h.Frames(3);
    }
    // Invokes the listeners directly rather than sending a pointer event. The frames afterwards
    // let the requests and windows they start come through.
    void Tap(GameObject* row, const char* button) {
        row->FindChild(button)->GetComponent<engine::Button>()->onClick.Invoke();
        h.Frames(2);
    }
};

// Parts at zero are dropped: 86400 + 7200 + 5 seconds has no minutes and gives "01 days 02 hours
// 05 secs". Fractions are cut, not rounded, so 729.7 becomes "12 min 09 secs". At 0.4 no part is
// above zero, yet the start is still ahead, hence "0 secs"; from 0 downwards it is "Started". Two
// digits are a minimum width, as 100 days shows.
TEST(TournamentFormat, CountdownShowsOnlyThePartsAboveZero) {
    struct Case {
        const char* what;
        double left;
        const char* text;
    } cases[] = {
        {"days, hours and seconds", 86400 + 2 * 3600 + 5, "01 days 02 hours 05 secs"},
        {"seconds only", 45, "45 secs"},
        {"exactly three hours", 3 * 3600, "03 hours"},
        {"minutes and seconds", 12 * 60 + 9.7, "12 min 09 secs"},
        {"a hundred days", 100 * 86400.0, "100 days"},
        {"under a second", 0.4, "0 secs"},
        {"the start itself", 0, "Started"},
        {"past the start", -30, "Started"},
    };
    for (const auto& k : cases) EXPECT_EQ(TournamentController::CountdownText(k.left), k.text) << k.what;
}

// Results are in seconds, so the expectations are built from the day's midnight: 18:30:05 adds
// 66605. 12:00 am is midnight itself, and 29 February is accepted for 2024 but not for 2026. An
// hour of 24 or a trailing Z makes the whole text unreadable instead of being trimmed or carried
// over.
TEST(TournamentFormat, StartTimesAreReadAsLocalDatesAndTimes) {
    const double day = *ParseLocalDateTime("2026-12-27");
    struct Case {
        const char* text;
        std::optional<double> expect;
    } cases[] = {
        {"2026-12-27 18:30:05", day + 18 * 3600 + 30 * 60 + 5},
        {"2026-12-27T18:30", day + 18 * 3600 + 30 * 60},
        {"2026/12/27 06:30 PM", day + 18 * 3600 + 30 * 60},
        {"27-12-2026 12:00 am", day},
        {"2026-12-28 00:00:00", day + 86400},
        {"2024-02-29 00:00:00", *ParseLocalDateTime("2024-03-01") - 86400},
        {"2026-02-29 10:00", std::nullopt},
        {"2026-12-27 24:00", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
        {"2026-12-27 18:30:05Z", std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(ParseLocalDateTime(k.text), k.expect) << k.text;
    // One day and one second after the start of 1970 is 86400 + 1, so no time zone offset is mixed
    // into the value.
    EXPECT_EQ(*ParseLocalDateTime("1970-01-02 00:00:01"), 86401);
}

// The four rows are an open tournament, a joined one with zero places, one with an unreadable
// start and one with an unreadable fee. The last two break off at different points, which shows
// the order in which a row is filled.
TEST_F(Tournaments, RowsAreFilledFromTheListEachUnderItsOwnGuard) {
    Show(List(Row("7", "2026-12-28 12:00:05", "7", "10", "0") + "," + Row("8", "2026-12-27 10:00:45", "0", "0", "1") +
              "," + Row("9", "next week", "1", "4", "0") + "," +
              Row("10", "2026-12-27 10:00:45", "1", "4", "0", "ten")));
    // Opening the screen may already have asked for a list, so the latest request is the one to
    // check. Upcoming asks with status "0".
    const auto request = h.http().RequestsTo("api/player/get_tournaments").back();
    EXPECT_EQ(request.form, (engine::http::Fields{{"playerid", "1001"}, {"status", "0"}}));
    EXPECT_TRUE(request.headers.empty());
    ASSERT_EQ(c->ludolistitemHolder->childCount(), 4);
    EXPECT_FALSE(c->noDataFound->activeSelf());

    auto* open = RowAt(0);
    EXPECT_EQ(TextOf(open, "Title"), "# Cup 7");
    // The pool is the sum of the three prizes: 500 + 250 + 100.
    EXPECT_EQ(TextOf(open, "PrizePool"), "₹ 850");
    EXPECT_EQ(TextOf(open, "EntryFee"), "₹ 25");
    EXPECT_EQ(TextOf(open, "FirstPrize"), "1st: 500");
    EXPECT_EQ(TextOf(open, "Rounds"), "3 Rounds");
    // The clock has moved a few frames past 10:00:00.
    EXPECT_EQ(TextOf(open, "Countdown"), "01 days 02 hours 04 secs");
    // 7 joined of 10 places fills the bar to 70 and leaves 3 spots.
    EXPECT_FLOAT_EQ(open->FindChild("ProgressBar")->GetComponent<ProgressBar>()->BarValue(), 70);
    EXPECT_EQ(TextOf(open, "SpotsLeft"), "3 Spots Left");
    EXPECT_EQ(TextOf(open, "Spots"), "10 Spots");
    EXPECT_TRUE(open->FindChild("Join")->activeSelf());
    EXPECT_FALSE(open->FindChild("Details")->activeSelf());
    EXPECT_EQ(TextOf(open, "Id"), "7");

    auto* joined = RowAt(1);
    // This row has no places at all, so the share of 0 in 0 must come out as an empty bar.
    EXPECT_FLOAT_EQ(joined->FindChild("ProgressBar")->GetComponent<ProgressBar>()->BarValue(), 0);
    EXPECT_FALSE(joined->FindChild("Join")->activeSelf());
    EXPECT_TRUE(joined->FindChild("Details")->activeSelf());

    // An unreadable start stops that row after its rounds; the next rows follow.
    auto* unreadable = RowAt(2);
    EXPECT_EQ(TextOf(unreadable, "Rounds"), "3 Rounds");
    EXPECT_EQ(TextOf(unreadable, "Spots"), "");
    EXPECT_EQ(TextOf(unreadable, "Id"), "");
    // A fee that is no number leaves the row without a join that could send it.
    auto* noFee = RowAt(3);
    EXPECT_EQ(TextOf(noFee, "Spots"), "4 Spots");
    // Spots is filled but Id is not, so the fee is parsed between the two. The join listener also
    // comes after that step.
    EXPECT_EQ(TextOf(noFee, "Id"), "");
    EXPECT_EQ(noFee->FindChild("Join")->GetComponent<engine::Button>()->onClick.GetListenerCount(), 0);
}

// Each body is preceded by a list with one row, so the zero rows afterwards prove that the old row
// was removed. The second body has no tournamentlist key and must end the same way as the empty
// array.
TEST_F(Tournaments, AnEmptyOrMissingListShowsTheNotice) {
    for (const char* body : {R"({"tournamentlist":[]})", R"({"status":true})"}) {
        Show(List(Row("7", "2026-12-28 12:00:05", "7", "10", "0")));
        ASSERT_EQ(c->ludolistitemHolder->childCount(), 1);
        Show(body);
        EXPECT_EQ(c->ludolistitemHolder->childCount(), 0) << body;
        EXPECT_TRUE(c->noDataFound->activeSelf()) << body;
    }
}

TEST_F(Tournaments, ARowCountsDownToStartedAndGoesOnAfterTheScreenIsReopened) {
    Show(List(Row("8", "2026-12-27 10:00:05", "1", "4", "0")));
    auto* row = RowAt(0);
    EXPECT_EQ(TextOf(row, "Countdown"), "04 secs");
    screen->SetActive(false);
    // The clock goes on while the screen is hidden. After 1.5 hidden and 1.2 visible seconds a
    // little under 2.3 of the 5 remain, hence "02 secs"; a countdown that missed the hidden time
    // would still show 3.
    h.RunFor(1.5);
    screen->SetActive(true);
    h.RunFor(1.2);
    EXPECT_EQ(TextOf(row, "Countdown"), "02 secs");
    h.RunFor(5);
    EXPECT_EQ(TextOf(row, "Countdown"), "Started");
}

TEST_F(Tournaments, DetailsDecideThePlayButtonOnceAndListTheBotsForTheLeague) {
    struct Case {
        const char* what;
        const char* start;
        bool playable;
        const char* label;
    } cases[] = {
        {"started", "2026-12-27 09:00:00", true, "Play Now"},
        {"upcoming", "2026-12-27 10:30:00", false, "Be Ready"},
    };
    for (const auto& k : cases) {
        // is_joined is "1" here because a joined row shows Details in place of Join. Against the
        // 10:00 clock, 09:00 has started and 10:30 has not.
        Show(List(Row("8", k.start, "3", "16", "1")));
        Tap(RowAt(0), "Details");
        EXPECT_TRUE(c->TornamentDetailsWindow->activeSelf()) << k.what;
        EXPECT_EQ(c->Playbtn->interactable(), k.playable) << k.what;
        EXPECT_EQ(c->playbtntext->text(), k.label) << k.what;
        EXPECT_EQ(c->prize1->text(), "₹ 500");
        EXPECT_EQ(c->prize3->text(), "₹ 100");
        EXPECT_EQ(c->current_players->text(), "3 Players");
        EXPECT_EQ(c->rounds->text(), "0/3 Rounds");
        // Closed again so that the next case sees the window opened by its own tap.
        c->TornamentDetailsWindow->SetActive(false);
    }
    const auto players = h.http().RequestsTo("api/player/get_tournament_player").back();
    EXPECT_EQ(players.form, (engine::http::Fields{{"playerid", "1001"}, {"league_id", "8"}}));
    // Details were opened twice by now, so three rows, and the single bot name below, also show
    // that a second opening replaces the lists instead of adding to them.
    ASSERT_EQ(c->rankholder->childCount(), 3);
    EXPECT_EQ(TextOf(c->rankholder->GetChild(2), "Name"), "Ravi");
    // Only the JSON number 1 marks a bot.
    EXPECT_EQ(GameManager::Instance().leaguebotsName, (std::vector<OptionalText>{"Meera"}));
}

// The new balance is the totalcoin of the reply, not a subtraction: 100 less 25 would be 75, while
// 75.5 is expected. Each reply carries that total, so the "full" and "started" cases also prove
// that a notice other than "Coin Updated" leaves the wallet alone. A balance equal to the fee is
// enough, and 24.5 against 25 stops before the request.
TEST_F(Tournaments, JoinChecksTheBalanceAndStoresTheChargedWallet) {
    struct Case {
        const char* what;
        double balance;
        std::string notice;
        bool sent;
        const char* alert;  // nullptr: no popup
        double balanceAfter;
    } cases[] = {
        {"open, enough", 100, "Coin Updated", true, "Tournament Joined Success", 75.5},
        {"full", 100, "Tournament Full", true, nullptr, 100},
        {"started", 100, "Entries Closed", true, nullptr, 100},
        {"balance equal to the fee", 25, "Coin Updated", true, "Tournament Joined Success", 75.5},
        {"too little", 24.5, "Coin Updated", false, "Don't have enought Balance", 24.5},
    };
    for (const auto& k : cases) {
        Show(List(Row("7", "2026-12-28 12:00:05", "7", "10", "0")));
        // Moves away from the upcoming tab first, so the status "0" checked at the end comes from
        // the reload after the join and not from the tab already shown.
        c->Live();
        h.Frames(3);
        // Drops the requests made while setting up the case, so the counts below cover the tap and
        // the join alone.
        h.http().ClearRequests();
        Prefs::SetString("JWT", "token-1");
        Prefs::DeleteKey("Coins");
        GameManager::Instance().TotalCoins = k.balance;
        c->AlertDialog->SetActive(false);
        h.http().Route("POST", "api/join/tournament",
                       Reply::Ok(R"({"notice":")" + k.notice + R"(","totalcoin":"75.50"})"));
        // The tap sends nothing yet: it opens the confirmation and puts the fee into its label.
        // JoinTournamentNow then checks the balance and sends the join.
        Tap(RowAt(0), "Join");
        EXPECT_TRUE(c->ConfirmDialog->activeSelf()) << k.what;
        EXPECT_EQ(c->Entryfee->text(), "25") << k.what;
        c->JoinTournamentNow();
        h.Frames(4);

        const auto joins = h.http().RequestsTo("api/join/tournament");
        ASSERT_EQ(joins.size(), k.sent ? 1u : 0u) << k.what;
        if (k.sent) {
            EXPECT_EQ(
                joins[0].form,
                (engine::http::Fields{{"league_id", "7"}, {"playerid", "1001"}, {"bidamount", "25"}, {"isbot", "0"}}))
                << k.what;
            EXPECT_EQ(joins[0].Header("Authorization"), "Bearer token-1") << k.what;
        }
        EXPECT_EQ(c->AlertDialog->activeSelf(), k.alert != nullptr) << k.what;
        if (k.alert) {
            EXPECT_EQ(c->AlertText->text(), k.alert) << k.what;
        }
        EXPECT_DOUBLE_EQ(GameManager::Instance().TotalCoins, k.balanceAfter) << k.what;
        // True for the two cases that end at 75.5 from another balance. The preference keeps the
        // reply's text "75.50", while TotalCoins holds the number.
        const bool charged = k.balanceAfter != k.balance;
        EXPECT_EQ(Prefs::GetString("Coins", "<none>"), charged ? "75.50" : "<none>") << k.what;
        // After a join the upcoming list comes back, whichever tab was shown.
        const auto lists = h.http().RequestsTo("api/player/get_tournaments");
        ASSERT_EQ(lists.size(), charged ? 1u : 0u) << k.what;
        if (charged) {
            EXPECT_EQ(lists[0].Field("status"), "0") << k.what;
        }
    }
}

// The fee must be a whole number that fits: empty text, a fraction, a word and a value beyond the
// 32-bit range are each refused. The texts are set straight into the confirmation's labels, which
// is where JoinTournamentNow reads its choice.
TEST_F(Tournaments, AFeeThatCannotBeReadIsRefusedWithAMessage) {
    GameManager::Instance().TotalCoins = 1000;
    for (const char* fee : {"", "25.5", "twenty", "99999999999"}) {
        c->Tournament_id->SetText("7");
        c->Entryfee->SetText(fee);
        c->JoinTournamentNow();
        h.Frames(2);
        EXPECT_EQ(c->AlertText->text(), TournamentController::UnreadableChoice) << fee;
    }
    // Counted once after the loop, so a join sent for one of the four fees would show here.
    EXPECT_EQ(h.http().Count("POST", "api/join/tournament"), 0);
}

}  // namespace
}  // namespace orvistar
