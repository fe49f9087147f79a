// Relay matches started from the app's own Home scene: the relay client and
// the room flow that Home makes carry a Carrom contest join and a Hand
// Cricket contest join on two devices into one match, and stay for the
// whole run.
#include <gtest/gtest.h>

#include "app/carrom/game_manager_zudezev.h"
#include "app/cricket/cricket_contest.h"
#include "app/cricket/hand_cricket_controller.h"
#include "app/lobby/carrom_contest.h"
#include "app/relay/control_avatars.h"
#include "app/relay/relay_protocol.h"
#include "app/scenes/splash_scene.h"
#include "engine/render/image_io.h"
#include "tests/app/scenes/home_relay_fixture.h"

namespace orvistar {
namespace {

using hometest::HomeDevices;

// Opens a game's contest list from its Home card and taps the join control
// (found by `join`) of its one contest row.
template <class List>
void JoinTheOneContest(HomeDevices& h, int i, const char* card, engine::Ref<engine::GameObject> List::*holder,
                       engine::GameObject* (*join)(engine::GameObject* row)) {
    h.Tap(i, card);
    // Looked up afresh on each call, since the list appears after the tap and its rows after the
    // back-end's reply. The result is null until there is exactly one row.
    auto row = [&] {
        return h.On(i, [&]() -> engine::GameObject* {
            auto* list = engine::FindObjectOfType<List>();
            return list && (list->*holder)->childCount() == 1 ? (list->*holder)->GetChild(0) : nullptr;
        });
    };
    ASSERT_TRUE(h.d.SettleUntil([&] { return row() != nullptr; }));
    // The games build their rows differently, so the caller says how to get from the row to its
    // join control.
    engine::GameObject* target = join(row());
    ASSERT_NE(target, nullptr);
    h.On(i, [&] { target->GetComponent<engine::Button>()->onClick.Invoke(); });
}

// In a Carrom row the control is found by position, as the third child; reordering the row's parts
// would break this.
void JoinFirstCarromContest(HomeDevices& h, int i) {
    JoinTheOneContest<CarromContest>(h, i, "CarromClassic", &CarromContest::ludolistitemHolder,
                                     [](engine::GameObject* row) { return row->GetChild(2); });
}

// Two players join the same contest one after the other and must end up in one match, with each
// device naming the other player as its opponent.
TEST(HomeRelayMatches, ACarromJoinOnTwoDevicesSeatsBothPlayersInOneCarromMatch) {
    HomeDevices h(2);
    JoinFirstCarromContest(h, 0);
    h.d.Settle(2);
    JoinFirstCarromContest(h, 1);
    // Null until the Carrom scene has made its match object, and an actor number of 0 means the
    // seat is still free. Both seats must be filled as seen from the device asked.
    auto seated = [&](int i) {
        return h.On(i, [] {
            auto* match = GameManagerZudezev::Instance();
            return match && match->seatOneActor != 0 && match->seatTwoActor != 0;
        });
    };
    // Both came within the room flow's human wait: no bot is seated.
    ASSERT_TRUE(h.d.RunUntil([&] { return seated(0) && seated(1); }, 60 * 8));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(h.Scene(i), "carrom");
        // With two devices 1 - i is the other one: device 0 expects "bob" and device 1 expects
        // "alice".
        EXPECT_EQ(h.Game(i).opponentsIDs[0].value_or(""), hometest::kIds[1 - i]);
        EXPECT_FALSE(h.Game(i).isBotMatch);
        EXPECT_TRUE(h.On(i, [] { return PlayFabManager::Instance() && MatchStateManager::Instance(); }))
            << "the relay objects outlive Home";
    }
    const auto seats = [&](int i) {
        return h.On(i, [] {
            auto* m = GameManagerZudezev::Instance();
            return std::pair(m->seatOneActor, m->seatTwoActor);
        });
    };
    // Both devices must hold the same pair in the same order. If each put itself in seat one, the
    // pairs would differ, and a pair of equal actors would mean one player in both seats.
    EXPECT_EQ(seats(0), seats(1));
    EXPECT_NE(seats(0).first, seats(0).second);
    EXPECT_FALSE(h.logs.Contains("playfabManager is NULL"));
}

// Passing true finds the controller even while its object is inactive.
HandCricketController* Cricket(HomeDevices& h, int i) {
    return h.On(i, [] { return engine::FindObjectOfType<HandCricketController>(true); });
}

// Unlike Carrom, joining takes two steps: the row's Play button opens a dialog, and the dialog's
// own button confirms.
void JoinFirstCricketContest(HomeDevices& h, int i) {
    JoinTheOneContest<Cricket_Contest>(h, i, "HandCricketCard", &Cricket_Contest::cricketlistitemHolder,
                                       [](engine::GameObject* row) { return row->FindChild("Play"); });
    auto* c = Cricket(h, i);
    ASSERT_TRUE(h.On(i, [&] { return c->ConfirmDialog->activeInHierarchy(); }));
    h.On(i, [&] {
        // Searched below the dialog, because the contest row has an object called Play as well.
        for (auto* button : c->ConfirmDialog->GetComponentsInChildren<engine::Button>(true))
            if (button->gameObject()->name() == "Play") button->onClick.Invoke();
    });
}

// Checks the shared room and its key, the opponents' names, the toss, the data saved for a rejoin
// and a first ball that opens on both devices.
TEST(HomeRelayMatches, AHandCricketJoinOnTwoDevicesMeetsInOneRoomAndStartsOneMatch) {
    HomeDevices h(2);
    JoinFirstCricketContest(h, 0);
    h.d.Settle(2);
    JoinFirstCricketContest(h, 1);
    // These pointers are used to the end of the test, which works because the match is played on
    // Home and no scene change destroys the controllers.
    auto* alice = Cricket(h, 0);
    auto* bob = Cricket(h, 1);
    ASSERT_TRUE(h.d.RunUntil([&] { return alice->matchStarted() && bob->matchStarted(); }, 60 * 10));
    // Both rooms are confirmed before their names are read through the pointers below.
    ASSERT_TRUE(h.d.Relay(0).CurrentRoom() && h.d.Relay(1).CurrentRoom());
    const std::string room = h.d.Relay(0).CurrentRoom()->name;
    EXPECT_EQ(h.d.Relay(1).CurrentRoom()->name, room);
    const auto* key = platform::FindProp(h.d.Relay(0).CurrentRoom()->customProperties, relay::room_key::kMatchKey);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(relay::ToText(*key).value_or(""), "TwoPlayer10HandCricket");
    EXPECT_EQ(h.On(0, [&] { return alice->opponent_name->text(); }), "Bob");
    EXPECT_EQ(h.On(1, [&] { return bob->opponent_name->text(); }), "Alice");
    // The sum allows either player to bat first: 1 and 2 pass in both orders, while two equal
    // values of 1 or 2 give 2 or 4.
    EXPECT_EQ(alice->toss + bob->toss, 3) << "one bats while the other bowls";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(h.Scene(i), kHomeScene) << "Hand Cricket is played on Home";
        EXPECT_FALSE(h.Game(i).isBotMatch);
        // The relay client's start event saved the match for a rejoin.
        EXPECT_EQ(h.On(i, [] { return engine::Prefs::GetInt(relay::pref::kInMatch, 0); }), 1);
        EXPECT_EQ(h.On(i, [] { return engine::Prefs::GetString(relay::pref::kLastRoom, ""); }), room);
        // Exactly one entry request per device: the fee must not be taken twice for one match.
        EXPECT_EQ(h.d.devices[i].http().Count("POST", "api/join/handgame"), 1);
    }
    // The first ball runs on both devices.
    ASSERT_TRUE(h.d.RunUntil([&] { return alice->ballOpen() && bob->ballOpen(); }, 60 * 10));
    EXPECT_EQ(alice->ballNumber(), bob->ballNumber());
}

