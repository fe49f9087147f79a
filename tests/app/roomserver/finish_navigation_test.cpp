// Where the result sheet's buttons lead: PLAY AGAIN leaves the room, clears
// the match keys and reopens the contest list of the game type just played
// on "Home"; EXIT leaves the room and goes Home.
#include <string>

#include "app/lobby/init_menu_script.h"
#include "app/roomserver/colyseus_mode.h"
#include "app/scenes/home_scene.h"
#include "tests/app/roomserver/finish_fixture.h"

namespace orvistar::adapter_testing {
namespace {

// Each test ends a match through LoseByInactivity, taps a button on the live sheet and steps the
// harness until the scene has changed. The checks then read what is left behind: the active scene,
// the leaves recorded by the fake room, and the Prefs keys.
class FinishNavigationTest : public FinishTest {
protected:
    // Ends the match for the player with the result sheet, its buttons live.
    void LoseByInactivity() {
        JoinAndLoad(TwoSeats());
        // Seat 0 wins and seat 1, the player's own, is marked eliminated. The reason matters: a
        // plain "completed" loss brings up no result sheet, so there would be no buttons to tap.
        Finish(0, "inactive", 1);
        ASSERT_NE(Sheet(), nullptr);
        LetTheSheetOpen();
    }
    static bool OnHome() { return engine::SceneManager::GetActiveScene().name() == "Home"; }
    static InitMenuScript* Menu() { return engine::FindObjectOfType<InitMenuScript>(); }
    bool RoomLeftWithConsent() const { return !room->leaves().empty() && room->leaves().back().consented; }
};

TEST_F(FinishNavigationTest, PlayAgainReopensTheListOfTheTypeJustPlayed) {
    struct Case {
        MyGameType type;
        bool quick;
        MyGameType typeAfter;
        bool quickAfter;
    };
    // Index 1 for four seats, 3 for the quick mode, else 0.
    const Case cases[] = {
        {MyGameType::FourPlayer, true, MyGameType::FourPlayer, false},
        {MyGameType::TwoPlayer, true, MyGameType::TwoPlayer, true},
        {MyGameType::TwoPlayer, false, MyGameType::TwoPlayer, false},
        {MyGameType::Private, false, MyGameType::TwoPlayer, false},
    };
    // Puts a menu on "Home"; without it Menu() stays null and the wait after the tap could not
    // succeed.
    RegisterHomeScene(h.engine());
    for (const auto& c : cases) {
        SCOPED_TRACE(MyGameTypeName(c.type) + (c.quick ? " quick" : ""));
        LoseByInactivity();
        // Seeded non-zero, so the later check for 0 proves that the tap reset the keys.
        Prefs::SetInt("IN_MATCH", 1);
        Prefs::SetInt("RECONNECT_REQUESTED", 1);
        Prefs::SetInt("MATCHMAKING_ACTIVE", 1);
        Prefs::SetString("LAST_ROOM", "relay-room");
        Prefs::SetString("LAST_GAME_SCENE", "LudoGame");
        Prefs::SetString(ColyseusMode::PrefsMatchId, "m-1");
        Prefs::SetString(ColyseusMode::PrefsMatchTicket, "t-1");
        // Set after the match has loaded, just before the tap. The type need not fit the table:
        // the FourPlayer row also plays a two-seat match.
        auto& gm = GameManager::Instance();
        gm.type = c.type;
        gm.quickmodeMode = c.quick;

        Click(Sheet()->playAgainButton);
        // The order guards the pointer: List is read only once "Home" is active and the menu
        // exists.
        ASSERT_TRUE(h.RunUntil([] { return OnHome() && Menu() && Menu()->List->activeSelf(); }, 30));

        // Four seats outrank the quick mode: FourPlayer with quick set takes index 1, not 3, and
        // comes back with quick off. Private matches neither rule, takes index 0 and comes back as
        // TwoPlayer.
        EXPECT_EQ(gm.type, c.typeAfter);
        EXPECT_EQ(gm.quickmodeMode, c.quickAfter);
        // The default of -1 tells a key reset to 0 from one that was deleted.
        for (const char* key : {"IN_MATCH", "RECONNECT_REQUESTED", "MATCHMAKING_ACTIVE"})
            EXPECT_EQ(Prefs::GetInt(key, -1), 0) << key;
        for (const char* key :
             {"LAST_ROOM", "LAST_GAME_SCENE", ColyseusMode::PrefsMatchId, ColyseusMode::PrefsMatchTicket,
              ColyseusMode::PrefsReconnectRoom, ColyseusMode::PrefsReconnectToken})
            EXPECT_FALSE(Prefs::HasKey(key)) << key;
        h.RunFor(0.5);
        EXPECT_TRUE(RoomLeftWithConsent());
        EXPECT_EQ(net->LudoRoom, nullptr);
        // The adapter stays for the next match.
        EXPECT_NE(Adapter(), nullptr);
        // Inactive objects count too, so a sheet that was merely hidden would fail here and pile
        // up over the cases.
        EXPECT_EQ(SheetObjects(), 0);
    }
}

TEST_F(FinishNavigationTest, PlayAgainOnAHomeWithoutTheMenuOnlyWarns) {
    LoseByInactivity();  // the fixture's "Home" is empty
    Click(Sheet()->playAgainButton);
    h.Frames(4);
    EXPECT_TRUE(OnHome());
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] InitMenuScript not found after loading Home."));
}

TEST_F(FinishNavigationTest, ExitLeavesTheRoomAndGoesHome) {
    RegisterHomeScene(h.engine());
    LoseByInactivity();
    Prefs::SetInt("IN_MATCH", 1);
    Prefs::SetString("LAST_ROOM", "relay-room");

    Click(Sheet()->exitButton);
    ASSERT_TRUE(h.RunUntil([] { return OnHome(); }, 300));
    h.Step();

    EXPECT_TRUE(RoomLeftWithConsent());
    EXPECT_EQ(net->LudoRoom, nullptr);
    EXPECT_EQ(Prefs::GetInt("IN_MATCH", -1), 0);
    EXPECT_FALSE(Prefs::HasKey("LAST_ROOM"));
    EXPECT_FALSE(Prefs::HasKey(ColyseusMode::PrefsReconnectToken));
    // Home, not the contest list.
    ASSERT_NE(Menu(), nullptr);
    // The menu is known to exist here, so this shows a closed list and not a missing one.
    EXPECT_FALSE(Menu()->List->activeSelf());
}

TEST_F(FinishNavigationTest, ExitWithoutTheRoomServerClientGoesStraightHome) {
    LoseByInactivity();
    engine::Destroy(net->gameObject());
    h.Step();
    ASSERT_EQ(ColyseusNetworkManager::Instance(), nullptr);
    // Compared as a count, so a leave made while the client was torn down does not matter; only
    // the tap must add none.
    const size_t leavesBefore = room->leaves().size();

    Click(Sheet()->exitButton);
    h.Step();
    EXPECT_TRUE(OnHome());
    EXPECT_EQ(room->leaves().size(), leavesBefore);
}

}  // namespace
}  // namespace orvistar::adapter_testing
