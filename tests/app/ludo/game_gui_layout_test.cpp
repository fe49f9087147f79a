// Scene start and the seat layout of the match controller: roster hand-over,
// id order, screen positions, names, prizes, home locks and bot marks.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/ui/screen.h"
#include "tests/app/ludo/scene_fixture.h"

namespace orvistar {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::Prefs;
using testing_scene::Seats;

// Joins the googletest fixture with the scene fixture, so a TEST_F body can call Load, HandOver,
// Seat and Pawn directly. Tests that run a table use plain TEST and build a SceneFixture for each
// row instead, which gives every row its own scene.
struct Layout : ::testing::Test, testing_scene::SceneFixture {};

TEST(GameGuiIds, InvalidIdsAndFirstNames) {
    struct IdCase {
        const char* id;
        bool invalid;
    };
    // The scheme and the image extension are matched in any letter case, and blanks around the id
    // do not hide them. The Avatar path part is case-sensitive: "cdn/Avatar/7" is refused while
    // "cdn/avatar/7" passes. An extension needs its dot, so plain "png" is a usable id.
    for (const IdCase& c : std::vector<IdCase>{{"", true},
                                               {"player42", false},
                                               {"HTTPS://cdn.example/a", true},
                                               {"  http://x", true},
                                               {"cdn/Avatar/7", true},
                                               {"cdn/avatar/7", false},
                                               {"face.PNG", true},
                                               {"face.jpg ", true},
                                               {"face.JPEG", true},
                                               {"png", false},
                                               {"abc_BOT", false}})
        EXPECT_EQ(GameGUIController::IsInvalidPlayerId(c.id), c.invalid) << "'" << c.id << "'";

    struct NameCase {
        const char* full;
        const char* first;
    };
    for (const NameCase& c : std::vector<NameCase>{
             {"Lucky Star", "Lucky"}, {"  Asha  Rao ", "Asha"}, {"Solo", "Solo"}, {"", ""}, {"   ", ""}, {"A\tB", "A"}})
        EXPECT_EQ(GameGUIController::FirstName(c.full), c.first) << "'" << c.full << "'";
}

// Roster (server seats in seat order) and local seat -> screen position of
// every id. Four seats keep their order around the board, turned so the
// local player sits bottom left; two seats sit opposite each other.
TEST(GameGuiLayout, ScreenPositionsFromRostersInDifferentOrders) {
    struct Case {
        std::string name;
        std::vector<std::string> seats;
        std::string me;
        // Index of the local player in seats, or -1 when the server seat is not known.
        int mySeat;
        // Each id listed here must also be in seats, because the search for its server seat
        // further down has no end check.
        std::map<std::string, int> positions;
        // Slot of the local player after the ids are sorted, which is neither the server seat nor
        // the screen position.
        int myIndex;
    };
    // With four seats the position is (seat - mySeat + 4) % 4. For "c" in seat 2 of a, b, c, d,
    // the id "a" gets (0 - 2 + 4) % 4 = 2 and "b" gets 3. With two seats the opponent goes to
    // position 2, whichever seat either player has.
    const std::vector<Case> cases = {
        {"two, me first and later in id order", {"b", "a"}, "b", 0, {{"b", 0}, {"a", 2}}, 1},
        {"two, me second seat", {"a", "b"}, "b", 1, {{"b", 0}, {"a", 2}}, 1},
        {"two, me first in id order", {"z", "a"}, "a", 1, {{"a", 0}, {"z", 2}}, 0},
        {"four, seats not in id order", {"b", "d", "a", "c"}, "b", 0, {{"b", 0}, {"d", 1}, {"a", 2}, {"c", 3}}, 1},
        {"four, me third seat", {"a", "b", "c", "d"}, "c", 2, {{"c", 0}, {"d", 1}, {"a", 2}, {"b", 3}}, 2},
        {"four, my seat unknown", {"c", "b", "a", "d"}, "b", -1, {{"b", 0}, {"a", 1}, {"d", 2}, {"c", 3}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_scene::SceneFixture f;
        GameManager::Instance().type = c.seats.size() == 2 ? MyGameType::TwoPlayer : MyGameType::FourPlayer;
        f.Load(c.me);
        // The ids double as names, and the empty third list means that no bot flags are sent.
        f.HandOver({c.seats, c.seats, {}}, c.mySeat);

        // Stops the row on a wrong seat count, since the lookups by id below need every seat to
        // exist.
        ASSERT_EQ(f.gui->playerObjects.size(), c.seats.size());
        EXPECT_EQ(f.gui->myIndex, c.myIndex);
        EXPECT_EQ(GameManager::Instance().myPlayerIndex, c.myIndex);
        // Local slots are in id order.
        for (size_t i = 1; i < f.gui->playerObjects.size(); ++i)
            EXPECT_LT(f.gui->playerObjects[i - 1]->id, f.gui->playerObjects[i]->id);

        // Only the last row passes -1. There "b" stands at index 1 of c, b, a, d, so 1 is the seat
        // the controller has to work out by itself.
        const int mySeat = c.mySeat >= 0 ? c.mySeat : 1;
        // Start cells on the 52-cell ring, indexed by server seat. Four seats are 13 cells apart
        // (28, 41, then 54 - 52 = 2, then 15), and two seats are half a lap apart, since 28 + 26 -
        // 52 = 2.
        const auto& starts = c.seats.size() == 2 ? std::vector<int>{28, 2} : std::vector<int>{28, 41, 2, 15};
        // The board is turned for the local player, so absolute cells may differ from the
        // server's. Only distances from this cell are compared.
        const int myStart = f.Pawn(c.me, 0)->PathStartBoardPos();
        for (const auto& [id, p] : c.positions) {
            SCOPED_TRACE(id);
            EXPECT_EQ(f.ScreenPositionOf(id), p);
            auto& po = f.Seat(id);
            // Dice, timer, home lock and pawns must all come from the same screen position; a mix
            // would show one player's turn on another player's panel.
            EXPECT_EQ(po.dice, f.gui->PlayersDices[p]);
            EXPECT_EQ(po.timer, f.gui->PlayersTimers[p]);
            EXPECT_EQ(po.homeLockObjects, f.gui->HomeLockObjects[p]);
            for (int j = 0; j < 4; ++j) {
                EXPECT_EQ(po.pawns[j], f.gui->PlayersPawns[p].objectsArray[j]);
                EXPECT_EQ(f.Pawn(id, j)->GetPawnIndex(), j);
                // A pawn carries the slot in id order, not the screen position. In the first row
                // "b" sits at position 0, yet its pawns report player index 1.
                EXPECT_EQ(f.Pawn(id, j)->GetPlayerIndex(), f.Slot(id));
            }
            // The drawn distance between start cells is the server's.
            int seat = 0;
            while (c.seats[seat] != id) ++seat;
            // The remainder of a negative number is negative in C++, hence the added 52 and the
            // second remainder. For a distance of 2 - 28 = -26 this gives -26 + 52 = 26.
            const int drawn = ((f.Pawn(id, 0)->PathStartBoardPos() - myStart) % 52 + 52) % 52;
            const int server = ((starts[seat] - starts[mySeat]) % 52 + 52) % 52;
            EXPECT_EQ(drawn, server);
        }
    }
}

TEST_F(Layout, TwoPlayersUseTheDiagonalAndHideTheOtherPlaces) {
    GameManager::Instance().type = MyGameType::TwoPlayer;
    Load("b");
    HandOver({{"b", "a"}, {"Bea", "Al"}, {}}, 0);
    ASSERT_EQ(gui->ActivePlayers.size(), 2u);
    // ActivePlayers follows the screen positions and not the id order: "b" comes first at position
    // 0 although "a" sorts before it.
    EXPECT_EQ(gui->ActivePlayers[0], gui->Players[0]);
    EXPECT_EQ(gui->ActivePlayers[1], gui->Players[2]);
    for (int p : {1, 3}) {
        // The unused panels and their pawns are each checked by their own flag, so hiding one does
        // not stand in for hiding the other.
        EXPECT_FALSE(gui->Players[p]->activeSelf()) << p;
        for (auto& pawn : gui->PlayersPawns[p].objectsArray) EXPECT_FALSE(pawn->activeSelf()) << p;
    }
    for (int p : {0, 2}) {
        // A used place must really be visible, so its parents have to be active as well.
        EXPECT_TRUE(gui->Players[p]->activeInHierarchy()) << p;
        for (auto& pawn : gui->PlayersPawns[p].objectsArray) EXPECT_TRUE(pawn->activeInHierarchy()) << p;
    }
    EXPECT_EQ(gui->ActivePlayersInRoom, 2);
}

TEST_F(Layout, TheRosterTakesValidUniqueIdsAndFirstNames) {
    GameManager::Instance().type = MyGameType::FourPlayer;
    Load("me");
    // Capturing starts after Load, so the warnings found below come from the hand-over.
    LogCapture log;
    HandOver({{"me", "HTTP://cdn/x.png", "p2", "p2"}, {"Me Myself", "Url", "Lucky Star", ""}, {false, false, false}},
             0);

    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[PROCEED] Ignoring invalid opponent id: HTTP://cdn/x.png"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[PROCEED] Ignoring duplicate opponent id: p2"));
    // Four entries shrink to two seats: the address-like id and the second "p2" are dropped.
    ASSERT_EQ(gui->playerObjects.size(), 2u);
    // The first "p2" entry wins; the empty name of the repeated one does not replace it.
    EXPECT_EQ(Seat("p2").name, "Lucky");
    EXPECT_EQ(gui->ActivePlayersInRoom, 2);

    // The opponent lists were rebuilt from the server roster, padded to three.
    auto& gm = GameManager::Instance();
    ASSERT_EQ(gm.opponentsIDs.size(), 3u);
    // These lists keep the raw roster without the own entry, so the refused id still fills slot 0
    // here although it got no seat.
    EXPECT_EQ(gm.opponentsIDs[0], "HTTP://cdn/x.png");
    EXPECT_EQ(gm.opponentsNames[2], "Player");  // empty name
    EXPECT_EQ(gm.opponentsIsBot.size(), 3u);
}

TEST_F(Layout, NamesReachThePanelsAndTheSecondHandOverOnlyLogs) {
    GameManager::Instance().type = MyGameType::FourPlayer;
    // The own name in the roster below is empty, so the "Asha" on the panel can only come from
    // nameMy.
    GameManager::Instance().nameMy = "Asha Rao";
    Load("me");
    HandOver({{"me", "x1", "x2", "x3"}, {"", "Lucky Star", "", "Ravi"}, {}}, 0);
    // Reads the name from the avatar controller on the panel, so the test checks what is shown and
    // not just what the seat record holds.
    auto nameOf = [&](const std::string& id) {
        return Seat(id).AvatarObject->GetComponent<PlayerAvatarController>()->NameText();
    };
    EXPECT_EQ(nameOf("me"), "Asha");
    EXPECT_EQ(nameOf("x1"), "Lucky");
    EXPECT_EQ(nameOf("x2"), "Player");
    EXPECT_EQ(nameOf("x3"), "Ravi");

    LogCapture log;
    // A different roster makes a second set-up visible: had it been applied, there would be two
    // seats and "x1" would be gone.
    HandOver({{"q", "r"}, {"Q", "R"}, {}}, 0);
    EXPECT_TRUE(log.Contains("[PROCEED] Ignored duplicate Proceed. Reason=Colyseus match_started"));
    EXPECT_EQ(gui->playerObjects.size(), 4u);
    EXPECT_EQ(nameOf("x1"), "Lucky");
}

TEST_F(Layout, ThreeValidIdsOfFourSeatsAreLaidOutInTurn) {
    auto& gm = GameManager::Instance();
    gm.type = MyGameType::FourPlayer;
    gm.firstplaceprize = 300;
    gm.secondplaceprize = 100;
    Load("b");
    // The refused id breaks the four-seat order, so the remaining ids are laid out in sorted
    // order, turned to the local player. Sorted they are a, b, c with "b" in slot 1, which gives b
    // = 0, c = 1 and a = (0 - 1 + 3) % 3 = 2. By server seat alone "a" would come before "c".
    HandOver({{"b", "cdn/Avatar/9", "a", "c"}, {}, {}}, 0);
    ASSERT_EQ(gui->playerObjects.size(), 3u);
    EXPECT_EQ(ScreenPositionOf("b"), 0);
    EXPECT_EQ(ScreenPositionOf("c"), 1);
    EXPECT_EQ(ScreenPositionOf("a"), 2);
    EXPECT_EQ(gui->ActivePlayersInRoom, 3);
    EXPECT_EQ(gui->firstPlacePrize, 300);
    EXPECT_EQ(gui->secondPlacePrize, 100);
    EXPECT_EQ(gui->firstPrizeText->text(), "300 INR");
    // The second prize is stored in the controller, yet its object stays hidden in this match.
    EXPECT_FALSE(gui->SecondPrizeObject->activeSelf());
}

TEST_F(Layout, LeagueMatchShowsThePrizePool) {
    auto& gm = GameManager::Instance();
    gm.isLeague = true;
    // The pool is text and is shown as it stands with the currency added; no first prize is set
    // here, so the label cannot come from there.
    gm.Leagueprizepool = "5000";
    Load("me");
    HandOver({{"me", "op"}, {}, {}}, 0);
    EXPECT_EQ(gui->firstPrizeText->text(), "5000 INR");
}

TEST_F(Layout, MissingLocalPlayerFallsBackToTheOnlyHumanOrSlotZero) {
    {
        auto& gm = GameManager::Instance();
        gm.type = MyGameType::FourPlayer;
        gm.isBotMatch = true;
        Load("");  // no valid own id: the roster has no own entry
        LogCapture log;
        // Sorted, the ids are a_BOT, b_BOT, z1. The only entry with a false bot flag is "z1", so
        // it is taken as the local player in slot 2 and gets position 0.
        HandOver({{"z1", "a_BOT", "b_BOT"}, {}, {false, true, true}}, -1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "[PROCEED] My PID is invalid: "));
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "[PROCEED] myId not in roster; using the only human slot 2"));
        EXPECT_EQ(gui->myIndex, 2);
        EXPECT_EQ(ScreenPositionOf("z1"), 0);
    }
}

