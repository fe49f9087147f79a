// The matchmaking panel drawn headless (one and three opponent slots), its
// reset, its slots and ready event on real devices, the private room's code
// and the connection-lost dialog.
#include <gtest/gtest.h>

#include <cmath>

#include "app/backend/static_strings.h"
#include "app/relay/matchmaking_panel.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/frame/frame.h"
#include "engine/render/image_io.h"
#include "platform/share_sheet.h"
#include "tests/app/relay/relay_match_fixture.h"
#include "tests/support/screenshots.h"

using namespace orvistar;
using engine::Color;
using engine::Prefs;
using relaytest::MatchDevices;

namespace {

// Checks the matchmaking panel in three settings: drawn headless and compared by pixels, as plain
// logic in one engine, and on two devices that share a relay room. Panel::Build makes the panel on
// a page of its own and Open resets it from the search settings in GameManager, so a test sets the
// game type first and opens afterwards. Opponents are then written into GameManager's lists and
// announced with PlayerJoined, either by the test or by the room. Colours are compared with some
// tolerance, so small differences in blending do not fail a test.
bool Near(Color a, Color b) {
    return std::fabs(a.r - b.r) < 0.05f && std::fabs(a.g - b.g) < 0.05f && std::fabs(a.b - b.b) < 0.05f;
}

// A panel on a portrait page of its own, prepared as a search screen does.
struct Panel {
    SetMyData* data;
    ControlAvatars* avatars() const { return data->controlAvatars.get(); }
    static Panel Build() {
        auto page = kit::MakePortraitPage();
        engine::DontDestroyOnLoad(page.canvas);  // stays while a match scene loads
        Panel p{BuildMatchmakingPanel(page.page)};
        return p;
    }
    // MatchPlayer resets the panel from the current search before it becomes visible. Values such
    // as the game type therefore have to be in GameManager before this call, since later changes
    // are not picked up by the reset.
    void Open() {
        data->MatchPlayer();
        data->setBackButton(true);
        data->gameObject()->SetActive(true);
    }
};

// Has to run before PlayerJoined for the same slot: the panel looks the id up in these lists and
// ignores a join it cannot find there.
void Seat(int slot, const std::string& id, const std::string& name) {
    auto& gm = GameManager::Instance();
    gm.opponentsIDs[static_cast<size_t>(slot)] = id;
    gm.opponentsNames[static_cast<size_t>(slot)] = name;
}

class PanelScreenshots : public ::testing::Test {
protected:
    testsupport::Harness h;
    // The size is portrait, and the pixel positions in the tests are counted in it. Rendering is
    // switched off again afterwards, so that tests which do not draw are not slowed down or
    // changed by it.
    void SetUp() override { engine::render::EnableFrameRendering(1080, 1920); }
    void TearDown() override { engine::render::DisableFrameRendering(); }

