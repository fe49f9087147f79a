// Private-room code entry on two devices over the relay hub: the join
// button's rule, a code that names a room, one that names none, a closed
// room, the lobby joined first, and a lobby that is never reached.
#include "app/lobby/enter_private_code_dialog_controller.h"

#include <string>

#include <gtest/gtest.h>

#include "app/lobby/init_menu_script.h"
#include "app/lobby/table_data.h"
#include "app/ludo/game_manager.h"
#include "app/relay/relay_protocol.h"
#include "app/scenes/older_menu_screen.h"
#include "app/uikit/builder_kit.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "tests/app/relay/relay_match_fixture.h"

namespace orvistar {
namespace {

using Dialog = EnterPrivateCodeDialogController;
using Kind = platform::LocalRelayHub::Kind;

// Runs two devices against one relay hub: device 0 creates private rooms from a table row, and
// device 1 types codes into the older menu's dialog. Each device has its own GameManager and
// preferences, so code that touches them goes through On with the device's index. After an action
// the devices have to be settled or run for a while before the outcome is read. The tests then
// compare the dialog's state, the room each device is in and the requests the hub recorded.
class CodeEntry : public ::testing::Test {
protected:
    relaytest::MatchDevices m{2};
    OlderMenuObjects menu;  // device 1's

    void SetUp() override {
        m.WakePair(false);
        // The menu is built inside device 1's context, and the pointers kept in the member refer
        // to objects of that device.
        m.d.On(1, [&] {
            auto page = kit::MakePortraitPage();
            menu = BuildOlderMenu(engine::CreateUiObject("InitMenu", page.page), page.page);
        });
        m.d.Settle();
        Show();
    }
    Dialog* D() const { return menu.codeDialog; }
    void Show() {
        m.d.On(1, [&] {
            // Switching off first makes the next line a real change from hidden to shown, even
            // when the dialog is already open. The reset on showing depends on that change.
            D()->gameObject()->SetActive(false);
            D()->gameObject()->SetActive(true);
        });
        m.d.Settle(2);
    }
    void Type(const std::string& code) {
        // Replaces the whole text and does not append, so typing seven and then eight characters
        // leaves eight in the field.
        m.d.On(1, [&] { D()->field->SetText(code); });
    }
    void Join() {
        m.d.On(1, [&] { D()->JoinByRoomID(); });
        // Lets the join request, the hub's answer and the dialog's reaction pass before the caller
        // looks.
        m.d.Settle(6);
    }
    bool Hint() const { return D()->confirmationText->activeSelf(); }
    bool Enabled() const { return D()->join->interactable(); }
    std::string Message() const { return D()->messageText->text(); }
    // Device 0 creates a private room from a table row of `fee`; its code.
    // Four seats, so two players do not start a match (and leave Home).
    std::string CreateRoom(int fee, int prize, const std::string& cid = "") {
        m.d.On(0, [&] {
            GameManager::Instance().Subtype = MyGameSubType::PrivateFourPlayer;
            // The row's fields have to be filled before CreatePrivateRoom is called on it, since
            // the fee, prize and challenge id of the room come from them.
            auto* row = engine::GameObject::Create("Row")->AddComponent<TableData>();
            row->Entry = fee;
            row->Win1 = prize;
            row->cid = cid;
            row->CreatePrivateRoom();
        });
        m.d.devices.RunFor(1);
        // The result is dereferenced at once, so the second above has to be long enough for the
        // room to exist on device 0.
        return m.d.Relay(0).CurrentRoom()->name;
    }
};

TEST_F(CodeEntry, TheEighthCharacterEnablesJoinAndEachShowingStartsEmpty) {
    EXPECT_FALSE(Enabled());
    // Seven characters show the hint and keep the button off. The eighth reverses both.
    Type("1234567");
    EXPECT_TRUE(Hint());
    EXPECT_FALSE(Enabled());
    Type("12345678");
    EXPECT_FALSE(Hint());
    EXPECT_TRUE(Enabled());
    // The field still holds eight characters at this point, so an empty field afterwards is the
    // work of the new showing.
    Show();
    EXPECT_EQ(D()->field->text(), "");
    EXPECT_FALSE(Enabled());
    EXPECT_FALSE(Hint());
    // Length is counted in UTF-16 units: "a", "b" and the euro sign take one each and the emoji
    // takes two, giving 5. The same text has four characters and nine UTF-8 bytes.
    EXPECT_EQ(Dialog::Utf16Length("ab€😀"), 5);
}

TEST_F(CodeEntry, AValidCodeJoinsTheRoomForItsOwnFee) {
    const std::string code = CreateRoom(20, 32, "42");
    EXPECT_EQ(m.d.On(0, [] { return engine::Prefs::GetInt("EN"); }), 20);
    EXPECT_EQ(m.d.On(0, [] { return engine::Prefs::GetInt("WINAMT"); }), 32);
    EXPECT_EQ(m.d.On(0, [] { return engine::Prefs::GetString("CID"); }), "42");
    // The challenge id is kept twice, as text in the preference and as a number here.
    EXPECT_EQ(m.Game(0).Challangeid, 42);
    Type(code);
    Join();
    ASSERT_TRUE(m.d.Relay(1).InRoom());
    EXPECT_EQ(m.d.Relay(1).CurrentRoom()->name, code);
    EXPECT_TRUE(m.Game(1).JoinedByID);
    // Device 1 never chose a row, so the 20 and the 32 can only have come to it with the room.
    EXPECT_EQ(m.Game(1).payoutCoins, 20);
    EXPECT_EQ(m.Game(1).firstplaceprize, 32);
    EXPECT_EQ(m.Game(1).opponentsIDs[0], OptionalText("alice"));
    EXPECT_FALSE(D()->gameObject()->activeSelf());
    EXPECT_TRUE(m.Game(1).matchPlayerObject->activeSelf());
}

TEST_F(CodeEntry, AChallengeIdThatIsNotAWholeNumberIsLoggedAndTheRoomStillMade) {
    // A value set in advance shows that the bad id leaves the number alone and does not reset it
    // to zero.
    m.d.On(0, [] { GameManager::Instance().Challangeid = 7; });
    // The capture has to exist before the room is created, or the error would be missed.
    engine::LogCapture logs;
    // "4x2" starts with a digit on purpose: a parser that stops at the first bad character would
    // store 4 and fail the check for 7.
    const std::string code = CreateRoom(10, 16, "4x2");
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "Invalid Challenge ID"));
    EXPECT_EQ(m.Game(0).Challangeid, 7);
    EXPECT_EQ(m.d.On(0, [] { return engine::Prefs::GetString("CID"); }), "4x2");
    // Eight characters is also the length at which the dialog enables its join button.
    EXPECT_EQ(code.size(), 8u);
    EXPECT_TRUE(m.Game(0).isPrivateLudoCheck);
}

