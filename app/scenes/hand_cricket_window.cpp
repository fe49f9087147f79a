// Index of this file:
// [SECTION] art and small widgets
// [SECTION] list rows
// [SECTION] lobby window
// [SECTION] league details
// [SECTION] match screen
// [SECTION] result window
#include "app/scenes/hand_cricket_window.h"

#include <string>
#include <utility>

#include "app/cricket/cricket_contest.h"
#include "app/cricket/cricket_league.h"
#include "app/cricket/hand_cricket_controller.h"
#include "app/cricket/hand_cricket_requests.h"
#include "app/lobby/match_details.h"
#include "app/ludo/game_manager.h"
#include "app/relay/set_my_data.h"
#include "app/scenes/scene_widgets.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/runtime.h"
#include "engine/render/procedural.h"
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
using kit::Bar;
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
constexpr float kHeight = kit::kCanvasHeight;
// Leaves a margin of 40 on both sides, matching the x of 40 at which the lobby window is placed.
constexpr float kWindowWidth = kWidth - 80;
using palette::kMuted;
using palette::kRow;
constexpr Color kPitch = Color::Rgb(34, 110, 60);
constexpr Color kPlayer1 = Color::Rgb(36, 112, 230);
constexpr Color kPlayer2 = Color::Rgb(226, 48, 48);

// ---------------------------------------------------------------- [SECTION] art and small widgets

struct Art {
    // The colour is drawn into the texture, so images that use a disc are tinted white to show it
    // unchanged. Disc reads no member, which lets the field initialisers below call it while the
    // object is still being built.
    std::shared_ptr<engine::Sprite> Disc(Color colour) const {
        return engine::Sprite::FromTexture(engine::procedural::Circle(96, colour));
    }
    std::shared_ptr<engine::Sprite> white = Disc(Color::Rgb(235, 238, 245));
    std::shared_ptr<engine::Sprite> green = Disc(Color::Rgb(40, 190, 90));
    std::shared_ptr<engine::Sprite> purple = Disc(Color::Rgb(140, 70, 210));
    std::shared_ptr<engine::Sprite> yellow = Disc(Color::Rgb(245, 200, 30));
    std::shared_ptr<engine::Sprite> red = Disc(Color::Rgb(220, 40, 40));
    std::shared_ptr<engine::Sprite> gold = Disc(pal::kGold);
    std::shared_ptr<engine::Sprite> grey = Disc(Color::Rgb(120, 128, 140));
    std::shared_ptr<engine::Sprite> bat = engine::Sprite::FromTexture(engine::procedural::RoundedRect(40, 96, 12));
    std::shared_ptr<engine::Sprite> ball = Disc(Color::Rgb(200, 30, 40));
    // Drawn without a colour of its own here, because the same sprite is tinted blue for one
    // player and red for the other.
    std::shared_ptr<engine::Sprite> hand = engine::Sprite::FromTexture(engine::procedural::RoundedRect(120, 160, 40));
};
// The art is kept in the current Runtime and not in a static object, so the widgets built under
// one runtime share the same sprites and need not draw their own.
const Art& Sprites() { return engine::Runtime::Current().State<Art>(); }

// Wraps Label for texts that must be kept: it makes the box as well and returns a Ref that can go
// straight into a controller field. Its defaults are white, bold and centred.
Ref<Text> Caption(GameObject* parent, std::string name, float x, float y, float w, float h, std::string text, int size,
                  Color colour = Color::white(), bool bold = true, TextAnchor align = TextAnchor::MiddleCenter) {
    return Ref<Text>(Label(Box(std::move(name), parent, x, y, w, h), std::move(text), size, colour, align, bold));
}

GameObject* List(GameObject* parent, float x, float y, float w, float h) {
    return kit::VerticalList(parent, x, y, w, h, 14);
}

GameObject* Row(std::string name, GameObject* holder, float height) {
    auto* row = engine::CreateUiObject(std::move(name), holder);
    PaintRounded(row, kRow);
    // Equal minimum and preferred heights keep the row at the size its children are placed for,
    // however many rows the list holds.
    row->AddComponent<engine::LayoutElement>()->SetPreferredHeight(height).SetMinHeight(height);
    return row;
}

// A caption over a value, the value being the first child's text.
void Figure(GameObject* parent, std::string name, float x, float y, float w, std::string caption, Color colour) {
    auto* box = Box(std::move(name), parent, x, y, w, 100);
    // Created before the caption although it is drawn below it, at 36, because readers take the
    // text of child 0.
    Label(Box("Value", box, 0, 36, w, 60), "", 36, colour, TextAnchor::MiddleCenter, true);
    Label(Box("Caption", box, 0, 0, w, 36), std::move(caption), 24, kMuted);
}

engine::AudioSource* Sound(GameObject* parent, std::string name) {
    return engine::CreateUiObject(std::move(name), parent)->AddComponent<engine::AudioSource>();
}

// Registers the state names run0 to run6, seven in all, to match the seven entries of bluehand and
// redhand. The pitch and both hands get the same set, so one state name is valid on all three
// animators.
engine::Animator* Hands(GameObject* go) {
    auto* animator = go->AddComponent<engine::Animator>();
    for (int i = 0; i <= 6; ++i) animator->AddState("run" + std::to_string(i), 0.5, nullptr);
    return animator;
}

