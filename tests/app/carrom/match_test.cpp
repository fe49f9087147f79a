// A carrom match on two devices: seats, colours, the turned view, the turn
// hand-over, the striker's placement and shot, and the board mirror.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/carrom/board_pieces.h"
#include "tests/app/carrom/match_fixture.h"

namespace carromtest {
namespace {

using engine::Vector2;
using orvistar::BoardScript;
using orvistar::Coin;
using Type = GameManagerZudezev::CoinType;

// Plays a carrom match through the real scene on two linked devices, or on one against the bot,
// and compares what the devices hold. Input enters as pointer drags and slider moves on one
// device; the master judges the shot, runs the turn and moves the pieces, and the other device
// follows over the relay. Every check therefore comes after some frames or seconds have been
// stepped. World coordinates are shared, but seat two's screen is turned by half a circle, so its
// screen values change sign on the way to the board.
constexpr int kAlice = 1, kBob = 2;

TEST(CarromMatchSeats, TheLowerActorIsSeatOnePlaysWhiteAndShootsFirstTheOtherSeesTheBoardTurned) {
    CarromMatch m;
    for (int i = 0; i < 2; ++i) {
        auto* gm = m.Gm(i);
        ASSERT_NE(gm, nullptr) << "device " << i << " follows into the scene";
        EXPECT_EQ(gm->seatOneActor, kAlice);
        EXPECT_EQ(gm->seatTwoActor, kBob);
        EXPECT_EQ(gm->player1Coin, Type::White);
        EXPECT_EQ(gm->player2Coin, Type::Black);
        EXPECT_EQ(gm->currentTurnActor, kAlice);
        EXPECT_EQ(gm->matchType, GameManagerZudezev::MatchType::Multiplayer);
    }
    // The actor on turn is the same number on both devices, while this flag is each device's own
    // view of it.
    EXPECT_TRUE(m.Gm(0)->isPlayerTurn);
    EXPECT_FALSE(m.Gm(1)->isPlayerTurn);
    m.d.On(1, [&] {
        auto* gm = GameManagerZudezev::Instance();
        // The half turn puts seat two's baseline at the bottom of its own screen. Both axes flip
        // with it: a slider at 1.5 means board x -1.5, and a drag of (3, -4) becomes (-3, 4).
        EXPECT_FLOAT_EQ(engine::Camera::main()->transform()->rotation(), 180);
        EXPECT_FLOAT_EQ(gm->ConvertLocalSliderXToWorld(1.5f), -1.5f);
        EXPECT_EQ(gm->ConvertLocalDragToWorld({3, -4}), (Vector2{-3, 4}));
        EXPECT_EQ(gm->GetCoinTagForActor(kBob), "Black");
        EXPECT_EQ(gm->GetOpponentCoinTagForActor(kBob), "White");
        // The panels show the local seat's colour at the bottom.
        EXPECT_EQ(gm->myPlayerCoinImage->sprite(), gm->blackCoinSprite);
        EXPECT_EQ(gm->opponentPlayerCoinImage->sprite(), gm->whiteCoinSprite);
        EXPECT_FALSE(gm->slider->gameObject()->activeSelf()) << "not this device's turn";
    });
    m.d.On(0, [&] {
        EXPECT_FLOAT_EQ(engine::Camera::main()->transform()->rotation(), 0);
        EXPECT_TRUE(GameManagerZudezev::Instance()->slider->gameObject()->activeSelf());
        // Seats are written once and then read back.
        const auto* room = orvistar::carrom::Relay().CurrentRoom();
        // Dereferences twice, so the room must hold the property and it must be an integer. It is
        // read from the room itself, not from the manager's copy.
        EXPECT_EQ(*orvistar::platform::FindProp(room->customProperties, "carromSeatOneActor")->AsInt(), kAlice);
    });
}

TEST(CarromMatchSeats, AReloadedSceneReadsTheSeatsFromTheRoomAndKeepsTheColours) {
    CarromMatch m;
    // The other device loads the scene again (the master's colour call came
    // once, before): the seats come from the room and the colours with them.
    m.d.On(1, [] { engine::SceneManager::LoadScene("carrom"); });
    m.Frames(4);
    // Fetched after the reload, because the new scene brings its own manager and a pointer taken
    // earlier would belong to the old one.
    auto* gm = m.Gm(1);
    EXPECT_EQ(gm->seatOneActor, kAlice);
    EXPECT_EQ(gm->seatTwoActor, kBob);
    EXPECT_EQ(gm->player2Coin, Type::Black);
    m.d.On(1, [&] { EXPECT_EQ(gm->myPlayerCoinImage->sprite(), gm->blackCoinSprite); });
}

TEST(CarromMatchSeats, ABotRoomSeatsTheBotAsSeatTwoPlayingBlack) {
    // With the bot flag the fixture starts one device and marks the room as a bot match, so seat
    // two has no relay player behind it.
    CarromMatch m(true);
    auto* gm = m.Gm(0);
    EXPECT_EQ(gm->matchType, GameManagerZudezev::MatchType::Bot);
    EXPECT_EQ(gm->seatTwoActor, GameManagerZudezev::BOT_ACTOR);
    EXPECT_EQ(gm->GetCoinTypeForActor(GameManagerZudezev::BOT_ACTOR), Type::Black);
    EXPECT_FALSE(m.scene[0].bot->gameObject()->activeSelf()) << "the bot's striker is hidden until its turn";
}

// ---- turn hand-over ----

struct HandOver {
    const char* name;
    int shooter;  // device on turn when the row starts (0: seat one's turn)
    Vector2 drag;  // drag on the shooter's screen; zero: no shot
    bool masterQuits;  // the master leaves the room mid-turn
    double wait;  // seconds after the action
    int expectedTurn;  // actor on turn afterwards, on every device still in
    bool shotMarked;  // the master counts a shot as taken right after the action
};

// A wait of 20.5 seconds covers the end of one turn but not of the next, so the expected actor has
// changed exactly once. A drag of 60 pixels is long enough to be sent yet too weak for the master
// to accept. One of 140 pixels is accepted; it pulls left, so the striker runs right along the
// baseline, away from the rack.
TEST(CarromTurnHandOver, EachWayATurnEndsLeadsToTheRightActor) {
    const std::vector<HandOver> rows = {
        {"no shot, the turn expires", 0, {}, false, 20.5, kBob, false},
        {"seat two's turn expires back to seat one", 1, {}, false, 20.5, kAlice, false},
        {"a drag too short for a shot is refused and the turn still expires", 0, {0, -60}, false, 20.5, kBob, false},
        {"seat two's refused drag: its turn still expires", 1, {0, -60}, false, 20.5, kAlice, false},
        {"a shot that pockets nothing passes the turn once the striker rests", 0, {-140, 0}, false, 8, kBob, true},
        {"the master quits mid-turn: the other device takes over and its turn comes", 0, {}, true, 20.5, kBob, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CarromMatch m;
        // Seat one opens the match, so a case that starts with seat two must first let that turn
        // expire.
        if (row.shooter == 1) {
            m.RunFor(20.5);  // seat one's turn runs out first
            ASSERT_EQ(m.Gm(0)->currentTurnActor, kBob);
        }
        // A zero drag stands for no shot at all; the turn is simply left to run out.
        if (row.drag.sqrMagnitude() > 0) {
            m.Drag(row.shooter, row.drag);
            // Read on the master right after the drag, whoever shot, since the master decides
            // whether it counts.
            EXPECT_EQ(m.Gm(0)->shotTakenThisTurn, row.shotMarked);
            if (!row.shotMarked) {
                EXPECT_TRUE(m.Log(0).Contains("[SHOT BLOCKED] Below minimum force"));
                EXPECT_FALSE(m.Gm(row.shooter)->shotTakenThisTurn) << "the shooter's own mark is undone";
            }
        }
        if (row.masterQuits) {
            m.d.On(0, [] { GameManagerZudezev::Instance()->QuitGame(); });
            m.Frames(6);
            EXPECT_TRUE(m.d.Relay(1).IsMasterClient());
            EXPECT_FALSE(m.d.Relay(0).InRoom());
        }
        m.RunFor(row.wait);
        // Despite its name this is the first device index to check: 1 once the master has left,
        // otherwise 0.
        int last = row.masterQuits ? 1 : 0;
        for (int i = last; i < 2; ++i) EXPECT_EQ(m.Gm(i)->currentTurnActor, row.expectedTurn) << "device " << i;
        // Nobody has scored, so no pocketed coin can have influenced who plays next.
        EXPECT_EQ(m.Board(0).scorePlayer + m.Board(0).scoreEnemy, 0);
    }
}

TEST(CarromTurnHandOver, AShotReleasedBeforeTheEndStopsTheClockAndOneEvaluationRuns) {
    CarromMatch m;
    // Leaves about a second of the turn. The drag itself uses up a few frames of it.
    m.RunFor(19.0);
    m.Drag(0, {-140, 0});
    auto* gm = m.Gm(0);
    EXPECT_TRUE(gm->shotTakenThisTurn);
    // The clock would have run out by now, so Alice still being on turn shows that the shot holds
    // it.
    m.RunFor(1.5);  // past the turn's end: the moving shot keeps the turn
    EXPECT_EQ(gm->currentTurnActor, kAlice);
    // Both calls come before the next frame, so the second meets an evaluation that is still under
    // way and is turned away with the log line below.
    m.d.On(0, [&] {
        gm->OnShotFinished();
        gm->OnShotFinished();
    });
    EXPECT_TRUE(m.Log(0).Contains("[TURN EVAL] Already evaluating"));
    // Time for the striker to rest and the single evaluation to pass the turn, once, to Bob.
    m.RunFor(6);
    EXPECT_EQ(gm->currentTurnActor, kBob);
    EXPECT_EQ(m.Gm(1)->currentTurnActor, kBob);
}

// ---- the striker ----

TEST(CarromStriker, DragLengthsGiveTheImpulseTable) {
    struct Row {
        float pixels;
        float impulse;
    };
    // The impulse is 0.05 per pixel, with 5 as the least and 30 as the most. So 99 pixels would
    // give 4.95 and yields nothing, 100 gives exactly 5, 500 gives 25, 600 reaches 30 and 900
    // stays there.
    for (Row r : {Row{19, 0}, Row{20, 0}, Row{99, 0}, Row{100, 5}, Row{500, 25}, Row{600, 30}, Row{900, 30}}) {
        Vector2 i = StrikerController::ImpulseForDrag({0, -r.pixels}, 5, 30);
        EXPECT_NEAR(i.magnitude(), r.impulse, 1e-4f) << r.pixels << " px";
        // A zero impulse has no direction to check.
        if (r.impulse > 0) {
            EXPECT_GT(i.y, 0) << "opposite to the drag";
        }
    }
}

TEST(CarromStriker, ReleasesShortOfTwentyPixelsSendNothingAndLongerOnesAreJudgedOnTheMaster) {
    CarromMatch m;
    // The log keeps everything since the match began, so the short drag has to come first: after
    // the long one the send line would be there anyway.
    m.Drag(0, {0, -19});
    EXPECT_FALSE(m.Log(0).Contains("[SHOT SEND]"));
    m.Drag(0, {0, -300});
    auto* striker = m.scene[0].striker;
    EXPECT_TRUE(m.Log(0).Contains("[SHOT SEND]"));
    EXPECT_TRUE(m.Log(0).Contains("[SHOT FORCE] Actor=1"));
    EXPECT_TRUE(m.Gm(0)->shotTakenThisTurn);
    // Asks for a clear upward speed rather than an exact one, since the frames stepped since the
    // release have already slowed the striker.
    m.d.On(0, [&] { EXPECT_GT(striker->rb->velocity().y, 1); });
    EXPECT_FALSE(m.d.On(0, [&] { return striker->strikerHighlightRing->gameObject()->activeSelf(); }))
        << "the ring is hidden while the shot runs";
}

TEST(CarromStriker, SeatTwoDragsTowardsItsOwnBottomAndTheShotGoesIntoTheBoard) {
    CarromMatch m;
    // Lets seat one's turn expire, so that the shooter is the device that is not the master.
    m.RunFor(20.5);
    ASSERT_TRUE(m.Gm(1)->isPlayerTurn);
    // Seat two's baseline is the upper one on the board, at y 4.75, though its player sees it at
    // the bottom.
    m.d.On(0, [&] { EXPECT_NEAR(m.scene[0].striker->rb->position().y, 4.75f, 1e-4f); });
    // The same screen drag a seat one player would make. The turned view makes it (0, 300) on the
    // board, and the shot runs opposite to the drag, so towards -y.
    m.Drag(1, {0, -300});
    m.Frames(2);
    m.d.On(0, [&] { EXPECT_LT(m.scene[0].striker->rb->velocity().y, -1) << "along -y, into the board"; });
    EXPECT_TRUE(m.Log(0).Contains("[SHOT FORCE] Actor=2"));
}

TEST(CarromStriker, APressAwayFromTheStrikerOrOnACoinStartsNoDrag) {
    CarromMatch m;
    // 0.6 units beside the centre.
    float ppu = m.d.On(0, [] { return engine::Camera::main()->PixelsPerUnit(); });
    // The offset is given in world units and scaled to pixels, so the press misses the striker by
    // the same distance at whatever resolution the test runs.
    m.Drag(0, {0, -300}, {0.6f * ppu, 0});
    EXPECT_FALSE(m.Log(0).Contains("[SHOT SEND]"));
    // Slide onto a coin: the tint goes pale on both devices and a press is blocked.
    auto* coin = m.scene[0].board.coins[1];
    // Puts a coin on seat one's baseline at x 1, exactly where the slider then moves the striker.
    m.d.On(0, [&] { coin->SetPosition({1.0f, -4.75f}); });
    m.Slide(0, 1.0f);
    m.Frames(3);
    EXPECT_FLOAT_EQ(m.scene[0].striker->strikerRenderer->color.a, 0.35f);
    EXPECT_FLOAT_EQ(m.scene[1].striker->strikerRenderer->color.a, 0.35f);
    EXPECT_NEAR(m.d.On(1, [&] { return m.scene[1].striker->rb->position().x; }), 1.0f, 1e-4f)
        << "the other device follows the placement";
    m.Drag(0, {0, -300});
    EXPECT_TRUE(m.Log(0).Contains("[INPUT BLOCKED] Invalid striker placement"));
    // The log covers the whole test, so this holds for both the press beside the striker and the
    // one on the coin.
    EXPECT_FALSE(m.Log(0).Contains("[SHOT SEND]"));
}

TEST(CarromStriker, APlacementEchoLeavesTheShootersOwnPositionAlone) {
    CarromMatch m;
    m.RunFor(20.5);  // seat two's turn: the device is not the master
    m.Slide(1, 2.0f);
    m.d.On(1, [&] {
        auto* s = m.scene[1].striker;
        EXPECT_NEAR(s->rb->position().x, -2.0f, 1e-4f) << "seat two's slider runs the other way";
        // Delivers a made-up placement at x 3, as an echo from the master would. Taking it over
        // would pull the striker from under the player's finger.
        s->SyncStrikerPosition({3, 4.75f}, true);
        EXPECT_NEAR(s->rb->position().x, -2.0f, 1e-4f);
    });
    // The master did follow the slide, so the device that places leads and the other copies it.
    m.d.On(0, [&] { EXPECT_NEAR(m.scene[0].striker->rb->position().x, -2.0f, 1e-4f); });
}

TEST(CarromStriker, APocketedStrikerIsAFoulAndVanishesOnBothDevices) {
    CarromMatch m;
    // Aim straight at the bottom-left pocket from the baseline's left end.
    m.Slide(0, -3.6f);
    Vector2 pocket{-4.93f, -4.93f}, from{-3.6f, -4.75f};
    // The drag points away from the pocket because the shot goes the opposite way. From minus
    // pocket is (1.33, 0.18), and scaled to 400 pixels it is about (396, 54), which sends the
    // striker down and left.
    Vector2 drag = (from - pocket).normalized() * 400;  // seat one: screen axes = board axes
    m.Drag(0, drag);
    m.RunFor(2.0);
    EXPECT_TRUE(m.Log(0).Contains("[FOUL] Striker pocketed"));
    EXPECT_TRUE(m.Log(0).Contains("[FOUL] Applying penalty"));
    // A further second for the penalty and the hand-over before the turn is read on both devices.
    m.RunFor(1.0);
    EXPECT_EQ(m.Gm(0)->currentTurnActor, kBob);
    EXPECT_EQ(m.Gm(1)->currentTurnActor, kBob);
    EXPECT_TRUE(m.d.On(1, [&] { return m.scene[1].striker->gameObject()->activeSelf(); })) << "back for the next turn";
}

// ---- the pieces ----

TEST(CarromPieces, ACoinIsPocketedOnceOnTheMasterAndTakenOffOnBothDevices) {
    CarromMatch m;
    auto* gm = m.Gm(0);
    m.d.On(0, [&] {
        // A white coin driven through a corner, over two pocket triggers at once.
        auto* extra = engine::GameObject::Create("ExtraPocket");
        extra->SetTag("Pocket");
        extra->transform()->SetPosition({4.8f, 4.8f, 0});
        auto* c = extra->AddComponent<engine::CircleCollider2D>();
        c->SetRadius(0.3f);
        c->SetTrigger(true);
        auto* coin = m.scene[0].board.coins[1];  // White
        coin->SetPosition({3.5f, 3.5f});
        coin->SetVelocity({25, 25});
    });
    m.Frames(10);
    // A reference to the master's live state, so the later checks see each new pocketing without
    // fetching it again.
    auto& board = m.Board(0);
    // Two triggers overlap on the coin's path, so a coin counted per trigger would be listed
    // twice. The assertion also guards the index below.
    ASSERT_EQ(board.coinsPottedThisTurn.size(), 1u);
    EXPECT_EQ(board.coinsPottedThisTurn[0].tag, "White");
    EXPECT_TRUE(board.coinPottedThisTurn);
    ASSERT_EQ(board.playerPocketedCoins.size(), 1u) << "seat one plays White";
    EXPECT_TRUE(board.enemyPocketedCoins.empty());
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(m.d.On(i, [&, i] { return m.scene[i].board.coins[1]->gameObject()->activeSelf(); })) << i;
    // Back on the board, then pocketed again: listed once.
    m.d.On(0, [&] {
        auto* coin = m.scene[0].board.coins[1]->GetComponent<Coin>();
        // Brings the pocketed coin back through the game's own call rather than by switching the
        // object on, then drives it at the same corner.
        coin->SendReactivate({3.5f, 3.5f, 0});
        coin->rb->SetVelocity({25, 25});
    });
    m.Frames(10);
    EXPECT_EQ(board.playerPocketedCoins.size(), 1u);
    // A black coin pocketed on seat one's turn goes to neither seat list.
    m.d.On(0, [&] {
        // Sent to the upper left corner, away from the extra pocket on the right.
        auto* coin = m.scene[0].board.coins[2];
        ASSERT_EQ(coin->gameObject()->tag(), "Black");
        coin->SetPosition({-3.5f, 3.5f});
        coin->SetVelocity({-25, 25});
    });
    m.Frames(10);
    // One white and one black entry. The white coin was pocketed twice and still counts once,
    // otherwise this would be 3.
    EXPECT_EQ(board.coinsPottedThisTurn.size(), 2u);
    EXPECT_EQ(board.playerPocketedCoins.size(), 1u);
    EXPECT_TRUE(board.enemyPocketedCoins.empty());
    (void)gm;
}

TEST(CarromPieces, OnTheOtherDeviceACoinOverAPocketChangesNothing) {
    CarromMatch m;
    m.d.On(1, [&] {
        auto* coin = m.scene[1].board.coins[1];
        // The other device's coins are kinematic: they are placed from the master's data and not
        // pushed by local physics.
        EXPECT_EQ(coin->bodyType(), engine::RigidbodyType2D::Kinematic);
        coin->SetPosition({4.93f, 4.93f});
        // Calls the handler directly, so the test does not depend on the engine reporting a
        // contact for a kinematic body.
        coin->GetComponent<Coin>()->OnTriggerEnter2D(m.scene[1].board.pockets[2]->GetComponent<engine::Collider2D>());
    });
    m.Frames(2);
    EXPECT_TRUE(m.Board(1).coinsPottedThisTurn.empty());
    EXPECT_TRUE(m.d.On(1, [&] { return m.scene[1].board.coins[1]->gameObject()->activeSelf(); }));
}

TEST(CarromPieces, ImpactVolumeCameraFitAndTimerLabel) {
    using orvistar::ImpactVolume;
    EXPECT_LT(ImpactVolume(0.2f, 0.2f, 0.1f, 1), 0) << "silent at the threshold";
    // Speed times 0.1, with 1 as the ceiling: 5 gives 0.5, and 15 would give 1.5 but is held at 1.
    EXPECT_FLOAT_EQ(ImpactVolume(5, 0.2f, 0.1f, 1), 0.5f);
    EXPECT_FLOAT_EQ(ImpactVolume(15, 0.2f, 0.1f, 1), 1.0f);
    // Half the height needed to show a 10 by 10 board. On a portrait screen the width decides, so
    // 5 * 1920 / 1080 = 8.8889; on a landscape screen the height does, and 5 is enough.
    EXPECT_NEAR(orvistar::CameraScript::FitOrthographicSize(10, 10, 1080, 1920), 8.8889f, 1e-3f);
    EXPECT_FLOAT_EQ(orvistar::CameraScript::FitOrthographicSize(10, 10, 1920, 1080), 5);
    // The label needs no match, so a bare harness with one text object will do.
    testsupport::Harness h;
    h.On([] {
        auto* g = engine::GameObject::Create("T");
        auto* t = g->AddComponent<orvistar::TimerScript>();
        t->timerText = g->AddComponent<engine::Text>();
        // A started second is shown whole: 12.2 reads as 13, and 0 appears only when no time is
        // left.
        t->timeLeft = 12.2f;
        t->UpdateDisplay();
        EXPECT_EQ(t->timerText->text(), "13");
        t->timeLeft = 0;
        t->UpdateDisplay();
        EXPECT_EQ(t->timerText->text(), "0");
    });
}

TEST(CarromMatchMenus, TheFirstMatchKeepsTheTimerStillUntilTheThirdPage) {
    // The second argument keeps the fixture from setting the first-launch mark, which would
    // otherwise skip the instructions.
    CarromMatch m(true, true);
    auto* gm = m.Gm(0);
    EXPECT_FALSE(gm->timerScript->isTimerRunning);
    // The fixture left this unset, so the 1 was written by the match itself and the next launch
    // counts as a later one.
    EXPECT_EQ(m.d.On(0, [] { return engine::Prefs::GetInt("FirstTimeLaunch", 0); }), 1);
    EXPECT_TRUE(gm->instructionsMenu->activeSelf());
    m.d.On(0, [&] { gm->NextPage(); });
    EXPECT_FALSE(gm->timerScript->isTimerRunning);
    // The second step arrives at the third page, which closes the menu and releases the timer.
    m.d.On(0, [&] { gm->NextPage(); });
    EXPECT_TRUE(gm->timerScript->isTimerRunning);
    EXPECT_FALSE(gm->instructionsMenu->activeSelf());
    m.d.On(0, [&] {
        gm->PauseGame();
        // Checked within the same call, since with a time scale of 0 the game must be resumed
        // before anything timed can go on.
        EXPECT_EQ(engine::Time::timeScale(), 0);
        EXPECT_TRUE(gm->pauseMenu->activeSelf());
        gm->ResumeGame();
        EXPECT_EQ(engine::Time::timeScale(), 1);
    });
}

// ---- the mirror ----

TEST(CarromBoardMirror, TheMastersBreakIsFollowedOnTheOtherDevice) {
    CarromMatch m;
    m.Drag(0, {0, -600});  // full power, straight into the rack
    m.RunFor(0.5);
    // Lists the coins in scene order. Both devices build the same scene, so index k is the same
    // coin on each, and the same place in the opening rack.
    auto positions = [&](int i) {
        return m.d.On(i, [&, i] {
            std::vector<Vector2> out;
            for (auto* c : m.scene[i].board.coins) out.push_back(c->position());
            return out;
        });
    };
    auto a = positions(0), b = positions(1);
    float worst = 0;
    for (size_t k = 0; k < a.size(); ++k) worst = std::max(worst, Vector2::Distance(a[k], b[k]));
    EXPECT_LT(worst, 0.6f) << "in flight, a sync or two behind";
    int moved = 0;
    auto rack = orvistar::carrom::OpeningRack();
    // Adds 1 for each coin more than 0.2 from its opening place. Without this, two boards that
    // both stood still would pass the distance check above.
    for (size_t k = 0; k < b.size(); ++k) moved += Vector2::Distance(b[k], rack[k].position) > 0.2f;
    EXPECT_GE(moved, 5) << "the other device's board moves with the master's";
    // Long enough for the coins to come to rest, after which the tolerance can shrink from 0.6 to
    // 0.01.
    m.RunFor(8);
    a = positions(0);
    b = positions(1);
    for (size_t k = 0; k < a.size(); ++k) {
        bool onA = m.d.On(0, [&] { return m.scene[0].board.coins[k]->gameObject()->activeSelf(); });
        bool onB = m.d.On(1, [&] { return m.scene[1].board.coins[k]->gameObject()->activeSelf(); });
        EXPECT_EQ(onA, onB) << k;
        // Positions are compared for coins still in play; once a coin is pocketed, its place no
        // longer matters.
        if (onA) {
            EXPECT_LT(Vector2::Distance(a[k], b[k]), 0.01f) << k;
        }
    }
    // Compares the devices with each other rather than with fixed numbers, so the test does not
    // depend on what the break happens to pocket.
    EXPECT_EQ(m.Board(1).scorePlayer, m.Board(0).scorePlayer);
    EXPECT_EQ(m.Gm(1)->currentTurnActor, m.Gm(0)->currentTurnActor);
}

}  // namespace
}  // namespace carromtest
