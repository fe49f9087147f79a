/*
 * Builds the tournament page and wires it to one TournamentController on the page's root.
 * BuildTournamentScreen makes the tabs and the list; DetailsWindow, ConfirmDialog and AlertDialog
 * then add their panels under the same root and store references to the parts in the controller.
 * The tabs and the confirmation's JOIN call the controller through Bind. No list entries are made
 * here: the controller is given TournamentRow and PlayerRow as factories, along with the holders
 * their rows go into.
 */
#include "app/scenes/tournament_screen.h"

#include <string>
#include <utility>

#include "app/lobby/tournament_controller.h"
#include "app/scenes/scene_widgets.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/ui/graphic.h"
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

Text* Caption(GameObject* parent, std::string name, float x, float y, float w, float h, int size, Color colour,
              TextAnchor align = TextAnchor::MiddleLeft, bool bold = false) {
    return Label(Box(std::move(name), parent, x, y, w, h), "", size, colour, align, bold);
}

// A figure with its caption above; the value is the object's first text.
void Figure(GameObject* parent, std::string name, float x, float y, float w, std::string caption, Color colour) {
    auto* box = Box(std::move(name), parent, x, y, w, 100);
    // The value is created before the caption although it lies below it: a search through the
    // children in order then meets the value first. Swapping the two lines would break that.
    Label(Box("Value", box, 0, 36, w, 60), "", 34, colour, TextAnchor::MiddleLeft, true);
    Label(Box("Caption", box, 0, 0, w, 36), std::move(caption), 24, kMuted, TextAnchor::MiddleLeft);
}

// Makes one list card in the given holder. It stores no references to the texts, so code that
// fills a card has to find them by the children's names and order; treat both as fixed.
GameObject* TournamentRow(GameObject* holder) {
    auto* row = engine::CreateUiObject("TournamentRow", holder);
    PaintRounded(row, kRow);
    // The row gets no position of its own, as the list places it. The height of 340 has to hold
    // the lowest items, the buttons, which end at 330.
    row->AddComponent<engine::LayoutElement>()->SetPreferredHeight(340).SetMinHeight(340);
    Caption(row, "Title", 24, 16, 640, 56, 36, Color::white(), TextAnchor::MiddleLeft, true);
    Caption(row, "Countdown", 560, 16, 420, 56, 28, pal::kGold, TextAnchor::MiddleRight, true);
    Figure(row, "PrizePool", 24, 80, 300, "Prize pool", pal::kGold);
    Figure(row, "EntryFee", 340, 80, 240, "Entry", Color::white());
    // Placed at 116 to line up with the figures' values, which lie 36 below the top of their boxes
    // at 80.
    Caption(row, "FirstPrize", 600, 116, 200, 60, 30, Color::white());
    Caption(row, "Rounds", 800, 116, 180, 60, 28, kMuted, TextAnchor::MiddleRight);
    kit::Bar(row, 24, 200, kCardWidth - 48, 28);
    Caption(row, "SpotsLeft", 24, 236, 300, 40, 26, kMuted);
    Caption(row, "Spots", 340, 236, 240, 40, 26, kMuted);
    Caption(row, "Id", 24, 286, 200, 40, 22, kMuted);
    TextButton("Join", row, 740, 270, 236, 60, "JOIN", pal::kConfirm, 28);
    // Lies exactly on JOIN and starts hidden; whoever shows it has to hide JOIN.
    TextButton("Details", row, 740, 270, 236, 60, "DETAILS", pal::kAction, 28)->gameObject()->SetActive(false);
    return row;
}

// Makes one entry of the details window's player list. The avatar's 80 units with 10 above and
// below give the fixed height of 100.
GameObject* PlayerRow(GameObject* holder) {
    auto* row = engine::CreateUiObject("PlayerRow", holder);
    PaintRounded(row, kRow);
    row->AddComponent<engine::LayoutElement>()->SetPreferredHeight(100).SetMinHeight(100);
    PaintRounded(Box("Avatar", row, 16, 10, 80, 80), pal::kCard);
    Caption(row, "Name", 120, 10, 700, 80, 32, Color::white(), TextAnchor::MiddleLeft, true);
    return row;
}

void ConfirmDialog(GameObject* screen, TournamentController* c) {
    GameObject* body = nullptr;
    // The window is the outer object, which gets shown and hidden; the panel for the contents
    // comes back through body.
    auto* dialog = kit::Window("ConfirmDialog", screen, 760, 500, pal::kWindow, pal::kShade, &body);
    Label(Box("Title", body, 20, 30, 720, 70), "Join tournament", 44, Color::white(), TextAnchor::MiddleCenter, true);
    Label(Box("IdCaption", body, 20, 120, 340, 50), "Tournament", 28, kMuted);
    c->Tournament_id =
        Ref<Text>(Caption(body, "Tournament_id", 20, 170, 340, 80, 52, Color::white(), TextAnchor::MiddleCenter, true));
    Label(Box("FeeCaption", body, 400, 120, 340, 50), "Entry fee (₹)", 28, kMuted);
    c->Entryfee =
        Ref<Text>(Caption(body, "Entryfee", 400, 170, 340, 80, 52, pal::kGold, TextAnchor::MiddleCenter, true));
    kit::Hides(TextButton("Cancel", body, 60, 360, 280, 90, "CANCEL", pal::kAlert), dialog);
    auto* join = TextButton("Join", body, 420, 360, 280, 90, "JOIN", pal::kConfirm);
    // JOIN carries two actions, closing the dialog and the controller's join call; CANCEL has the
    // close alone, so it leaves the controller untouched.
    kit::Hides(join, dialog);
    Bind(join, c, "JoinTournamentNow", [](TournamentController& t) { t.JoinTournamentNow(); });
    c->ConfirmDialog = Ref<GameObject>(dialog);
}