TEST(GameGuiLayout, HomeLocksFollowTheRestoredMode) {
    struct Case {
        int classic, skill;
        MyGameMode mode;
        bool locks;
    };
    for (const Case& c : std::vector<Case>{
             {1, 0, MyGameMode::Classic, false}, {0, 1, MyGameMode::Master, true}, {0, 0, MyGameMode::Quick, true}}) {
        testing_scene::SceneFixture f;
        // The two switches are stored before Load, so that the scene finds them when it restores
        // the mode. With neither set the mode is Quick.
        Prefs::SetInt("IS_LUDO_CLASSIC", c.classic);
        Prefs::SetInt("IS_LUDO_SKILL", c.skill);
        f.Load("me");
        f.HandOver({{"me", "op"}, {}, {}}, 0);
        auto& gm = GameManager::Instance();
        EXPECT_EQ(gm.mode, c.mode);
        EXPECT_EQ(gm.needToKillOpponentToEnterHome, c.locks);
        // The rule flag and the lock drawn for each seat must agree, or players would see a home
        // that looks open but is not.
        for (auto& po : f.gui->playerObjects) EXPECT_EQ(po->homeLockObjects->activeSelf(), c.locks);
    }
}

TEST_F(Layout, BotSeatsMarkTheirPawnsAndCountAsReady) {
    auto& gm = GameManager::Instance();
    gm.type = MyGameType::FourPlayer;
    gm.isBotMatch = true;
    Load("me");
    // Taken after Load and compared as a difference, so the test does not depend on the value that
    // scene start leaves.
    const int ready = gm.readyPlayersCount;
    HandOver({{"me", "r_BOT", "h2", "k_BOT"}, {}, {false, true, false, true}}, 0);
    // Each of the two bots adds one; the human "h2" adds nothing.
    EXPECT_EQ(gm.readyPlayersCount, ready + 2);
    for (const char* id : {"r_BOT", "k_BOT"}) {
        EXPECT_TRUE(Seat(id).isBot) << id;
        // The mark must reach all four pawns as well as the seat record, since pawns carry their
        // own flag.
        for (int j = 0; j < 4; ++j) EXPECT_TRUE(Pawn(id, j)->isBot) << id;
    }
    EXPECT_FALSE(Pawn("h2", 0)->isBot);
    EXPECT_FALSE(Pawn("me", 0)->isBot);
}

