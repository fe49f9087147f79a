/*
 * Builds the leaderboard panel and connects its parts to the LeaderboardData controller that works
 * them once the panel is shown. Small builders each make one piece, such as an avatar, a podium
 * slot or the live feed, and store Refs in that piece's component; BuildLeaderboardScreen puts the
 * pieces together. No list rows are made during the build, because the feed is given the Row
 * function as its template. The panel is still hidden on return, and OpenLeaderboardScreen later
 * finds it by name.
 */
#include "app/scenes/leaderboard_screen.h"

#include <string>
#include <utility>

#include "app/screens/leaderboard_data.h"
#include "app/screens/leaderboard_widgets.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/render/procedural.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Ref;
using engine::Text;
using engine::TextAnchor;
using kit::Box;
using kit::Label;
using kit::Paint;
using kit::PaintRounded;
using kit::TextButton;
using namespace ui::leaderboard;

namespace {

// Matches the 160 height of "TopBar" in home_scene.cpp. The two are separate literals, so a change
// to one needs the same change to the other.
constexpr float kTop = 160;  // Home's top bar stays above the panel
constexpr float kWidth = kit::kCanvasWidth;
constexpr float kRowHeight = 120;
constexpr Color kPanel{0.035f, 0.11f, 0.078f, 1};
constexpr Color kFeed{0.05f, 0.14f, 0.1f, 1};
constexpr Color kMuted{0.6f, 0.72f, 0.66f, 1};

std::shared_ptr<engine::Sprite> Art(std::shared_ptr<engine::Texture> texture) {
    return engine::Sprite::FromTexture(std::move(texture));
}

// The art a runtime's leaderboards share.
struct LeaderboardArt {
    std::shared_ptr<engine::Sprite> disc = Art(engine::procedural::Circle(128));
    std::shared_ptr<engine::Sprite> ring = Art(engine::procedural::Ring(128, 10));
    std::shared_ptr<engine::Sprite> spinner = Art(engine::procedural::Ring(64, 10));
    Fallbacks fallbacks = {Art(engine::procedural::Circle(96, Color{0.36f, 0.62f, 0.9f, 1})),
                           Art(engine::procedural::Circle(96, Color{0.9f, 0.55f, 0.3f, 1})),
                           Art(engine::procedural::Circle(96, Color{0.62f, 0.42f, 0.86f, 1}))};
};
// The art is held in the current runtime's state rather than in a static, so its sprites are tied
// to that runtime, and a runtime must be current when this is called.
LeaderboardArt& Shared() { return engine::Runtime::Current().State<LeaderboardArt>(); }

LeaderboardAvatarView* Avatar(GameObject* parent, float x, float y, float size) {
    auto* root = Box("Avatar", parent, x, y, size, size);
    auto* view = root->AddComponent<LeaderboardAvatarView>();
    auto* picture = Paint(kit::Fill("Picture", root), nullptr, Color::white());
    // The inset is 8 percent of the size, so the picture keeps its proportion inside the frame:
    // 7.2 for the 90-wide avatar of a row and 14.4 for the 180-wide one on the podium.
    kit::Stretch(picture->gameObject(), size * 0.08f);
    // Kept off while it has no sprite, so that no blank white image shows before there is a
    // picture.
    picture->SetEnabled(false);
    view->avatarImage = Ref<Image>(picture);
    // Created after the picture, so the ring is drawn over its edge.
    view->frameImage = Ref<Image>(Paint(kit::Fill("Frame", root), Shared().ring, Color::white()));
    return view;
}

// Serves as the feed's row template, so its signature has to stay a container in and a row
// component out. Each call adds a new row to the container.
LeaderboardPlayerRow* Row(GameObject* container) {
    auto* go = engine::CreateUiObject("LeaderboardRow", container);
    go->AddComponent<engine::LayoutElement>()->SetPreferredHeight(kRowHeight).SetMinHeight(kRowHeight);
    auto* row = go->AddComponent<LeaderboardPlayerRow>();
    row->rowBackground = Ref<Image>(PaintRounded(go, LeaderboardPlayerRow::NormalSpriteTint));
    // Badge and avatar are centred by hand in the 120-high row: 25 + 70 + 25 and 15 + 90 + 15. A
    // new kRowHeight means new offsets here.
    auto* badgeObject = Box("RankBadge", go, 20, 25, 70, 70);
    auto* badge = badgeObject->AddComponent<LeaderboardRankBadge>();
    badge->badgeImage = Ref<Image>(Paint(badgeObject, Shared().disc, Color::white()));
    badge->rankText =
        Ref<Text>(Label(kit::Fill("Rank", badgeObject), "", 32, Color::white(), TextAnchor::MiddleCenter, true));
    row->rankBadge = Ref<LeaderboardRankBadge>(badge);
    row->avatarView = Ref<LeaderboardAvatarView>(Avatar(go, 110, 15, 90));
    row->nameText =
        Ref<Text>(Label(Box("Name", go, 220, 14, 460, 56), "", 36, Color::white(), TextAnchor::MiddleLeft, true));
    auto* games = Box("Games", go, 220, 70, 460, 40);
    Label(Box("Caption", games, 0, 0, 110, 40), "Games", 26, kMuted, TextAnchor::MiddleLeft);
    row->playedGamesText =
        Ref<Text>(Label(Box("Value", games, 110, 0, 300, 40), "", 26, kMuted, TextAnchor::MiddleLeft));
    row->amountText =
        Ref<Text>(Label(Box("Amount", go, 680, 36, 300, 76), "", 38, Color::white(), TextAnchor::MiddleRight, true));
    // Ends at y 34, just above the amount, which starts at 36 in the same right-hand area. It
    // starts hidden, as it marks only the player's own row.
    auto* you = Box("YouTag", go, 840, 4, 120, 30);
    PaintRounded(you, palette::kGold);
    Label(kit::Fill("Label", you), "YOU", 20, kPanel, TextAnchor::MiddleCenter, true);
    you->SetActive(false);
    row->youTag = Ref<GameObject>(you);
    return row;
}

// The slot is switched off before its component is added and is returned that way, so it stays
// unseen until something activates it. Its parts stack to the full 380: crown from 0, avatar from
// 70, nameplate from 270 and place number from 340.
LeaderboardPodiumPlayer* Slot(std::string name, GameObject* podium, int place, float x, float y) {
    auto* go = Box(std::move(name), podium, x, y, 300, 380);
    go->SetActive(false);
    auto* slot = go->AddComponent<LeaderboardPodiumPlayer>();
    slot->place = place;
    auto* crown = Box("Crown", go, 115, 0, 70, 70);
    slot->crownIcon = Ref<Image>(Paint(crown, Shared().disc, Color::white()));
    slot->avatarView = Ref<LeaderboardAvatarView>(Avatar(go, 60, 70, 180));
    auto* plate = Box("Nameplate", go, 10, 270, 280, 70);
    slot->nameplateBg = Ref<Image>(PaintRounded(plate, LeaderboardPodiumView::NameplateColor(place)));
    slot->nameText = Ref<Text>(Label(kit::Fill("Name", plate), "", 32, Color::white(), TextAnchor::MiddleCenter, true));
    Label(Box("Place", go, 0, 340, 300, 40), "#" + std::to_string(place), 30, palette::kGold, TextAnchor::MiddleCenter,
          true);
    return slot;
}

LeaderboardLiveFeedPanel* Feed(GameObject* panel, float y, float height) {
    auto* go = Box("LiveFeed", panel, 30, y, kWidth - 60, height);
    PaintRounded(go, kFeed);
    auto* feed = go->AddComponent<LeaderboardLiveFeedPanel>();
    Label(Box("Title", go, 30, 14, 500, 60), "Live ranking", 36, Color::white(), TextAnchor::MiddleLeft, true);
    // The list starts at 90 and ends at height - 120, which leaves 10 above the View All button at
    // height - 110.
    feed->rowsContainer = Ref<GameObject>(kit::VerticalList(go, 20, 90, kWidth - 100, height - 210, 12));
    feed->rowTemplate = Row;
    // Message and retry button share one container, so a single SetActive shows or hides both.
    auto* state = Box("State", go, 20, 200, kWidth - 100, 300);
    feed->stateText = Ref<Text>(Label(Box("Text", state, 0, 0, kWidth - 100, 120), "", 34, kMuted));
    feed->retryButton = Ref<engine::Button>(
        TextButton("Retry", state, (kWidth - 100 - 260) / 2, 150, 260, 90, "RETRY", palette::kConfirm, 32));
    state->SetActive(false);
    feed->stateContainer = Ref<GameObject>(state);
    auto* viewAll = TextButton("ViewAll", go, (kWidth - 60 - 360) / 2, height - 110, 360, 90, "View All", kFeed, 32);
    auto* outline = Paint(kit::Fill("Outline", viewAll->gameObject()), kit::RoundedSprite(), palette::kGold);
    // Only the border is drawn; a filled centre would cover the button's label, which was created
    // before the outline.
    outline->fillCenter = false;
    viewAll->gameObject()->SetActive(false);
    feed->viewAllButton = Ref<engine::Button>(viewAll);
    auto* outlined = viewAll->gameObject()->AddComponent<LeaderboardOutlinedButton>();
    // The button was switched off above, so the search has to include inactive objects to find its
    // label.
    outlined->labelText = Ref<Text>(viewAll->GetComponentInChildren<Text>(true));
    feed->viewAllOutlined = Ref<LeaderboardOutlinedButton>(outlined);
    return feed;
}

}  // namespace

