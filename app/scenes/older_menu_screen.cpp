// Index of this file:
// [SECTION] table rows
// [SECTION] code dialog
// [SECTION] player-info panel
// [SECTION] menu page
#include "app/scenes/older_menu_screen.h"

#include <cmath>
#include <string>
#include <utility>

#include "app/backend/app_settings.h"
#include "app/lobby/edit_profile_controller.h"
#include "app/lobby/enter_private_code_dialog_controller.h"
#include "app/lobby/init_menu_script.h"
#include "app/lobby/showlist.h"
#include "app/lobby/table_data.h"
#include "app/lobby/update_active_players_frame.h"
#include "app/ludo/game_manager.h"
#include "app/relay/matchmaking_panel.h"
#include "app/screens/player_info_controller.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::Ref;
using engine::Text;
using engine::TextAnchor;
using kit::Bind;
using kit::Box;
using kit::Fill;
using kit::Label;
using kit::Paint;
using kit::PaintRounded;
using kit::TextButton;
namespace pal = palette;

namespace {

constexpr float kWidth = kit::kCanvasWidth;
using kit::kCardWidth;
using pal::kMuted;
using pal::kRow;

// ---------------------------------------------------------------- [SECTION] table rows

// The prize of a table: every seat's fee less the commission ("Comm", in
// percent, 20 when none is stored), rounded down.
int TablePrize(int fee, int seats) {
    // The product fee * seats is formed in int before the commission turns it into a double, so it
    // has to fit an int. With the default commission of 20, a fee of 50 and 2 seats give 80, while
    // a fee of 1 and 2 seats give 1.6, floored to 1.
    const double commission = engine::Prefs::GetFloat("Comm", 20);
    return static_cast<int>(std::floor(fee * seats * (100.0 - commission) / 100.0));
}

// The seat count and prize are worked out from GameManager's type and subtype at the moment the
// row is built, and then stay fixed in its labels and click handler. The mode therefore has to be
// chosen before the list is filled; a later change does not reach rows that already exist.
GameObject* TableRow(GameObject* holder, int fee, InitMenuScript* menu) {
    auto& gm = GameManager::Instance();
    const bool isPrivate = gm.type == MyGameType::Private;
    // Private tables take their seats from the subtype, other tables from the type. Anything that
    // is not one of the two four-player values counts as 2 seats.
    const int seats = isPrivate ? (gm.Subtype == MyGameSubType::PrivateFourPlayer ? 4 : 2)
                                : (gm.type == MyGameType::FourPlayer ? 4 : 2);
    const int prize = TablePrize(fee, seats);
    auto* row = engine::CreateUiObject("Table", holder);
    PaintRounded(row, kRow);
    // Minimum and preferred height are equal so that the surrounding layout does not squeeze a row
    // below 150 when the list is long; the children are placed at fixed offsets and rely on that
    // height.
    row->AddComponent<engine::LayoutElement>()->SetPreferredHeight(150).SetMinHeight(150);
    Label(Box("FeeCaption", row, 24, 14, 260, 36), "Entry", 24, kMuted, TextAnchor::MiddleLeft);
    Label(Box("Fee", row, 24, 50, 260, 70), "₹ " + std::to_string(fee), 40, Color::white(), TextAnchor::MiddleLeft,
          true);
    Label(Box("PrizeCaption", row, 300, 14, 300, 36), "Winner takes", 24, kMuted, TextAnchor::MiddleLeft);
    Label(Box("Prize", row, 300, 50, 300, 70), "₹ " + std::to_string(prize), 40, pal::kGold, TextAnchor::MiddleLeft,
          true);
    // Both kinds of row carry their fee and prize here, but only the CREATE button works through
    // this component. Its handler receives nothing else, so the two values have to be stored on
    // it.
    auto* data = row->AddComponent<TableData>();
    data->Entry = fee;
    data->Win1 = prize;
    if (isPrivate) {
        Bind(TextButton("Create", row, 700, 35, 276, 80, "CREATE", pal::kConfirm, 30), data, "CreatePrivateRoom",
             [](TableData& t) { t.CreatePrivateRoom(); });
    } else {
        // The click can come long after the row was built, so the handler keeps a Ref that it can
        // test instead of the raw menu pointer.
        Ref<InitMenuScript> self(menu);
        TextButton("Play", row, 700, 35, 276, 80, "PLAY", pal::kConfirm, 30)
            ->onClick.AddListener(
                [self, fee, prize, seats] {
                    // The stake, prizes and seat count go into the shared GameManager before
                    // startQuickGame runs, so the search starts with this table's values and not
                    // those of an earlier choice. Second place is reset to 0 because the winner
                    // takes the whole prize. If the menu is gone, the values are still written but
                    // no search starts.
                    auto& g = GameManager::Instance();
                    g.payoutCoins = fee;
                    g.firstplaceprize = prize;
                    g.secondplaceprize = 0;
                    g.requiredPlayers = seats;
                    if (self) self->startQuickGame();
                },
                "startQuickGame");
    }
    return row;
}

// Needs out.menu to be set already, because the row factory below copies it, and a finished
// codeDialog, because the JOIN BY CODE button is tied to it. Fills in out.list and returns the
// page switched off.
GameObject* TablePage(GameObject* layer, OlderMenuObjects& out, GameObject* codeDialog) {
    auto* page = Fill("List", layer);
    page->SetActive(false);
    Paint(page, pal::kBackground, true);
    auto* list = page->AddComponent<Showlist>();
    out.list = list;
    // The title starts empty and is handed to the list controller, as one page serves several game
    // types.
    auto* head = kit::BackHeader(page, "", page);
    list->Title = Ref<Text>(head->FindChild("Title")->GetComponent<Text>());

    auto* join = Box("JoinOption", page, 40, 170, kCardWidth, 200);
    PaintRounded(join, pal::kCard);
    auto* two = TextButton("TwoSeats", join, 24, 20, 300, 80, "2 PLAYERS", pal::kAction, 30);
    Bind(two, list, "Private2Player", [](Showlist& s) { s.Private2Player(); });
    auto* four = TextButton("FourSeats", join, 344, 20, 300, 80, "4 PLAYERS", pal::kAction, 30);
    Bind(four, list, "Private4Player", [](Showlist& s) { s.Private4Player(); });
    kit::Shows(TextButton("JoinByCode", join, 664, 20, 312, 80, "JOIN BY CODE", pal::kConfirm, 28), codeDialog, true);
    auto* layout2 = Box("PLayer2", join, 24, 120, 620, 60);
    Label(layout2, "A room for you and one friend", 26, kMuted, TextAnchor::MiddleLeft);
    auto* layout4 = Box("PLayer4", join, 24, 120, 620, 60);
    Label(layout4, "A room for you and three friends", 26, kMuted, TextAnchor::MiddleLeft);
    // The two captions occupy the same rectangle, so only one may be active at a time. The
    // two-player caption is the one left on at the start, and the whole box is switched off below.
    layout4->SetActive(false);
    list->JoinOption = Ref<GameObject>(join);
    list->PLayer2 = Ref<GameObject>(layout2);
    list->PLayer4 = Ref<GameObject>(layout4);
    join->SetActive(false);

    list->Holder = Ref<GameObject>(kit::VerticalList(page, 40, 400, kCardWidth, 1480, 16));
    Ref<InitMenuScript> menu(out.menu);
    // The list controller calls this once for each row it wants, passing the parent and the fee.
    // Keeping the factory here leaves the row's look and button wiring out of the controller.
    list->Table = [menu](GameObject* holder, int fee) { return TableRow(holder, fee, menu.get()); };
    return page;
}

// ---------------------------------------------------------------- [SECTION] code dialog

GameObject* CodeDialog(GameObject* layer, OlderMenuObjects& out) {
    // Window hands back two objects: the dialog, which is shown, hidden and given the controller,
    // and through this pointer the inner body, whose corner the positions below are measured from.
    GameObject* body = nullptr;
    auto* dialog = kit::Window("EnterPrivateCodeDialog", layer, 860, 640, pal::kWindow, pal::kShade, &body);
    Label(Box("Title", body, 20, 30, 820, 70), "Join a friend's room", 44, Color::white(), TextAnchor::MiddleCenter,
          true);
    auto* field = kit::Input("Code", body, 60, 130, 740, "Room code");
    auto* hint = Box("Hint", body, 60, 250, 740, 50);
    Label(hint, "The code has 8 digits.", 28, kMuted);
    auto* message = Label(Box("Message", body, 60, 310, 740, 110), "", 28, Color::Rgb(255, 120, 110));
    message->SetWordWrap(true);
    kit::Shows(TextButton("Cancel", body, 60, 480, 340, 100, "CANCEL", pal::kAlert), dialog, false);
    auto* join = TextButton("Join", body, 460, 480, 340, 100, "JOIN", pal::kConfirm);
    // The controller sits on the dialog itself and gets its field, hint, button and message by
    // reference, so the names given to those boxes can change without affecting it.
    auto* controller = dialog->AddComponent<EnterPrivateCodeDialogController>();
    controller->inputField = Ref<GameObject>(field->gameObject());
    controller->confirmationText = Ref<GameObject>(hint);
    controller->joinButton = Ref<GameObject>(join->gameObject());
    controller->messageText = Ref<Text>(message);
    Bind(join, controller, "JoinByRoomID", [](EnterPrivateCodeDialogController& c) { c.JoinByRoomID(); });
    out.codeDialog = controller;
    return dialog;
}

// ---------------------------------------------------------------- [SECTION] player-info panel

// A figure of the panel under its caption; the figure's object.
GameObject* Figure(GameObject* body, const char* name, float x, float y, const char* caption) {
    // Three names are derived from one: for "InfoWinRate" the box is "InfoWinRateBox", the caption
    // "InfoWinRateCaption" and the figure plain "InfoWinRate". PlayerInfoPanel looks a caption up
    // by this pattern, so the suffixes must stay in step with it.
    auto* box = Box(std::string(name) + "Box", body, x, y, 260, 120);
    PaintRounded(box, kRow);
    Label(Box(std::string(name) + "Caption", box, 0, 8, 260, 40), caption, 24, kMuted);
    Label(Box(name, box, 0, 50, 260, 60), "0", 38, Color::white(), TextAnchor::MiddleCenter, true);
    return box->FindChild(name);
}

// The player's own figures and bank status, opened from the menu's avatar.
PlayerInfoController* PlayerInfoPanel(GameObject* layer) {
    GameObject* body = nullptr;
    auto* window = kit::Window("MenuPlayerInfo", layer, 920, 860, pal::kWindow, pal::kShade, &body);
    auto* info = window->AddComponent<PlayerInfoController>();
    info->window = Ref<GameObject>(window);
    auto* avatar = Box("InfoAvatar", body, 40, 40, 180, 180);
    // The sprite the freshly painted box carries is kept as the fallback picture, so it has to be
    // read here, before a player's own picture can replace it.
    info->defaultAvatar = PaintRounded(avatar, pal::kCard)->sprite();
    info->avatar = Ref<GameObject>(avatar);
    info->playername =
        Ref<Text>(Label(Box("InfoName", body, 250, 90, 630, 80), "", 44, Color::white(), TextAnchor::MiddleLeft, true));
    // The figures form a grid with columns at 40, 330 and 620: each is 260 wide with a gap of 30,
    // which leaves the same margin of 40 at both sides of the 920 window.
    info->GamesPlayedValue = Ref<GameObject>(Figure(body, "InfoGamesPlayed", 40, 260, "Games played"));
    info->GamesWonValue = Ref<GameObject>(Figure(body, "InfoGamesWon", 330, 260, "Games won"));
    info->WinRateValue = Ref<GameObject>(Figure(body, "InfoWinRate", 620, 260, "Win rate"));
    info->TwoPlayerWinsValue = Ref<GameObject>(Figure(body, "InfoTwoPlayerWins", 40, 400, "1 VS 1 wins"));
    auto* four = Figure(body, "InfoFourPlayerWins", 330, 400, "1 VS 3 wins");
    info->FourPlayerWinsValue = Ref<GameObject>(four);
    // Figure returns only the value object, so the caption is reached by going up to the shared
    // box and down again by name.
    info->FourPlayerWinsText = Ref<GameObject>(four->parent()->FindChild("InfoFourPlayerWinsCaption"));
    auto* bank = Box("InfoBank", body, 40, 560, 840, 100);
    PaintRounded(bank, kRow);
    info->bank_ac_no = Ref<Text>(
        Label(Box("InfoAccountNumber", bank, 24, 10, 560, 80), "", 30, Color::white(), TextAnchor::MiddleLeft));
    info->bankstatustext = Ref<Text>(
        Label(Box("InfoBankStatus", bank, 590, 10, 226, 80), "", 30, Color::white(), TextAnchor::MiddleRight, true));
    kit::Shows(TextButton("InfoClose", body, 300, 720, 320, 100, "CLOSE", pal::kAction), window, false);
    return info;
}

// ---------------------------------------------------------------- [SECTION] menu page

void ModeCards(GameObject* page, float y) {
    auto* cards = Box("ModeCards", page, 40, y, kCardWidth, 130);
    // One TableData serves all three mode buttons. It only gives them a target for their handlers,
    // so no fee or prize is set on it.
    auto* data = cards->AddComponent<TableData>();
    // Three cards and two gaps of 20 fill the row exactly. With a card width of 1000, w would be
    // 320 and the cards would start at 0, 340 and 680.
    const float w = (kCardWidth - 40) / 3;
    Bind(TextButton("Classic", cards, 0, 0, w, 130, "CLASSIC", pal::kCard), data, "isLudoClassic",
         [](TableData& t) { t.isLudoClassic(); });
    Bind(TextButton("Skill", cards, w + 20, 0, w, 130, "SKILL", pal::kCard), data, "isSkillMode",
         [](TableData& t) { t.isSkillMode(); });
    Bind(TextButton("Quick", cards, 2 * w + 40, 0, w, 130, "QUICK", pal::kCard), data, "isQuickMode",
         [](TableData& t) { t.isQuickMode(); });
}

// All four buttons call ShowGameConfiguration, and only the number tells them apart: 0 two
// players, 1 four players, 2 private room, 3 quick two players. The numbers must match what that
// method expects.
void GameTypes(GameObject* page, InitMenuScript* m, float y) {
    const float w = (kCardWidth - 20) / 2;
    Bind(TextButton("TwoPlayers", page, 40, y, w, 110, "TWO PLAYERS", pal::kAction), m, "ShowGameConfiguration",
         [](InitMenuScript& s) { s.ShowGameConfiguration(0); });
    auto* four = TextButton("FourPlayers", page, 60 + w, y, w, 110, "FOUR PLAYERS", pal::kAction);
    Bind(four, m, "ShowGameConfiguration", [](InitMenuScript& s) { s.ShowGameConfiguration(1); });
    // The menu keeps a reference to this button alone, so it can be reached separately from the
    // other game types.
    m->FourPlayerMenuButton = Ref<GameObject>(four->gameObject());
    Bind(TextButton("Private", page, 40, y + 130, w, 110, "PRIVATE ROOM", pal::kAction), m, "ShowGameConfiguration",
         [](InitMenuScript& s) { s.ShowGameConfiguration(2); });
    Bind(TextButton("QuickTimer", page, 60 + w, y + 130, w, 110, "QUICK TWO PLAYERS", pal::kAction), m,
         "ShowGameConfiguration", [](InitMenuScript& s) { s.ShowGameConfiguration(3); });
}

void Links(GameObject* page, InitMenuScript* m, float y) {
    const float w = (kCardWidth - 40) / 3;
    struct Link {
        const char* name;
        const char* caption;
        void (InitMenuScript::*handler)();
    } links[] = {
        {"WhatsApp", "WHATSAPP", &InitMenuScript::OpenWP},
        {"Telegram", "TELEGRAM", &InitMenuScript::OpenTelegram},
        {"Youtube", "YOUTUBE", &InitMenuScript::OpenYoutube},
        {"Privacy", "PRIVACY", &InitMenuScript::PrivacyPolicyURL},
        {"Terms", "TERMS", &InitMenuScript::TermsConditionURL},
        {"Mail", "CONTACT", &InitMenuScript::OpenMail},
    };
    // The count is written out and has to follow the length of the table above. The index gives a
    // grid of three columns: i = 4 lands in column 1, row 1, so it sits at x = 60 + w and y + 100.
    for (int i = 0; i < 6; ++i) {
        const auto& link = links[i];
        // The member pointer is copied because the table is a local array that is gone by the time
        // a button is tapped; capturing the reference to its entry would leave it dangling.
        const auto handler = link.handler;
        Bind(TextButton(link.name, page, 40 + (i % 3) * (w + 20), y + (i / 3) * 100, w, 80, link.caption, pal::kCard,
                        26),
             m, link.name, [handler](InitMenuScript& s) { (s.*handler)(); });
    }
}

}  // namespace

