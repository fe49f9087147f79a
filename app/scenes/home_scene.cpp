/*
 * Lays out the lobby page top to bottom and connects each piece to the code that runs it.
 * BuildHomeScene creates the page and calls helpers that each draw one region, storing Refs to its
 * texts and windows in the InitHome controller or pointers in HomeSceneObjects. Later helpers read
 * what earlier ones stored: the card wiring needs the game windows, and the MORE sheet needs the
 * screens it links to. The controller's object stays inactive until the end, so it starts with its
 * fields filled. Positions are literals with y growing downward, so neighbouring regions have to
 * be moved together.
 */
#include "app/scenes/home_scene.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "app/lobby/carrom_contest.h"
#include "app/lobby/init_home.h"
#include "app/lobby/init_menu_script.h"
#include "app/lobby/lobby_widgets.h"
#include "app/lobby/ludo_contest.h"
#include "app/relay/matchmaking_panel.h"
#include "app/relay/relay_objects.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "app/scenes/challenge_screen.h"
#include "app/scenes/deposit_screen.h"
#include "app/scenes/hand_cricket_window.h"
#include "app/scenes/history_screen.h"
#include "app/scenes/leaderboard_screen.h"
#include "app/scenes/older_menu_screen.h"
#include "app/scenes/pay_now_screen.h"
#include "app/scenes/player_screens.h"
#include "app/scenes/profile_screen.h"
#include "app/scenes/tournament_screen.h"
#include "app/scenes/withdraw_screen.h"
#include "app/uikit/builder_kit.h"
#include "app/wallet/vantrix_deposit_manager.h"
#include "engine/core/runtime.h"
#include "engine/prefs/prefs.h"
#include "engine/render/procedural.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Ref;
using engine::Text;
using engine::TextAnchor;