TEST(HomeRelayMatches, ADroppedRelayConnectionComesBackByItselfWithoutTheConnectionLostDialog) {
    HomeDevices h(1);
    auto* dialog = h.On(0, [] { return GameManager::Instance().connectionLost.get(); });
    ASSERT_NE(dialog, nullptr) << "Home keeps the dialog ready";
    using Kind = platform::LocalRelayHub::Kind;
    // Counted before the drop, so the check below measures the reconnect alone.
    const size_t connects = h.d.hub->RequestsBy(0, Kind::Connect).size();
    h.d.hub->Drop(0);
    ASSERT_TRUE(h.d.SettleUntil([&] { return h.d.Relay(0).InLobby(); }, 8));
    EXPECT_EQ(h.d.hub->RequestsBy(0, Kind::Connect).size(), connects + 1) << "connected again at once";
    // One lobby join from the first sign-in and one after the drop; a further one would mean the
    // client retried needlessly.
    EXPECT_EQ(h.d.hub->RequestsBy(0, Kind::JoinLobby).size(), 2u);
    EXPECT_FALSE(h.On(0, [&] { return dialog->canvas->activeInHierarchy(); })) << "the player is not told";
}

// Goes through three stages: Home loaded a second time, a log-out by way of the splash, and the
// next player's sign-in. Comparing pointers tells a kept object from one made anew.
TEST(HomeRelayMatches, HomeMakesTheRelayObjectsOnceAndAfterALogOutAgain) {
    HomeDevices h(1);
    auto* relay = h.On(0, [] { return PlayFabManager::Instance(); });
    auto* flow = h.On(0, [] { return MatchStateManager::Instance(); });
    ASSERT_NE(relay, nullptr);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(h.Game(0).playfabManager.get(), relay);
    EXPECT_EQ(h.d.Relay(0).ConnectionUserId(), "alice") << "the signed-in player's identity";

    h.On(0, [] { engine::SceneManager::LoadScene(kHomeScene); });
    h.d.Settle();
    // The same pointers as before the reload: a second Home has to find the living objects rather
    // than replace them.
    EXPECT_EQ(h.On(0, [] { return PlayFabManager::Instance(); }), relay);
    EXPECT_EQ(h.On(0, [] { return MatchStateManager::Instance(); }), flow);
    EXPECT_FALSE(h.logs.Contains(engine::LogLevel::Warning, "Duplicate instance"));

    // Log-out drops the relay client; the older splash it loads makes one that
    // keeps the bots' pictures and connects once the next player has signed
    // in, at that player's Home.
    h.On(0, [] {
        // Both scenes must be known before switchUser is called, since the log-out passes through
        // them. An empty "Authentication" is enough, as the test looks at nothing but its name.
        auto& engine = engine::Runtime::Current().engine();
        RegisterLoginSplashScene(engine);
        engine.RegisterScene("Authentication", [] {});
    });
    auto& http = h.d.devices[0].http();
    // Takes the place of the fixture's empty bot list, so the splash has one picture to fetch.
    http.Route("POST", "api/player/getbots",
               engine::http::Reply::Ok(R"({"bots":[{"username":"Ravi","photo":"http://img.test/ravi.png"}]})"));
    // Real PNG bytes, so that the download can be decoded into a picture.
    const auto png = engine::EncodeToPNG(engine::Texture(4, 4));
    http.Route("GET", "http://img.test/ravi.png", engine::http::Reply::Ok(std::string(png.begin(), png.end())));
    using Kind = platform::LocalRelayHub::Kind;
    // Taken after the first player's connects, so both later comparisons count from the log-out.
    const size_t connects = h.d.hub->RequestsBy(0, Kind::Connect).size();
    h.On(0, [] { PlayFabManager::Instance()->switchUser(); });
    // A fixed run rather than a wait for a condition, as part of what is checked is that no
    // connect happens in this time.
    h.d.RunFor(5);
    EXPECT_EQ(h.Scene(0), "Authentication");
    auto* splashClient = h.On(0, [] { return PlayFabManager::Instance(); });
    ASSERT_NE(splashClient, nullptr) << "the splash made a relay client";
    EXPECT_TRUE(h.On(0, [&] { return splashClient->avatarSprites.size() == 1 && splashClient->avatarSprites[0]; }))
        << "the bot's picture is kept";
    EXPECT_EQ(h.d.hub->RequestsBy(0, Kind::Connect).size(), connects) << "nothing connects without a player";
    EXPECT_FALSE(h.d.Relay(0).IsConnected());

    h.On(0, [] {
        // A different id from the first player's, so the user id checked below cannot be a
        // leftover of alice.
        engine::Prefs::SetString("PID", "bob");
        engine::SceneManager::LoadScene(kHomeScene);
    });
    ASSERT_TRUE(h.d.SettleUntil(
        [&] { return h.On(0, [] { return PlayFabManager::Instance() && PlayFabManager::Instance()->isInLobby; }); }));
    EXPECT_EQ(h.On(0, [] { return PlayFabManager::Instance(); }), splashClient) << "Home keeps the splash's client";
    EXPECT_EQ(h.d.Relay(0).ConnectionUserId(), "bob");
    // One connect for the new player and none before it, counted from the log-out.
    EXPECT_EQ(h.d.hub->RequestsBy(0, Kind::Connect).size(), connects + 1);
}

}  // namespace
}  // namespace orvistar
