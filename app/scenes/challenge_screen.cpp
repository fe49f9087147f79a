/*
 * Builds the challenge page as a tree of UI objects and hands the widgets it makes to one
 * ChallangeManager, which does the work at run time. The page is hidden before the manager is
 * added, so wiring can finish before anything starts. Typing in the fee field asks the manager for
 * a new win amount, and the DROP CHALLENGE button calls its DropChallange. The manager also gets
 * the list holder together with a function that makes one row, so it can add challenges later.
 * Nothing here shows the page: the caller gets it back hidden.
 */
#include "app/scenes/challenge_screen.h"

#include <string>
#include <utility>
#include <vector>

#include "app/lobby/challange_manager.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/ui/dropdown.h"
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

// Texts in the order the manager fills them: win amount, fee, challenger, mode.
GameObject* ChallengeRow(GameObject* holder) {
    auto* row = engine::CreateUiObject("ChallengeRow", holder);
    PaintRounded(row, kRow);
    // Minimum and preferred height are both 170, so a layout group has no range in which to
    // squeeze a row.
    row->AddComponent<engine::LayoutElement>()->SetPreferredHeight(170).SetMinHeight(170);
    Label(Box("WinAmount", row, 24, 50, 220, 60), "", 40, pal::kGold, TextAnchor::MiddleLeft, true);
    Label(Box("EntryFee", row, 250, 50, 200, 60), "", 36, Color::white(), TextAnchor::MiddleLeft, true);
    Label(Box("Owner", row, 24, 116, 420, 40), "", 24, kMuted, TextAnchor::MiddleLeft);
    Label(Box("GameMode", row, 460, 116, 260, 40), "", 26, Color::white(), TextAnchor::MiddleLeft);
    // The fixed captions are created after the four values although they sit above them. Creating
    // them earlier would push WinAmount, EntryFee, Owner and GameMode out of the first four places
    // the manager relies on.
    Label(Box("WinCaption", row, 24, 14, 220, 36), "Winner takes", 22, kMuted, TextAnchor::MiddleLeft);
    Label(Box("FeeCaption", row, 250, 14, 200, 36), "Entry", 22, kMuted, TextAnchor::MiddleLeft);
    TextButton("Action", row, 700, 45, 276, 80, "ACCEPT", pal::kConfirm, 28);
    return row;
}

// Hands its label and window back through the two Ref parameters, which are the manager's own
// fields, so the manager can fill and show the popup without a lookup by name.
GameObject* Popup(std::string name, GameObject* screen, Ref<Text>& text, Ref<GameObject>& dialog) {
    GameObject* body = nullptr;
    auto* popup = kit::Window(std::move(name), screen, 760, 400, pal::kWindow, pal::kShade, &body);
    auto* label = Label(Box("Text", body, 40, 40, 680, 200), "", 38, Color::white(), TextAnchor::MiddleCenter, true);
    label->SetWordWrap(true);
    text = Ref<Text>(label);
    kit::Hides(TextButton("Ok", body, 240, 280, 280, 90, "OK", pal::kAction), popup);
    dialog = Ref<GameObject>(popup);
    return popup;
}

}  // namespace

ChallengeScreenObjects BuildChallengeScreen(GameObject* layer) {
    ChallengeScreenObjects out;
    auto* screen = Fill("Challenges", layer);
    // Wired before it is first shown: its first start begins the poll.
    screen->SetActive(false);
    Paint(screen, pal::kBackground, true);
    auto* m = screen->AddComponent<ChallangeManager>();
    out.screen = screen;
    out.manager = m;

    kit::BackHeader(screen, "Challenges", screen);

    auto* form = Box("Form", screen, 40, 170, kCardWidth, 470);
    PaintRounded(form, pal::kCard);
    Label(Box("ModeCaption", form, 30, 20, 400, 40), "Game mode", 26, kMuted, TextAnchor::MiddleLeft);
    auto* modeObject = Box("GameMode", form, 30, 64, kCardWidth - 60, 100);
    auto* modeImage = PaintRounded(modeObject, pal::kField, true);
    auto* mode = modeObject->AddComponent<engine::Dropdown>();
    mode->SetTargetGraphic(modeImage);
    mode->SetCaptionText(
        Label(Box("Label", modeObject, 30, 0, kCardWidth - 120, 100), "", 38, pal::kInk, TextAnchor::MiddleLeft));
    // This label is a style sample for the dropdown's items, so it is hidden once made.
    auto* itemStyle = Label(Box("ItemText", modeObject, 0, 0, 10, 10), "", 38, Color::white(), TextAnchor::MiddleLeft);
    itemStyle->gameObject()->SetActive(false);
    mode->SetItemText(itemStyle);
    mode->AddOptions(std::vector<std::string>{"Ludo Classic", "Ludo Skill", "Ludo Timer"});
    m->gamemode = Ref<engine::Dropdown>(mode);

    // Two equal columns with three gaps of 30: the second starts at 60 + half and ends 30 short of
    // the card's right edge.
    const float half = (kCardWidth - 90) / 2;
    Label(Box("FeeCaption", form, 30, 180, half, 40), "Entry fee (₹)", 26, kMuted, TextAnchor::MiddleLeft);
    auto* fee =
        kit::Input("EntryFee", form, 30, 224, half, "10 or more", engine::InputField::ContentType::IntegerNumber);
    Ref<ChallangeManager> manager(m);
    // The listener keeps a Ref and tests it on each change, so a change that arrives when there is
    // no manager does nothing.
    fee->onValueChanged.AddListener(
        [manager](std::string) {
            if (manager) manager->CalculateWinAmount();
        },
        "CalculateWinAmount");
    m->entryfee = Ref<engine::InputField>(fee);
    Label(Box("WinCaption", form, 60 + half, 180, half, 40), "Winner takes (₹)", 26, kMuted, TextAnchor::MiddleLeft);
    auto* win = kit::Input("WinAmount", form, 60 + half, 224, half, "");
    win->readOnly = true;
    m->winamount = Ref<engine::InputField>(win);
    Bind(TextButton("Drop", form, 30, 360, kCardWidth - 60, 90, "DROP CHALLENGE", pal::kConfirm), m, "DropChallange",
         [](ChallangeManager& c) { c.DropChallange(); });

    Label(Box("ListCaption", screen, 40, 660, 600, 50), "Open challenges", 32, kMuted, TextAnchor::MiddleLeft, true);
    m->ludolistitemHolder = Ref<GameObject>(kit::VerticalList(screen, 40, 720, kCardWidth, 1160, 16));
    // The row builder itself is stored here, not a finished object; each call makes a new row
    // under the holder it is given.
    m->ludolistitemprefab = ChallengeRow;
    auto* empty = Box("NoDataFound", screen, 40, 900, kCardWidth, 100);
    Label(empty, "No open challenges right now.", 34, kMuted);
    empty->SetActive(false);
    m->noDataFound = Ref<GameObject>(empty);

    Popup("Dialog", screen, m->DialogText, m->Dialog);
    // The popups are made last so that they come after the list and form among the page's children
    // and cover them. Being children of the page, they disappear with it.
    out.acceptedPopup = Popup("ChallangeWindow", screen, m->ChallangeText, m->ChallangeWindow);
    return out;
}

}  // namespace orvistar