TEST_F(Layout, AHumanMatchSkipsBotMarking) {
    Load("me");
    LogCapture log;
    // The opponent's flag is true, but isBotMatch was not set, so the flag must have no effect.
    HandOver({{"me", "op"}, {}, {false, true}}, 0);
    EXPECT_TRUE(log.Contains("[BOT] Human match. Skipping bot marking."));
    EXPECT_FALSE(Pawn("op", 0)->isBot);
}

TEST_F(Layout, SceneStartPreparesTheScreen) {
    auto& gm = GameManager::Instance();
    // These three values stand for leftovers of an earlier match. They are set before Load because
    // scene start has to clear them.
    gm.isLocalPLay = true;
    gm.Historycalled = true;
    gm.myTurnCount = 5;
    // Opened before Load, since the expected warning is written while the scene starts.
    LogCapture log;
    Load("me");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[COLYSEUS] isLocalPLay was true at Start — forcing false."));
    EXPECT_FALSE(gm.isLocalPLay);
    EXPECT_FALSE(gm.Historycalled);
    EXPECT_EQ(gm.myTurnCount, 0);
    EXPECT_EQ(gui->myId, "me");
    EXPECT_EQ(gui->playersname[1]->text(), "You");
    EXPECT_EQ(gui->TimerText->text(), "05 : 00");
    EXPECT_EQ(gm.dropdownButton, gui->dropdownBtn);
    EXPECT_TRUE(gui->StartingWindow->activeSelf());
}