// ---------------------------------------------------------------- [SECTION] list rows

GameObject* ContestRow(GameObject* holder) {
    auto* row = Row("CricketContestRow", holder, 150);
    // The box is doubled on purpose: the text then lies on the first child of the row's child, the
    // same depth as the value inside a Figure, so the three facts of a row can be read in the same
    // way.
    Label(Box("Kind", Box("Kind", row, 24, 20, 300, 110), 0, 0, 300, 110), "", 34, Color::white(),
          TextAnchor::MiddleLeft, true);
    Figure(row, "PrizePool", 320, 24, 220, "Prize pool", pal::kGold);
    Figure(row, "EntryFee", 540, 24, 200, "Entry", Color::white());
    TextButton("Play", row, 770, 35, 180, 80, "PLAY", pal::kConfirm);
    return row;
}

GameObject* LeagueRow(GameObject* holder) {
    auto* row = Row("CricketLeagueRow", holder, 300);
    // The facts go under Body, while the league id and the two buttons are children of the row
    // itself. Moving a widget between the two changes the path by which it is found.
    auto* body = Box("Body", row, 0, 0, kWindowWidth - 40, 300);
    Figure(body, "PrizePool", 20, 16, 260, "Prize pool", pal::kGold);
    Figure(body, "EntryFee", 280, 16, 200, "Entry", Color::white());
    // The three parts are 150, 120 and 170 wide and together fill the box's 440.
    auto* prizes = Box("FirstPrize", body, 480, 16, 440, 100);
    Label(Box("Amount", prizes, 0, 36, 150, 60), "", 32, pal::kGold, TextAnchor::MiddleCenter, true);
    Label(Box("Share", prizes, 150, 36, 120, 60), "", 26, kMuted);
    Label(Box("Kind", prizes, 270, 36, 170, 60), "", 24, kMuted);
    Bar(body, 20, 140, kWindowWidth - 80, 30);
    Label(Box("SpotsLeft", body, 20, 180, 300, 40), "", 26, kMuted, TextAnchor::MiddleLeft);
    Label(Box("Spots", body, 340, 180, 300, 40), "", 26, kMuted, TextAnchor::MiddleLeft);
    // NotJoined and Joined lie on the same rectangle, so just one of them may be active at a time.
    // A new row starts as not joined.
    auto* open = Box("NotJoined", body, 660, 180, 260, 40);
    Label(open, "Open to join", 24, pal::kConfirm);
    auto* joined = Box("Joined", body, 660, 180, 260, 40);
    Label(joined, "Joined", 24, pal::kGold);
    joined->SetActive(false);
    Label(Box("LeagueId", row, 20, 236, 200, 50), "", 24, kMuted, TextAnchor::MiddleLeft);
    TextButton("Details", row, 400, 230, 240, 60, "DETAILS", pal::kAction, 26);
    TextButton("Join", row, 680, 230, 240, 60, "JOIN", pal::kConfirm, 26);
    return row;
}

GameObject* PrizeRow(GameObject* holder) {
    auto* row = Row("PrizeRow", holder, 80);
    Label(Box("Rank", row, 24, 10, 400, 60), "", 30, Color::white(), TextAnchor::MiddleLeft, true);
    Label(Box("Prize", row, 560, 10, 360, 60), "", 30, pal::kGold, TextAnchor::MiddleRight, true);
    return row;
}

// Rank row: the own row keeps this colour, the others are painted white
// (their image is a light card) with dark captions.
GameObject* RankRow(GameObject* holder) {
    // Does not use Row, which would paint the background kRow. The league details and the result
    // window both fill their leaderboards with this row, so a change here shows in both.
    auto* row = engine::CreateUiObject("RankRow", holder);
    PaintRounded(row, pal::kGold);
    row->AddComponent<engine::LayoutElement>()->SetPreferredHeight(110).SetMinHeight(110);
    auto* picture = Box("Picture", row, 20, 10, 90, 90);
    PaintRounded(picture, pal::kCard);
    // Hung from the picture with a y of -6, so the badge sticks out a little over its top edge. It
    // starts hidden and has to be switched on for the rows that earn it.
    auto* top = Box("TopThree", picture, 60, -6, 36, 36);
    Paint(top, Sprites().gold, Color::white());
    top->SetActive(false);
    Label(Box("Name", row, 130, 10, 420, 90), "", 30, pal::kInk, TextAnchor::MiddleLeft, true);
    // Note stands between Name and Points among the row's children, so removing it would shift the
    // positions of Points and Rank.
    Label(Box("Note", row, 560, 10, 10, 90), "-", 20, pal::kInk);
    Label(Box("Points", row, 580, 10, 200, 90), "", 30, pal::kInk, TextAnchor::MiddleCenter, true);
    Label(Box("Rank", row, 800, 10, 140, 90), "", 30, pal::kInk, TextAnchor::MiddleCenter, true);
    return row;
}

// ---------------------------------------------------------------- [SECTION] lobby window

