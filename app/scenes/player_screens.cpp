/*
 * Builds the pages, banner carousel and tab bar of Home once, hidden where needed, and moves
 * between the pages afterwards. Each builder creates its objects inactive, hands their components
 * the labels, buttons and windows they work on, and leaves a pointer in the shared result struct.
 * After that, navigation goes by object name: opening looks a page up, hides its siblings from the
 * page list and raises it, while closing hides the whole layer and returns the bar to its first
 * tab. The own-profile page copies the Home figures each time it is enabled, so it needs no push
 * when they change. Sound setup is separate and can be called repeatedly.
 */
#include "app/scenes/player_screens.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/lobby/edit_profile_controller.h"
#include "app/lobby/init_home.h"
#include "app/ludo/game_manager.h"
#include "app/scenes/profile_screen.h"
#include "app/screens/home_banners.h"
#include "app/screens/legal_pages.h"
#include "app/screens/navigation_bars.h"
#include "app/screens/player_info_controller.h"
#include "app/screens/settings_manager.h"
#include "app/screens/sound_manager.h"
#include "app/screens/support_chat_manager.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "app/wallet/vantrix_deposit_manager.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::Ref;
using engine::Text;
using engine::TextAnchor;
using kit::Box;
using kit::Label;
using kit::Paint;
using kit::PaintRounded;
using kit::TextButton;

