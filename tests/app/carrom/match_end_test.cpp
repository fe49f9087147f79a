// The end of a carrom match on two devices: the normal end by score, the
// forced end the room flow declares, the quit, going home, and the entry-fee,
// prize and history requests.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/carrom/match_fixture.h"

namespace carromtest {
namespace {

using engine::http::Request;

// Ends carrom matches on simulated devices and checks, device by device, what the player sees
// (title, result rows, crown) and what the app posts (credit, history, entry fee). Each test
// builds its own CarromMatch, acts inside one device's context and then steps frames, so that
// relay messages arrive before anything is read. The helpers read the live interface and the
// recorded requests. The fixture joins the devices in order, so device 0 is actor 1, Alice, and
// starts as master, while device 1 is actor 2, Bob.
constexpr int kAlice = 1, kBob = 2;

// Returns the first value under the name. A field that was not sent gives a marker text rather
// than an empty string, so a comparison with an expected value fails visibly.
std::string Field(const Request& r, const std::string& name) {
    for (const auto& [k, v] : r.form)
        if (k == name) return v;
    return "<none>";
}

// Row counts children from 0, the first place in the list. The child lookups are not checked for
// null, so call it after the result list has been filled.
std::string RowName(CarromMatch& m, int i, int row) {
    return m.d.On(i, [&] {
        auto* list = m.Gm(i)->resultListParent->gameObject();
        auto* r = list->GetChild(row);
        return r->FindChild("Position/Name")->GetComponent<engine::Text>()->text();
    });
}

// Reads the crown's own active flag, so the answer does not depend on whether the panel around it
// is shown.
bool RowCrown(CarromMatch& m, int i, int row) {
    return m.d.On(i, [&] {
        return m.Gm(i)->resultListParent->gameObject()->GetChild(row)->FindChild("Position/Crown")->activeSelf();
    });
}

std::string Title(CarromMatch& m, int i) {
    return m.d.On(i, [&] { return m.Gm(i)->resultMessageText->text(); });
}

// Writes the scores on the master and publishes them. The three frames let the other device
// receive them, so call this before the match is ended.
void SetScores(CarromMatch& m, int seatOne, int seatTwo) {
    m.d.On(0, [&] {
        orvistar::BoardScript::S().scorePlayer = seatOne;
        orvistar::BoardScript::S().scoreEnemy = seatTwo;
        GameManagerZudezev::Instance()->PublishScoreState();
    });
    m.Frames(3);
}

// One ending by score with what each device must show and send. The credit numbers are expected
// counts of status posts, not amounts, and the history texts are the status field of the history
// request.
struct NormalEnd {
    const char* name;
    int seatOne, seatTwo;
    const char* aliceTitle;
    const char* bobTitle;
    int aliceCredits, bobCredits;
    const char* aliceHistory;
    const char* bobHistory;
};

TEST(CarromMatchEnd, TheNormalEndGoesByTheScoresOnEachDevice) {
    const std::vector<NormalEnd> rows = {
        {"seat one ahead", 5, 2, "Congratulations", "Better luck next time", 1, 0, "win", "loss"},
        {"seat two ahead, though seat one cleared", 2, 6, "Better luck next time", "Congratulations", 0, 1, "loss",
         "win"},
        {"a draw pays no one", 3, 3, "It's a Draw", "It's a Draw", 0, 0, "loss", "loss"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CarromMatch m;
        SetScores(m, row.seatOne, row.seatTwo);
        // The call goes to both devices, and each builds its own result from the scores published
        // before.
        m.d.On(0, [] {
            orvistar::carrom::Relay().Rpc(orvistar::carrom::kControllerView, "OnGameOverRPC",
                                          orvistar::platform::RpcTarget::All);
        });
        m.Frames(4);
        EXPECT_EQ(Title(m, 0), row.aliceTitle);
        EXPECT_EQ(Title(m, 1), row.bobTitle);
        EXPECT_EQ(m.d.devices[0].http().Count("POST", "api/gameplay/status"), row.aliceCredits);
        EXPECT_EQ(m.d.devices[1].http().Count("POST", "api/gameplay/status"), row.bobCredits);
        auto history = [&](int i) {
            // Uses at(0), which throws if the device sent no history, so a missing request fails
            // the test instead of reading past the end.
            return Field(m.d.devices[i].http().RequestsTo("api/player/playerhistory").at(0), "status");
        };
        EXPECT_EQ(history(0), row.aliceHistory);
        EXPECT_EQ(history(1), row.bobHistory);
        // At 3:3 no row wears a crown and Alice stays first. At 2:6 Bob's row comes first and is
        // crowned.
        bool draw = row.seatOne == row.seatTwo;
        EXPECT_EQ(RowCrown(m, 0, 0), !draw);
        EXPECT_EQ(RowName(m, 0, 0), draw || row.seatOne > row.seatTwo ? "Alice" : "Bob");
        // A second end does nothing more; the board freezes half a second later.
        m.d.On(0, [] { GameManagerZudezev::Instance()->ShowForcedResultPanel(kBob, kAlice, "hard_quit"); });
        // The late result names Bob the winner. If it were acted on, the first case would lose
        // Alice's winning title, and a repeated history post would raise the count above one.
        m.Frames(40);
        EXPECT_EQ(Title(m, 0), row.aliceTitle);
        EXPECT_EQ(m.d.devices[0].http().Count("POST", "api/player/playerhistory"), 1);
        EXPECT_EQ(m.d.On(0, [] { return engine::Time::timeScale(); }), 0);
    }
}

TEST(CarromMatchEnd, AForcedEndFollowsTheDeclarationAndCreditsTheWinnerOnce) {
    CarromMatch m;
    // Alice leads 4:1 while the event names Bob the winner, so a result taken from the scores
    // would fail the checks below.
    SetScores(m, 4, 1);
    auto result = orvistar::relay::MatchResultEvent{kBob, kAlice, "voluntary_quit"}.Encode();
    // From the other device it is ignored; from the master it counts, even twice.
    m.d.Relay(1).RaiseEvent(182, result, orvistar::relay::ToAll());
    m.Frames(3);
    EXPECT_FALSE(m.Gm(1)->gameOver);
    m.d.Relay(0).RaiseEvent(182, result, orvistar::relay::ToAll());
    // Raised again before a frame runs, so the duplicate follows directly on the first. One credit
    // on Bob's device shows that the repeat paid nothing.
    m.d.Relay(0).RaiseEvent(182, result, orvistar::relay::ToAll());
    m.Frames(4);
    EXPECT_EQ(Title(m, 1), "Congratulations");
    EXPECT_EQ(RowName(m, 1, 0), "Bob") << "the winner first, though behind on points";
    EXPECT_TRUE(RowCrown(m, 1, 0));
    EXPECT_EQ(m.d.devices[1].http().Count("POST", "api/gameplay/status"), 1);
    EXPECT_EQ(Title(m, 0), "Better luck next time");
    EXPECT_EQ(m.d.devices[0].http().Count("POST", "api/gameplay/status"), 0);
    // The fixture set this key to 1. The default of -1 tells a missing key from one that was reset
    // to 0.
    EXPECT_EQ(m.d.On(1, [] { return engine::Prefs::GetInt("IN_MATCH", -1); }), 0);
    // A malformed result is refused.
    EXPECT_FALSE(m.d.On(
        0, [] { return GameManagerZudezev::Instance()->HandleMatchResultEvent(orvistar::platform::RelayValue(2)); }));
}

TEST(CarromMatchEnd, GivingUpShowsTheLossLeavesTheRoomAndTheOtherDevicePlaysOn) {
    CarromMatch m;
    m.d.On(0, [] { GameManagerZudezev::Instance()->OnConfirmQuit(); });
    m.Frames(4);
    EXPECT_EQ(Title(m, 0), "You Lost");
    EXPECT_EQ(RowName(m, 0, 0), "Bob");
    EXPECT_EQ(Field(m.d.devices[0].http().RequestsTo("api/player/playerhistory").at(0), "status"), "loss");
    EXPECT_FALSE(m.d.Relay(0).InRoom());
    EXPECT_TRUE(m.d.Relay(1).IsMasterClient());
    // Longer than one turn: Alice's turn must run out under the new master before Bob can be on
    // turn.
    m.RunFor(21);
    EXPECT_EQ(m.Gm(1)->currentTurnActor, kBob) << "the other device's match goes on";
    // Home, pressed twice: one load.
    m.d.On(0, [] {
        GameManagerZudezev::Instance()->GoHomeAfterResult();
        GameManagerZudezev::Instance()->GoHomeAfterResult();
    });
    m.Frames(2);
    EXPECT_EQ(m.d.On(0, [] { return engine::SceneManager::GetActiveScene().name(); }), "Home");
}

TEST(CarromMatchEnd, TheEntryFeeIsChargedOncePerMatchAndItsWinCoinsAreKept) {
    CarromMatch m(false, false, R"({"notice":"COINS UPDATED","totalcoin":"250","wincoin":"-5"})");
    for (int i = 0; i < 2; ++i) {
        auto fee = m.d.devices[i].http().RequestsTo("api/join/game");
        // Stops here unless there is exactly one request, because the next check indexes it.
        ASSERT_EQ(fee.size(), 1u);
        EXPECT_EQ(Field(fee[0], "game_name"), "Carrom");
        // The reply carries -5 win coins and the stored value is 0, so a negative amount is not
        // kept. The default of -1 would expose a key never written.
        EXPECT_EQ(m.d.On(i, [] { return engine::Prefs::GetInt("WIN_COINS", -1); }), 0);
        EXPECT_EQ(m.d.On(i, [] { return engine::Prefs::GetInt("Coins", -1); }), 250);
    }
    m.d.On(1, [] { engine::SceneManager::LoadScene("carrom"); });
    m.Frames(4);
    EXPECT_EQ(m.d.devices[1].http().Count("POST", "api/join/game"), 1) << "a reloaded scene is not charged again";
    EXPECT_TRUE(m.Gm(1)->entryFeeSettled);
}

TEST(CarromMatchEnd, ARefusedEntryFeeStopsTheMatchBeforeItsFirstTurn) {
    CarromMatch m(false, false, R"({"notice":"Insufficient balance"})");
    // No frames are needed: the fee is answered while the fixture waits for the scene, so the
    // refusal is already on screen.
    EXPECT_EQ(Title(m, 0), GameManagerZudezev::kFeeRefusedMessage);
    EXPECT_TRUE(m.d.On(0, [] { return GameManagerZudezev::Instance()->gameFinishPanel->activeInHierarchy(); }));
    EXPECT_EQ(m.Gm(0)->currentTurnActor, 0) << "no turn was ever started";
    EXPECT_FALSE(m.d.Relay(0).InRoom());
    EXPECT_TRUE(m.Log(0).Contains(engine::LogLevel::Error, "[JoinFees] The entry fee was not charged"));
    EXPECT_EQ(m.d.devices[0].http().Count("POST", "api/gameplay/status"), 0);
    EXPECT_EQ(m.d.devices[0].http().Count("POST", "api/player/playerhistory"), 0);
}

TEST(CarromMatchEnd, InALeagueTheHistoryAmountsAreZero) {
    CarromMatch m;
    m.d.On(0, [] {
        orvistar::GameManager::Instance().isLeague = true;
        engine::Prefs::SetInt("EN", 10);
    });
    // Quitting sends the history request, so the league flag has to be set before it.
    m.d.On(0, [] { GameManagerZudezev::Instance()->OnConfirmQuit(); });
    m.Frames(3);
    auto h = m.d.devices[0].http().RequestsTo("api/player/playerhistory").at(0);
    // A field left out would read as the marker text, so this also proves that all three amounts
    // are sent.
    for (const char* f : {"bid_amount", "Win_amount", "loss_amount"}) EXPECT_EQ(Field(h, f), "0") << f;
    EXPECT_EQ(Field(h, "seat_limit"), "2");
    EXPECT_EQ(Field(h, "game_name"), "Carrom");
}

}  // namespace
}  // namespace carromtest