GameObject* MatchPanel(GameObject* parent, HandCricketController* controller) {
    // Builds the waiting screen shown while an opponent is looked for. The player's own avatar and
    // name are given to a SetMyData component on the panel, and the panel is returned hidden.
    auto* panel = Fill("MatchPlayer", parent);
    Paint(panel, pal::kShade, true);
    auto* data = panel->AddComponent<SetMyData>();
    auto* me = Box("Me", panel, 160, 520, 300, 320);
    data->avatar = Ref<Image>(PaintRounded(Box("Avatar", me, 50, 0, 200, 200), pal::kCard));
    data->playerName = Caption(me, "Name", 0, 220, 300, 60, "", 32);
    auto* vs = Box("Versus", panel, 470, 600, 140, 80);
    Label(vs, "VS", 48, pal::kGold, TextAnchor::MiddleCenter, true);
    // The opponent's slot waits; the match screen shows whoever takes it.
    auto* slot = Box("Opponent1", panel, 620, 520, 300, 320);
    PaintRounded(Box("Avatar", slot, 50, 0, 200, 200), pal::kCard);
    Caption(slot, "Name", 0, 220, 300, 60, "Searching...", 32, kMuted);
    // BuildHandCricket looks this button up by the name BackButton, so the name must be changed in
    // both places or in neither.
    auto* back = TextButton("BackButton", panel, 60, 60, 220, 90, "CANCEL", pal::kAlert);
    Bind(back, controller, "CancelSearch", [](HandCricketController& c) { c.CancelSearch(); });
    // Starts hidden, so a search cannot be cancelled until something shows the button; both
    // SetMyData and the controller hold a reference to it.
    back->gameObject()->SetActive(false);
    data->backButton = Ref<GameObject>(back->gameObject());
    panel->SetActive(false);
    return panel;
}

void ConfirmWindow(GameObject* page, HandCricketController* controller) {
    GameObject* body = nullptr;
    auto* dialog = kit::Window("ConfirmDialog", page, 760, 460, pal::kWindow, pal::kShade, &body);
    Label(Box("Title", body, 20, 30, 720, 70), "Confirm entry", 44, Color::white(), TextAnchor::MiddleCenter, true);
    Label(Box("Caption", body, 20, 110, 720, 50), "Entry fee", 30, kMuted);
    // The fee is left empty here and has to be written by the controller before the dialog is of
    // use to the player.
    controller->Confirm_entry_text = Caption(body, "Confirm_entry_text", 20, 160, 720, 90, "", 64, pal::kGold);
    // Cancel just hides the dialog and does not reach the controller. Play calls StartGame and has
    // no hide of its own.
    kit::Hides(TextButton("Cancel", body, 60, 320, 280, 90, "CANCEL", pal::kAlert), dialog);
    Bind(TextButton("Play", body, 420, 320, 280, 90, "PLAY", pal::kConfirm), controller, "StartGame",
         [](HandCricketController& c) { c.StartGame(); });
    controller->ConfirmDialog = Ref<GameObject>(dialog);
}

// ---------------------------------------------------------------- [SECTION] league details

MatchDetails* LeagueDetails(GameObject* page, HandCricketController* controller) {
    // Builds the league page around a MatchDetails component that sits on the page object itself,
    // so the returned component also gives access to the page through gameObject().
    auto* screen = Fill("LeagueDetails", page);
    Paint(screen, pal::kBackground, true);
    auto* details = screen->AddComponent<MatchDetails>();
    kit::BackHeader(screen, "League details", screen);

    auto* facts = Box("Facts", screen, 40, 170, kWidth - 80, 340);
    PaintRounded(facts, pal::kWindow);
    // Three equal columns. Facts are 96 tall and their rows are 110 apart, at 20, 130 and 240; the
    // third row holds the entry fee in the first column and leaves the other two to the buttons.
    const float col = (kWidth - 80) / 3;
    const auto fact = [&](std::string name, float x, float y, std::string caption, Color colour) {
        // The caption's name is built from name before name is moved into the value below;
        // swapping the two statements would build it from a moved-from string.
        Label(Box(name + "Caption", facts, x, y, col, 36), std::move(caption), 24, kMuted);
        return Caption(facts, std::move(name), x, y + 36, col, 60, "", 32, colour);
    };
    details->starttime = fact("starttime", 0, 20, "Starts", Color::white());
    details->endtime = fact("endtime", col, 20, "Ends", Color::white());
    details->resulttime = fact("resulttime", 2 * col, 20, "Results", Color::white());
    details->totalspots = fact("totalspots", 0, 130, "Spots", Color::white());
    details->joined = fact("joined", col, 130, "Joined", Color::white());
    details->chancesused = fact("chancesused", 2 * col, 130, "Chances used", pal::kGold);
    details->dialofentryfee = fact("dialofentryfee", 0, 240, "Entry fee", pal::kGold);

    auto* play = TextButton("PlayButton", facts, col + 20, 250, col - 40, 80, "PLAY", pal::kConfirm);
    auto* again =
        TextButton("PlayAgainButton", facts, 2 * col + 20, 250, col - 40, 80, "PLAY AGAIN", pal::kConfirm, 28);
    // Both buttons start a league game and then close this page. They begin hidden, and
    // MatchDetails gets a reference to each so that it can show the one that fits the league.
    for (auto* button : {play, again}) {
        Bind(button, controller, "StartLeagueGame", [](HandCricketController& c) { c.StartLeagueGame(); });
        kit::Hides(button, screen);
        button->gameObject()->SetActive(false);
    }
    details->PlayButton = Ref<GameObject>(play->gameObject());
    details->PlayAgainButton = Ref<GameObject>(again->gameObject());

    Label(Box("PrizesTitle", screen, 40, 530, kWidth - 80, 50), "Prizes", 32, Color::white(), TextAnchor::MiddleLeft,
          true);
    // The prize list ends at 590 + 420 = 1010, just above the leaderboard title at 1030; the two
    // holders belong to the same component but take different row builders.
    details->cricketlistitemHolder = Ref<GameObject>(List(screen, 40, 590, kWidth - 80, 420));
    details->cricketlistitemprefab = PrizeRow;
    Label(Box("RanksTitle", screen, 40, 1030, kWidth - 80, 50), "Leaderboard", 32, Color::white(),
          TextAnchor::MiddleLeft, true);
    details->ranklistitemHolder = Ref<GameObject>(List(screen, 40, 1090, kWidth - 80, 800));
    details->ranklistitemprefab = RankRow;
    screen->SetActive(false);
    return details;
}