namespace {

constexpr float kW = kit::kCanvasWidth;
constexpr float kH = kit::kCanvasHeight;
using palette::kMuted;
// The pages that replace one another in OpenPlayerScreen. A new page must be added here, or it
// stays active when another of them opens.
constexpr const char* kPages[] = {kProfilePage, kSupportPage, kSettingsPage, kPrivacyPage, kTermsPage};

// Every page of the screens layer, the other screens' included.
void HideScreensLayer() {
    // The first pass finds the pages by name wherever they hang; the second takes whatever else
    // sits directly under "Screens". Names or a layer that are not found are skipped, so this can
    // run before the screens are built.
    for (const char* name : kPages)
        if (auto* page = GameObject::FindIncludingInactive(name)) page->SetActive(false);
    if (auto* layer = GameObject::FindIncludingInactive("Screens"))
        for (auto* page : layer->children()) page->SetActive(false);
}

// Fills the own-profile panel with the latest Home figures at each opening.
class ProfileFiller : public engine::Component {
public:
    // Both references are set while the page is inactive, so the first OnEnable already finds
    // them. `home` may be null; the figures then read "0".
    Ref<PlayerInfoController> info;
    Ref<InitHome> home;
    void OnEnable() override;
};

// Declared ahead because OnEnable below calls it and its definition comes with the page builders.
std::vector<std::string> HomeData(InitHome* home);

void ProfileFiller::OnEnable() {
    // The name and avatar are read here, at opening, and not stored when the page is built, so a
    // change made in between shows up.
    if (info)
        info->FillProfileData(GameManager::Instance().avatarMy, engine::Prefs::GetString("PlayerName"),
                              HomeData(home.get()));
}

// Hides its page once the panel on it was closed (by the back key).
class FollowPanel : public engine::Component {
public:
    // The panel inside the page, whose own active flag is watched. While this is null the page
    // stays as it is.
    Ref<GameObject> panel;
    void Update() override {
        // Update runs only while the page itself is active, so whoever shows the page must have
        // the panel active by the next Update, or the page disappears again. activeSelf is the
        // panel's own flag and does not depend on the page being visible.
        if (panel && !panel->activeSelf()) gameObject()->SetActive(false);
    }
};

// ---- the banner carousel ----

GameObject* BannerPage(GameObject* parent) {
    // Makes one empty banner for the slider. No size is set, because the carousel's grid gives
    // each child its cell size.
    auto* page = engine::CreateUiObject("Banner", parent);
    auto* image = Paint(page, Color::white(), true);
    auto* button = page->AddComponent<engine::Button>();
    button->SetTargetGraphic(image);
    return page;
}

GameObject* PageDot(GameObject* parent) {
    auto* dot = engine::CreateUiObject("Dot", parent);
    // The size is fixed here because the pagination row has childControlWidth and
    // childControlHeight off and would not size the dot.
    engine::GetRectTransform(dot)->SetSizeDelta({22, 22});
    auto* back = Paint(dot, engine::Sprite::FromTexture(engine::procedural::Circle(22)), Color{1, 1, 1, 0.4f});
    auto* toggle = dot->AddComponent<engine::Toggle>();
    toggle->SetTargetGraphic(back);
    auto* mark = engine::CreateUiObject("On", dot);
    kit::Stretch(mark);
    // The gold disc is the toggle's graphic, drawn over the faint one, so the faint disc alone
    // marks a page that is not current.
    toggle->SetGraphic(Paint(mark, engine::Sprite::FromTexture(engine::procedural::Circle(22)), palette::kGold));
    return dot;
}

Slider* BannerCarousel(GameObject* slot) {
    // The slot is measured once, so it needs its final size before this call; a later resize would
    // leave the cells and the dots at the old measures.
    const auto size = engine::GetRectTransform(slot)->rect().size();
    auto* root = kit::Fill("Banners", slot);
    // Kept inactive until the slider has all its references, so that its start-up code does not
    // run on empty fields.
    root->SetActive(false);
    auto* view = kit::Fill("View", root);
    view->AddComponent<engine::RectMask2D>();
    PaintRounded(view, palette::kCard);
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    scroll->vertical = false;
    auto* grid = engine::CreateUiObject("BannerGrid", view);
    // Stretched to the view's height and pinned by its left edge, so the strip grows to the right
    // as banners are added.
    kit::Place(grid, {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
    auto* layout = grid->AddComponent<engine::GridLayoutGroup>();
    layout->constraint = engine::GridLayoutGroup::Constraint::FixedRowCount;
    layout->constraintCount = 1;
    layout->cellSize = size;
    // The grid's width follows its content: three banners in a slot 1000 wide give a strip 3000
    // wide, which the scroll rect then moves one cell-width at a time under the snap component.
    grid->AddComponent<engine::ContentSizeFitter>()->horizontalFit = engine::ContentSizeFitter::FitMode::PreferredSize;
    scroll->SetContent(engine::GetRectTransform(grid));
    scroll->SetViewport(engine::GetRectTransform(view));
    auto* snap = view->AddComponent<engine::HorizontalScrollSnap>();
    // The dots lie over the lower edge of the banners: starting 34 above the bottom with a height
    // of 26, they leave 8 free below.
    auto* dots = Box("Pagination", root, 0, size.y - 34, size.x, 26);
    auto* row = dots->AddComponent<engine::HorizontalLayoutGroup>();
    row->spacing = 12;
    row->childAlignment = TextAnchor::MiddleCenter;
    row->childControlWidth = row->childControlHeight = false;
    row->childForceExpandWidth = row->childForceExpandHeight = false;
    dots->AddComponent<engine::ToggleGroup>();
    snap->SetPagination(dots->transform());

    auto* slider = root->AddComponent<Slider>();
    slider->BannerGrid = Ref<GameObject>(grid);
    slider->PaginationGrid = Ref<GameObject>(dots);
    slider->HorizontalScrollSnap = Ref<engine::HorizontalScrollSnap>(snap);
    // The slider gets the two functions as factories for a banner and its dot, so the look of both
    // is decided in this file and their number by the slider.
    slider->bannerButton = BannerPage;
    slider->pageDot = PageDot;
    root->SetActive(true);
    return slider;
}

// ---- the tab bar ----

NavBar* TabBar(GameObject* bar) {
    const char* names[] = {"HomeTab", "ProfileTab", "AddCashTab", "SupportTab", "SettingsTab"};
    const char* captions[] = {"Home", "Profile", "Add cash", "Support", "Settings"};
    const char* letters[] = {"H", "P", "+", "?", "S"};
    // Five equal tabs. On a canvas 1080 wide each is 216 wide, and its 50-wide icon starts at (216
    // - 50) / 2 = 83.
    const float width = kW / 5;
    auto* holder = kit::Fill("NavBar", bar);
    // Inactive while the tabs are added, so NavBar first wakes with `items` and `indicator`
    // filled.
    holder->SetActive(false);
    auto* nav = holder->AddComponent<NavBar>();
    auto* indicator = Box("Indicator", holder, 0, 92, width, 8);
    Paint(indicator, palette::kGold);
    nav->indicator = Ref<engine::RectTransform>(engine::GetRectTransform(indicator));
    for (int i = 0; i < 5; ++i) {
        auto* tab = Box(names[i], holder, width * i, 0, width, 100);
        // A fully transparent image over the whole tab serves as the button's target, so the area
        // around the icon and caption belongs to the button too.
        auto* hit = Paint(tab, Color{0, 0, 0, 0}, true);
        auto* button = tab->AddComponent<engine::Button>();
        button->SetTargetGraphic(hit);
        auto* icon = Box("Icon", tab, (width - 50) / 2, 8, 50, 50);
        PaintRounded(icon, palette::kAction);
        Label(kit::Fill("Letter", icon), letters[i], 30, Color::white(), TextAnchor::MiddleCenter, true);
        Label(Box("Caption", tab, 0, 60, width, 32), captions[i], 24, kMuted);
        // The position in `items` is the tab's number. BuildPlayerScreens attaches its handlers by
        // it and ClosePlayerScreens selects 0 for Home, so reordering the names above means
        // changing those as well.
        nav->items.push_back({Ref<engine::Button>(button), Ref<engine::RectTransform>(engine::GetRectTransform(icon))});
    }
    holder->SetActive(true);
    return nav;
}

// ---- pages ----

// A full page of the screens layer with its title and a close button.
GameObject* Page(GameObject* layer, const char* name, std::string title) {
    // Fills the layer and is returned inactive, so a caller can add components and set their
    // fields before any of them is enabled. The header takes the top 160; content has to start
    // below that.
    auto* page = kit::Fill(name, layer);
    Paint(page, palette::kBackground, true);
    auto* header = Box("Header", page, 0, 0, kW, 160);
    Paint(header, palette::kHeader);
    Label(Box("Title", header, 40, 40, 760, 80), std::move(title), 50, Color::white(), TextAnchor::MiddleLeft, true);
    TextButton("Close", header, 840, 40, 200, 80, "CLOSE", palette::kAction, 30)
        ->onClick.AddListener([] { ClosePlayerScreens(); }, "ClosePlayerScreens");
    page->SetActive(false);
    return page;
}

// A caption over a figure on the profile page; the figure's object.
GameObject* Stat(GameObject* parent, const char* name, float x, float y, const char* caption) {
    // Three names come from one: the box gets the suffix "Box", the caption "Caption", and the
    // figure keeps the plain name. ProfilePage looks one caption up by this pattern, so the suffix
    // matters.
    auto* box = Box(std::string(name) + "Box", parent, x, y, 320, 120);
    PaintRounded(box, palette::kCard);
    Label(Box(std::string(name) + "Caption", box, 0, 8, 320, 40), caption, 26, kMuted);
    auto* value = Box(name, box, 0, 50, 320, 60);
    Label(value, "0", 40, Color::white(), TextAnchor::MiddleCenter, true);
    return value;
}

// The Home figures as the own-profile panel reads them.
std::vector<std::string> HomeData(InitHome* home) {
    // A label that is missing counts as "0", the same as having no Home at all.
    auto text = [](const Ref<Text>& t) { return t ? t->text() : std::string("0"); };
    const std::string played = home ? text(home->totalGames) : "0";
    // The order is what FillProfileData receives, so the unused places stay as empty strings. With
    // 12 games, 4 two-player wins and 3 four-player wins the list is "", "12", "", "4", "3", "12":
    // the games played appear twice.
    return {"", played, "", home ? text(home->twoWins) : "0", home ? text(home->FourWins) : "0", played};
}

// Builds the own-profile page around two components on the same object: one for the details and
// statistics, one for the picture. All their fields are set before the page is first shown. `home`
// may be null; the picture component then gets no Home avatar.
void ProfilePage(GameObject* layer, InitHome* home, PlayerScreensObjects& out) {
    auto* page = Page(layer, kProfilePage, "Edit Profile");
    page->SetActive(false);
    auto* info = page->AddComponent<PlayerInfoController>();
    auto* picture = page->AddComponent<EditProfileController>();
    out.profile = info;
    out.picture = picture;
    info->window = Ref<GameObject>(page);

    auto* avatar = Box("ProfileAvatar", page, 40, 200, 220, 220);
    auto* avatarImage = PaintRounded(avatar, palette::kCard);
    info->avatar = Ref<GameObject>(avatar);
    // Takes the sprite before any picture is loaded into the image, so the plain avatar remains
    // available.
    info->defaultAvatar = avatarImage->sprite();
    picture->ProfilePhotoPanel = Ref<engine::Image>(avatarImage);
    if (home) picture->Pro_Pic = home->PlayerMatchAvtar;
    info->playername = Ref<Text>(
        Label(Box("ProfilePlayerName", page, 290, 200, 750, 80), "", 46, Color::white(), TextAnchor::MiddleLeft, true));
    // The two handlers hold this Ref by value and test it at the click, and not the raw pointer,
    // since they live on in the buttons after this function has returned.
    Ref<EditProfileController> pic(picture);
    TextButton("ProfileGallery", page, 290, 300, 240, 90, "GALLERY", palette::kAction, 30)
        ->onClick.AddListener(
            [pic] {
                if (pic) pic->PickImage(512);
            },
            "PickImage");
    TextButton("ProfileCamera", page, 550, 300, 240, 90, "CAMERA", palette::kAction, 30)
        ->onClick.AddListener(
            [pic] {
                if (pic) pic->TakePicture(512);
            },
            "TakePicture");

    info->GamesPlayedValue = Ref<GameObject>(Stat(page, "GamesPlayedValue", 40, 450, "Games played"));
    info->GamesWonValue = Ref<GameObject>(Stat(page, "GamesWonValue", 380, 450, "Games won"));
    info->WinRateValue = Ref<GameObject>(Stat(page, "WinRateValue", 720, 450, "Win rate"));
    info->TwoPlayerWinsValue = Ref<GameObject>(Stat(page, "TwoPlayerWinsValue", 40, 590, "1 VS 1 wins"));
    info->FourPlayerWinsValue = Ref<GameObject>(Stat(page, "FourPlayerWinsValue", 380, 590, "1 VS 3 wins"));
    // Stat returns only the figure, so the caption it made for "FourPlayerWinsValue" is fetched by
    // name. This has to follow the Stat call above, and the search must include inactive objects
    // because the page is hidden.
    info->FourPlayerWinsText = Ref<GameObject>(GameObject::FindIncludingInactive("FourPlayerWinsValueCaption"));

    auto* bank = Box("ProfileBank", page, 40, 740, kW - 80, 100);
    PaintRounded(bank, palette::kCard);
    info->bank_ac_no = Ref<Text>(
        Label(Box("ProfileAccountNumber", bank, 30, 10, 660, 80), "", 32, Color::white(), TextAnchor::MiddleLeft));
    info->bankstatustext = Ref<Text>(
        Label(Box("ProfileBankStatus", bank, 700, 10, 270, 80), "", 32, Color::white(), TextAnchor::MiddleRight, true));

    info->playername2 =
        Ref<Text>(Label(Box("EditCaption", page, 40, 870, kW - 80, 50), "", 30, kMuted, TextAnchor::MiddleLeft));
    info->username = Ref<engine::InputField>(kit::Input("ProfileUserName", page, 40, 930, kW - 80, "Name"));
    info->useremail = Ref<engine::InputField>(kit::Input("ProfileUserEmail", page, 40, 1060, kW - 80, "E-mail",
                                                         engine::InputField::ContentType::EmailAddress));
    info->userphone = Ref<engine::InputField>(kit::Input("ProfileUserPhone", page, 40, 1190, kW - 80, "Phone"));
    auto* update = TextButton("ProfileUpdate", page, 40, 1340, 480, 110, "UPDATE PROFILE", palette::kConfirm, 32);
    kit::Bind(update, info, "UpdateProfile", [](PlayerInfoController& c) { c.UpdateProfile(); });
    info->editProfileButton = Ref<GameObject>(update->gameObject());
    auto* logout = TextButton("ProfileLogout", page, 560, 1340, 480, 110, "LOG OUT", palette::kAlert, 32);
    kit::Bind(logout, info, "logout", [](PlayerInfoController& c) { c.logout(); });

    // Each kit::Window call below overwrites `body` with the new window's inner box, so the
    // contents of one window must be added before the next is created.
    GameObject* body = nullptr;
    auto* alert = kit::Window("AlertDialog", page, 800, 400, palette::kWindow, palette::kShade, &body);
    info->AlertDialog = Ref<GameObject>(alert);
    info->alertdialogtext =
        Ref<Text>(Label(Box("Text", body, 30, 30, 740, 220), "", 36, Color::white(), TextAnchor::MiddleCenter));
    info->alertdialogtext->SetWordWrap(true);
    kit::Hides(TextButton("Ok", body, 280, 280, 240, 90, "OK", palette::kAction), alert);

    // This window gets no button: the picture component holds it as `loading`, and nothing on it
    // lets the player dismiss it.
    auto* loading = kit::Window("Uploading", page, 700, 240, palette::kWindow, palette::kShade, &body);
    Label(kit::Fill("Text", body), "Uploading your picture...", 36);
    picture->loading = Ref<GameObject>(loading);
    auto* done = kit::Window("PictureUpdated", page, 800, 360, palette::kWindow, palette::kShade, &body);
    Label(Box("Text", body, 30, 30, 740, 180), "Your profile picture is updated.", 36);
    kit::Hides(TextButton("Ok", body, 280, 240, 240, 90, "OK", palette::kAction), done);
    picture->Dialog = Ref<GameObject>(done);

    // Added last, on a page that is still inactive, so filling starts with the first opening and
    // repeats at each later one.
    auto* filler = page->AddComponent<ProfileFiller>();
    filler->info = Ref<PlayerInfoController>(info);
    filler->home = Ref<InitHome>(home);
}

// The support page: its header over the panel the support component fills.
void SupportPage(GameObject* layer, GameObject* home, PlayerScreensObjects& out) {
    auto* page = Page(layer, kSupportPage, "Support");
    auto* panel = Box("SupportPanel", page, 0, 160, kW, kH - 160);
    Paint(panel, palette::kBackground, true);
    panel->SetActive(false);
    // The component goes on `home` and not on the page, so hiding the page does not disable it.
    // `home` must not be null here; the caller passes the layer when there is no Home.
    auto* support = home->AddComponent<SupportChatManager>();
    support->supportPanel = Ref<GameObject>(panel);
    // The buttons show their picture untinted: a green one of their own.
    support->buttonSprite = engine::procedural::SlicedSprite(
        engine::procedural::RoundedRect(64, 64, 20, SupportChatManager::ButtonFill), 22);
    out.support = support;
    // Without this, closing the panel would leave the page's bare header and background standing
    // over Home.
    page->AddComponent<FollowPanel>()->panel = Ref<GameObject>(panel);
}

// A switch: a track with a knob shown while on.
engine::Toggle* Switch(GameObject* parent, const char* name, float y, const char* caption) {
    auto* row = Box(std::string(name) + "Row", parent, 40, y, kW - 80, 130);
    PaintRounded(row, palette::kCard);
    Label(Box("Caption", row, 40, 25, 600, 80), caption, 40, Color::white(), TextAnchor::MiddleLeft, true);
    // The track is 180 wide and starts 220 before the row's right edge, which leaves 40 free: on a
    // canvas 1080 wide the row is 1000 and the track runs from 780 to 960.
    auto* track = Box(name, row, kW - 80 - 220, 30, 180, 70);
    auto* back = PaintRounded(track, Color::Rgb(90, 96, 120), true);
    auto* toggle = track->AddComponent<engine::Toggle>();
    toggle->SetTargetGraphic(back);
    toggle->toggleTransition = engine::Toggle::ToggleTransition::None;
    auto* on = kit::Fill("On", track);
    auto* fill = PaintRounded(on, palette::kConfirm);
    Label(Box("Knob", on, 110, 5, 60, 60), "ON", 24, Color::white(), TextAnchor::MiddleCenter, true);
    toggle->SetGraphic(fill);
    // Sets the starting position without raising the change event, so building the switch is not
    // taken for a choice by the player.
    toggle->SetIsOnWithoutNotify(true);
    return toggle;
}

// A legal page: its text fetched by `T` when the page first shows.
template <class T>
T* LegalPage(GameObject* layer, const char* name, std::string title, Ref<Text> T::*field) {
    // `field` is a pointer to member, which lets one builder serve controllers that name their
    // text differently, such as privacyText and termsText.
    auto* page = Page(layer, name, std::move(title));
    // Top 200 and height kH - 240 leave 40 free at the bottom. The text inside is smaller by 60
    // each way, an inset of 30 on every side.
    auto* body = Box("Body", page, 40, 200, kW - 80, kH - 240);
    PaintRounded(body, palette::kCard);
    auto* text =
        Label(Box("Text", body, 30, 30, kW - 140, kH - 300), "Loading...", 32, Color::white(), TextAnchor::UpperLeft);
    text->SetWordWrap(true);
    auto* window = page->AddComponent<T>();
    // Set while the page is inactive, so the controller has its label before it is first enabled.
    // "Loading..." stays until the label's text is replaced.
    window->*field = Ref<Text>(text);
    return window;
}

void SettingsPage(GameObject* layer, InitHome* home, PlayerScreensObjects& out) {
    auto* page = Page(layer, kSettingsPage, "Settings");
    auto* ui = page->AddComponent<SettingsUI>();
    ui->soundToggle = Ref<engine::Toggle>(Switch(page, "SoundToggle", 200, "Sound"));
    ui->vibrationToggle = Ref<engine::Toggle>(Switch(page, "VibrationToggle", 350, "Vibration"));
    out.settings = ui;
    // Links are 120 high and placed 140 apart, from 540 to 960, which leaves gaps of 20.
    auto link = [page](const char* name, float y, const char* caption) {
        return TextButton(name, page, 40, y, kW - 80, 120, caption, palette::kAction, 36);
    };
    link("EditProfile", 540, "Edit Profile")
        ->onClick.AddListener([] { OpenPlayerScreen(kProfilePage); }, "OpenEditProfile");
    link("PrivacyPolicy", 680, "Privacy Policy")
        ->onClick.AddListener([] { OpenPlayerScreen(kPrivacyPage); }, "OpenPrivacyPolicy");
    link("Terms", 820, "Terms & Conditions")->onClick.AddListener([] { OpenPlayerScreen(kTermsPage); }, "OpenTerms");
    // The contact page is opened by Home itself, so without a Home the link is left out.
    if (home) kit::Bind(link("ContactUs", 960, "Contact Us"), home, "ContactUS", [](InitHome& h) { h.ContactUS(); });
}

}  // namespace

void EnsureSoundServices() {
    // The two services are checked separately, so one that exists does not keep the other from
    // being created.
    if (!SettingsManager::Instance()) GameObject::Create("SettingsManager")->AddComponent<SettingsManager>();
    // Returning here keeps the clips of a manager that already exists; the tones below are made
    // only along with a new one.
    if (SoundManager::Instance()) return;
    auto* sounds = GameObject::Create("SoundManager")->AddComponent<SoundManager>();
    sounds->buttonClickSound = engine::AudioClip::Tone("ButtonClick", 1200, 0.05, 0.3f);
    sounds->playerJoined = engine::AudioClip::Tone("PlayerJoined", 660, 0.25);
    sounds->playerLeft = engine::AudioClip::Tone("PlayerLeft", 330, 0.3);
    sounds->matchMaking = engine::AudioClip::Tone("Matchmaking", 520, 1.2, 0.2f);
}

void AddButtonSounds(GameObject* root) {
    if (!root) return;
    // Covers the buttons that exist at the moment of the call; those created later need another
    // call. The check for an existing UIButtonSound makes repeated calls harmless, where a second
    // component would answer the same click again.
    for (auto* button : root->GetComponentsInChildren<engine::Button>(true))
        if (!button->GetComponent<UIButtonSound>()) button->gameObject()->AddComponent<UIButtonSound>();
}

// `layer` is required. Without `bannerSlot` or `bottomNav` the carousel or the bar is skipped and
// its pointer stays null; without `home` the statistics show "0" and the contact link is missing.
PlayerScreensObjects BuildPlayerScreens(GameObject* page, GameObject* layer, GameObject* bannerSlot,
                                        GameObject* bottomNav, InitHome* home) {
    (void)page;
    PlayerScreensObjects out;
    if (bannerSlot) out.banners = BannerCarousel(bannerSlot);
    ProfilePage(layer, home, out);
    // The support component needs an object outside its own page, so the layer stands in when
    // there is no Home.
    SupportPage(layer, home ? home->gameObject() : layer, out);
    SettingsPage(layer, home, out);
    out.privacy = LegalPage<PrivacyPolicyWindowController>(layer, kPrivacyPage, "Privacy Policy",
                                                           &PrivacyPolicyWindowController::privacyText);
    out.terms = LegalPage<TermsConditions>(layer, kTermsPage, "Terms & Conditions", &TermsConditions::termsText);
    if (!bottomNav) return out;
    out.nav = TabBar(bottomNav);
    Ref<SupportChatManager> support(out.support);
    // `on` refers to the local `out` and is used only within this function. The handlers it stores
    // outlive the call, so they must not capture `out`; the support one takes a Ref by value
    // instead.
    auto on = [&out](int tab, std::function<void()> open, const char* handler) {
        out.nav->items[tab].button->onClick.AddListener(std::move(open), handler);
    };
    on(
        0, [] { ClosePlayerScreens(); }, "ClosePlayerScreens");
    // Hiding comes before opening, here and for Add cash, because HideScreensLayer also hides
    // every child of "Screens" and would close a screen just opened there.
    on(
        1,
        [] {
            HideScreensLayer();
            OpenProfileScreen();
        },
        "OpenProfileScreen");
    on(
        2,
        [] {
            HideScreensLayer();
            VantrixDepositManager::OpenDepositFromDeepLink();
        },
        "OpenDepositFromDeepLink");
    // The page is shown first because the chat panel is its child and could not be seen otherwise.
    // If the page is not found, the chat is not opened either.
    on(
        3,
        [support] {
            if (!OpenPlayerScreen(kSupportPage)) return;
            if (support) support->OpenSupportChat();
        },
        "OpenSupportChat");
    on(
        4, [] { OpenPlayerScreen(kSettingsPage); }, "OpenSettings");
    return out;
}

bool OpenPlayerScreen(const char* name) {
    // The target is looked up before anything is hidden, so an unknown name leaves the current
    // page in place.
    GameObject* target = GameObject::FindIncludingInactive(name);
    if (!target) return false;
    // The target is skipped, so asking for the page already on view does not disable and enable it
    // again, which would rerun handlers such as ProfileFiller's.
    for (const char* other : kPages)
        if (auto* page = GameObject::FindIncludingInactive(other); page && page != target) page->SetActive(false);
    // Screens of the layer that are not in kPages stay active; being the last sibling draws this
    // page over them.
    target->transform()->SetAsLastSibling();
    target->SetActive(true);
    return true;
}

void ClosePlayerScreens() {
    HideScreensLayer();
    // Tab 0 is Home, the first entry in TabBar. Without a bar only the hiding takes place.
    if (auto* nav = engine::FindObjectOfType<NavBar>()) nav->SelectTab(0);
}

}  // namespace orvistar
