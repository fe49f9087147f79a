// Relay matches started from the app's own Home scene: the relay client and
// the room flow that Home makes carry a Carrom contest join on two devices
// into one carrom match, and stay for the whole run.
#include <gtest/gtest.h>

#include "app/carrom/game_manager_zudezev.h"
#include "app/lobby/carrom_contest.h"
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
    auto row = [&] {
        return h.On(i, [&]() -> engine::GameObject* {
            auto* list = engine::FindObjectOfType<List>();
            return list && (list->*holder)->childCount() == 1 ? (list->*holder)->GetChild(0) : nullptr;
        });
    };
    ASSERT_TRUE(h.d.SettleUntil([&] { return row() != nullptr; }));
    h.On(i, [&] { join(row())->GetComponent<engine::Button>()->onClick.Invoke(); });
}

void JoinFirstCarromContest(HomeDevices& h, int i) {
    JoinTheOneContest<CarromContest>(h, i, "CarromClassic", &CarromContest::ludolistitemHolder,
                                     [](engine::GameObject* row) { return row->GetChild(2); });
}

TEST(HomeRelayMatches, ACarromJoinOnTwoDevicesSeatsBothPlayersInOneCarromMatch) {
    HomeDevices h(2);
    JoinFirstCarromContest(h, 0);
    h.d.Settle(2);
    JoinFirstCarromContest(h, 1);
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
    EXPECT_EQ(seats(0), seats(1));
    EXPECT_NE(seats(0).first, seats(0).second);
    EXPECT_FALSE(h.logs.Contains("playfabManager is NULL"));
}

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
    EXPECT_EQ(h.On(0, [] { return PlayFabManager::Instance(); }), relay);
    EXPECT_EQ(h.On(0, [] { return MatchStateManager::Instance(); }), flow);
    EXPECT_FALSE(h.logs.Contains(engine::LogLevel::Warning, "Duplicate instance"));

    // Log-out drops the relay client; the next player's Home makes its own.
    h.On(0, [] { PlayFabManager::Instance()->switchUser(); });
    h.d.Settle();
    EXPECT_EQ(h.On(0, [] { return PlayFabManager::Instance(); }), nullptr);
    h.On(0, [] {
        engine::Prefs::SetString("PID", "bob");
        engine::SceneManager::LoadScene(kHomeScene);
    });
    ASSERT_TRUE(h.d.SettleUntil(
        [&] { return h.On(0, [] { return PlayFabManager::Instance() && PlayFabManager::Instance()->isInLobby; }); }));
    EXPECT_EQ(h.d.Relay(0).ConnectionUserId(), "bob");
}

}  // namespace
}  // namespace orvistar