// Reads out.controller and out.details, so both must be set before this is called. It fills in
// out.contests and out.leagues and returns the window hidden.
GameObject* LobbyWindow(GameObject* page, HandCricketObjects& out, GameObject* detailsScreen) {
    auto* controller = out.controller;
    auto* window = Box("HandCricket", page, 40, 1040, kWindowWidth, 760);
    PaintRounded(window, pal::kWindow);
    // Wired before the lists are enabled: their first start loads them.
    auto* contestsTab = Fill("Contests", window);
    contestsTab->SetActive(false);
    out.contests = contestsTab->AddComponent<Cricket_Contest>();
    out.contests->cricketlistitemHolder = Ref<GameObject>(List(contestsTab, 20, 130, kWindowWidth - 40, 610));
    out.contests->cricketlistitemprefab = ContestRow;
    out.contests->lobby = Ref<HandCricketController>(controller);
    auto* noContests = Box("NodataFound", contestsTab, 20, 300, kWindowWidth - 40, 100);
    Label(noContests, "No contests right now.", 34, kMuted);
    noContests->SetActive(false);
    out.contests->NodataFound = Ref<GameObject>(noContests);

    auto* leaguesTab = Fill("Leagues", window);
    leaguesTab->SetActive(false);
    out.leagues = leaguesTab->AddComponent<CricketLeague>();
    const float third = (kWindowWidth - 40) / 3;
    auto* upcoming = TextButton("UpComing", leaguesTab, 20, 120, third - 10, 60, "UPCOMING", pal::kAction, 26);
    // The type is read from the league list at the moment of the click and not captured here, so
    // the three filters follow whatever type is current.
    Bind(upcoming, out.leagues, "UpComing", [](CricketLeague& l) { l.UpComing(l.type); });
    auto* ongoing = TextButton("Onging", leaguesTab, 20 + third, 120, third - 10, 60, "RUNNING", pal::kAction, 26);
    Bind(ongoing, out.leagues, "Onging", [](CricketLeague& l) { l.Onging(l.type); });
    auto* finished =
        TextButton("Finished", leaguesTab, 20 + 2 * third, 120, third - 10, 60, "FINISHED", pal::kAction, 26);
    Bind(finished, out.leagues, "Finished", [](CricketLeague& l) { l.Finished(l.type); });
    out.leagues->cricketlistitemHolder = Ref<GameObject>(List(leaguesTab, 20, 200, kWindowWidth - 40, 540));
    out.leagues->cricketlistitemprefab = LeagueRow;
    auto* noLeagues = Box("NodataFound", leaguesTab, 20, 340, kWindowWidth - 40, 100);
    Label(noLeagues, "No leagues right now.", 34, kMuted);
    noLeagues->SetActive(false);
    out.leagues->NodataFound = Ref<GameObject>(noLeagues);
    // The box is 1 by 1, too small to be read on screen; it is there to give the league list a
    // Text to refer to as LeagueID.
    auto* leagueId = Box("LeagueID", leaguesTab, 0, 0, 1, 1);
    out.leagues->LeagueID = Ref<Text>(Label(leagueId, "", 10));
    out.leagues->detailsScreen = Ref<GameObject>(detailsScreen);
    out.leagues->details = Ref<MatchDetails>(out.details);

    // The click handlers outlive this function, so they copy these Refs. The tab helper itself
    // captures by reference, which is fine because it is called just below and not kept.
    Ref<GameObject> contestsRef(contestsTab), leaguesRef(leaguesTab);
    const auto tab = [&](std::string name, float x, std::string caption, bool contests) {
        TextButton(std::move(name), window, x, 20, 300, 90, std::move(caption), pal::kAction)
            ->onClick.AddListener([contestsRef, leaguesRef, contests] {
                // One flag drives both tabs in opposite directions, so they cannot both be open
                // after a click. LEAGUES passes false: contests are switched off and leagues on,
                // and the first such click is what starts the league list.
                if (contestsRef) contestsRef->SetActive(contests);
                if (leaguesRef) leaguesRef->SetActive(!contests);
            });
    };
    tab("ContestsTab", 20, "CONTESTS", true);
    tab("LeaguesTab", 340, "LEAGUES", false);

    // The timer and the notice are children of the page and not of the window, so they can be seen
    // while the lobby window is hidden or covered.
    auto* timer = Box("BotTimer", page, 60, 300, kWidth - 120, 100);
    Label(timer, "", 44, pal::kGold, TextAnchor::MiddleCenter, true);
    timer->SetActive(false);
    controller->botTimer = Ref<GameObject>(timer);
    auto* notice = Box("BotNotice", page, 60, 1300, kWidth - 120, 160);
    PaintRounded(notice, pal::kAlert);
    // The wording comes from a constant of the controller, so it is changed there and not here.
    Label(Fill("Text", notice), std::string(HandCricketController::StillSearchingNotice), 32);
    notice->SetActive(false);
    controller->botNotice = Ref<GameObject>(notice);
    // The window is hidden before the contests tab is switched on. In the other order the tab
    // would be active under a visible window and its list would start during the build; now it
    // waits until the window is first opened.
    window->SetActive(false);
    contestsTab->SetActive(true);
    return window;
}

