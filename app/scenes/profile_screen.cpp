/*
 * Lays out the profile screen, its settings sheet and its change-password dialog, and gives the
 * controller a reference to each part it fills or listens to. Nothing is loaded here: texts start
 * empty or with a placeholder, and rows, messages and windows that depend on data start hidden.
 * The small builders each return one view component with its own parts already attached, and
 * BuildProfileScreen stacks them in cards down the panel. The panel must stay inactive until all
 * of this is done, because the controller wires its buttons when first shown.
 */
#include "app/scenes/profile_screen.h"

#include <string>
#include <utility>

#include "app/scenes/history_screen.h"
#include "app/scenes/leaderboard_screen.h"
#include "app/screens/profile_change_password_modal.h"
#include "app/screens/profile_screen_controller.h"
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
using namespace ui::profile;

namespace {

// Leaves a margin of 40 on both sides: 1000 on a canvas 1080 wide, the width used for the examples
// below.
constexpr float kCardWidth = kit::kCanvasWidth - 80;
using palette::kMuted;
constexpr Color kTrack = Color::Rgb(20, 34, 70);
constexpr Color kGreen{0.631f, 0.976f, 0.667f, 1};

std::shared_ptr<engine::Sprite> Art(std::shared_ptr<engine::Texture> texture) {
    return engine::Sprite::FromTexture(std::move(texture));
}

GameObject* Card(std::string name, GameObject* panel, float y, float h) {
    auto* card = Box(std::move(name), panel, 40, y, kCardWidth, h);
    PaintRounded(card, palette::kWindow);
    return card;
}

// The avatar: a border ring, the picture and the initial letter over it.
ProfileAvatarView* Avatar(GameObject* parent, float x, float y, float size) {
    // Siblings are drawn in the order they are created, so the disc lies at the bottom, then the
    // picture and the initial, with the border ring over them all.
    auto* root = Box("Avatar", parent, x, y, size, size);
    auto* view = root->AddComponent<ProfileAvatarView>();
    auto* disc = Paint(kit::Fill("Disc", root), Art(engine::procedural::Circle(256)), palette::kCard);
    (void)disc;
    auto* picture = Paint(kit::Fill("Picture", root), nullptr, Color::white());
    // Off while there is no sprite, since an image without one paints its whole rectangle white
    // and would cover the disc.
    picture->SetEnabled(false);
    view->avatarImage = Ref<Image>(picture);
    view->initialText =
        Ref<Text>(Label(kit::Fill("Initial", root), "P", 96, Color::white(), TextAnchor::MiddleCenter, true));
    view->borderImage =
        Ref<Image>(Paint(kit::Fill("Border", root), Art(engine::procedural::Ring(256, 14)), palette::kGold));
    return view;
}

ProfileWinRateRing* Ring(GameObject* card) {
    // The track and the fill are the same ring in two colours. The fill is cut to an angle, so the
    // track shows wherever the fill ends.
    auto* root = Box("WinRateRing", card, 30, 30, 340, 340);
    auto* ring = root->AddComponent<ProfileWinRateRing>();
    Paint(kit::Fill("Track", root), Art(engine::procedural::Ring(340, 34)), kTrack);
    auto* fill = Paint(kit::Fill("Fill", root), Art(engine::procedural::Ring(340, 34)), kGreen);
    // The fill runs clockwise from the top: an amount of 0.25 covers the arc from twelve to three
    // o'clock. It starts at 0, an empty ring.
    fill->type = Image::Type::Filled;
    fill->fillMethod = Image::FillMethod::Radial360;
    fill->fillOrigin = 2;  // top
    fill->fillClockwise = true;
    fill->SetFillAmount(0);
    ring->fillRing = Ref<Image>(fill);
    // A cap is a disc as wide as the ring's band, 34, centred at the top of the 340-wide ring by
    // starting at 170 - 17 = 153. It rounds off the cut end of the arc.
    auto cap = [&](std::string name, GameObject* parent) {
        auto* go = Box(std::move(name), parent, 170 - 17, 0, 34, 34);
        Paint(go, Art(engine::procedural::Circle(34)), kGreen);
        return go;
    };
    ring->startCap = Ref<GameObject>(cap("StartCap", root));
    // The end cap sits at the top of a pivot that covers the whole ring, so turning the pivot
    // about its centre carries the cap along the band: a quarter turn clockwise puts it at three
    // o'clock, where a fill of 0.25 ends. That is why the pivot is kept and not the cap.
    auto* pivot = kit::Fill("EndCapPivot", root);
    cap("EndCap", pivot);
    ring->endCapPivot = Ref<GameObject>(pivot);
    ring->percentText =
        Ref<Text>(Label(Box("Percent", root, 0, 110, 340, 90), "", 72, Color::white(), TextAnchor::MiddleCenter, true));
    // Placed on the card and not on the ring, because the ring ends at 30 + 340 = 370 and this
    // line goes below it.
    ring->subtitleText = Ref<Text>(Label(Box("Subtitle", card, 0, 380, 400, 50), "", 28, kMuted));
    return ring;
}

ProfileStreakCard* Streak(std::string name, GameObject* card, float y) {
    // Sits to the right of the ring and ends 30 before the card's edge: 430 + (1000 - 460) = 970.
    auto* box = Box(std::move(name), card, 430, y, kCardWidth - 460, 170);
    PaintRounded(box, palette::kCard);
    auto* streak = box->AddComponent<ProfileStreakCard>();
    streak->iconImage =
        Ref<Image>(Paint(Box("Icon", box, 30, 45, 80, 80), Art(engine::procedural::Circle(80)), palette::kGold));
    streak->valueText =
        Ref<Text>(Label(Box("Value", box, 140, 20, 300, 80), "", 60, Color::white(), TextAnchor::MiddleLeft, true));
    streak->labelText = Ref<Text>(Label(Box("Label", box, 140, 100, 350, 50), "", 30, kMuted, TextAnchor::MiddleLeft));
    return streak;
}

ProfileMatchResultBadge* Badge(GameObject* card, int i) {
    // Badges are 150 wide and placed 190 apart, which leaves gaps of 40. The fifth starts at 40 +
    // 4 * 190 = 800 and ends at 950, so a sixth would not fit on a card 1000 wide.
    auto* box = Box("Badge" + std::to_string(i + 1), card, 40 + i * 190.f, 70, 150, 110);
    auto* badge = box->AddComponent<ProfileMatchResultBadge>();
    badge->border = Ref<Image>(PaintRounded(box, ProfileMatchResultBadge::LossBorder));
    badge->background = Ref<Image>(PaintRounded(kit::Fill("Background", box), ProfileMatchResultBadge::NeutralBg));
    // The inset of 5 lets the outer box show around the background as the border, so the two can
    // be coloured independently.
    kit::Stretch(badge->background->gameObject(), 5);
    badge->label = Ref<Text>(
        Label(kit::Fill("Label", box), "", 48, ProfileMatchResultBadge::LossText, TextAnchor::MiddleCenter, true));
    return badge;
}

ProfileFormatProgressRow* FormatRow(GameObject* card, int i) {
    // Rows are 80 high and 90 apart: the fourth begins at 80 + 3 * 90 = 350 and ends at 430, just
    // inside the card's 450.
    auto* box = Box("FormatRow" + std::to_string(i + 1), card, 30, 80 + i * 90.f, kCardWidth - 60, 80);
    auto* row = box->AddComponent<ProfileFormatProgressRow>();
    row->labelText = Ref<Text>(Label(Box("Label", box, 0, 0, 360, 80), "", 32, Color::white(), TextAnchor::MiddleLeft));
    // The bar takes what the label and the count leave: 1000 - 60 - 380 - 140 = 420, so it runs
    // from 380 to 800 and the count begins at 820.
    auto* bar = Box("Bar", box, 380, 25, kCardWidth - 60 - 380 - 140, 30);
    PaintRounded(bar, kTrack);
    auto* fill = kit::Fill("Fill", bar);
    PaintRounded(fill, palette::kGold);
    // The row receives the fill's rectangle and not its image, so the length of the bar is a
    // matter of layout.
    row->fillRect = Ref<engine::RectTransform>(engine::GetRectTransform(fill));
    row->countText = Ref<Text>(Label(Box("Count", box, kCardWidth - 60 - 120, 0, 120, 80), "", 34, palette::kGold,
                                     TextAnchor::MiddleRight, true));
    // Hidden until there is something to show, which keeps the unused rows from lying under the
    // empty message in the same card.
    box->SetActive(false);
    return row;
}

// The password entry with its eye button.
engine::InputField* PasswordEntry(std::string name, GameObject* body, float y, std::string hint, engine::Button** eye,
                                  Image** icon) {
    // The entry ends at 40 + 700 = 740 and the eye begins at 760. The eye is attached to the
    // entry's parent because its position is counted in the body. `eye` and `icon` are written
    // without a check, so both must point to variables.
    auto* field =
        kit::Input(std::move(name), body, 40, y, 700, std::move(hint), engine::InputField::ContentType::Password);
    *eye = TextButton("Eye", field->gameObject()->parent(), 760, y, 140, 110, "", palette::kAction);
    *icon = Paint(Box("Icon", (*eye)->gameObject(), 40, 25, 60, 60), nullptr, Color::white());
    return field;
}

ProfileChangePasswordModal* ChangePasswordDialog(GameObject* page) {
    auto* root = kit::Fill("ChangePasswordModal", page);
    // Wired while inactive, like the panel, so the modal has all its references before it is first
    // shown.
    root->SetActive(false);
    auto* modal = root->AddComponent<ProfileChangePasswordModal>();
    // The backdrop is created before the body and so lies under it: a tap beside the body reaches
    // the backdrop's button, while the body covers it in the middle.
    auto* backdrop = kit::Fill("Backdrop", root);
    auto* shade = Paint(backdrop, palette::kShade, true);
    auto* backdropButton = backdrop->AddComponent<engine::Button>();
    backdropButton->SetTargetGraphic(shade);
    modal->backdropButton = Ref<engine::Button>(backdropButton);

    auto* body = Box("Body", root, 60, 380, 960, 1040);
    PaintRounded(body, palette::kWindow, true);
    modal->contentRect = Ref<engine::RectTransform>(engine::GetRectTransform(body));
    modal->scrollLayoutElement = Ref<engine::LayoutElement>(body->AddComponent<engine::LayoutElement>());
    Label(Box("Title", body, 40, 30, 880, 80), "Change Password", 50, palette::kGold, TextAnchor::MiddleCenter, true);
    // Both icons are needed by the loop below, so they are made first: a full disc for the open
    // eye, a ring for the closed one.
    modal->eyeOpenSprite = Art(engine::procedural::Circle(60));
    modal->eyeClosedSprite = Art(engine::procedural::Ring(60, 8));
    engine::Button* eye = nullptr;
    Image* icon = nullptr;
    // One row per password entry, with pointers to the modal's members that receive the input, its
    // eye button and its icon. Another entry needs a row here and 150 more of height, with
    // everything below moved down.
    const struct {
        const char* name;
        const char* hint;
        float y;
        Ref<engine::InputField> ProfileChangePasswordModal::*field;
        Ref<engine::Button> ProfileChangePasswordModal::*button;
        Ref<Image> ProfileChangePasswordModal::*image;
    } entries[] = {
        {"CurrentPassword", "Current password", 150, &ProfileChangePasswordModal::currentPasswordInput,
         &ProfileChangePasswordModal::toggleCurrentButton, &ProfileChangePasswordModal::toggleCurrentIcon},
        {"NewPassword", "New password", 300, &ProfileChangePasswordModal::newPasswordInput,
         &ProfileChangePasswordModal::toggleNewButton, &ProfileChangePasswordModal::toggleNewIcon},
        {"ConfirmPassword", "Confirm new password", 450, &ProfileChangePasswordModal::confirmPasswordInput,
         &ProfileChangePasswordModal::toggleConfirmButton, &ProfileChangePasswordModal::toggleConfirmIcon},
    };
    for (const auto& e : entries) {
        modal->*e.field = Ref<engine::InputField>(PasswordEntry(e.name, body, e.y, e.hint, &eye, &icon));
        // PasswordEntry names each eye "Eye", so each is renamed after its entry, giving
        // "ToggleNewPassword" for example, to tell them apart in the hierarchy.
        eye->gameObject()->SetName(std::string("Toggle") + e.name);
        modal->*e.button = Ref<engine::Button>(eye);
        // Starts closed to match the entries, which are created with the Password content type and
        // so hide their text.
        icon->SetSprite(modal->eyeClosedSprite);
        modal->*e.image = Ref<Image>(icon);
    }
    // Takes no part in the layout of the others: the space from 590 to 700 is reserved for it even
    // while it is hidden, so a message appearing does not move the buttons.
    auto* feedback = Label(Box("Feedback", body, 40, 590, 880, 110), "", 32, ProfileChangePasswordModal::ErrorColor);
    feedback->SetWordWrap(true);
    feedback->gameObject()->SetActive(false);
    modal->feedbackText = Ref<Text>(feedback);
    auto* update = TextButton("UpdateButton", body, 40, 730, 880, 120, "Update Password", palette::kConfirm, 40);
    modal->updateButton = Ref<engine::Button>(update);
    // The caption is found inside the button so that the modal can change it. The search has to
    // include inactive objects, as the dialog is still hidden.
    modal->updateButtonLabel = Ref<Text>(update->GetComponentInChildren<Text>(true));
    modal->cancelButton =
        Ref<engine::Button>(TextButton("CancelButton", body, 40, 880, 880, 110, "Cancel", palette::kCard, 36));
    return modal;
}

// Attaches no handlers; the three buttons are only handed to the controller, which must therefore
// exist before this is called. The sheet itself is returned for the caller to store.
GameObject* SettingsSheet(GameObject* panel, ProfileScreenController* c) {
    GameObject* body = nullptr;
    auto* sheet = kit::Window("SettingsModal", panel, 860, 620, palette::kWindow, palette::kShade, &body);
    Label(Box("Title", body, 30, 30, 800, 80), "Settings", 48, palette::kGold, TextAnchor::MiddleCenter, true);
    c->changePasswordOptionButton = Ref<engine::Button>(
        TextButton("ChangePasswordOption", body, 60, 150, 740, 120, "Change Password", palette::kAction, 38));
    c->resetPasswordModalButton = Ref<engine::Button>(
        TextButton("ResetPasswordOption", body, 60, 300, 740, 120, "Reset Password", palette::kAction, 38));
    c->settingsCloseButton =
        Ref<engine::Button>(TextButton("SettingsClose", body, 60, 460, 740, 110, "Close", palette::kCard, 36));
    return sheet;
}

}  // namespace