void AlertDialog(GameObject* screen, TournamentController* c) {
    GameObject* body = nullptr;
    auto* dialog = kit::Window("AlertDialog", screen, 760, 400, pal::kWindow, pal::kShade, &body);
    auto* text = Caption(body, "AlertText", 40, 40, 680, 200, 38, Color::white(), TextAnchor::MiddleCenter, true);
    text->SetWordWrap(true);
    c->AlertText = Ref<Text>(text);
    kit::Hides(TextButton("Ok", body, 240, 280, 280, 90, "OK", pal::kAction), dialog);
    c->AlertDialog = Ref<GameObject>(dialog);
}

void DetailsWindow(GameObject* screen, TournamentController* c) {
    auto* window = Fill("TornamentDetailsWindow", screen);
    Paint(window, pal::kBackground, true);
    kit::BackHeader(window, "Tournament details", window);

    auto* card = Box("Card", window, 40, 170, kCardWidth, 420);
    PaintRounded(card, pal::kCard);
    Label(Box("StartsIn", card, 24, 20, 300, 50), "Starts in", 28, kMuted, TextAnchor::MiddleLeft);
    c->t_time =
        Ref<Text>(Caption(card, "t_time", 24, 70, kCardWidth - 48, 70, 44, pal::kGold, TextAnchor::MiddleLeft, true));
    // Three columns between margins of 24: a card 1008 wide would give columns of 320 at 24, 344
    // and 664, ending at 984.
    const float third = (kCardWidth - 48) / 3;
    const char* places[] = {"1st", "2nd", "3rd"};
    // Pointers to the controller's own fields let the loop fill them; their order must match the
    // captions in places.
    Ref<Text>* prizes[] = {&c->prize1, &c->prize2, &c->prize3};
    for (int i = 0; i < 3; ++i) {
        auto* box = Box(std::string("Prize") + std::to_string(i + 1), card, 24 + i * third, 160, third, 110);
        Label(Box("Caption", box, 0, 0, third, 40), places[i], 26, kMuted, TextAnchor::MiddleLeft);
        *prizes[i] =
            Ref<Text>(Caption(box, "Value", 0, 40, third, 60, 38, Color::white(), TextAnchor::MiddleLeft, true));
    }
    c->current_players = Ref<Text>(Caption(card, "current_players", 24, 290, 400, 50, 30, Color::white()));
    c->rounds = Ref<Text>(Caption(card, "rounds", 460, 290, 400, 50, 30, Color::white()));
    auto* play = TextButton("Playbtn", card, 24, 344, kCardWidth - 48, 64, "Be Ready", pal::kConfirm, 30);
    c->Playbtn = Ref<engine::Button>(play);
    // The screen is already inactive at this point, so the search has to include inactive objects
    // to find the button's label.
    c->playbtntext = Ref<Text>(play->GetComponentInChildren<Text>(true));

    Label(Box("PlayersCaption", window, 40, 610, 600, 50), "Players", 32, kMuted, TextAnchor::MiddleLeft, true);
    c->rankholder = Ref<GameObject>(kit::VerticalList(window, 40, 670, kCardWidth, 1160, 12));
    c->rankprefab = PlayerRow;
    window->SetActive(false);
    c->TornamentDetailsWindow = Ref<GameObject>(window);
}

}  // namespace

TournamentScreenObjects BuildTournamentScreen(GameObject* layer) {
    TournamentScreenObjects out;
    auto* screen = Fill("Tournaments", layer);
    // Wired before it is first shown: its first start loads the list.
    screen->SetActive(false);
    Paint(screen, pal::kBackground, true);
    auto* c = screen->AddComponent<TournamentController>();
    out.screen = screen;
    out.controller = c;

    kit::BackHeader(screen, "Tournaments", screen);

    // Two gaps of 20 come off the width: at a width of 1000 a tab is 320 wide, the tabs start at
    // 40, 380 and 720, and the last ends at 1040, level with the list.
    const float third = (kCardWidth - 40) / 3;
    Bind(TextButton("Upcoming", screen, 40, 170, third, 90, "UPCOMING", pal::kAction, 30), c, "Upcoming",
         [](TournamentController& t) { t.Upcoming(); });
    Bind(TextButton("Live", screen, 60 + third, 170, third, 90, "LIVE", pal::kAction, 30), c, "Live",
         [](TournamentController& t) { t.Live(); });
    Bind(TextButton("Completed", screen, 80 + 2 * third, 170, third, 90, "COMPLETED", pal::kAction, 30), c, "Completed",
         [](TournamentController& t) { t.Completed(); });

    c->ludolistitemHolder = Ref<GameObject>(kit::VerticalList(screen, 40, 290, kCardWidth, 1600, 20));
    c->ludolistitemprefab = TournamentRow;
    // Lies within the list's area and starts hidden, so that it doesn't show before the controller
    // knows the list is empty.
    auto* empty = Box("NoDataFound", screen, 40, 500, kCardWidth, 100);
    Label(empty, "No tournaments right now.", 34, kMuted);
    empty->SetActive(false);
    c->noDataFound = Ref<GameObject>(empty);

    // Created after the list so that they lie over it, with the alert last and thus above the
    // other two.
    DetailsWindow(screen, c);
    ConfirmDialog(screen, c);
    AlertDialog(screen, c);
    return out;
}

}  // namespace orvistar