TEST_F(CodeEntry, TheOnlineCounterShowsTheConnectedPlayers) {
    auto counter = [&] {
        return m.d.On(1, [] {
            return engine::GameObject::FindIncludingInactive("Online")->GetComponent<engine::Text>()->text();
        });
    };
    m.d.On(1, [&] { menu.screen->SetActive(true); });
    m.d.devices.RunFor(0.5);
    EXPECT_EQ(counter(), "Players : 2");
    // Refusal is switched on before the drop. The other way round, the device could reconnect and
    // the count could return to 2.
    m.d.hub->RefuseConnects(1000);  // the dropped device stays away
    m.d.hub->Drop(0);
    m.d.devices.RunFor(0.5);
    EXPECT_EQ(counter(), "Players : 1");
}

TEST_F(CodeEntry, ACodeThatNamesNoOpenRoomIsSaidAndKept) {
    struct Case {
        const char* what;
        bool closeRoom;
        std::string_view message;
    } cases[] = {{"unknown", false, Dialog::kRoomNotFound}, {"closed", true, Dialog::kRoomClosed}};
    for (const auto& k : cases) {
        // The unknown code also has eight characters, so the button is enabled and the refusal
        // comes from the hub, not from the length rule.
        std::string code = "99999999";
        if (k.closeRoom) {
            code = CreateRoom(10, 16);
            // Closing leaves the room in existence, which is what separates this message from the
            // one for a code that names nothing.
            m.d.On(0, [&] { m.d.Relay(0).SetRoomOpen(false); });
            m.d.Settle();
        }
        // Each case begins from a fresh dialog, so a message left by the previous case cannot pass
        // for the new one.
        Show();
        Type(code);
        Join();
        EXPECT_FALSE(m.d.Relay(1).InRoom()) << k.what;
        EXPECT_EQ(Message(), k.message) << k.what;
        EXPECT_EQ(D()->field->text(), code) << k.what;
        EXPECT_TRUE(Enabled()) << k.what;
        EXPECT_TRUE(D()->gameObject()->activeSelf()) << k.what;
    }
}