// ---------------------------------------------------------------- [SECTION] match screen

void PlayerSide(GameObject* screen, HandCricketController* c, bool local) {
    // The left panel runs from 40 to kWidth / 2 - 20 and the right one from kWidth / 2 + 20 to
    // kWidth - 40, which leaves 40 between them and 40 at each edge.
    const float x = local ? 40 : kWidth / 2 + 20;
    auto* side = Box(local ? "Player1" : "Player2", screen, x, 170, kWidth / 2 - 60, 260);
    PaintRounded(side, local ? kPlayer1 : kPlayer2);
    auto avatar = Ref<Image>(PaintRounded(Box("Avatar", side, 20, 20, 140, 140), pal::kCard));
    auto icon = Ref<Image>(Paint(Box("Role", side, 180, 30, 60, 100), Sprites().bat, Color::white()));
    auto status = Caption(side, "Status", 250, 40, 200, 60, "", 30);
    // The local caption is fixed as "You", so its reference is dropped; the opponent's starts
    // empty and is kept as opponent_name below.
    auto name = Caption(side, "Name", 20, 180, 440, 60, local ? "You" : "", 32);
    if (local) {
        c->myimage = avatar;
        c->p1_icon = icon;
        c->player1_status = status;
    } else {
        c->OpponentImage = avatar;
        c->p2_icon = icon;
        c->player2_status = status;
        c->opponent_name = name;
    }
}

void BallMarkers(GameObject* screen, HandCricketController* c) {
    for (int side = 0; side < 2; ++side) {
        // The two rows lie 110 apart, at 450 and 560, and are 100 tall.
        auto* row = Box(side == 0 ? "Player1Balls" : "Player2Balls", screen, 40, 450 + side * 110.f, kWidth - 80, 100);
        Label(Box("Who", row, 0, 0, 160, 100), side == 0 ? "You" : "Opponent", 26, kMuted);
        // A reference to the controller's own array, so the loop below fills the controller
        // directly. Entry 0 belongs to the object named Ball1 and entry 5 to Ball6.
        auto& markers = side == 0 ? c->player1_ball : c->player2_ball;
        for (int i = 0; i < 6; ++i) {
            // Markers are 90 wide and 135 apart: the first starts at 180, right of the caption,
            // and the sixth runs from 855 to 945.
            auto* ball = Box("Ball" + std::to_string(i + 1), row, 180 + i * 135.f, 5, 90, 90);
            markers[static_cast<size_t>(i)].image = Ref<Image>(Paint(ball, Sprites().white, Color::white()));
            markers[static_cast<size_t>(i)].text =
                Ref<Text>(Label(Fill("Text", ball), "", 36, pal::kInk, TextAnchor::MiddleCenter, true));
        }
    }
}

