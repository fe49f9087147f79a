// A carrom match brought back after an interruption: the snapshot for a
// rejoining device, the other device's countdown while a player is in the
// background, the continue-or-leave popup, a dropped connection and the
// clean reconnect when no snapshot comes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/carrom/match_fixture.h"

namespace carromtest {
namespace {

using engine::Vector2;
using orvistar::platform::LocalRelayHub;
using orvistar::platform::RelayArray;

// Plays two-device matches through pauses and dropped connections, then checks the outcome on both
// devices and in the relay hub's own records. Singletons and Prefs belong to one device, so code
// that touches them runs inside d.On(i, ...), and the small helpers wrap this for the tests. Two
// numberings run side by side: device index 0 is Alice, who is actor 1, and index 1 is Bob, actor
// 2. Simulated time moves on through RunFor and Frames, so each check depends on the steps run
// before it.
constexpr int kAlice = 1, kBob = 2;

// The end of the turn is kept as a point in network time, so the seconds left are the difference
// from that device's current network time. The result goes negative once the end has passed.
double TurnLeft(CarromMatch& m, int i) {
    return m.d.On(i,
                  [] { return GameManagerZudezev::Instance()->turnEndNetworkTime - orvistar::carrom::NetworkTime(); });
}

// Returns a marker instead of the text when the panel is inactive, so old wording left in a hidden
// panel cannot pass for a visible message.
std::string PanelText(CarromMatch& m, int i) {
    return m.d.On(i, [] {
        auto* gm = GameManagerZudezev::Instance();
        return gm->reconnectPanel->activeSelf() ? gm->reconnectText->text() : std::string("<hidden>");
    });
}

bool Paused(CarromMatch& m, int i) { return m.Gm(i)->gamePausedForReconnect; }

// The default of -1 keeps a key that was never written apart from a stored 0.
int Pref(CarromMatch& m, int i, const char* key) {
    return m.d.On(i, [key] { return engine::Prefs::GetInt(key, -1); });
}

// The room's pause as the relay service holds it.
bool RoomPaused(CarromMatch& m) {
    // Looks at the hub's first room, so a room must exist: at(0) throws on an empty list. A
    // property that is absent or not a bool reads as not paused.
    auto room = m.d.hub->Room(m.d.hub->RoomNames().at(0));
    const auto* v = orvistar::platform::FindProp(room->properties, "carromPauseActive");
    return v && v->AsBool() && *v->AsBool();
}

int EventsRaised(CarromMatch& m, int i, orvistar::EnumPhoton code) {
    int n = 0;
    // Counts what device i sent, not what the other device received or acted on.
    for (const auto& r : m.d.hub->RequestsBy(i, LocalRelayHub::Kind::Event)) n += r.code == static_cast<int>(code);
    return n;
}

// ---- the snapshot ----

TEST(CarromSnapshot, TheMastersSnapshotHoldsItsBoardSeatsTurnAndScores) {
    CarromMatch m;
    m.d.On(0, [&] {
        orvistar::BoardScript::S().scorePlayer = 3;
        orvistar::BoardScript::S().scoreEnemy = 1;
        // One inactive coin between active ones shows that the flags in slot 9 follow the coin
        // order: index 4 must be false while index 5 stays true.
        m.scene[0].board.coins[4]->gameObject()->SetActive(false);
    });
    m.RunFor(8);  // 12 s of seat one's turn left
    auto snap = m.d.On(0, [] { return GameManagerZudezev::Instance()->BuildMatchStateSnapshot(); });
    const RelayArray& s = *snap.AsArray();
    // An assertion, not an expectation, because the lines below index up to slot 13.
    ASSERT_EQ(s.size(), 14u);
    EXPECT_EQ(*s[0].AsInt(), 2);
    EXPECT_EQ(*s[1].AsInt(), kAlice);
    EXPECT_EQ(*s[2].AsInt(), kBob);
    EXPECT_EQ(*s[3].AsInt(), kAlice);
    // Slot 4 carries the seconds left, not an end time: a 20 s turn after 8 s gives 12.
    EXPECT_NEAR(*s[4].AsFloat(), 12.0f, 0.2f);
    EXPECT_EQ(s[7].AsVec2s()->size(), m.scene[0].board.coins.size());
    EXPECT_FALSE(s[9].AsBools()->at(4));
    EXPECT_TRUE(s[9].AsBools()->at(5));
    EXPECT_NEAR(s[10].AsVec2()->y, -4.75f, 1e-4f);
    EXPECT_EQ(*s[12].AsInt(), 3);
    EXPECT_EQ(*s[13].AsInt(), 1);
}

TEST(CarromSnapshot, ARejoiningDeviceAppliesOneGoodSnapshotAndResumes) {
    CarromMatch m;
    auto base = m.d.On(0, [] { return GameManagerZudezev::Instance()->BuildMatchStateSnapshot(); });
    // A snapshot whose coin 0 sits at (1, 2) with 12 s of Bob's turn left and scores 4 : 2.
    auto good = [&] {
        // Starts from a copy of a real snapshot, so the slots not overwritten stay valid and base
        // itself is unchanged for the duplicate check further down.
        RelayArray s = *base.AsArray();
        auto positions = *s[7].AsVec2s();
        positions[0] = {1, 2};
        s[3] = kBob;
        s[4] = 12.0f;
        s[7] = positions;
        s[12] = 4;
        s[13] = 2;
        return orvistar::platform::RelayValue(s);
    }();
    RelayArray v1 = *good.AsArray();
    v1[0] = 1;
    // Copies the first 13 of the 14 items, so only the last score is missing.
    RelayArray shortOne(good.AsArray()->begin(), good.AsArray()->begin() + 13);
    struct Row {
        const char* what;
        orvistar::platform::RelayValue content;
        bool pending;  // a reconnect is pending on the device
        bool applied;  // coin 0 is put at (1, 2)
        bool resumed;  // the reconnect is over
        const char* log;
    };
    // A snapshot that is refused while a reconnect is pending still ends the reconnect, without
    // touching the board. With nothing pending it is simply ignored.
    const std::vector<Row> rows = {
        {"no reconnect pending", good, false, false, false, "while no reconnect is pending"},
        {"version 1", orvistar::platform::RelayValue(v1), true, false, true, "Unsupported snapshot version=1"},
        {"13 items", orvistar::platform::RelayValue(shortOne), true, false, true, "Invalid snapshot"},
        {"a good one", good, true, true, true, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row needs its own match, since a snapshot applied in one row could make the next
        // count as a duplicate.
        CarromMatch fresh;
        auto* gm = fresh.Gm(1);
        fresh.d.On(1, [&] {
            engine::Prefs::SetInt("RECONNECT_REQUESTED", row.pending ? 1 : 0);
            gm->OnSyncStateReceived(row.content);
            Vector2 at = fresh.scene[1].board.coins[0]->position();
            // Compares two booleans, so the same line proves that the coin moved for a good
            // snapshot and that it did not for the others.
            EXPECT_EQ(Vector2::Distance(at, {1, 2}) < 1e-4f, row.applied);
            EXPECT_EQ(engine::Prefs::GetInt("RECONNECT_REQUESTED", -1), row.resumed ? 0 : row.pending ? 1 : 0);
            EXPECT_FALSE(gm->gamePausedForReconnect);
            if (row.applied) {
                EXPECT_EQ(gm->currentTurnActor, kBob);
                EXPECT_TRUE(gm->isPlayerTurn);
                // The 12 s in the snapshot are turned into an end time on the receiving device's
                // network clock.
                EXPECT_NEAR(gm->turnEndNetworkTime - orvistar::carrom::NetworkTime(), 12.0, 1e-3);
                // The scores keep seat one's view on both devices: slot 12 is scorePlayer, 4, even
                // on Bob's device, while his bottom label shows slot 13, 2.
                EXPECT_EQ(orvistar::BoardScript::S().scorePlayer, 4);
                EXPECT_EQ(gm->scoreTextPlayer->text(), "2") << "Bob's own score at the bottom";
                EXPECT_FALSE(gm->hasNetworkState) << "the mirror starts again from the snapshot";
            }
        });
        if (*row.log) {
            EXPECT_TRUE(fresh.Log().Contains(row.log));
        }
        if (row.applied) {
            // A second one a moment later cannot rewind the board.
            fresh.d.On(1, [&] {
                // The flag must be set again, or the second snapshot would be turned away for
                // having no reconnect pending and the duplicate check would not be reached.
                engine::Prefs::SetInt("RECONNECT_REQUESTED", 1);
                gm->OnSyncStateReceived(base);
                EXPECT_LT(Vector2::Distance(fresh.scene[1].board.coins[0]->position(), {1, 2}), 1e-4f);
            });
            EXPECT_TRUE(fresh.Log().Contains("Duplicate snapshot ignored"));
        }
    }
}

// ---- the background, the popup and the resume ----

TEST(CarromBackground, TheOtherDeviceCountsDownAndBothPlayOnWithTheKeptTurnTime) {
    struct Row {
        const char* what;
        double leftOfBobsTurn;
        double expectedLeft;
    };
    // A longer remainder is kept as it is, 12 s staying 12, while a turn with only 1 s left comes
    // back with 5.
    for (Row row : {Row{"12 s left", 12, 12}, Row{"1 s left", 1, 5}}) {
        SCOPED_TRACE(row.what);
        CarromMatch m(false, false, CarromMatch::kFeeCharged, true);
        // Runs past Alice's 20 s turn without a shot, which hands the turn to Bob.
        m.RunFor(20.5);
        ASSERT_TRUE(m.Gm(1)->isPlayerTurn);
        // Runs off the surplus: with about 19.5 s left, it advances 7.5 s to leave 12, or 18.5 s
        // to leave 1.
        m.RunFor(TurnLeft(m, 0) - row.leftOfBobsTurn);
        m.Background(1, true);
        EXPECT_TRUE(RoomPaused(m));
        EXPECT_TRUE(Paused(m, 0));
        EXPECT_EQ(PanelText(m, 0), "Bob disconnected\nReconnecting... 60s");
        m.RunFor(3);
        EXPECT_EQ(PanelText(m, 0), "Bob disconnected\nReconnecting... 57s");
        // The 1 s row gives this its force, since the 3 s just run would have ended that turn had
        // its clock kept going.
        EXPECT_EQ(m.Gm(0)->currentTurnActor, kBob) << "the turn does not run out while Bob is away";

        m.Background(1, false);
        m.d.On(1, [] {
            auto* gm = GameManagerZudezev::Instance();
            EXPECT_TRUE(gm->reconnectChoicePopup->activeSelf());
            EXPECT_EQ(gm->reconnectChoiceText->text(),
                      "You were disconnected from the match.\nDo you want to continue?");
            EXPECT_EQ(engine::Time::timeScale(), 0);
            gm->OnCarromReconnectContinueClicked();
        });
        m.Frames(6);
        EXPECT_EQ(EventsRaised(m, 1, orvistar::EnumPhoton::RequestSync), 1);
        for (int i = 0; i < 2; ++i) {
            EXPECT_FALSE(Paused(m, i)) << i;
            EXPECT_EQ(PanelText(m, i), "<hidden>") << i;
            EXPECT_NEAR(TurnLeft(m, i), row.expectedLeft, 0.3) << i;
        }
        EXPECT_FALSE(RoomPaused(m));
        EXPECT_EQ(Pref(m, 1, "RECONNECT_REQUESTED"), 0);
        EXPECT_TRUE(m.d.On(1, [] { return GameManagerZudezev::Instance()->slider->gameObject()->activeSelf(); }));
        // Half a second past the expected end, so both devices must have passed the turn on by
        // themselves.
        m.RunFor(row.expectedLeft + 0.5);
        EXPECT_EQ(m.Gm(0)->currentTurnActor, kAlice) << "the resumed turn runs out on time";
        EXPECT_EQ(m.Gm(1)->currentTurnActor, kAlice);
    }
}

TEST(CarromBackground, WithoutARoomFlowTheMasterAnswersTheRemoteCallAndLiftsThePause) {
    CarromMatch m;
    m.Background(1, true);
    EXPECT_TRUE(Paused(m, 0));
    m.Background(1, false);
    m.d.On(1, [] { GameManagerZudezev::Instance()->OnCarromReconnectContinueClicked(); });
    m.Frames(6);
    EXPECT_EQ(EventsRaised(m, 0, orvistar::EnumPhoton::SyncState), 1);
    EXPECT_FALSE(Paused(m, 0));
    EXPECT_FALSE(Paused(m, 1));
    EXPECT_FALSE(RoomPaused(m));
    EXPECT_EQ(PanelText(m, 0), "<hidden>");
}

TEST(CarromBackground, ContinueInABotMatchAloneResumesAtOnceAndClearsThePause) {
    // In a bot match device 0 has the only human player, so no second device could answer a sync
    // request.
    CarromMatch m(true, false, CarromMatch::kFeeCharged, true);
    m.RunFor(6);
    m.Background(0, true);
    EXPECT_TRUE(RoomPaused(m));
    EXPECT_FALSE(m.scene[0].striker->gameObject()->activeSelf());
    m.Background(0, false);
    m.d.On(0, [] { GameManagerZudezev::Instance()->OnCarromReconnectContinueClicked(); });
    m.Frames(3);
    EXPECT_FALSE(Paused(m, 0));
    EXPECT_FALSE(RoomPaused(m));
    EXPECT_EQ(EventsRaised(m, 0, orvistar::EnumPhoton::RequestSync), 0) << "no one is asked for a snapshot";
    // The turn had used 6 of its 20 s before the pause, which leaves 14.
    EXPECT_NEAR(TurnLeft(m, 0), 14, 0.3);
    EXPECT_TRUE(m.scene[0].striker->gameObject()->activeSelf());
    EXPECT_EQ(m.d.On(0, [] { return engine::Time::timeScale(); }), 1);
}

struct LeaveRow {
    const char* what;
    bool bot;
    const char* leaverTitle;
    int otherCredits;  // prize credits on the other device
};

TEST(CarromBackground, LeaveInThePopupEndsTheMatchAsALoss) {
    for (LeaveRow row : {LeaveRow{"against a human, who wins", false, "Better luck next time", 1},
                         LeaveRow{"against the bot", true, "You Lost", 0}}) {
        SCOPED_TRACE(row.what);
        CarromMatch m(row.bot, false, CarromMatch::kFeeCharged, true);
        // Against the bot only device 0 can leave. Against a human it is Bob, so that Alice's
        // device can be checked as the winner's.
        const int leaver = row.bot ? 0 : 1;
        m.Background(leaver, true);
        m.Background(leaver, false);
        m.d.On(leaver, [] { GameManagerZudezev::Instance()->OnCarromReconnectLeaveClicked(); });
        m.Frames(6);
        EXPECT_TRUE(m.Gm(leaver)->gameOver);
        EXPECT_EQ(m.d.On(leaver, [] { return GameManagerZudezev::Instance()->resultMessageText->text(); }),
                  row.leaverTitle);
        // The leaver reports no prize status but still records the match in its history once.
        EXPECT_EQ(m.d.devices[leaver].http().Count("POST", "api/gameplay/status"), 0);
        EXPECT_EQ(m.d.devices[leaver].http().Count("POST", "api/player/playerhistory"), 1);
        if (!row.bot) {
            EXPECT_TRUE(m.Gm(0)->gameOver);
            EXPECT_EQ(m.d.On(0, [] { return GameManagerZudezev::Instance()->resultMessageText->text(); }),
                      "Congratulations");
            EXPECT_EQ(m.d.devices[0].http().Count("POST", "api/gameplay/status"), row.otherCredits)
                << "one credit, though the relay client and the match both see the result";
        }
    }
}

// ---- a dropped connection ----

TEST(CarromReconnect, ADroppedPlayerIsWaitedForAndTheMatchGoesOnAfterItsSnapshot) {
    CarromMatch m(false, false, CarromMatch::kFeeCharged, true);
    m.RunFor(5);
    // The network is cut before the drop so that the relay client cannot rejoin by itself while
    // the countdown is being checked.
    m.d.hub->CutNetwork(1);
    m.d.hub->Drop(1);
    m.Frames(6);
    EXPECT_TRUE(Paused(m, 0));
    EXPECT_EQ(PanelText(m, 0), "Bob disconnected\nReconnecting... 60s");
    // Slightly over two seconds, so the countdown has surely stepped from 60 to 58.
    m.RunFor(2.05);
    EXPECT_EQ(PanelText(m, 0), "Bob disconnected\nReconnecting... 58s");
    m.d.hub->RestoreNetwork(1);
    m.RunFor(4);
    EXPECT_TRUE(m.d.Relay(1).InRoom()) << "the relay client rejoins by itself";
    // At least one, because a device may ask more than once before the snapshot arrives.
    EXPECT_GE(EventsRaised(m, 1, orvistar::EnumPhoton::RequestSync), 1);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(Paused(m, i)) << i;
    EXPECT_EQ(PanelText(m, 0), "<hidden>");
    EXPECT_EQ(Pref(m, 1, "RECONNECT_REQUESTED"), 0);
    EXPECT_FALSE(m.Gm(0)->gameOver) << "no forfeit for a player who came back";
}

TEST(CarromReconnect, WithoutASnapshotTheDeviceReconnectsCleanlyAndAsksAgain) {
    CarromMatch m(false, false, CarromMatch::kFeeCharged, true);
    // The master's room flow is gone: event 6 is answered by no one.
    m.d.On(0, [] { engine::Destroy(orvistar::MatchStateManager::Instance()->gameObject()); });
    m.Frames(2);
    m.Background(1, true);
    m.Background(1, false);
    m.d.On(1, [] { GameManagerZudezev::Instance()->OnCarromReconnectContinueClicked(); });
    // Long enough for the wait for a snapshot to give up and disconnect once; the rejoin is
    // checked after a further 1.5 s.
    m.RunFor(1.7);
    EXPECT_TRUE(m.Log().Contains("[Carrom Reconnect] No snapshot; reconnecting to the room."));
    EXPECT_EQ(m.d.hub->RequestsBy(1, LocalRelayHub::Kind::Disconnect).size(), 1u);
    m.RunFor(1.5);
    EXPECT_GE(m.d.hub->RequestsBy(1, LocalRelayHub::Kind::RejoinRoom).size(), 1u);
    EXPECT_TRUE(m.d.Relay(1).InRoom());
    // Being back in the room does not end the wait; with no one to answer, the flag has to stay
    // set.
    EXPECT_TRUE(m.Gm(1)->waitingForCarromResumeSync) << "still waiting: it keeps asking";
}

TEST(CarromReconnect, ASceneThatStartsOnARejoinAsksTheRoomFlowSoTheWindowCloses) {
    CarromMatch m(false, false, CarromMatch::kFeeCharged, true);
    m.d.hub->Drop(1);
    // The limit makes a rejoin that never comes fail here instead of in the checks that rely on
    // it.
    ASSERT_TRUE(m.d.devices.RunUntil([&] { return m.d.Relay(1).InRoom(); }, 600));
    // Bob's scene loads afresh right after the rejoin, with the rejoin on record.
    m.d.On(1, [] { engine::SceneManager::LoadScene("carrom"); });
    m.RunFor(3);
    EXPECT_GE(EventsRaised(m, 1, orvistar::EnumPhoton::RequestSync), 1) << "through the room flow";
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(Paused(m, i)) << i;
    EXPECT_EQ(PanelText(m, 0), "<hidden>");
    // Outlasts the 60 s countdown, so a reconnect window still open on Alice's device would have
    // run out by now.
    m.RunFor(61);
    EXPECT_FALSE(m.Gm(0)->gameOver) << "the reconnect window closed: no forfeit of a player who is back";
}

}  // namespace
}  // namespace carromtest
