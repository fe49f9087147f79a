// A whole carrom match on two devices with the room flow, from the break to
// the result: a player goes to the background and comes back in the middle,
// and the master drops out, so the other device takes over the board and the
// rules; at the end both boards agree and one result is reported.
#include <string>

#include <gtest/gtest.h>

#include "app/carrom/board_pieces.h"
#include "tests/app/carrom/match_fixture.h"

namespace carromtest {
namespace {

constexpr int kAlice = 1, kBob = 2;

int MasterIndex(CarromMatch& m) { return m.d.Relay(0).IsMasterClient() ? 0 : 1; }
int DeviceOf(int actor) { return actor == kAlice ? 0 : 1; }

int ActiveWithTag(CarromMatch& m, int i, const std::string& tag) {
    return m.d.On(i, [&] {
        int n = 0;
        for (auto* rb : m.scene[i].board.coins)
            n += rb->gameObject()->activeSelf() && rb->gameObject()->CompareTag(tag);
        return n;
    });
}

// On the master, the first piece on the board tagged `tag` drops into a pocket.
void PocketOne(CarromMatch& m, const std::string& tag) {
    const int i = MasterIndex(m);
    m.d.On(i, [&] {
        for (auto* rb : m.scene[i].board.coins) {
            if (!rb->gameObject()->activeSelf() || !rb->gameObject()->CompareTag(tag)) continue;
            auto* pocket = m.scene[i].board.pockets[0];
            auto at = pocket->transform()->position();
            rb->SetPosition({at.x, at.y});
            rb->GetComponent<orvistar::Coin>()->OnTriggerEnter2D(pocket->GetComponent<engine::Collider2D>());
            return;
        }
        ADD_FAILURE() << "no " << tag << " piece left on the board";
    });
    m.Frames(3);
}

// The current shooter's turn ends: a gentle shot along its baseline, judged
// on the master once the board has settled and the next turn has begun.
void ShootAndSettle(CarromMatch& m) {
    const int actor = m.Gm(MasterIndex(m))->currentTurnActor;
    const int shooter = DeviceOf(actor);
    // A free spot on the baseline: pieces may lie on it after the break.
    const float spot = m.d.On(shooter, [&] {
        auto* gm = GameManagerZudezev::Instance();
        for (float v : {0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 3.0f, -3.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f})
            if (m.scene[shooter].striker->CheckPlacement(
                    {gm->ConvertLocalSliderXToWorld(v), gm->GetStrikerYForActor(actor)}))
                return v;
        ADD_FAILURE() << "no free spot on the baseline";
        return 0.0f;
    });
    m.Slide(shooter, spot);
    m.Drag(shooter, {spot > 0 ? -140.0f : 140.0f, 0});
    ASSERT_TRUE(m.d.devices.RunUntil(
        [&] {
            auto* gm = m.Gm(MasterIndex(m));
            return gm->gameOver || (!gm->evaluatingTurn && !gm->shotTakenThisTurn);
        },
        60 * 20))
        << "the shot is judged";
    m.Frames(6);
}

TEST(CarromWholeMatch, FromTheBreakToTheResultThroughAPauseAndAMasterChange) {
    CarromMatch m(false, false, CarromMatch::kFeeCharged, true);
    m.Drag(0, {0, -600});  // Alice breaks at full power
    ASSERT_TRUE(m.d.devices.RunUntil([&] { return !m.Gm(0)->evaluatingTurn && !m.Gm(0)->shotTakenThisTurn; }, 60 * 20));
    m.Frames(6);

    bool paused = false, masterChanged = false;
    for (int turn = 0; turn < 60 && !m.Gm(0)->gameOver; ++turn) {
        const int actor = m.Gm(MasterIndex(m))->currentTurnActor;
        if (actor == kAlice) {
            const int whites = ActiveWithTag(m, MasterIndex(m), "White");
            if (whites <= 9 - 3 && !paused) {
                // Bob looks away for three seconds and comes back.
                m.Background(1, true);
                EXPECT_TRUE(m.Gm(0)->gamePausedForReconnect);
                m.RunFor(3);
                EXPECT_EQ(m.Gm(0)->currentTurnActor, kAlice) << "the turn waits for Bob";
                m.Background(1, false);
                m.d.On(1, [] { GameManagerZudezev::Instance()->OnCarromReconnectContinueClicked(); });
                m.Frames(8);
                EXPECT_FALSE(m.Gm(0)->gamePausedForReconnect);
                EXPECT_FALSE(m.Gm(1)->gamePausedForReconnect);
                paused = true;
            }
            if (whites <= 9 - 6 && !masterChanged) {
                // Alice's connection drops: Bob takes the board over, Alice
                // rejoins and is given the board by Bob.
                m.d.hub->Drop(0);
                m.Frames(6);
                ASSERT_TRUE(m.d.Relay(1).IsMasterClient());
                m.RunFor(3);
                ASSERT_TRUE(m.d.Relay(0).InRoom());
                EXPECT_FALSE(m.Gm(0)->gamePausedForReconnect);
                EXPECT_FALSE(m.Gm(1)->gamePausedForReconnect);
                EXPECT_EQ(m.Gm(0)->currentTurnActor, kAlice);
                EXPECT_EQ(m.d.On(0, [] { return engine::Prefs::GetInt("RECONNECT_REQUESTED", -1); }), 0)
                    << "Alice was given Bob's board";
                masterChanged = true;
            }
            // Alice covers the queen with a white, then pockets her whites.
            if (ActiveWithTag(m, MasterIndex(m), "Queen") == 1 && whites >= 1) PocketOne(m, "Queen");
            if (whites > 0) PocketOne(m, "White");
        }
        ShootAndSettle(m);
    }
    ASSERT_TRUE(paused);
    ASSERT_TRUE(masterChanged);
    EXPECT_EQ(MasterIndex(m), 1);
    m.Frames(10);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(m.Gm(i)->gameOver) << i;

    // Both boards agree.
    EXPECT_EQ(m.Board(0).scorePlayer, m.Board(1).scorePlayer);
    EXPECT_EQ(m.Board(0).scoreEnemy, m.Board(1).scoreEnemy);
    EXPECT_GE(m.Board(1).scorePlayer, 10) << "nine whites and the covered queen";
    for (size_t k = 0; k < m.scene[0].board.coins.size(); ++k) {
        bool on0 = m.d.On(0, [&] { return m.scene[0].board.coins[k]->gameObject()->activeSelf(); });
        bool on1 = m.d.On(1, [&] { return m.scene[1].board.coins[k]->gameObject()->activeSelf(); });
        EXPECT_EQ(on0, on1) << "piece " << k;
        if (on0 && on1) {
            auto p0 = m.d.On(0, [&] { return m.scene[0].board.coins[k]->position(); });
            auto p1 = m.d.On(1, [&] { return m.scene[1].board.coins[k]->position(); });
            EXPECT_LT(engine::Vector2::Distance(p0, p1), 0.01f) << "piece " << k;
        }
    }
    EXPECT_EQ(ActiveWithTag(m, 0, "White"), 0);
    EXPECT_EQ(ActiveWithTag(m, 0, "Queen"), 0);

    // One result: Alice's win, credited once; each device records its history.
    EXPECT_EQ(m.d.On(0, [] { return GameManagerZudezev::Instance()->resultMessageText->text(); }), "Congratulations");
    EXPECT_EQ(m.d.On(1, [] { return GameManagerZudezev::Instance()->resultMessageText->text(); }),
              "Better luck next time");
    EXPECT_EQ(m.d.devices[0].http().Count("POST", "api/gameplay/status"), 1);
    EXPECT_EQ(m.d.devices[1].http().Count("POST", "api/gameplay/status"), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(m.d.devices[i].http().Count("POST", "api/player/playerhistory"), 1) << i;
        EXPECT_EQ(m.d.devices[i].http().Count("POST", "api/join/game"), 1) << "no second fee on the rejoin";
    }
}

}  // namespace
}  // namespace carromtest
