// The tab bars, the two-state button and the self-hiding object of Home's layout.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/screens/navigation_bars.h"
#include "engine/core/engine.h"
#include "engine/render/procedural.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Vector2;

// Handles into one NavBar built by MakeBar. The tests press a tab's button through bar->items, let
// time run, then read the icon and indicator positions from these raw pointers, which stay usable
// only as long as the objects built under the bar's root.
struct Bar {
    NavBar* bar = nullptr;
    std::vector<engine::RectTransform*> icons;
    engine::RectTransform* indicator = nullptr;
};

// Builds a bar whose tabs sit 200 apart from x = 100, so three tabs lie at 100, 300 and 500. The
// root stays inactive until items and indicator are filled in, so NavBar does not become active
// with an empty tab list.
Bar MakeBar(int tabs) {
    Bar out;
    auto* root = engine::CreateUiObject("NavBar");
    root->SetActive(false);
    out.bar = root->AddComponent<NavBar>();
    for (int i = 0; i < tabs; ++i) {
        auto* tab = engine::CreateUiObject("Tab" + std::to_string(i), root);
        engine::GetRectTransform(tab)->SetAnchoredPosition({100.f + 200.f * i, 0});
        auto* icon = engine::CreateUiObject("Icon", tab);
        // The resting height is 10 rather than 0, so a lift that ignored the icon's own position
        // would show up in the checks.
        engine::GetRectTransform(icon)->SetAnchoredPosition({0, 10});
        out.icons.push_back(engine::GetRectTransform(icon));
        out.bar->items.push_back({tab->AddComponent<engine::Button>(), engine::GetRectTransform(icon)});
    }
    out.indicator = engine::GetRectTransform(engine::CreateUiObject("Indicator", root));
    // Starts away from every tab in x, so reaching a tab proves a move. The odd y shows whether
    // the move leaves the height alone.
    out.indicator->SetAnchoredPosition({-50, -40});
    out.bar->indicator = out.indicator;
    root->SetActive(true);
    return out;
}

// Positions are read only after the tweens have had time to end. The chosen icon rises by 25, from
// its resting 10 to 35, and must drop back to exactly 10 when another tab takes over.
TEST(NavBar, StartsOnTheFirstTabAndMovesTheIndicatorAndLiftsOnlyTheChosenIcon) {
    testsupport::Harness h;
    auto b = MakeBar(3);
    h.RunFor(0.5);
    EXPECT_EQ(b.bar->currentIndex, 0);
    EXPECT_FLOAT_EQ(b.indicator->anchoredPosition().x, 100);
    EXPECT_FLOAT_EQ(b.indicator->anchoredPosition().y, -40);  // y untouched
    EXPECT_FLOAT_EQ(b.icons[0]->anchoredPosition().y, 35);

    // Goes through the button's own click event, so this also proves that NavBar has hooked itself
    // to the buttons in items. The third tab sits at 100 + 200 * 2 = 500.
    b.bar->items[2].button->onClick.Invoke();
    // Stops partway: the move must still be running after 0.1 s and be over 0.4 s later, so it is
    // animated rather than a jump.
    h.RunFor(0.1);
    EXPECT_TRUE(engine::tween::Tween::IsTweening(b.indicator));
    h.RunFor(0.4);
    EXPECT_FLOAT_EQ(b.indicator->anchoredPosition().x, 500);
    EXPECT_FLOAT_EQ(b.icons[2]->anchoredPosition().y, 35);
    EXPECT_FLOAT_EQ(b.icons[0]->anchoredPosition().y, 10);
    EXPECT_FLOAT_EQ(b.icons[1]->anchoredPosition().y, 10);

    // The chosen tab again: nothing moves.
    b.bar->items[2].button->onClick.Invoke();
    // One frame is enough here: a tween started by the repeated click would still be running.
    h.Step();
    EXPECT_FALSE(engine::tween::Tween::IsTweening(b.indicator));
    EXPECT_EQ(b.bar->currentIndex, 2);
}

// The component sits on the highlight and moves that object itself, using world positions rather
// than anchored ones. Tab i stands at x = 50 * i, so Wallet (index 4) gives 200 and Referal (index
// 1) gives 50.
TEST(NavbarMovement, TheWalletTabMovesTheHighlightAndLightsOnlyItsImage) {
    testsupport::Harness h;
    auto* root = engine::CreateUiObject("Bar");
    auto* highlight = engine::CreateUiObject("Highlight", root);
    auto* bar = highlight->AddComponent<NavbarMovement>();
    // Kept shorter than the 0.5 s the test waits, so the highlight has arrived when its position
    // is read.
    bar->duration = 0.2f;
    for (int i = 0; i < NavbarMovement::TabCount; ++i) {
        auto* tab = engine::CreateUiObject("Tab", root);
        tab->transform()->SetPosition({50.f * i, 0, 0});
        bar->navButtons[i] = tab;
        bar->navSelected[i] = engine::CreateUiObject("Selected", tab)->AddComponent<engine::Image>();
    }
    bar->MovetoWallet();
    h.RunFor(0.5);
    EXPECT_FLOAT_EQ(highlight->transform()->position().x, 200);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bar->navSelected[i]->color, NavbarMovement::Unlit) << i;
    EXPECT_EQ(bar->navSelected[4]->color, engine::Color::white());
    // The second move checks that the image lit before, index 4, is put out again as index 1
    // lights up.
    bar->MovetoReferal();
    h.RunFor(0.5);
    EXPECT_FLOAT_EQ(highlight->transform()->position().x, 50);
    EXPECT_EQ(bar->navSelected[1]->color, engine::Color::white());
    EXPECT_EQ(bar->navSelected[4]->color, NavbarMovement::Unlit);
}

