#pragma once
// The small components of Home's layout: two tab bars, a two-state button
// and an object that switches itself off.
//
// NavBar slides its indicator under the chosen tab and lifts that tab's
// icon; NavbarMovement is the older five-tab bar (Home, referral, add cash,
// rewards, wallet) whose highlight moves to the tapped tab and lights it.
// Which panel a tab opens is wired by the scene. UnifiedToggleButton swaps
// its background picture, tint, label colour and weight by state; hide
// deactivates its object half a second after it starts. Main thread only.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/graphics/texture.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace orvistar {

struct NavItem {
    engine::Ref<engine::Button> button;
    engine::Ref<engine::RectTransform> icon;
};

class NavBar : public engine::Component {
public:
    std::vector<NavItem> items;
    engine::Ref<engine::RectTransform> indicator;
    float moveDuration = 0.35f;
    float riseAmount = 25;
    std::vector<engine::Vector2> defaultPositions;
    int currentIndex = -1;

    void SelectTab(int index);
    void MoveIndicator(int index);
    void AnimateIcons(int selectedIndex);

    void Start() override;

private:
    engine::tween::Tween indicatorTween_;
    std::vector<engine::tween::Tween> iconTweens_;
};

class NavbarMovement : public engine::Component {
public:
    static constexpr int TabCount = 5;
    static constexpr engine::Color Unlit{0.38f, 0.38f, 0.38f, 1};

    std::array<engine::Ref<engine::GameObject>, TabCount> navButtons;
    std::array<engine::Ref<engine::Image>, TabCount> navSelected;
    float duration = 0.3f;
    engine::tween::Ease TweenType = engine::tween::Ease::OutQuad;
    engine::Ref<engine::GameObject> reSet;  // not used by the bar

    void MovetoHome() { MoveTo(0); }
    void MovetoReferal() { MoveTo(1); }
    void MovetoAddcash() { MoveTo(2); }
    void MovetoRewards() { MoveTo(3); }
    void MovetoWallet() { MoveTo(4); }

private:
    void MoveTo(int tab);
    engine::tween::Tween move_;
};

class UnifiedToggleButton : public engine::Component {
public:
    static constexpr engine::Color PlainActive{0.18f, 0.62f, 0.34f, 1};
    static constexpr engine::Color PlainInactive{0.122f, 0.478f, 0.271f, 1};
    static constexpr float SlicedPixelsPerUnit = 3.35f;

    std::shared_ptr<engine::Sprite> unselectedSprite;
    std::shared_ptr<engine::Sprite> activeSprite;
    engine::Color unselectedTint = engine::Color::white();
    engine::Color activeTint = engine::Color::white();
    engine::Color unselectedTextColor = engine::Color::white();
    engine::Color activeTextColor{1, 0.96f, 0.78f, 1};
    engine::Ref<engine::Text> labelText;
    engine::Ref<engine::Button> button;
    engine::Ref<engine::Image> background;
    bool isActive = false;

    engine::Button* Button();
    bool IsActive() const { return isActive; }

    void SetActiveState(bool active);
    void SetLabel(const std::string& text);
    // A null argument keeps the picture held.
    void ConfigureSprites(std::shared_ptr<engine::Sprite> unselected, std::shared_ptr<engine::Sprite> active);
    void ApplyVisualState();
    // Finds missing pictures among the loaded scenes' images by name.
    void ResolveInviteToggleSprites();

    void Awake() override;
};

class hide : public engine::Component {
public:
    static constexpr double Delay = 0.5;
    void hideobject();
    void Start() override;
};

// Components of the layout without behaviour.
class UITransitionManager : public engine::Component {};
class NewBehaviourScript : public engine::Component {};

}  // namespace orvistar