    void Check(const char* file, std::initializer_list<std::tuple<int, int, Color, const char*>> pixels) {
        // A few frames have to pass first, so that the layout and the joins made just before are
        // in the picture.
        h.RunFor(0.2);
        auto frame = engine::render::RenderNow();
        // Stops here when there is no frame, because the lines below read from it.
        ASSERT_TRUE(frame);
        for (const auto& [x, y, colour, what] : pixels)
            EXPECT_TRUE(Near(frame->GetPixelColor(x, y), colour)) << file << ": " << what << " at " << x << "," << y;
        std::string error;
        EXPECT_TRUE(engine::SavePNG(*frame, testsupport::ScreenshotDir() / file, &error)) << error;
    }
};

// Card at (60, 600) on the page; slot i at card x 360 + 196 i, y 110, 180 x 280.
constexpr int kSlotX[] = {60 + 360 + 90, 60 + 556 + 90, 60 + 752 + 90};
constexpr int kSlotTop = 600 + 110;
const Color kSlotFrame = Color::Rgb(24, 40, 78);

TEST_F(PanelScreenshots, OneOpponentSlotForAOneAgainstOneSearch) {
    Prefs::SetString("N", "Asha");
    GameManager::Instance().type = MyGameType::TwoPlayer;
    auto p = Panel::Build();
    p.Open();
    EXPECT_EQ(GameManager::Instance().requiredPlayers, 2);
    Seat(0, "bob", "Bob");
    p.avatars()->PlayerJoined(0, "bob");
    // The first slot is sampled at x 510, y 890, in the middle of its box. The other two are
    // sampled 20 below their top edge, where a frame would be visible if the slot were there, so
    // the window colour proves that they are absent.
    Check("matchmaking_1v1.png", {{kSlotX[0], kSlotTop + 180, palette::kCard, "the opponent's box"},
                                  {kSlotX[1], kSlotTop + 20, palette::kWindow, "no second slot"},
                                  {kSlotX[2], kSlotTop + 20, palette::kWindow, "no third slot"},
                                  {200, 1210, palette::kAlert, "the cancel control"}});
    EXPECT_EQ(p.avatars()->OppoName[0]->text(), "Bob");
    EXPECT_EQ(p.data->playerName->text(), "Asha");
}

TEST_F(PanelScreenshots, ThreeOpponentSlotsFillingForAOneAgainstThreeSearch) {
    Prefs::SetString("N", "Asha");
    GameManager::Instance().type = MyGameType::FourPlayer;
    auto p = Panel::Build();
    p.Open();
    EXPECT_EQ(GameManager::Instance().requiredPlayers, 4);
    Seat(0, "bob", "Bob");
    Seat(1, "BOT_FALLBACK_1", "Rita");
    p.avatars()->PlayerJoined(0, "bob");
    p.avatars()->PlayerJoined(1, "BOT_FALLBACK_1");
    // The local player counts as well: one plus the two who joined.
    EXPECT_EQ(GameManager::Instance().currentPlayersCount, 3);
    Check("matchmaking_1v3.png", {{kSlotX[0], kSlotTop + 180, palette::kCard, "first opponent"},
                                  {kSlotX[1], kSlotTop + 180, palette::kCard, "second opponent"},
                                  {kSlotX[2], kSlotTop + 20, kSlotFrame, "the third slot still waiting"}});
}

TEST_F(PanelScreenshots, APrivateRoomShowsItsCode) {
    auto& gm = GameManager::Instance();
    gm.type = MyGameType::Private;
    gm.Subtype = MyGameSubType::PrivateTwoPlayer;
    auto p = Panel::Build();
    p.Open();
    // The leading zero matters: the code is text, and handling it as a number would drop that
    // digit.
    p.avatars()->UpdateRoomID("04729135");
    Check("matchmaking_private.png", {{800, 1140, palette::kCard, "the code box"}});
    EXPECT_EQ(p.avatars()->RoomIDText->text(), "04729135");
}

// ---- reset, slots ----

class PanelLogic : public ::testing::Test {
protected:
    testsupport::Harness h;
};

TEST_F(PanelLogic, ResetDerivesTheSeatsAndTheCodeBoxFromTheSearch) {
    struct Case {
        MyGameType type;
        MyGameSubType sub;
        bool joinedById;
        int seats;
        bool codeBox;
    };
    // The public types are paired with the opposite private subtype, so TwoPlayer with
    // PrivateFourPlayer must still give 2 seats: the subtype counts only in a private search. The
    // last case shows that someone who joined by code gets no code box.
    const Case cases[] = {
        {MyGameType::TwoPlayer, MyGameSubType::PrivateFourPlayer, false, 2, false},
        {MyGameType::FourPlayer, MyGameSubType::PrivateTwoPlayer, false, 4, false},
        {MyGameType::Private, MyGameSubType::PrivateTwoPlayer, false, 2, true},
        {MyGameType::Private, MyGameSubType::PrivateFourPlayer, false, 4, true},
        {MyGameType::Private, MyGameSubType::PrivateTwoPlayer, true, 2, false},
    };
    auto p = Panel::Build();
    for (const auto& c : cases) {
        auto& gm = GameManager::Instance();
        gm.type = c.type;
        gm.Subtype = c.sub;
        gm.JoinedByID = c.joinedById;
        // Leftovers of an earlier search are planted on purpose, 99 seats and a started match.
        // Opening the panel has to replace both, and because one panel serves all cases, what one
        // case leaves behind is tested by the next.
        gm.requiredPlayers = 99;
        gm.matchStarted = true;
        p.Open();
        // Puts type and subtype into one number, so a failure message tells which case it belongs
        // to.
        SCOPED_TRACE(static_cast<int>(c.type) * 10 + static_cast<int>(c.sub));
        EXPECT_EQ(gm.requiredPlayers, c.seats);
        EXPECT_EQ(p.avatars()->RoomIDObject->activeSelf(), c.codeBox);
        if (c.codeBox) {
            EXPECT_EQ(p.avatars()->RoomIDText->text(), "Fetching...");
        }
        EXPECT_FALSE(gm.matchStarted) << "the start check is for this search";
        // Index 1 is the second opponent, who exists only in a four-seat search.
        EXPECT_EQ(p.avatars()->OppoProgressBar[1]->activeSelf(), c.seats == 4);
        EXPECT_FALSE(p.avatars()->CancelButton->activeSelf());
        EXPECT_FALSE(p.avatars()->startButtonPrivate->interactable());
    }
}

TEST_F(PanelLogic, AJoinForAnUnknownIdChangesNothing) {
    auto p = Panel::Build();
    p.Open();
    // No Seat call came before, so the id is in none of the lists. The avatar must stay hidden and
    // the search must not count as successful.
    p.avatars()->PlayerJoined(0, "ghost");
    EXPECT_FALSE(p.avatars()->OppoAvatar[0]->activeSelf());
    EXPECT_FALSE(p.avatars()->foundPlayer);
}

TEST_F(PanelLogic, TheCodeIsSharedOnlyOnceItIsKnown) {
    auto sheet = std::make_unique<platform::RecordingShareSheet>();
    // Ownership of the sheet moves to the platform on the next line, so a plain pointer is kept to
    // read what was shared.
    auto* shares = sheet.get();
    platform::SetShareSheet(std::move(sheet));
    Prefs::SetString("GameName", "Orvistar");
    auto& gm = GameManager::Instance();
    gm.type = MyGameType::Private;
    auto p = Panel::Build();
    p.Open();
    // The text box is not empty at this point but shows its placeholder, so the check has to be
    // for a real code and not merely for some text.
    p.avatars()->ShareCode();
    EXPECT_TRUE(shares->shares.empty()) << "\"Fetching...\" is no code";
    p.avatars()->UpdateRoomID("00123456");
    p.avatars()->ShareCode();
    ASSERT_EQ(shares->shares.size(), 1u);
    EXPECT_EQ(shares->shares[0].text,
              "Hey, play Orvistar! Join my room, code: 00123456. Download the app: " + StaticStrings::ShareApkLink());
    EXPECT_EQ(shares->shares[0].subject, "Share via");
    EXPECT_EQ(gm.privateRoomID, OptionalText("00123456"));
}

TEST_F(PanelLogic, TheConnectionLostDialogShowsQuitsAndGoes) {
    auto* dialog = EnsureConnectionLostDialog();
    // Asking twice must return the same object, or two dialogs could lie on top of each other.
    EXPECT_EQ(EnsureConnectionLostDialog(), dialog) << "one per run";
    EXPECT_FALSE(dialog->canvas->activeSelf());
    dialog->showDialog();
    EXPECT_TRUE(dialog->canvas->activeSelf());
    // Goes through the real button, found by its name, and so tests the wiring of the click as
    // well as the quit request.
    engine::GameObject::Find("Exit")->GetComponent<engine::Button>()->onClick.Invoke();
    EXPECT_TRUE(h.engine().quitRequested());
    dialog->destroy();
    // Destroying the dialog also clears the reference in GameManager, so that nobody reaches a
    // dead object through it.
    EXPECT_EQ(GameManager::Instance().connectionLost.get(), nullptr);
}

// ---- on devices in a room ----

class PanelInRoom : public ::testing::Test {
protected:
    // Each panel is built and opened inside On, so that it belongs to its own device and reads
    // that device's GameManager. Building both outside would tie them to the wrong one.
    void SetUp() override {
        m.WakePair(false);
        for (int i = 0; i < 2; ++i)
            panels[i] = m.d.On(i, [] {
                auto p = Panel::Build();
                p.Open();
                return p;
            });
    }
    // Declared before the panels, which only point to objects living on these devices.
    MatchDevices m{2};
    Panel panels[2];
};

TEST_F(PanelInRoom, TheFirstInTheRoomTellsTheMasterItIsReadyOnceAfterTheRoomFills) {
    // A long wait for humans keeps bots from taking the free seat while the test runs its own
    // clock.
    m.d.On(0, [] { MatchStateManager::Instance()->humanWaitTime = 100; });
    m.d.On(0, [] { GameManager::Instance().isSkillMode = true; });  // no Ludo-mode start
    m.d.On(1, [] { GameManager::Instance().isSkillMode = true; });
    m.Search(0);
    m.d.Settle();
    m.Search(1);
    // The ready event is due 1.2 s after the second player enters. This stops at 1.0 s and the
    // next run ends at 1.4 s, one before and one after.
    m.d.devices.RunFor(1.0);
    EXPECT_TRUE(m.Raised(0, EnumPhoton::ReadyToPlay).empty()) << "1.2 s after the entry";
    m.d.devices.RunFor(0.4);
    EXPECT_EQ(m.Raised(0, EnumPhoton::ReadyToPlay).size(), 1u);
    EXPECT_TRUE(m.Raised(1, EnumPhoton::ReadyToPlay).empty()) << "the entering device sends none";
    EXPECT_TRUE(panels[0].avatars()->OppoAvatar[0]->activeSelf());
    EXPECT_EQ(panels[0].avatars()->OppoName[0]->text(), "Bob");
    EXPECT_EQ(panels[1].avatars()->OppoName[0]->text(), "Alice");
}

TEST_F(PanelInRoom, AHumanMatchStartingWithoutTheOpponentShowsTheNoticeAndLeaves) {
    m.Search(0);
    m.d.Settle();
    ASSERT_TRUE(m.d.Relay(0).InRoom());
    m.d.On(0, [] {
        // Set directly, without a start from the room, to reach the state in which a human match
        // begins with the opponent's seat empty.
        GameManager::Instance().matchStarted = true;  // a start that finds nobody else in the room
    });
    m.d.Settle();
    EXPECT_TRUE(panels[0].avatars()->cantPlayNowOppo->activeSelf());
    EXPECT_FALSE(m.d.Relay(0).InRoom());

    // A bot match never shows it.
    m.d.On(1, [] {
        // Marked as a bot match before it is started, because the check for a lone human reacts to
        // matchStarted.
        GameManager::Instance().isBotMatch = true;
        GameManager::Instance().matchStarted = true;
    });
    m.d.Settle();
    EXPECT_FALSE(panels[1].avatars()->cantPlayNowOppo->activeSelf());
}

TEST_F(PanelInRoom, APrivateTwoPlayerRoomShowsItsCodeAndStartsWhenTheFriendJoins) {
    m.d.On(0, [&] {
        auto& gm = GameManager::Instance();
        gm.type = MyGameType::Private;
        gm.Subtype = MyGameSubType::PrivateTwoPlayer;
        // The room is requested before the panel opens, and opening resets the code box. The code
        // therefore has to reach the panel after that reset, or the placeholder would stay.
        m.d.Manager(0)->CreatePrivateRoom();
        panels[0].Open();  // the older menu opens the panel after asking for the room
    });
    m.d.Settle();
    const std::string code = m.d.Relay(0).CurrentRoom()->name;
    EXPECT_EQ(panels[0].avatars()->RoomIDText->text(), code) << "the code, not \"Fetching...\"";
    EXPECT_EQ(m.Game(0).requiredPlayers, 2);
    m.d.On(1, [&] {
        auto& gm = GameManager::Instance();
        gm.type = MyGameType::Private;
        // Must be set before Open, which decides from it whether the code box is shown.
        gm.JoinedByID = true;
        panels[1].Open();
    });
    EXPECT_FALSE(panels[1].avatars()->RoomIDObject->activeSelf());
    m.d.Relay(1).JoinRoom(code);
    m.d.devices.RunFor(1);
    EXPECT_EQ(m.Scene(0), "LudoGame") << "the room started";
    EXPECT_EQ(m.Scene(1), "LudoGame");
}

TEST_F(PanelInRoom, ANewMasterInAPrivateRoomSendsThePanelBackWithRoomClosed) {
    m.d.On(0, [&] {
        // Four seats keep the room from filling and starting when the second device joins, so both
        // are still on the panel when the master leaves.
        GameManager::Instance().Subtype = MyGameSubType::PrivateFourPlayer;
        GameManager::Instance().type = MyGameType::Private;
        m.d.Manager(0)->CreatePrivateRoom();
    });
    m.d.Settle();
    const std::string code = m.d.Relay(0).CurrentRoom()->name;
    m.d.On(1, [] { GameManager::Instance().type = MyGameType::Private; });
    m.d.Relay(1).JoinRoom(code);
    m.d.Settle();
    // Device 1 becomes master through this departure. In a private room it does not carry on as
    // host but leaves as well and is shown the reason.
    m.d.Relay(0).LeaveRoom(true);
    m.d.Settle();
    EXPECT_FALSE(m.d.Relay(1).InRoom());
    EXPECT_TRUE(panels[1].avatars()->FailedToJoinRoomWindow->activeSelf());
    EXPECT_EQ(panels[1].avatars()->FailedToJoinRoomText->text(), "Room closed");
}

}  // namespace