namespace {

constexpr float kWidth = kit::kCanvasWidth;
constexpr float kHeight = kit::kCanvasHeight;
// Set as both the minimum and the preferred height of a row, so the layout lets the list outgrow
// its view instead of squeezing the rows. The children of LudoRow and TimerRow are placed by hand
// for this height.
constexpr float kRowHeight = 150;
using palette::kBackground;
using palette::kCard;
using palette::kGold;
using palette::kMuted;
using palette::kRow;
using palette::kShade;
using palette::kWindow;
constexpr Color kTab = palette::kAction;
constexpr Color kJoin = Color::Rgb(40, 160, 90);
constexpr Color kAlert = Color::Rgb(120, 30, 30);

using kit::Bind;
using kit::Box;
using kit::Fill;
using kit::Label;
using kit::Paint;
using kit::PaintRounded;
using kit::TextButton;

// The Button is added without a listener. WireGameCards attaches the taps later through
// GetComponent, so a card made here does nothing until then.
GameObject* Card(std::string name, GameObject* parent, float x, float y, std::string caption) {
    auto* card = Box(std::move(name), parent, x, y, 320, 200);
    PaintRounded(card, kCard, true);
    card->AddComponent<engine::Button>();
    // The picture area is the card colour taken a quarter of the way to white, so it follows a
    // change of kCard.
    PaintRounded(Box("Image", card, 20, 16, 280, 110), Color::Lerp(kCard, Color::white(), 0.25f));
    Label(Box("Caption", card, 10, 136, 300, 50), std::move(caption), 30, Color::white(), TextAnchor::MiddleCenter,
          true);
    return card;
}

// A caption over a figure; the figure's text is returned.
Text* Figure(std::string name, GameObject* parent, float x, float y, float w, std::string caption) {
    // The caption takes y 10 to 50 and the value 54 to 110 of the 120-high box. The value's parent
    // is this box, which BuildPlayerWalletScreens relies on to make the whole figure tappable.
    auto* box = Box(std::move(name), parent, x, y, w, 120);
    Label(Box("Caption", box, 0, 10, w, 40), std::move(caption), 26, kMuted);
    return Label(Box("Value", box, 0, 54, w, 56), "0", 40, Color::white(), TextAnchor::MiddleCenter, true);
}

// Puts a full-page shade behind a centred 300-high message box and returns it hidden. Callers add
// their buttons to the child named "Body", found by that name, so the name has to stay.
GameObject* Overlay(std::string name, GameObject* page, std::string message, Color colour) {
    auto* overlay = Fill(std::move(name), page);
    Paint(overlay, kShade, true);
    auto* body = Box("Body", overlay, 140, (kHeight - 300) / 2, kWidth - 280, 300);
    PaintRounded(body, colour, true);
    Label(Box("Text", body, 30, 30, kWidth - 340, 240), std::move(message), 38, Color::white(),
          TextAnchor::MiddleCenter, true);
    overlay->SetActive(false);
    return overlay;
}

// ---- contest rows ----

GameObject* LudoRow(GameObject* holder) {
    // The prize and the fee each get a box with a "Value" and a "Caption" child, while TimerRow
    // puts the prize text straight on "FirstPrize". Code that finds a row's children by path has
    // to match the template in use. The columns span 30 to 330, 360 to 580, 600 to 760 and 780 to
    // 960.
    auto* row = engine::CreateUiObject("ContestRow", holder);
    PaintRounded(row, kRow);
    row->AddComponent<engine::LayoutElement>()->SetPreferredHeight(kRowHeight).SetMinHeight(kRowHeight);
    auto* prize = Box("FirstPrize", row, 30, 20, 300, 110);
    Label(Box("Value", prize, 0, 40, 300, 60), "", 40, kGold, TextAnchor::MiddleLeft, true);
    Label(Box("Caption", prize, 0, 0, 300, 40), "First prize", 24, kMuted, TextAnchor::MiddleLeft);
    auto* fee = Box("EntryFee", row, 360, 20, 220, 110);
    Label(Box("Value", fee, 0, 40, 220, 60), "", 40, Color::white(), TextAnchor::MiddleLeft, true);
    Label(Box("Caption", fee, 0, 0, 220, 40), "Entry", 24, kMuted, TextAnchor::MiddleLeft);
    TextButton("Join", row, 780, 35, 180, 80, "JOIN", kJoin);
    auto* players = Box("Players", row, 600, 45, 160, 60);
    Label(Box("Label", players, 0, 0, 160, 60), "", 30, kMuted, TextAnchor::MiddleCenter, true);
    return row;
}

// The row for timer contests has no fee or player column, and its join button is twice as wide,
// 360 against 180. The button's label starts blank, unlike the fixed JOIN of LudoRow, so whoever
// fills the row must set it.
GameObject* TimerRow(GameObject* holder) {
    auto* row = engine::CreateUiObject("TimerContestRow", holder);
    PaintRounded(row, kRow);
    row->AddComponent<engine::LayoutElement>()->SetPreferredHeight(kRowHeight).SetMinHeight(kRowHeight);
    Label(Box("FirstPrize", row, 30, 50, 300, 70), "", 40, kGold, TextAnchor::MiddleLeft, true);
    Label(Box("Caption", row, 30, 14, 300, 36), "First prize", 24, kMuted, TextAnchor::MiddleLeft);
    Label(Box("Clock", row, 340, 45, 200, 60), "TIMER", 30, kMuted, TextAnchor::MiddleCenter, true);
    auto* join = Box("Join", row, 600, 35, 360, 80);
    PaintRounded(join, kJoin, true);
    join->AddComponent<engine::Button>();
    Label(Fill("Label", join), "", 32, Color::white(), TextAnchor::MiddleCenter, true);
    return row;
}

// The list area: a clamped vertical scroll view whose content grows with its rows.
GameObject* ContestList(GameObject* parent, float y, float height) {
    // Starting 20 in with a width of kWidth - 120 leaves 20 free on the right as well, since the
    // window around it is kWidth - 80 wide.
    return kit::VerticalList(parent, 20, y, kWidth - 120, height, 16);
}

// The matchmaking panel; its cancel also stops every contest list's search display.
GameObject* MatchPanel(GameObject* parent) {
    auto* data = BuildMatchmakingPanel(parent);
    // The callback captures nothing and looks for the lists when it runs, so it also reaches
    // windows built after this panel.
    data->controlAvatars->stopContestSearchDisplays = [] {
        // Lists in hidden windows are passed over: their own object is switched on, but
        // activeInHierarchy is false while the window around it is off.
        for (auto* screen : engine::FindObjectsOfType<LudoContestBase>())
            if (screen->gameObject()->activeInHierarchy()) screen->StopSearchUI();
    };
    return data->gameObject();
}

// A contest window: seat tabs, list, empty mark, countdown, notice, panel.
template <class Contest>
Contest* ContestWindow(std::string name, GameObject* page, LudoContestBase::RowTemplate row, GameObject* popup,
                       bool active) {
    // The window is the outer box that the game cards show and hide, and the contest component
    // sits on a child inside it. The child can thus be switched off for wiring without touching
    // the window's state. The top at 1040 leaves 20 below the cards, which end at 590 + 430 =
    // 1020.
    auto* window = Box(std::move(name), page, 40, 1040, kWidth - 80, 760);
    PaintRounded(window, kWindow);
    auto* object = Fill("LudoContest", window);
    // Wired before it is enabled: the first activation requests the list.
    object->SetActive(false);
    // Fields are assigned one by one after this call, so a field added to the contest class must
    // be filled before the object is switched on again at the end.
    auto* contest = object->AddComponent<Contest>();
    auto* one = TextButton("1v1", object, 20, 20, 300, 90, "1 VS 1", kTab);
    // The handler names are constants of LudoContestBase, so the name registered here and the one
    // the class knows cannot drift apart.
    Bind(one, contest, std::string(LudoContestBase::V1HandlerName), [](Contest& c) { c.V1Conterst(); });
    auto* three = TextButton("1v3", object, 340, 20, 300, 90, "1 VS 3", kTab);
    Bind(three, contest, std::string(LudoContestBase::V3HandlerName), [](Contest& c) { c.V3Conterst(); });

    // The tabs end at y 110, and the list runs from 130 to 740 in the 760-high window, leaving 20
    // at the foot.
    contest->ludolistitemHolder = Ref<GameObject>(ContestList(object, 130, 610));
    // The template is a function that builds one row under the holder it is given. Contests with
    // different rows can therefore share this window code.
    contest->ludolistitemprefab = std::move(row);
    auto* empty = Box("NoDataFound", object, 20, 300, kWidth - 120, 100);
    Label(empty, "No contests right now.", 34, kMuted);
    empty->SetActive(false);
    contest->noDataFound = Ref<GameObject>(empty);

    contest->MatchPlayerObject = Ref<GameObject>(MatchPanel(object));
    auto* timer = Box("BotTimer", object, 20, 250, kWidth - 120, 120);
    Label(timer, LudoContestBase::CountdownText(LudoContestBase::SearchWindowSeconds), 44, kGold,
          TextAnchor::MiddleCenter, true);
    timer->SetActive(false);
    contest->botTimer = Ref<GameObject>(timer);
    auto* notice = Box("BotNotice", object, 20, 400, kWidth - 120, 160);
    PaintRounded(notice, kAlert);
    Label(Fill("Text", notice), "", 32);
    notice->SetActive(false);
    contest->botNotice = Ref<GameObject>(notice);
    // One popup serves all the contest windows, so it is passed in rather than built here.
    contest->NotEnoughMoneyDialog = Ref<GameObject>(popup);
    // The window's state is set before the list object is switched back on. A window built hidden
    // then keeps its child inactive in the hierarchy, and the first activation waits until a card
    // shows the window. In the opposite order all three lists would activate, and request their
    // contests, during the build.
    window->SetActive(active);
    object->SetActive(true);
    return contest;
}

GameObject* BalancePopup(GameObject* page) {
    auto* popup = Fill("NotEnoughMoneyDialog", page);
    Paint(popup, kShade, true);
    auto* body = Box("Body", popup, (kWidth - 700) / 2, (kHeight - 420) / 2, 700, 420);
    PaintRounded(body, kWindow, true);
    Label(Box("TitleTextDialog (1)", body, 20, 30, 660, 70), "Insufficient Balance", 44, Color::white(),
          TextAnchor::MiddleCenter, true);
    Label(Box("TextDialog", body, 20, 110, 660, 160), "Add funds to join this match.", 34);
    auto* buttons = Box("Buttons", body, 0, 300, 700, 100);
    // (700 - 200) / 2 = 250 centres the button. OK only hides the popup, so the same object can be
    // shown again by the next window that needs it.
    auto* ok = TextButton("Button", buttons, 250, 0, 200, 90, "OK", kTab);
    kit::Hides(ok, popup);
    popup->SetActive(false);
    return popup;
}

// Top bar, wallet, statistics and referral code, wired into the controller.
void PlayerFigures(GameObject* page, InitHome* home) {
    // "TopBar", "BannerSlot" and "Stats" are looked up again by name later in the build, so
    // renaming one of them here breaks that lookup.
    auto* top = Box("TopBar", page, 0, 0, kWidth, 160);
    Paint(top, kWindow);
    home->PlayerMatchAvtar = Ref<Image>(PaintRounded(Box("Avatar", top, 24, 20, 120, 120), kCard));
    home->Name =
        Ref<Text>(Label(Box("Name", top, 170, 22, 460, 56), "", 40, Color::white(), TextAnchor::MiddleLeft, true));
    home->playerIdText =
        Ref<Text>(Label(Box("PlayerId", top, 170, 86, 300, 50), "", 28, kMuted, TextAnchor::MiddleLeft));
    // The string names the handler and the lambda makes the call, so both have to change when a
    // controller method is renamed.
    Bind(TextButton("CopyId", top, 480, 86, 120, 50, "COPY", kTab, 24), home, "CopyID",
         [](InitHome& h) { h.CopyID(); });
    auto* coins = Box("CoinsBox", top, 640, 30, 240, 100);
    PaintRounded(coins, kCard, true);
    home->Coins = Ref<Text>(Label(Fill("Coins", coins), "0", 40, kGold, TextAnchor::MiddleCenter, true));
    // A tap on the balance adds cash.
    coins->AddComponent<engine::Button>()->onClick.AddListener([] { VantrixDepositManager::OpenDepositFromDeepLink(); },
                                                               "OpenDepositFromDeepLink");
    Bind(TextButton("Logout", top, 900, 40, 156, 80, "LOG OUT", kAlert, 26), home, "Logout",
         [](InitHome& h) { h.Logout(); });

    // The banners under the top bar; the wallet and the statistics share the row below.
    Box("BannerSlot", page, 40, 170, kWidth - 80, 150);
    // Two equal boxes fill the row: 40 margin, half, 20 gap, half and 40 margin add up to kWidth.
    // With a width of 1080, half is 490, the statistics start at 60 + 490 = 550, and each of the
    // three figures gets about 163.
    const float half = (kWidth - 100) / 2;
    const float third = half / 3;
    auto* wallet = Box("Wallet", page, 40, 330, half, 130);
    PaintRounded(wallet, kCard);
    home->WalletBalance = Ref<Text>(Figure("WalletBalance", wallet, 0, 6, third, "Wallet"));
    home->DepositBalance = Ref<Text>(Figure("DepositBalance", wallet, third, 6, third, "Deposited"));
    home->WinBalance = Ref<Text>(Figure("WinBalance", wallet, 2 * third, 6, third, "Winnings"));

    auto* stats = Box("Stats", page, 60 + half, 330, half, 130);
    PaintRounded(stats, kWindow);
    home->totalGames = Ref<Text>(Figure("TotalGames", stats, 0, 6, third, "Games"));
    home->twoWins = Ref<Text>(Figure("TwoWins", stats, third, 6, third, "1v1 wins"));
    home->FourWins = Ref<Text>(Figure("FourWins", stats, 2 * third, 6, third, "1v3 wins"));

    auto* referral = Box("Referral", page, 40, 470, kWidth - 80, 100);
    PaintRounded(referral, kWindow);
    Label(Box("Caption", referral, 20, 20, 220, 60), "Refer code", 28, kMuted, TextAnchor::MiddleLeft);
    home->ReferrelCode =
        Ref<Text>(Label(Box("ReferrelCode", referral, 240, 20, 300, 60), "", 36, kGold, TextAnchor::MiddleLeft, true));
    Bind(TextButton("Copy", referral, 560, 15, 180, 70, "COPY", kTab, 28), home, "CopyReferrelCode",
         [](InitHome& h) { h.CopyReferrelCode(); });
    Bind(TextButton("Share", referral, 760, 15, 180, 70, "SHARE", kTab, 28), home, "ShareReferrelCode",
         [](InitHome& h) { h.ShareReferrelCode(); });
    // At y -40 in a bar placed at 470, the badge covers page y 430 to 480, overhanging the top of
    // the bar right above the COPY button, whose x and width it shares.
    auto* copied = Box("Copied", referral, 560, -40, 180, 50);
    PaintRounded(copied, kJoin);
    Label(Fill("Text", copied), "Copied", 26);
    copied->SetActive(false);
    home->CopiedBtn = Ref<GameObject>(copied);
}

// The MORE sheet: one button per lobby screen, each opening it.
struct LobbyLink {
    const char* name;
    const char* caption;
    // Must be built before the link is made. With a null screen the button would still close the
    // sheet but open nothing.
    GameObject* screen;
};
GameObject* LobbyMenu(GameObject* page, engine::Button* opener, std::initializer_list<LobbyLink> links) {
    GameObject* body = nullptr;
    // Each link takes 120, and 160 covers the 40 at the top, the 80-high Close button and 40 below
    // it. Three links give 520: the links start at 40, 160 and 280, the loop leaves y at 400 for
    // Close, and Close ends at 480.
    const float height = 160 + 120 * static_cast<float>(links.size());
    auto* sheet = kit::Window("LobbyMenu", page, 700, height, kWindow, kShade, &body);
    Ref<GameObject> sheetRef(sheet);
    float y = 40;
    for (const auto& link : links) {
        // Captured as a Ref and tested when tapped, so the listener does not use a screen that no
        // longer exists. The sheet is added to the page after the Screens layer and lies over it,
        // so it has to be hidden for the opened screen to be seen.
        Ref<GameObject> screen(link.screen);
        TextButton(link.name, body, 60, y, 580, 96, link.caption, kTab)->onClick.AddListener([sheetRef, screen] {
            if (sheetRef) sheetRef->SetActive(false);
            if (screen) screen->SetActive(true);
        });
        y += 120;
    }
    kit::Hides(TextButton("Close", body, 200, y, 300, 80, "CLOSE", kAlert, 30), sheet);
    kit::Shows(opener, sheet);
    return sheet;
}

// The game cards, found by name by the game-mode switches.
struct GameCards {
    GameObject* games = nullptr;
    GameObject* classic = nullptr;
    GameObject* skill = nullptr;
    GameObject* timer = nullptr;
    GameObject* carrom = nullptr;
};

// Cards of 320 by 200 stand 340 apart across and 220 apart down, which leaves 20 between them. The
// place at 680, 220 stays free for the Hand Cricket card that WireGameCards adds.
GameCards BuildGameCards(GameObject* page) {
    GameCards cards;
    cards.games = Box("Games", page, 40, 590, kWidth - 80, 430);
    cards.classic = Card("ClassicLudo", cards.games, 0, 0, "Ludo Classic");
    cards.skill = Card("LudoSkillMode", cards.games, 340, 0, "Ludo Skill");
    cards.timer = Card("TimerClassicLudo", cards.games, 680, 0, "Ludo Timer");
    cards.carrom = Card("CarromClassic", cards.games, 0, 220, "Carrom");
    Card("PoolballClassic", cards.games, 340, 220, "Pool");
    return cards;
}

// The contest windows of each game and the balance popup they share, which
// is returned.
GameObject* BuildGameWindows(GameObject* page, InitHome* home, HomeSceneObjects& out) {
    // Built first because the contest windows and Hand Cricket take a pointer to it. That puts it
    // early among the page's children, so BuildHomeScene later moves it to the end to bring it in
    // front.
    auto* popup = BalancePopup(page);
    // The last argument makes Ludo the window on show at the start; the other two begin hidden.
    // Carrom shares the Ludo row, so a change to LudoRow shows in both lists.
    out.ludoContest = ContestWindow<LudoContest>("Ludo", page, LudoRow, popup, true);
    out.timerContest = ContestWindow<TimerLudoContest>("TimerLudo", page, TimerRow, popup, false);
    out.carromContest = ContestWindow<CarromContest>("Carrom", page, LudoRow, popup, false);
    out.handCricket = BuildHandCricket(page, popup);
    // Found by the name given to ContestWindow above, so the two strings must match.
    // out.ludoContest would not do directly, because it points at the component inside the window.
    home->LudoWindoww = Ref<GameObject>(GameObject::FindIncludingInactive("Ludo"));
    home->HandCricketWindow = Ref<GameObject>(out.handCricket.window);
    return popup;
}

// Each card shows its game's window in the lobby's place. The Ludo cards
// store the variant choice the room server plays.
void WireGameCards(const GameCards& cards, InitHome* home, HomeSceneObjects& out) {
    // This function has to run after BuildGameWindows, which sets the two window Refs and the
    // Carrom contest read here.
    Ref<GameObject> ludoWindow = home->LudoWindoww;
    // The timer window is built hidden, so the lookup must include inactive objects.
    Ref<GameObject> timerWindow(GameObject::FindIncludingInactive("TimerLudo"));
    Ref<GameObject> cricketWindow = home->HandCricketWindow;
    // The contest component sits on the inner "LudoContest" object, so its parent is the window
    // box to show or hide.
    Ref<GameObject> carromWindow(out.carromContest->gameObject()->parent());
    auto variantCard = [ludoWindow, timerWindow, cricketWindow, carromWindow](GameObject* card, int classicChoice,
                                                                              int skillChoice, bool timer) {
        // Captures by copy because the listener outlives this function; a reference to the
        // parameters or the Refs would dangle by the time of the tap.
        card->GetComponent<engine::Button>()->onClick.AddListener([=] {
            // Both values are saved before the windows change, so code that runs when a window
            // becomes active already reads the new choice.
            engine::Prefs::SetInt("IS_LUDO_CLASSIC", classicChoice);
            engine::Prefs::SetInt("IS_LUDO_SKILL", skillChoice);
            // Classic and skill share the Ludo window and differ only in the saved values; the
            // timer flag alone picks the other window. The four calls together leave exactly one
            // of these windows switched on.
            if (ludoWindow) ludoWindow->SetActive(!timer);
            if (timerWindow) timerWindow->SetActive(timer);
            if (cricketWindow) cricketWindow->SetActive(false);
            if (carromWindow) carromWindow->SetActive(false);
        });
    };
    // Classic saves 1 and 0, skill 0 and 1, and timer 0 and 0. Both values are written on each
    // tap, so no choice from an earlier card is left behind.
    variantCard(cards.classic, 1, 0, false);
    variantCard(cards.skill, 0, 1, false);
    variantCard(cards.timer, 0, 0, true);
    auto* cricketCard = Card("HandCricketCard", cards.games, 680, 220, "Hand Cricket");
    // This listener covers the two windows the controller has no Ref to in this code. The same
    // button is also bound to OpenHandCricket below, so one tap runs both.
    cricketCard->GetComponent<engine::Button>()->onClick.AddListener([timerWindow, carromWindow] {
        if (timerWindow) timerWindow->SetActive(false);
        if (carromWindow) carromWindow->SetActive(false);
    });
    // The Carrom card opens the Carrom list in the lobby's place.
    cards.carrom->GetComponent<engine::Button>()->onClick.AddListener(
        [ludoWindow, timerWindow, cricketWindow, carromWindow] {
            for (const auto& other : {ludoWindow, timerWindow, cricketWindow})
                if (other) other->SetActive(false);
            if (carromWindow) carromWindow->SetActive(true);
        });
    Bind(cricketCard->GetComponent<engine::Button>(), home, "OpenHandCricket",
         [](InitHome& h) { h.OpenHandCricket(); });
}

// Starting, details error with its retry, loading, no internet and the exit dialog.
void BuildOverlays(GameObject* page, InitHome* home) {
    auto* starting = Overlay("StartingWindow", page, "", kWindow);
    home->StartingWindow = Ref<GameObject>(starting);
    // The overlay holds a single text, which becomes the countdown. The search includes inactive
    // objects because Overlay returns its window hidden.
    home->StartingTimer = Ref<Text>(starting->GetComponentInChildren<Text>(true));
    home->DetailsError = Ref<GameObject>(Overlay("DetailsError", page, "", kAlert));
    auto* errorBody = home->DetailsError->FindChild("Body");
    // The body is kWidth - 280 wide, so this x centres a 240-wide button. From y 200 to 280 it
    // stays inside the 300-high body.
    Bind(TextButton("Retry", errorBody, (kWidth - 280 - 240) / 2.f, 200, 240, 80, "RETRY", kTab), home, "GetDetaiils",
         [](InitHome& h) { h.GetDetaiils(); });
    home->LoadingScreen = Ref<GameObject>(Overlay("LoadingScreen", page, "Loading...", kWindow));
    home->NointernetWindow = Ref<GameObject>(Overlay("NointernetWindow", page, "No internet connection.", kAlert));
    auto* exit = Overlay("ExitDialog", page, "Leave the game?", kWindow);
    auto* exitBody = exit->FindChild("Body");
    Bind(TextButton("Yes", exitBody, 60, 190, 240, 80, "YES", kAlert), home, "LeftApp",
         [](InitHome& h) { h.LeftApp(); });
    // Starting 300 before the right edge of the body, the 240-wide button ends 60 from it and
    // mirrors YES, which starts 60 from the left.
    kit::Hides(TextButton("No", exitBody, kWidth - 280 - 300, 190, 240, 80, "NO", kTab), exit);
    home->ExitDialog = Ref<GameObject>(exit);
}

// The wallet and player screens in the screens layer, and the taps on the
// top bar and figures that open them.
void BuildPlayerWalletScreens(GameObject* page, GameObject* homeObject, InitHome* home, HomeSceneObjects& out) {
    // The deposit screen opens in the screens layer; its popups sit over
    // the whole page, so a return from the payment page shows on Home too.
    out.deposit = BuildDepositScreen(out.screens, page);
    out.history = BuildHistoryScreen(out.screens);
    // Takes the deposit panel, so the deposit screen has to be built first.
    out.profile = BuildProfileScreen(out.screens, page, homeObject, out.deposit.panel);
    out.leaderboard = BuildLeaderboardScreen(out.screens, GameObject::Find("TopBar"), homeObject);
    // A tap on the player's picture opens the profile.
    if (auto* avatar = home->PlayerMatchAvtar.get()) {
        // The avatar was painted as plain decoration; the image must accept raycasts before the
        // Button added to it can be tapped.
        avatar->raycastTarget = true;
        avatar->gameObject()->AddComponent<engine::Button>()->onClick.AddListener([] { OpenProfileScreen(); },
                                                                                  "OpenProfileScreen");
    }
    // A tap on the statistics opens the games they count.
    if (auto* stats = GameObject::Find("Stats")) {
        stats->GetComponent<Image>()->raycastTarget = true;
        stats->AddComponent<engine::Button>()->onClick.AddListener([] { OpenHistoryScreen(); }, "OpenHistoryScreen");
    }
    // A tap on the winnings opens the withdrawal screen.
    out.withdraw = BuildWithdrawScreen(out.screens);
    // WinBalance is the number's text, and its parent is the whole "Winnings" figure. Caption and
    // number both respond to the tap, while the wallet and deposit figures beside them do not.
    auto* winnings = home->WinBalance->gameObject()->parent();
    // The alpha of 0 leaves the figure looking the same while giving its box an image that can
    // take the tap.
    Paint(winnings, Color{0, 0, 0, 0}, true);
    Ref<GameObject> withdrawPanel(out.withdraw.panel);
    winnings->AddComponent<engine::Button>()->onClick.AddListener(
        [withdrawPanel] {
            if (!withdrawPanel) return;
            withdrawPanel->SetActive(true);
            // Moves the panel behind its siblings in the order and so in front on the page, over
            // other screens left open in the same layer.
            withdrawPanel->transform()->SetAsLastSibling();
        },
        "OpenWithdraw");
    // The older pay-now screen: the coin-pack buttons open its page.
    out.payNow = BuildPayNowScreen(out.screens, page);
}

}  // namespace

