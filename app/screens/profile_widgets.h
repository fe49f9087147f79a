#pragma once
// The widgets of the profile screen: the avatar with its picture cache, the
// win-rate ring, a streak card, a recent-result badge and a per-format bar.
// Each draws what it is given; every reference is optional. Main thread.
#include <memory>
#include <string>
#include <unordered_map>

#include "app/screens/profile_stats_data.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace orvistar::ui::profile {

// The player's picture: a given sprite, a cached or downloaded one, or the
// first letter of the name until a picture is there.
class ProfileAvatarView : public engine::Component {
public:
    static constexpr int DownloadTimeoutSeconds = 8;

    engine::Ref<engine::Image> avatarImage;
    engine::Ref<engine::Text> initialText;
    engine::Ref<engine::Image> borderImage;
    engine::Coroutine loadRoutine;
    std::string activeUrl;

    // Address -> picture, shared by every profile avatar of the process (of
    // the runtime), never emptied.
    static std::unordered_map<std::string, std::shared_ptr<engine::Sprite>>& AvatarCache();

    // `host` runs the download, so it goes on while the view is hidden; an
    // address is sent once while it stays activeUrl.
    void SetAvatar(std::shared_ptr<engine::Sprite> directSprite, const std::string& url, const std::string& displayName,
                   engine::Component* host);
    void ApplySprite(std::shared_ptr<engine::Sprite> sprite);
    void ShowInitialFallback(const std::string& displayName);
    void SetBorderColor(engine::Color color);
    // Runs on the host; ends without effect once the view is gone.
    static engine::Routine DownloadAvatar(engine::Ref<ProfileAvatarView> view, std::string url);

private:
    engine::Ref<engine::Component> loadHost_;
};

// The win rate as a ring that fills once, with its end caps.
class ProfileWinRateRing : public engine::Component {
public:
    static constexpr double FillSeconds = 0.55;

    engine::Ref<engine::Image> fillRing;
    engine::Ref<engine::GameObject> startCap, endCapPivot;
    engine::Ref<engine::Text> percentText, subtitleText;
    engine::tween::Tween animTween;

    void Bind(int wins, int totalGames, bool consistent);
    void UpdateCaps(float fill);
    void OnDisable() override;

private:
    void SetFill(float fill);
};

class ProfileStreakCard : public engine::Component {
public:
    engine::Ref<engine::Image> iconImage;
    engine::Ref<engine::Text> valueText, labelText;

    void Bind(int value, const std::string& label, bool available);
};

class ProfileMatchResultBadge : public engine::Component {
public:
    static constexpr engine::Color WinBg{0.631f, 0.976f, 0.667f, 1};
    static constexpr engine::Color WinText{0.039f, 0.106f, 0.078f, 1};
    static constexpr engine::Color LossBg{0.078f, 0.169f, 0.125f, 1};
    static constexpr engine::Color LossBorder{0.173f, 0.286f, 0.22f, 1};
    static constexpr engine::Color LossText{0.569f, 0.675f, 0.616f, 1};
    static constexpr engine::Color DrawBg{0.847f, 0.773f, 0.467f, 0.25f};
    static constexpr engine::Color DrawBorder{0.847f, 0.773f, 0.467f, 0.85f};
    static constexpr engine::Color DrawText{0.847f, 0.773f, 0.467f, 1};
    static constexpr engine::Color NeutralBg{0.027f, 0.11f, 0.071f, 1};

    engine::Ref<engine::Image> background, border;
    engine::Ref<engine::Text> label;

    void Bind(MatchOutcome outcome);
    void SetStyle(engine::Color backgroundColour, engine::Color borderColour, engine::Color textColour,
                  const std::string& code);
};

class ProfileFormatProgressRow : public engine::Component {
public:
    engine::Ref<engine::Text> labelText, countText;
    engine::Ref<engine::RectTransform> fillRect;

    void Bind(const std::string& formatLabel, int wins, int maxWins);
};

}  // namespace orvistar::ui::profile