LeaderboardScreenObjects BuildLeaderboardScreen(GameObject* layer, GameObject* topBar, GameObject* homeRoot) {
    LeaderboardScreenObjects out;
    // Wired while inactive: the controller hooks up the feed when first shown.
    auto* panel = Box(kLeaderboardScreenName, layer, 0, kTop, kWidth, kit::kCanvasHeight - kTop);
    panel->SetActive(false);
    Paint(panel, kPanel, true);
    out.panel = panel;
    auto* data = panel->AddComponent<LeaderboardData>();
    out.controller = data;
    // The fallback pictures come from the shared art, so building the screen again in the same
    // runtime does not generate new textures.
    data->avatars = Shared().fallbacks;
    auto* rule = panel->AddComponent<SharedTopBarVisibility>();
    rule->sharedTopBar = Ref<GameObject>(topBar);
    rule->homeRoot = Ref<GameObject>(homeRoot);
    rule->leaderboardRoot = Ref<GameObject>(panel);

    data->headingTitleText = Ref<Text>(
        Label(Box("Heading", panel, 40, 20, 640, 80), "Leaderboard", 48, Color::white(), TextAnchor::MiddleLeft, true));
    kit::Hides(TextButton("Close", panel, 860, 20, 180, 80, "CLOSE", palette::kAction, 30), panel);
    // The label is empty because the spinner icon stands in its place, centred by 30 + 60 + 30
    // across and 10 + 60 + 10 down.
    auto* refresh = TextButton("Refresh", panel, 720, 20, 120, 80, "", palette::kAction);
    auto* icon = Box("RefreshIcon", refresh->gameObject(), 30, 10, 60, 60);
    Paint(icon, Shared().spinner, Color::white());

    auto* bannerObject = Box("AchievementBanner", panel, 30, 120, kWidth - 60, 90);
    PaintRounded(bannerObject, kFeed);
    auto* banner = bannerObject->AddComponent<LeaderboardAchievementBanner>();
    banner->messageText = Ref<Text>(Label(kit::Fill("Message", bannerObject), "", 30, palette::kGold));
    data->achievementBanner = Ref<LeaderboardAchievementBanner>(banner);

    // The winner's slot stands 40 higher than the other two, and 40 + 380 gives the podium its
    // height of 420. The slots are 300 wide with 50 between them.
    auto* podiumObject = Box("Podium", panel, 0, 230, kWidth, 420);
    auto* podium = podiumObject->AddComponent<LeaderboardPodiumView>();
    podium->secondPlace = Ref<LeaderboardPodiumPlayer>(Slot("SecondPlace", podiumObject, 2, 40, 40));
    podium->firstPlace = Ref<LeaderboardPodiumPlayer>(Slot("FirstPlace", podiumObject, 1, 390, 0));
    podium->thirdPlace = Ref<LeaderboardPodiumPlayer>(Slot("ThirdPlace", podiumObject, 3, 740, 40));
    data->podiumView = Ref<LeaderboardPodiumView>(podium);

    // The podium ends at 230 + 420 = 650, so the feed starts 20 below it. Subtracting 690, which
    // is 670 + 20, from the panel's height leaves 20 free at the foot.
    auto* feed = Feed(panel, 670, kit::kCanvasHeight - kTop - 690);
    // The refresh button and its icon stand in the panel's header but are worked by the feed, so
    // they are handed over once the feed exists.
    feed->refreshButton = Ref<engine::Button>(refresh);
    feed->refreshIcon = Ref<GameObject>(icon);
    data->liveFeedPanel = Ref<LeaderboardLiveFeedPanel>(feed);
    return out;
}

// The panel is found by the same constant that names it in BuildLeaderboardScreen, so both must
// keep using it. The result of the lookup is passed back for the caller to check.
bool OpenLeaderboardScreen() { return kit::OpenPanel<LeaderboardData>(kLeaderboardScreenName); }

}  // namespace orvistar