void HandsAndTimer(GameObject* screen, HandCricketController* c) {
    auto* pitch = Box("Pitch", screen, 40, 690, kWidth - 80, 560);
    PaintRounded(pitch, kPitch);
    // The pitch has an animator of its own in addition to the one on each hand, so a state can be
    // played for the whole scene or for a single hand.
    c->hand_animator = Ref<engine::Animator>(Hands(pitch));
    for (int side = 0; side < 2; ++side) {
        // Both hands stand 80 in from the pitch's edges. For the red one, the pitch is kWidth - 80
        // wide and the hand 240, so its x is kWidth - 80 - 240 - 80.
        auto* hand = Box(side == 0 ? "BlueHand" : "RedHand", pitch, side == 0 ? 80.f : kWidth - 80 - 320, 60, 240, 320);
        auto image = Ref<Image>(Paint(hand, Sprites().hand, side == 0 ? kPlayer1 : kPlayer2));
        auto pick = Ref<Text>(Label(Fill("Pick", hand), "", 96, Color::white(), TextAnchor::MiddleCenter, true));
        auto animator = Ref<engine::Animator>(Hands(hand));
        (side == 0 ? c->BlueHand : c->RedHand) = image;
        (side == 0 ? c->handblue : c->handred) = pick;
        (side == 0 ? c->blue_hand_animator : c->red_hand_animator) = animator;
    }
    // Both lists need an entry for each index from 0 to 6. They all hold the same sprite, so
    // changing the index does not change the picture; the Pick text over the hand is what can show
    // a number.
    c->bluehand.assign(7, Sprites().hand);
    c->redhand.assign(7, Sprites().hand);
    // Centred on the pitch: half of what remains of its width after the clock's 180.
    auto* clock = Box("Timer", pitch, (kWidth - 80 - 180) / 2, 140, 180, 180);
    Paint(clock, Sprites().white, Color::white());
    c->timer_text = Ref<Text>(Label(Fill("Text", clock), "5", 72, pal::kInk, TextAnchor::MiddleCenter, true));
    c->OutText = Caption(pitch, "OutText", 0, 400, kWidth - 80, 60, "", 36);

    // Banners and run animations over the pitch, shown one at a time.
    const auto banner = [&](std::string name, Ref<Text>* text, Color colour) {
        // All banners use this one rectangle, which also covers OutText at the same height. Two
        // active banners would hide one another, so the earlier one has to be switched off first.
        auto* go = Box(std::move(name), pitch, 60, 400, kWidth - 200, 130);
        PaintRounded(go, colour);
        // With a null text no label is made, and the caller adds a fixed one itself, as the run
        // banners do.
        if (text) *text = Ref<Text>(Label(Fill("Text", go), "", 40, Color::white(), TextAnchor::MiddleCenter, true));
        go->SetActive(false);
        return Ref<GameObject>(go);
    };
    c->BattingAnimation = banner("BattingAnimation", &c->BattinAniText, kPlayer1);
    c->BallingAnimation = banner("BallingAnimation", &c->BallingAniText, kPlayer2);
    for (int i = 0; i < 5; ++i) {
        // The index is one less than the run: Ani[0] reads "+1" and Ani[4] reads "+5". Six has no
        // entry here, so the array must not be indexed with it; SixAni takes that case.
        c->Ani[static_cast<size_t>(i)] = banner("Ani" + std::to_string(i + 1), nullptr, pal::kCard);
        Label(Fill("Text", c->Ani[static_cast<size_t>(i)].get()), "+" + std::to_string(i + 1), 64, pal::kGold,
              TextAnchor::MiddleCenter, true);
    }
    c->SixAni = banner("SixAni", nullptr, pal::kConfirm);
    Label(Fill("Text", c->SixAni.get()), "SIX!", 72, Color::white(), TextAnchor::MiddleCenter, true);
    c->OutAni = banner("OutAni", nullptr, pal::kAlert);
    Label(Fill("Text", c->OutAni.get()), "OUT!", 72, Color::white(), TextAnchor::MiddleCenter, true);
}

void RunButtons(GameObject* screen, HandCricketController* c) {
    for (int row = 0; row < 2; ++row) {
        // The first strip fills r and the second b. Both have six buttons with the same handlers,
        // so the controller learns the number pressed but not the strip it came from.
        auto& buttons = row == 0 ? c->r : c->b;
        auto* strip = Box(row == 0 ? "Runs" : "Bowls", screen, 40, 1280 + row * 190.f, kWidth - 80, 170);
        for (int i = 0; i < 6; ++i) {
            // The number passed on press is one more than the index: buttons[0] stands for run 1
            // and buttons[5] for run 6. It is captured by value so each button keeps its own.
            const int run = i + 1;
            // Buttons are 152 wide with a gap of 16, so the sixth runs from 840 to 992.
            auto* button = TextButton((row == 0 ? "r" : "b") + std::to_string(run), strip, i * 168.f, 0, 152, 160,
                                      std::to_string(run), row == 0 ? pal::kAction : pal::kCard, 64);
            // Three handlers are bound to each button in this order: the choice is recorded, then
            // the buttons are dealt with for that run, then the tap is heard. Keep the choice
            // first when adding another.
            Bind(button, c, "Selectrun", [run](HandCricketController& h) { h.Selectrun(run); });
            Bind(button, c, "InactiveALlBtn", [run](HandCricketController& h) { h.InactiveALlBtn(run); });
            Bind(button, c, "PlayTapSound", [](HandCricketController& h) { h.PlayTapSound(); });
            buttons[static_cast<size_t>(i)] = Ref<engine::Button>(button);
        }
    }
}

// ---------------------------------------------------------------- [SECTION] result window

