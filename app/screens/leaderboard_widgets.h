#pragma once
// The widgets that draw one leaderboard reply: the rank badge, the avatar
// with its process-wide picture cache, the press-animated outlined button,
// the achievement banner, the top-bar rule, a live-feed row, the podium and
// the live-feed list with its compact and full view and its loading, empty
// and error states. The controller (LeaderboardData) calls Initialize,
// SetLoading, Bind and ShowError of the feed and Bind of the podium and the
// banner. Every reference is optional. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/screens/leaderboard_payload.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/tween/tween.h"
#include "engine/ui/event_data.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace orvistar::ui::leaderboard {

using Fallbacks = std::vector<std::shared_ptr<engine::Sprite>>;

class LeaderboardRankBadge : public engine::Component {
public:
    engine::Ref<engine::Image> badgeImage;
    engine::Ref<engine::Text> rankText;

    void SetRank(int rank);
    static engine::Color ColorForRank(int rank);
};

class LeaderboardAvatarView : public engine::Component {
public:
    static constexpr int DownloadTimeoutSeconds = 8;

    engine::Ref<engine::Image> avatarImage, frameImage;
    int loadVersion = 0;

    // Address -> picture and the downloaded textures, shared by every
    // leaderboard avatar of the runtime.
    static std::unordered_map<std::string, std::shared_ptr<engine::Sprite>>& spriteCache();
    static std::vector<std::shared_ptr<engine::Texture>>& ownedTextures();
    // Drops the cache's hold on every picture and texture. A picture still
    // shown keeps its texture until its image lets it go.
    static void ClearCache();

    void SetAvatar(const std::string& url, const Fallbacks& fallbacks, int seed, engine::Component* host);
    void ApplyFallback(const Fallbacks& fallbacks, int seed);
    // Runs on the host; dropped when a newer SetAvatar came or the view is gone.
    static engine::Routine LoadRemoteAvatar(engine::Ref<LeaderboardAvatarView> view, std::string url, int version);
    void SetFrameColor(engine::Color color);

private:
    void Show(std::shared_ptr<engine::Sprite> sprite);
};

class LeaderboardOutlinedButton : public engine::Component,
                                  public engine::IPointerDownHandler,
                                  public engine::IPointerUpHandler {
public:
    engine::Ref<engine::Text> labelText;
    engine::Vector3 baseScale{1, 1, 1};

    void Awake() override;
    void OnDisable() override;
    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void SetLabel(const std::string& text);

private:
    engine::tween::Tween press_;
};

class LeaderboardAchievementBanner : public engine::Component {
public:
    engine::Ref<engine::Text> messageText;

    void Bind(const LeaderboardPayload* payload);
    static std::string Message(const LeaderboardPayload* payload);
};

// Shows the shared top bar exactly while Home or the leaderboard is active.
class SharedTopBarVisibility : public engine::Component {
public:
    engine::Ref<engine::GameObject> sharedTopBar, homeRoot, leaderboardRoot;

    void OnEnable() override { SyncVisibility(); }
    void OnDisable() override { SyncVisibility(); }
    void SyncVisibility();
};

class LeaderboardPlayerRow : public engine::Component {
public:
    static constexpr engine::Color NormalSpriteTint{0.067f, 0.184f, 0.137f, 1};
    static constexpr engine::Color FallbackNormalBg{0.067f, 0.184f, 0.137f, 1};
    static constexpr engine::Color SelfSpriteTint{0.086f, 0.224f, 0.169f, 1};
    static constexpr engine::Color FallbackSelfBg{0.086f, 0.224f, 0.169f, 1};

    engine::Ref<engine::Image> rowBackground;
    engine::Ref<LeaderboardAvatarView> avatarView;
    engine::Ref<LeaderboardRankBadge> rankBadge;
    engine::Ref<engine::Text> nameText, playedGamesText, amountText;
    engine::Ref<engine::GameObject> youTag;

    void Bind(const LeaderboardEntry* entry, bool isCurrentUser, const Fallbacks& fallbacks, engine::Component* host);
    void PlayPopIn(double delay);

private:
    engine::tween::Tween pop_;
};

class LeaderboardPodiumPlayer : public engine::Component {
public:
    int place = 1;
    engine::Ref<LeaderboardAvatarView> avatarView;
    engine::Ref<engine::Image> crownIcon, nameplateBg;
    engine::Ref<engine::Text> nameText;
    engine::Vector3 baseCrownScale{1, 1, 1};
    engine::tween::Tween crownTween, slotTween;

    void Awake() override;
    void OnDisable() override;
    void Bind(const LeaderboardEntry* entry, const Fallbacks& fallbacks, engine::Component* host);
};

class LeaderboardPodiumView : public engine::Component {
public:
    engine::Ref<LeaderboardPodiumPlayer> firstPlace, secondPlace, thirdPlace;

    void Bind(const std::vector<EntryPtr>& podium, const Fallbacks& fallbacks, engine::Component* host);
    void PlayEntrance();
    static void AnimateSlot(LeaderboardPodiumPlayer* slot, double delay);
    static engine::Color NameplateColor(int rank);
    static engine::Color FrameColor(int rank);
};

class LeaderboardLiveFeedPanel : public engine::Component {
public:
    using RowTemplate = std::function<LeaderboardPlayerRow*(engine::GameObject* container)>;

    engine::Ref<engine::GameObject> rowsContainer;
    RowTemplate rowTemplate;
    engine::Ref<engine::Button> refreshButton;
    engine::Ref<engine::GameObject> refreshIcon;
    engine::Ref<engine::Button> viewAllButton;
    engine::Ref<LeaderboardOutlinedButton> viewAllOutlined;
    engine::Ref<engine::GameObject> stateContainer;
    engine::Ref<engine::Text> stateText;
    engine::Ref<engine::Button> retryButton;
    int compactCount = 5;

    std::vector<engine::Ref<LeaderboardPlayerRow>> pool;
    std::shared_ptr<const LeaderboardPayload> currentPayload;
    bool showAll = false;
    std::function<void()> onRefreshRequested;

    void Initialize(std::function<void()> refreshCallback);
    void SetLoading(bool loading);
    void Bind(std::shared_ptr<const LeaderboardPayload> payload, const Fallbacks& fallbacks, engine::Component* host);
    void ShowError(const std::string& message);
    void ToggleViewAll();
    void UpdateViewAllLabel();
    void SetRowsVisible(int count);
    void ShowState(const std::string& message, bool showRetry);
    void HideState();
    void RenderRows(const Fallbacks& fallbacks, engine::Component* host, bool rebindOnlyVisibility);
    void RebuildLayout();
    void OnDisable() override;

private:
    bool HasEntries() const { return currentPayload && !currentPayload->entries.empty(); }
    engine::tween::Tween spin_;
    Fallbacks fallbacks_;
    engine::Ref<engine::Component> host_;
};

}  // namespace orvistar::ui::leaderboard