// A small solid sprite that matters only for its identity and its name: the tests compare the
// shared pointers, and the scene lookup goes by name.
std::shared_ptr<engine::Sprite> Named(const char* name) {
    auto sprite = engine::Sprite::FromTexture(engine::procedural::Solid(4, 4));
    sprite->name = name;
    return sprite;
}

// Builds the button inactive, because the toggle settles its pictures on activation and the given
// ones have to be in place by then. The image, button and label come first, and labelText is left
// unset, as the toggle finds its label by itself. With both sprites null, it looks for them in the
// scene.
UnifiedToggleButton* MakeToggleButton(std::shared_ptr<engine::Sprite> unselected = nullptr,
                                      std::shared_ptr<engine::Sprite> active = nullptr) {
    auto* go = engine::CreateUiObject("Invite");
    go->SetActive(false);
    go->AddComponent<engine::Image>();
    go->AddComponent<engine::Button>();
    engine::CreateUiObject("Label", go)->AddComponent<engine::Text>();
    auto* toggle = go->AddComponent<UnifiedToggleButton>();
    toggle->unselectedSprite = std::move(unselected);
    toggle->activeSprite = std::move(active);
    toggle->activeTint = engine::Color::Rgb(255, 200, 0);
    go->SetActive(true);
    return toggle;
}

TEST(UnifiedToggleButton, PicturesTintsAndLabelFollowTheState) {
    testsupport::Harness h;
    // Only the active sprite is given, so the unselected state has to borrow it and the two states
    // differ by tint: white when off, activeTint when on.
    const auto active = Named("Rectangle 150");
    auto* only = MakeToggleButton(nullptr, active);
    ASSERT_NE(only->Button(), nullptr);
    auto* background = only->GetComponent<engine::Image>();
    auto* label = only->labelText.get();
    ASSERT_NE(label, nullptr);
    // Only the active picture: shown in both states, tinted per state.
    EXPECT_EQ(background->sprite(), active);
    EXPECT_EQ(background->color, engine::Color::white());
    EXPECT_FALSE(label->bold());
    only->SetActiveState(true);
    EXPECT_EQ(background->sprite(), active);
    EXPECT_EQ(background->type, engine::Image::Type::Sliced);
    EXPECT_FLOAT_EQ(background->pixelsPerUnitMultiplier, 3.35f);
    EXPECT_EQ(background->color, engine::Color::Rgb(255, 200, 0));
    EXPECT_TRUE(label->bold());
    EXPECT_EQ(label->color, (engine::Color{1, 0.96f, 0.78f, 1}));
    only->SetLabel("Invited");
    EXPECT_EQ(label->text(), "Invited");

    // A later given picture replaces only what is given.
    const auto unselected = Named("Rectangle 150 (1)");
    // The null second argument keeps the active sprite from before. Both states are then switched
    // through, since each has to show its own picture now.
    only->ConfigureSprites(unselected, nullptr);
    only->SetActiveState(false);
    EXPECT_EQ(background->sprite(), unselected);
    only->SetActiveState(true);
    EXPECT_EQ(background->sprite(), active);
}

// No sprites are given and this test creates no scene toggle to borrow from, so the colour alone
// has to tell the states apart. The first check runs before any SetActiveState, which fixes
// inactive as the starting state.
TEST(UnifiedToggleButton, WithoutPicturesItShowsThePlainGreens) {
    testsupport::Harness h;
    auto* plain = MakeToggleButton();
    auto* background = plain->GetComponent<engine::Image>();
    EXPECT_EQ(background->color, UnifiedToggleButton::PlainInactive);
    plain->SetActiveState(true);
    EXPECT_EQ(background->color, UnifiedToggleButton::PlainActive);
    EXPECT_TRUE(plain->IsActive());
}

// The scene toggle must exist before MakeToggleButton, since the search happens while the button
// is being activated. The Off and On children carry sprites with different names, and each must
// land in the matching field.
TEST(UnifiedToggleButton, FindsMissingPicturesUnderTheSceneToggleByName) {
    testsupport::Harness h;
    auto* sceneToggle = engine::CreateUiObject("Button Toggle (1)");
    engine::CreateUiObject("Off", sceneToggle)->AddComponent<engine::Image>()->SetSprite(Named("Rectangle 150 (1)"));
    auto* on = engine::CreateUiObject("On", sceneToggle);
    on->AddComponent<engine::Image>()->SetSprite(Named("Rectangle 150 copy"));
    on->SetActive(false);  // inactive ones count
    auto* found = MakeToggleButton();
    ASSERT_NE(found->unselectedSprite, nullptr);
    ASSERT_NE(found->activeSprite, nullptr);
    EXPECT_EQ(found->unselectedSprite->name, "Rectangle 150 (1)");
    EXPECT_EQ(found->activeSprite->name, "Rectangle 150 copy");
}

TEST(Hide, SwitchesItsObjectOffHalfASecondAfterItStarts) {
    testsupport::Harness h;
    auto* go = GameObject::Create("Splash");
    go->AddComponent<hide>();
    // The two waits bracket the half second: still on at 0.4 s, off by 0.6 s, with 0.1 s to spare
    // on either side for the frame steps.
    h.RunFor(0.4);
    EXPECT_TRUE(go->activeSelf());
    h.RunFor(0.2);
    EXPECT_FALSE(go->activeSelf());
}

}  // namespace
}  // namespace orvistar