// The controller comes first because the later steps store references in it and copy it into click
// handlers. The pages are then added to the layer in stacking order, later siblings being drawn
// over earlier ones, so moving a step can change what covers what.
OlderMenuObjects BuildOlderMenu(GameObject* menuObject, GameObject* layer) {
    OlderMenuObjects out;
    auto* m = menuObject->AddComponent<InitMenuScript>();
    out.menu = m;
    m->PrivacyPolicyLink = AppSettings::PrimaryUrl();

    auto* page = Fill("MenuCanvas", layer);
    page->SetActive(false);
    Paint(page, pal::kBackground, true);
    out.screen = page;
    m->menuCanvas = Ref<GameObject>(page);
    auto* head = kit::BackHeader(page, "Ludo", page);
    m->gameTitle = Ref<GameObject>(head->FindChild("Title"));

    auto* player = Box("Player", page, 40, 170, kCardWidth, 170);
    PaintRounded(player, pal::kCard);
    auto* avatar = PaintRounded(Box("Avatar", player, 24, 20, 130, 130), pal::kWindow);
    m->playerAvatar = Ref<engine::Image>(avatar);
    // Both fields point at the same image, as does the picture component's Pro_Pic below, so a
    // change made through one of them shows for all three.
    m->PanelAvatar = m->playerAvatar;
    // The picture the details name is shown on the menu's avatar.
    auto* picture = page->AddComponent<EditProfileController>();
    picture->Pro_Pic = m->playerAvatar;
    m->profilePicture = Ref<EditProfileController>(picture);
    auto* name = Label(Box("Name", player, 180, 24, 480, 60), "", 38, Color::white(), TextAnchor::MiddleLeft, true);
    // The stored name fills the label right away, so the page does not wait for the player's
    // details; it stays blank when none is stored.
    name->SetText(engine::Prefs::GetString("PlayerName", ""));
    m->playerName = Ref<GameObject>(name->gameObject());
    auto* online = Label(Box("Online", player, 180, 96, 480, 50), "", 28, kMuted, TextAnchor::MiddleLeft);
    online->gameObject()->AddComponent<UpdateActivePlayersFrame>();
    m->coinsText =
        Ref<Text>(Label(Box("Coins", player, 680, 50, 276, 70), "", 40, pal::kGold, TextAnchor::MiddleRight, true));

    auto* notice = Box("Notice", page, 40, 360, kCardWidth, 110);
    PaintRounded(notice, pal::kWindow);
    auto* noticeText = Label(Box("Text", notice, 24, 10, kCardWidth - 48, 90), "", 28, Color::white());
    noticeText->SetWordWrap(true);
    m->NoticeDetails = Ref<Text>(noticeText);

    ModeCards(page, 500);
    GameTypes(page, m, 660);
    Links(page, m, 950);
    Bind(TextButton("Logout", page, 40, 1180, kCardWidth, 100, "LOG OUT", pal::kAlert), m, "switchUser",
         [](InitMenuScript& s) { s.switchUser(); });

    // Created last among the page's children so that it covers all of the menu. It is left active
    // here, so it shows with the page until it is switched off.
    auto* loading = Fill("LoadingScreen", page);
    Paint(loading, pal::kShade, true);
    Label(Fill("Text", loading), "Loading...", 40);
    m->LoadingScreen = Ref<GameObject>(loading);

    // The table list and the dialogs sit over the menu page.
    auto* info = PlayerInfoPanel(layer);
    m->ProPanel = Ref<PlayerInfoController>(info);
    out.playerInfo = info;
    // A tap on the avatar opens the player's figures.
    avatar->raycastTarget = true;
    Ref<GameObject> infoWindow(info->window.get());
    Ref<InitMenuScript> self(m);
    avatar->gameObject()->AddComponent<engine::Button>()->onClick.AddListener(
        [self, infoWindow] {
            // The window is opened before it is filled, so the panel is already active when
            // FillProPanel runs. Each reference is tested separately, since either object may be
            // gone by then.
            if (infoWindow) infoWindow->SetActive(true);
            if (self) self->FillProPanel();
        },
        "FillProPanel");
    // Built ahead of the table page because that page's JOIN BY CODE button needs the dialog to
    // point at.
    auto* codeDialog = CodeDialog(layer, out);
    m->List = Ref<GameObject>(TablePage(layer, out, codeDialog));
    m->tablesCanvas = m->List;
    // Having been created before the table page, the dialog would be drawn beneath it, so it is
    // moved to the end of the layer. The matchmaking panel is built after this and so lies above
    // both.
    codeDialog->transform()->SetAsLastSibling();
    auto* panel = BuildMatchmakingPanel(layer);
    m->matchPlayer = Ref<GameObject>(panel->gameObject());
    m->backButtonMatchPlayers = panel->backButton;
    m->MatchPlayersCanvas = m->matchPlayer;
    return out;
}

}  // namespace orvistar
