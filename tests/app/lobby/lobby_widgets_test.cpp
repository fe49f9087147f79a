// The lobby widgets: the share button, the keypad that follows an input
// field's selection, and the spin button's two-second spin.
#include "app/lobby/lobby_widgets.h"

#include <memory>

#include <gtest/gtest.h>

#include "app/lobby/init_home.h"
#include "app/uikit/builder_kit.h"
#include "engine/anim/animator.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "platform/share_sheet.h"
#include "tests/support/harness.h"
#include "tests/support/relay_devices.h"

namespace orvistar {
namespace {

using engine::GameObject;

TEST(LobbyWidgets, ShareStringHandsTheTextToTheShareChooser) {
    testsupport::Harness h;
    h.On([] {
        auto recording = std::make_unique<platform::RecordingShareSheet>();
        // The raw pointer is taken before the move, because SetShareSheet receives ownership and
        // the local unique_ptr is empty afterwards.
        auto* sheet = recording.get();
        platform::SetShareSheet(std::move(recording));
        GameObject::Create("Share")->AddComponent<ShareController>()->ShareString("Room 12345678");
        ASSERT_EQ(sheet->shares.size(), 1u);
        EXPECT_EQ(sheet->shares[0].text, "Room 12345678");
        EXPECT_EQ(sheet->shares[0].subject, "Share Via");
    });
}

TEST(LobbyWidgets, SelectingTheFieldShowsTheKeypadAndDeselectingLeavesIt) {
    testsupport::Harness h;
    engine::InputField* field = nullptr;
    GameObject* keypad = nullptr;
    h.On([&] {
        auto page = kit::MakePortraitPage();
        field = kit::Input("Amount", page.page, 40, 40, 600, "Amount");
        keypad = kit::Box("Keypad", page.page, 0, 1400, 1080, 500);
        // Hidden at the start, so that its appearance can only come from OnSelect.
        keypad->SetActive(false);
        field->gameObject()->AddComponent<InputFieldFocusListener>()->keyboard = engine::Ref<GameObject>(keypad);
    });
    h.Frames(2);
    h.On([&] {
        field->OnSelect();
        EXPECT_TRUE(keypad->activeSelf());
        // Losing the selection must not close the keypad: tapping one of its keys could itself
        // take the selection away from the field.
        field->OnDeselect();
        EXPECT_TRUE(keypad->activeSelf());
    });
}

TEST(LobbyWidgets, EachSpinHidesTheSpinObjectTwoSecondsAfterItsOwnClick) {
    testsupport::Harness h;
    SpinButton* spin = nullptr;
    GameObject* shown = nullptr;
    engine::Animator* animator = nullptr;
    h.On([&] {
        auto* wheel = GameObject::Create("Wheel");
        animator = wheel->AddComponent<engine::Animator>();
        animator->AddState("Idle", 1, nullptr, true);
        animator->AddState("Spin", 2, nullptr);
        // With Idle as the default, being in Spin after the click shows that OnClick started it.
        animator->SetDefaultState("Idle");
        shown = GameObject::Create("Spinning");
        shown->SetActive(false);
        spin = GameObject::Create("SpinButton")->AddComponent<SpinButton>();
        spin->anim = engine::Ref<GameObject>(wheel);
        spin->animation = engine::Ref<GameObject>(shown);
    });
    h.Frames(2);
    spin->OnClick();
    EXPECT_TRUE(shown->activeSelf());
    EXPECT_TRUE(animator->IsInState("Spin"));
    h.RunFor(1);
    spin->OnClick();
    // The clicks fall at 0 and 1 second, so this point is 2.1 seconds in. The first spin's wait
    // ended at 2 and hid the object, although the second runs until 3; a new click does not
    // restart the earlier wait.
    h.RunFor(1.1);
    EXPECT_FALSE(shown->activeSelf()) << "hidden by the first spin while the second still waits";
    // At 3.1 seconds the second wait has ended as well, and hiding an already hidden object must
    // do no harm.
    h.RunFor(1);
    EXPECT_FALSE(shown->activeSelf());
}

TEST(LobbyWidgets, ResetAndJoinLobbyComesBackIntoTheLobby) {
    relaytest::RelayDevices d(1);
    d.Wake(0, "alice", "Alice");
    d.Settle();
    ASSERT_TRUE(d.Relay(0).InLobby());
    InitHome* home = d.On(0, [] {
        engine::Prefs::SetString("JWT", "token-1");
        return GameObject::Create("Home")->AddComponent<InitHome>();
    });
    d.Settle();
    // Drops the requests made while waking and joining, so the counts below belong to the reset
    // alone.
    d.hub->ClearRequests();
    d.On(0, [&] { home->ResetAndJoinLobby(); });
    d.devices.RunFor(3);
    using Kind = platform::LocalRelayHub::Kind;
    // Exactly one disconnect is required, whereas joining may take more than one request. The
    // final check on the lobby state shows that the join went through.
    EXPECT_EQ(d.hub->RequestsBy(0, Kind::Disconnect).size(), 1u);
    EXPECT_FALSE(d.hub->RequestsBy(0, Kind::JoinLobby).empty());
    EXPECT_TRUE(d.Relay(0).InLobby());
}

}  // namespace
}  // namespace orvistar
