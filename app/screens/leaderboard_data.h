#pragma once
// The country leaderboard, a panel of scene "Home": each showing fetches the
// leaderboard of the player's country (GET, bearer when a token is stored,
// 12 s), parses it into a LeaderboardPayload and hands it to the podium,
// the achievement banner and the live feed; a scene without the podium or
// the feed gets the older plain list. One fetch runs at a time; a reply
// that is not the latest request's is dropped. No status of the reply is
// read and an HTTP 401 does not end the session. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/screens/leaderboard_payload.h"
#include "app/screens/leaderboard_widgets.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/http/http.h"
#include "engine/json/json.h"

namespace orvistar {

class LeaderboardData : public engine::Component {
public:
    static constexpr std::string_view LeaderboardPath = "api/player/leaderboard";
    static constexpr int RequestTimeoutSeconds = 12;
    // Row of the older list: child 1 rank, child 2 the avatar frame whose
    // first child is the picture, child 3 name, child 4 amount.
    using RowTemplate = std::function<engine::GameObject*(engine::GameObject* parent)>;

    engine::Ref<engine::Text> rank, coins, name;
    engine::Ref<engine::Image> profileImage, background;
    RowTemplate leaderboardItem;
    engine::Ref<engine::GameObject> parentObject;
    ui::leaderboard::Fallbacks avatars;
    engine::Ref<engine::Text> headingTitleText;
    engine::Ref<ui::leaderboard::LeaderboardPodiumView> podiumView;
    engine::Ref<ui::leaderboard::LeaderboardAchievementBanner> achievementBanner;
    engine::Ref<ui::leaderboard::LeaderboardLiveFeedPanel> liveFeedPanel;

    bool isFetching = false;
    int requestSequence = 0;
    bool initialized = false;

    void Awake() override;
    void Start() override;
    void OnEnable() override;

    void RefreshLeaderboard();
    static engine::Routine Leaderboardlist(engine::Ref<LeaderboardData> self);
    void PopulateLegacyList(const engine::json::Value& root);
    void ApplyCountryLabel(const std::string& country);
    void ShowEmptyState();

    // The GET with "?country_code=" of the stored "country_code", else
    // "COUNTRY_CODE"; no query when neither is stored.
    static engine::http::Request LeaderboardRequest();
};

}  // namespace orvistar