TEST_F(CodeEntry, OutsideTheLobbyTheLobbyIsJoinedFirst) {
    const std::string code = CreateRoom(10, 16);
    m.d.hub->Drop(1);
    // Gives device 1 time to notice the lost connection before the join is tried.
    m.d.Settle(1);
    // Forgets the requests made during set-up, so the lobby join found below belongs to the
    // reconnection.
    m.d.hub->ClearRequests();
    Type(code);
    m.d.On(1, [&] { D()->JoinByRoomID(); });
    EXPECT_TRUE(D()->waitingForLobby());
    m.d.devices.RunFor(3);
    ASSERT_TRUE(m.d.Relay(1).InRoom());
    const auto lobby = m.d.hub->RequestsBy(1, Kind::JoinLobby);
    const auto join = m.d.hub->RequestsBy(1, Kind::JoinRoom);
    ASSERT_FALSE(lobby.empty());
    // The code is sent once, after the lobby is reached. An early attempt from outside the lobby
    // would make it two.
    ASSERT_EQ(join.size(), 1u);
    EXPECT_EQ(join[0].name, code);
}

TEST_F(CodeEntry, ALobbyNeverReachedGivesUpWithAMessage) {
    m.d.hub->RefuseConnects(1000);
    m.d.hub->Drop(1);
    m.d.Settle(1);
    Type("12345678");
    m.d.On(1, [&] { D()->JoinByRoomID(); });
    // One second before the limit the dialog still waits and says nothing. Two more seconds put
    // the clock one second past it, and both must have changed.
    m.d.devices.RunFor(Dialog::kLobbyWaitSeconds - 1);
    EXPECT_TRUE(D()->waitingForLobby());
    EXPECT_EQ(Message(), "");
    m.d.devices.RunFor(2);
    EXPECT_FALSE(D()->waitingForLobby());
    EXPECT_EQ(Message(), Dialog::kLobbyUnreachable);
    EXPECT_TRUE(m.d.hub->RequestsBy(1, Kind::JoinRoom).empty());
}

// A Hand Cricket visit that never went home leaves its mark set: the menu's
// quick game still searches a Ludo room.
TEST_F(CodeEntry, AStaleHandCricketMarkDoesNotTurnAQuickGameIntoHandCricket) {
    m.d.On(1, [&] {
        auto& gm = GameManager::Instance();
        // Everything else set here describes a two-player Ludo game for 10 coins, so the stale
        // mark is the only thing that could lead the search elsewhere.
        gm.isHancricket = true;
        gm.type = MyGameType::TwoPlayer;
        gm.payoutCoins = 10;
        gm.requiredPlayers = 2;
        menu.menu->startQuickGame();
    });
    m.d.devices.RunFor(2);
    ASSERT_TRUE(m.d.Relay(1).InRoom());
    const auto* key = platform::FindProp(m.d.Relay(1).CurrentRoom()->customProperties, relay::room_key::kMatchKey);
    ASSERT_NE(key, nullptr);
    // The expected key is worked out on device 1, because the values it is made from live in that
    // device's GameManager.
    const auto ludoKey = m.d.On(1, [] {
        const auto& gm = GameManager::Instance();
        return relay::MatchKey(gm.type, gm.payoutCoins, gm.isSkillMode, gm.classicLudoMode);
    });
    // A property that is not text becomes an empty string here and fails the comparison instead of
    // being dereferenced.
    EXPECT_EQ(relay::ToText(*key).value_or(""), ludoKey);
    EXPECT_EQ(ludoKey.find("HandCricket"), std::string::npos);
}

}  // namespace
}  // namespace orvistar