// `layer` receives the panel and `page` the password dialog. The two roots are only passed on to
// the controller as references.
ProfileScreenObjects BuildProfileScreen(GameObject* layer, GameObject* page, GameObject* homeRoot,
                                        GameObject* walletRoot) {
    ProfileScreenObjects out;
    // Wired while inactive: the controller wires its buttons when first shown.
    auto* panel = kit::Fill(kProfileScreenName, layer);
    panel->SetActive(false);
    Paint(panel, palette::kBackground, true);
    out.panel = panel;
    auto* c = panel->AddComponent<ProfileScreenController>();
    out.controller = c;
    c->homeRoot = Ref<GameObject>(homeRoot);
    c->walletRoot = Ref<GameObject>(walletRoot);

    auto* header = Box("Header", panel, 0, 0, kit::kCanvasWidth, 160);
    Paint(header, palette::kHeader);
    c->backButton = Ref<engine::Button>(TextButton("Back", header, 40, 40, 180, 80, "BACK", palette::kAction, 30));
    Label(Box("Title", header, 240, 40, 600, 80), "Profile", 52, Color::white(), TextAnchor::MiddleCenter, true);
    c->settingsButton =
        Ref<engine::Button>(TextButton("Settings", header, 800, 40, 240, 80, "SETTINGS", palette::kAction, 30));

    // The cards are placed by fixed numbers, so changing one height means moving everything below
    // it: this one ends at 180 + 260 = 440, the next starts at 460 and ends at 900, then come 920,
    // 1140 and 1310.
    auto* identity = Card("Identity", panel, 180, 260);
    c->avatarView = Ref<ProfileAvatarView>(Avatar(identity, 30, 30, 200));
    c->displayNameText =
        Ref<Text>(Label(Box("Name", identity, 260, 40, 700, 80), "", 52, Color::white(), TextAnchor::MiddleLeft, true));
    c->playerIdText =
        Ref<Text>(Label(Box("PlayerId", identity, 260, 140, 440, 60), "", 34, kMuted, TextAnchor::MiddleLeft));
    c->copyIdButton =
        Ref<engine::Button>(TextButton("CopyId", identity, 740, 135, 220, 70, "COPY ID", palette::kAction, 28));

    auto* stats = Card("Stats", panel, 460, 440);
    c->winRateRing = Ref<ProfileWinRateRing>(Ring(stats));
    c->currentStreakCard = Ref<ProfileStreakCard>(Streak("CurrentStreak", stats, 40));
    c->bestStreakCard = Ref<ProfileStreakCard>(Streak("BestStreak", stats, 230));

    auto* recent = Card("RecentResults", panel, 920, 200);
    Label(Box("Caption", recent, 40, 10, 600, 50), "Last 5 games", 30, kMuted, TextAnchor::MiddleLeft);
    // The badges are added from left to right, so index 0 is the leftmost.
    for (int i = 0; i < 5; ++i) c->recentBadges.emplace_back(Badge(recent, i));

    auto* money = Box("Money", panel, 40, 1140, kCardWidth, 150);
    // Two columns with a gap of 20: on a card 1000 wide each is 490, and the second begins at 510.
    // The links at the bottom use the same split.
    const float half = (kCardWidth - 20) / 2;
    auto* winnings = Box("Winnings", money, 0, 0, half, 150);
    PaintRounded(winnings, palette::kWindow);
    Label(Box("Caption", winnings, 30, 16, half - 60, 44), "Total winnings", 30, kMuted, TextAnchor::MiddleLeft);
    c->totalWinningsText = Ref<Text>(
        Label(Box("Value", winnings, 30, 62, half - 60, 70), "", 48, palette::kGold, TextAnchor::MiddleLeft, true));
    auto* wallet = Box("WalletCard", money, half + 20, 0, half, 150);
    auto* walletImage = PaintRounded(wallet, palette::kCard, true);
    // The whole card is the button, with its rounded background as the target graphic, so a tap
    // anywhere on it counts.
    auto* walletButton = wallet->AddComponent<engine::Button>();
    walletButton->SetTargetGraphic(walletImage);
    c->walletCardButton = Ref<engine::Button>(walletButton);
    Label(Box("Caption", wallet, 30, 16, half - 60, 44), "Wallet balance", 30, kMuted, TextAnchor::MiddleLeft);
    c->walletBalanceText = Ref<Text>(
        Label(Box("Value", wallet, 30, 62, half - 60, 70), "", 48, Color::white(), TextAnchor::MiddleLeft, true));

    auto* formats = Card("Formats", panel, 1310, 450);
    Label(Box("Caption", formats, 40, 14, 600, 50), "Wins by game", 30, kMuted, TextAnchor::MiddleLeft);
    for (int i = 0; i < 4; ++i) c->formatRows.emplace_back(FormatRow(formats, i));
    // Visible from the start, while the four rows are hidden. It occupies the same area as the
    // rows, so the two are not meant to be shown together.
    auto* empty = Box("FormatEmpty", formats, 30, 180, kCardWidth - 60, 80);
    Label(empty, "No wins yet. Play a match!", 34, kMuted);
    c->formatEmptyText = Ref<GameObject>(empty);

    // These two buttons open other screens without the controller's help, so they get their
    // handlers here.
    auto* links = Box("Links", panel, 40, 1785, kCardWidth, 110);
    TextButton("GameHistory", links, 0, 0, half, 110, "GAME HISTORY", palette::kAction, 32)
        ->onClick.AddListener([] { OpenHistoryScreen(); }, "OpenHistoryScreen");
    TextButton("LeaderboardLink", links, half + 20, 0, half, 110, "LEADERBOARD", palette::kAction, 32)
        ->onClick.AddListener([] { OpenLeaderboardScreen(); }, "OpenLeaderboardScreen");

    // Created after the cards, so as the panel's last child the sheet is drawn over them.
    auto* sheet = SettingsSheet(panel, c);
    c->settingsModal = Ref<GameObject>(sheet);
    out.settings = sheet;
    // Hangs from `page` and not from the panel, so hiding the panel does not hide an open dialog
    // along with it.
    out.changePassword = ChangePasswordDialog(page);
    c->changePasswordModal = Ref<ProfileChangePasswordModal>(out.changePassword);
    return out;
}

// Goes by the same name constant the panel is created with in BuildProfileScreen; the two must
// stay in step.
bool OpenProfileScreen() { return kit::OpenPanel<ProfileScreenController>(kProfileScreenName); }

}  // namespace orvistar