void ResultWindow(GameObject* screen, HandCricketController* c) {
    // Builds the end-of-match window and leaves it hidden. It covers the match screen with a shade
    // and gives the controller references to the parts that depend on the outcome.
    auto* window = Fill("ResultWindow", screen);
    Paint(window, pal::kShade, true);
    auto* body = Box("Body", window, 80, 260, kWidth - 160, 1400);
    PaintRounded(body, pal::kWindow, true);
    c->ResultCrown = Ref<Image>(
        Paint(Box("ResultCrown", body, (kWidth - 160 - 160) / 2, 30, 160, 160), Sprites().gold, Color::white()));
    c->ResultText = Caption(body, "ResultText", 20, 210, kWidth - 200, 90, "You Won!", 60, pal::kGold);
    // The win and loss lines share one rectangle and neither is hidden here, so the controller has
    // to leave just one active when it shows the result.
    auto* win = Box("WinObjetc", body, 20, 300, kWidth - 200, 60);
    Label(win, "Congratulations", 36, pal::kConfirm);
    auto* loss = Box("LossObject", body, 20, 300, kWidth - 200, 60);
    Label(loss, "Better luck next time", 36, kMuted);
    c->WinObjetc = Ref<GameObject>(win);
    c->LossObject = Ref<GameObject>(loss);
    const float half = (kWidth - 160) / 2;
    for (int side = 0; side < 2; ++side) {
        // Each card is 40 narrower than half the body and starts 20 into its half, so there are 40
        // units between the cards and 20 at the outer edges.
        auto* card = Box(side == 0 ? "You" : "Opponent", body, side * half + 20, 380, half - 40, 420);
        PaintRounded(card, side == 0 ? kPlayer1 : kPlayer2);
        auto avatar = Ref<Image>(PaintRounded(Box("Avatar", card, (half - 40 - 160) / 2, 20, 160, 160), pal::kCard));
        // Crown and Second occupy the same corner of the card, 20 in from its right edge, as
        // alternatives. The controller gets a pair for each side: YouCI and YouSI, OCI and OSI.
        auto crown = Box("Crown", card, half - 120, 10, 60, 60);
        Paint(crown, Sprites().gold, Color::white());
        auto sad = Box("Second", card, half - 120, 10, 60, 60);
        Paint(sad, Sprites().grey, Color::white());
        auto score = Caption(card, "Score", 0, 200, half - 40, 80, "", 48);
        if (side == 0) {
            Caption(card, "Name", 0, 300, half - 40, 60, "You", 32);
            c->myresultimage = avatar;
            c->r_1_score = score;
            c->YouCI = Ref<GameObject>(crown);
            c->YouSI = Ref<GameObject>(sad);
        } else {
            c->resultopponentname = Caption(card, "Name", 0, 300, half - 40, 60, "", 32);
            c->opponentresultimage = avatar;
            c->r_p2_score = score;
            c->OCI = Ref<GameObject>(crown);
            c->OSI = Ref<GameObject>(sad);
        }
    }
    // The list starts at 830, below the cards that end at 800, and ends at 1230, just above the
    // league prize pool line.
    c->ranklistitemHolder = Ref<GameObject>(List(body, 20, 830, kWidth - 200, 400));
    c->ranklistitemprefab = RankRow;
    c->leaderboard_prizepool = Caption(body, "LeaguePrizePool", 20, 1240, kWidth - 200, 40, "", 26, kMuted);
    auto* home = TextButton("HomeButton", body, 40, 1290, 280, 90, "HOME", pal::kAction);
    Bind(home, c, "GoHome", [](HandCricketController& h) { h.GoHome(); });
    // The three buttons are 280 wide: one 40 from the left, this one centred, and the leaderboard
    // one 40 from the right.
    auto* play =
        TextButton("PlayButton", body, (kWidth - 160 - 280) / 2, 1290, 280, 90, "PLAY AGAIN", pal::kConfirm, 30);
    Bind(play, c, "PlayAgain", [](HandCricketController& h) { h.PlayAgain(); });
    c->PlayButton = Ref<GameObject>(play->gameObject());
    auto* board = TextButton("LeaderBoardBt", body, kWidth - 160 - 320, 1290, 280, 90, "LEADERBOARD", pal::kAction, 28);
    Bind(board, c, "OpenLeaderBoard", [](HandCricketController& h) { h.OpenLeaderBoard(); });
    // Hidden at first; the controller keeps references to this button and to PLAY AGAIN, so it can
    // choose which of them a finished match offers.
    board->gameObject()->SetActive(false);
    c->LeaderBoardBt = Ref<GameObject>(board->gameObject());
    window->SetActive(false);
    c->ResultWindow = Ref<GameObject>(window);
}