HomeSceneObjects BuildHomeScene() {
    HomeSceneObjects out;
    auto [canvas, page] = kit::MakePortraitPage(kWidth, kHeight);
    out.canvas = canvas;

    Paint(Fill("Background", page), kBackground);

    // The controller starts after the whole scene is built.
    auto* homeObject = engine::CreateUiObject("Home", page);
    homeObject->SetActive(false);
    auto* home = homeObject->AddComponent<InitHome>();
    homeObject->AddComponent<ShareController>();
    out.home = home;
    PlayerFigures(page, home);
    // The slot is made by PlayerFigures, so this lookup has to follow that call.
    out.bannerSlot = GameObject::Find("BannerSlot");

    const GameCards cards = BuildGameCards(page);
    auto* popup = BuildGameWindows(page, home, out);
    WireGameCards(cards, home, out);

    auto* nav = Box("BottomNav", page, 0, kHeight - 100, kWidth, 100);
    Paint(nav, kWindow);
    out.bottomNav = nav;

    // The older menu's controller stays active, so PLAY AGAIN finds it.
    auto* menu = engine::CreateUiObject("InitMenu", page);

    // MORE, beside the tabs of whichever game window is shown.
    auto* more = TextButton("More", page, 700, 1060, 320, 90, "MORE", kTab);

    // Later screens open in this layer, above the lobby and below the windows.
    out.screens = Fill("Screens", page);
    out.tournaments = BuildTournamentScreen(out.screens);
    out.challenges = BuildChallengeScreen(out.screens);
    out.olderMenu = BuildOlderMenu(menu, out.screens);
    out.initMenu = out.olderMenu.menu;

    // Made after the Screens layer, so these windows come later among the page's children and lie
    // over any open screen.
    BuildOverlays(page, home);
    RaiseHandCricketLayers(out.handCricket);
    BuildPlayerWalletScreens(page, homeObject, home, out);

    // The links copy the screen pointers, so the three screens must exist by now. MORE itself sits
    // on the page at 700, 1060: the windows start at y 1040 with tabs 20 further down, and the
    // second tab ends at 40 + 340 + 300 = 680.
    out.lobbyMenu = LobbyMenu(page, more,
                              {{"TournamentsLink", "TOURNAMENTS", out.tournaments.screen},
                               {"ChallengesLink", "CHALLENGES", out.challenges.screen},
                               {"OlderMenuLink", "CLASSIC MENU", out.olderMenu.screen}});

    // The popup is drawn over everything.
    popup->transform()->SetAsLastSibling();
    // Reads the screens layer, the banner slot and the bottom bar from the result, so all three
    // have to be set before this call.
    out.playerScreens = BuildPlayerScreens(page, out.screens, out.bannerSlot, out.bottomNav, home);
    EnsureSoundServices();
    // Comes after the last builder, so the buttons made above already exist when the canvas is
    // handed over.
    AddButtonSounds(canvas);
    // Code that fills a field of InitHome belongs before this call, since activation is what
    // starts the controller.
    homeObject->SetActive(true);
    return out;
}

void RegisterHomeScene(engine::Engine& engine) {
    engine.RegisterScene(kHomeScene, [] {
        // The returned pointers are dropped here, as the built objects belong to the active scene.
        BuildHomeScene();
        EnsureConnectionLostDialog();  // kept across scenes from the first Home on
        EnsureRelayObjects();
    });
}

}  // namespace orvistar