TEST(GameGuiIds, LocalIdComesFromTheRelayClientAndIsWrittenBackWhenItHasNone) {
    {
        testing_scene::SceneFixture f;
        testing_scene::RecordingRelayClient relay;
        relay.id = "relay-7";
        // Registered before Load because the local id is settled at scene start; no hand-over is
        // needed for it.
        RegisterRelayClient(&relay, nullptr);
        f.Load("pid-1");
        // An id the relay client already has wins over the one passed to Load.
        EXPECT_EQ(f.gui->myId, "relay-7");
        // The relay is declared after the scene and so is destroyed first. Unregistering it here
        // keeps the registration from outliving the object.
        UnregisterRelayClient(&relay);
    }
    {
        testing_scene::SceneFixture f;
        testing_scene::RecordingRelayClient relay;
        RegisterRelayClient(&relay, nullptr);
        f.Load("pid-1");
        EXPECT_EQ(f.gui->myId, "pid-1");
        // The relay began without an id, so the local one was copied into it and both sides use
        // the same id.
        EXPECT_EQ(relay.id, "pid-1");
        UnregisterRelayClient(&relay);
    }
}

TEST(GameGuiSafeArea, TheTopBarMovesDownByTheTopInset) {
    for (float inset : {60.0f, 1.0f, 0.0f}) {
        testing_scene::SceneFixture f;
        engine::Screen::SetResolution(1080, 1920);
        // The area starts at 0 and is shorter by the inset, which leaves the gap at the top: 60
        // gives a height of 1860 out of 1920.
        engine::Screen::SetSafeArea({0, 0, 1080, 1920 - inset});
        f.Load("me");
        auto* rect = engine::GetRectTransform(f.gui->PrizeTopBar.get());
        // The inset must be greater than 1 to count. So 60 moves the bar to -60, while exactly 1
        // leaves it at 0.
        const float expected = inset > 1 ? -inset : 0;  // the canvas scale is 1 at the reference size
        EXPECT_FLOAT_EQ(rect->anchoredPosition().y, expected) << inset;
    }
}

}  // namespace
}  // namespace orvistar