// Puts the match screen together from the helpers above. Later children cover earlier ones, so the
// starting window and then the result window come after the playing area.
GameObject* MatchScreen(GameObject* page, HandCricketController* c) {
    auto* screen = Fill("HandCricketMatch", page);
    Paint(screen, pal::kBackground, true);
    auto* top = Box("TopBar", screen, 0, 0, kWidth, 150);
    Paint(top, pal::kHeader);
    Label(Box("Title", top, 40, 20, 400, 50), "Prize pool", 26, kMuted, TextAnchor::MiddleLeft);
    c->prizepool = Caption(top, "prizepool", 40, 70, 400, 60, "", 44, pal::kGold, true, TextAnchor::MiddleLeft);
    c->PingText = Caption(top, "PingText", kWidth - 240, 50, 200, 50, "", 26, kMuted, false, TextAnchor::MiddleRight);
    PlayerSide(screen, c, true);
    PlayerSide(screen, c, false);
    BallMarkers(screen, c);
    HandsAndTimer(screen, c);
    RunButtons(screen, c);
    for (const char* name : {"countsound", "tap_sound", "warningsound", "win_sound", "loss_sound", "tie_sound",
                             "timer_sound", "skip_sound"}) {
        auto* source = Sound(screen, name);
        // Copied into a string so that the comparisons below compare text; on the bare pointers
        // they would compare addresses.
        const std::string n = name;
        // Picks the controller field for the name. The last branch takes whatever is not matched,
        // so a name added to the list without a branch of its own would overwrite skip_sound.
        auto& slot = n == "countsound"     ? c->countsound
                     : n == "tap_sound"    ? c->tap_sound
                     : n == "warningsound" ? c->warningsound
                     : n == "win_sound"    ? c->win_sound
                     : n == "loss_sound"   ? c->loss_sound
                     : n == "tie_sound"    ? c->tie_sound
                     : n == "timer_sound"  ? c->timer_sound
                                           : c->skip_sound;
        slot = Ref<engine::AudioSource>(source);
    }

    auto* starting = Fill("StaringWindow", screen);
    Paint(starting, pal::kShade, true);
    auto* card = Box("Body", starting, 140, 700, kWidth - 280, 420);
    PaintRounded(card, pal::kWindow, true);
    Label(Box("Title", card, 20, 30, kWidth - 320, 70), "Match starting", 44, Color::white(), TextAnchor::MiddleCenter,
          true);
    c->myimage2 = Ref<Image>(PaintRounded(Box("Me", card, 60, 120, 160, 160), pal::kCard));
    c->myimage3 = Ref<Image>(PaintRounded(Box("MeSmall", card, 240, 180, 60, 60), pal::kCard));
    // The card is kWidth - 280 wide, so a bar of kWidth - 400 leaves 60 on both sides.
    c->startprogreessbar = Ref<ProgressBar>(Bar(card, 60, 320, kWidth - 400, 40));
    starting->SetActive(false);
    c->StaringWindow = Ref<GameObject>(starting);
    ResultWindow(screen, c);
    return screen;
}

}  // namespace

// Call this after the page's other children have been added, because it moves these layers behind
// them in sibling order and so on top on screen. A child added later would cover them again. The
// controller must be set; details may be null.
void RaiseHandCricketLayers(const HandCricketObjects& objects) {
    auto* c = objects.controller;
    // Each layer in turn becomes the last sibling, so the order of this list is the final stacking
    // order: the match screen is lowest and the bot notice highest. Empty references are skipped.
    // The league details are raised afterwards and end above them all.
    for (const auto* layer : {&c->matchScreen, &c->ConfirmDialog, &c->matchPlayer, &c->botTimer, &c->botNotice})
        if (*layer) (*layer)->transform()->SetAsLastSibling();
    if (objects.details) objects.details->transform()->SetAsLastSibling();
}

// Builds everything for hand cricket under the page and returns the main objects. The controller
// comes first because the later steps bind buttons to it or store widgets in it.
HandCricketObjects BuildHandCricket(GameObject* page, GameObject* lowBalance) {
    HandCricketObjects out;
    auto* holder = engine::CreateUiObject("HandCricketController", page);
    out.controller = holder->AddComponent<HandCricketController>();
    auto* c = out.controller;
    c->requests = Ref<HandCricketRequests>(holder->AddComponent<HandCricketRequests>());
    // The controller gets the same shared sprites that the widgets were built with, so it can swap
    // pictures during a match without making new textures.
    c->white_round = Sprites().white;
    c->green_round = Sprites().green;
    c->Perple_round = Sprites().purple;
    c->yellow_round = Sprites().yellow;
    c->red_round = Sprites().red;
    c->win_crown = Sprites().gold;
    c->loss_crown = Sprites().grey;
    c->bat = Sprites().bat;
    c->ball = Sprites().ball;

    // The details page has to exist before the lobby window, which stores both the MatchDetails
    // component and its object in the league list.
    out.details = LeagueDetails(page, c);
    out.window = LobbyWindow(page, out, out.details->gameObject());

    auto* screen = MatchScreen(page, c);
    // Added while hidden: the screen starts when a match shows it.
    screen->SetActive(false);
    // The controller reference is set in the same statement that adds the component, while the
    // screen is still hidden, so it is in place when the screen first starts.
    screen->AddComponent<HandCricketScreen>()->controller = Ref<HandCricketController>(c);
    c->matchScreen = Ref<GameObject>(screen);

    ConfirmWindow(page, c);
    auto* panel = MatchPanel(page, c);
    c->matchPlayer = Ref<GameObject>(panel);
    c->backButtonMatchPlayers = Ref<GameObject>(panel->FindChild("BackButton"));
    c->MatchPlayersCanvas = Ref<GameObject>(page);
    // This writes to the shared GameManager instance and not to the objects returned here, so it
    // replaces whatever dialog was set there before.
    GameManager::Instance().dialog = Ref<GameObject>(lowBalance);
    return out;
}

}  // namespace orvistar
