/*
 * Animates two tab bars, dresses a two-state button and switches off an object after a delay. In
 * NavBar a tap runs the listener added in Start, and SelectTab then drives both the indicator and
 * the icons, the latter from the rest positions Start recorded. NavbarMovement keeps no selected
 * tab and repaints its whole row on each move. UnifiedToggleButton sends changes of state or
 * pictures through ApplyVisualState, which redraws from the stored fields. Running tweens are held
 * in members so that the next move can kill them.
 */
#include "app/screens/navigation_bars.h"

#include <string_view>

#include "engine/tween/ui_tweens.h"

namespace orvistar {

namespace tween = engine::tween;
using engine::GameObject;
using engine::Image;

// ---- NavBar ----

void NavBar::Start() {
    // Rest positions are taken before SelectTab(0) below starts moving icons. An item without an
    // icon gets a zero placeholder, so index i means the same tab in both lists.
    defaultPositions.clear();
    for (const auto& item : items)
        defaultPositions.push_back(item.icon ? item.icon->anchoredPosition() : engine::Vector2{});
    iconTweens_.resize(items.size());
    // The listener holds a Ref and tests it, so a tap arriving after this component is gone does
    // nothing.
    engine::Ref<NavBar> self(this);
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        if (items[i].button)
            items[i].button->onClick.AddListener(
                [self, i] {
                    if (self) self->SelectTab(i);
                },
                "SelectTab");
    SelectTab(0);
}

void NavBar::SelectTab(int index) {
    // Tapping the current tab returns here, so its animation does not restart.
    if (index == currentIndex || index < 0 || index >= static_cast<int>(items.size())) return;
    currentIndex = index;
    MoveIndicator(index);
    AnimateIcons(index);
}

void NavBar::MoveIndicator(int index) {
    if (!indicator || index < 0 || index >= static_cast<int>(items.size()) || !items[index].button) return;
    auto* tab = engine::GetRectTransform(items[index].button->gameObject());
    if (!tab) return;
    // Two live tweens would fight over the same x, so the earlier slide ends before the new one
    // begins.
    indicatorTween_.Kill();
    indicatorTween_ =
        tween::AnchoredMoveX(indicator.get(), tab->anchoredPosition().x, moveDuration).SetEase(tween::Ease::OutBack);
}

void NavBar::AnimateIcons(int selectedIndex) {
    iconTweens_.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].icon || i >= defaultPositions.size()) continue;
        iconTweens_[i].Kill();
        // Targets come from the recorded rest height, not the icon's present one, so quick taps
        // cannot add up: with rest 10 and rise 25 the icon goes to 35 and returns to 10.
        const float rest = defaultPositions[i].y;
        const float y = static_cast<int>(i) == selectedIndex ? rest + riseAmount : rest;
        iconTweens_[i] = tween::AnchoredMoveY(items[i].icon.get(), y, moveDuration).SetEase(tween::Ease::OutBack);
    }
}

// ---- NavbarMovement ----

void NavbarMovement::MoveTo(int tab) {
    if (navButtons[tab]) {
        move_.Kill();
        move_ = tween::MoveX(transform(), navButtons[tab]->transform()->position().x, duration).SetEase(TweenType);
    }
    // Dims the whole row before lighting one, so the previously lit tab needs no remembering.
    for (auto& image : navSelected)
        if (image) image->color = Unlit;
    if (navSelected[tab]) navSelected[tab]->color = engine::Color::white();
}

// ---- UnifiedToggleButton ----

engine::Button* UnifiedToggleButton::Button() {
    if (!button) button = engine::Ref<engine::Button>(GetComponent<engine::Button>());
    return button.get();
}

void UnifiedToggleButton::Awake() {
    Button();
    if (!background) background = engine::Ref<Image>(GetComponent<Image>());
    if (!labelText) labelText = engine::Ref<engine::Text>(GetComponentInChildren<engine::Text>(true));
    ResolveInviteToggleSprites();
    ApplyVisualState();
}

void UnifiedToggleButton::ResolveInviteToggleSprites() {
    if (unselectedSprite && activeSprite) return;
    auto named = [](const Image* image) -> std::string_view {
        return image->sprite() ? std::string_view(image->sprite()->name) : std::string_view();
    };
    for (auto* holder : engine::FindObjectsOfType<engine::Transform>(true)) {
        if (holder->gameObject()->name() != "Button Toggle (1)") continue;
        for (auto* image : holder->gameObject()->GetComponentsInChildren<Image>(true)) {
            const auto name = named(image);
            if (name.empty()) continue;
            // Tested first because "Rectangle 150 (1)" also starts with "Rectangle 150" and would
            // otherwise be taken for the active picture.
            if (name.find("(1)") != std::string_view::npos) {
                if (!unselectedSprite) unselectedSprite = image->sprite();
            } else if (name.starts_with("Rectangle 150") && !activeSprite) {
                activeSprite = image->sprite();
            }
        }
        if (unselectedSprite && activeSprite) return;
    }
    // Fallback across all images by exact name; it fills just the pictures the holder search left
    // empty.
    for (auto* image : engine::FindObjectsOfType<Image>(true)) {
        const auto name = named(image);
        if (name == "Rectangle 150 (1)" && !unselectedSprite) unselectedSprite = image->sprite();
        if (name == "Rectangle 150" && !activeSprite) activeSprite = image->sprite();
    }
}

void UnifiedToggleButton::ApplyVisualState() {
    if (!background) background = engine::Ref<Image>(GetComponent<Image>());
    if (background) {
        auto sprite = isActive ? activeSprite : unselectedSprite;
        // One available picture serves both states; the flat colours below are used when both are
        // missing.
        if (!sprite) sprite = isActive ? unselectedSprite : activeSprite;
        if (sprite) {
            background->SetSprite(sprite);
            background->type = Image::Type::Sliced;
            background->pixelsPerUnitMultiplier = SlicedPixelsPerUnit;
            background->color = isActive ? activeTint : unselectedTint;
        } else {
            background->SetSprite(nullptr);
            background->color = isActive ? PlainActive : PlainInactive;
        }
    }
    if (!labelText) labelText = engine::Ref<engine::Text>(GetComponentInChildren<engine::Text>(true));
    if (labelText) {
        labelText->color = isActive ? activeTextColor : unselectedTextColor;
        labelText->SetBold(isActive);
    }
}

void UnifiedToggleButton::SetActiveState(bool active) {
    isActive = active;
    ApplyVisualState();
}

void UnifiedToggleButton::SetLabel(const std::string& text) {
    if (!labelText) labelText = engine::Ref<engine::Text>(GetComponentInChildren<engine::Text>(true));
    if (labelText) labelText->SetText(text);
}

void UnifiedToggleButton::ConfigureSprites(std::shared_ptr<engine::Sprite> unselected,
                                           std::shared_ptr<engine::Sprite> active) {
    if (unselected) unselectedSprite = std::move(unselected);
    if (active) activeSprite = std::move(active);
    ApplyVisualState();
}

// ---- hide ----

void hide::Start() {
    engine::Ref<hide> self(this);
    Invoke("hideobject", Delay, [self] {
        if (self) self->hideobject();
    });
}

void hide::hideobject() { gameObject()->SetActive(false); }

}  // namespace orvistar
