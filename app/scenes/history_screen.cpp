/*
 * Builds a hidden full-page panel with three tabbed lists and a detail popup, and wires them to a
 * HistoryController on the same panel. The builder hands the controller its list holders,
 * row-making functions and popup texts, so the code here lays out empty labels and leaves the data
 * to the controller. HistoryTabs sits beside it and decides which list is visible; a tab tap goes
 * through Select, which switches the view first and then asks the controller for that list.
 * Widgets are reached later by child index, array position or object name, so creation order and
 * names matter as much as coordinates.
 */
#include "app/scenes/history_screen.h"

#include <array>
#include <string>
#include <utility>

#include "app/screens/history_controller.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/ui/layout.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::Ref;
using engine::Text;
using engine::TextAnchor;
using kit::Box;
using kit::Label;
using kit::PaintRounded;
using kit::TextButton;

namespace {

// Leaves 40 units free on each side, matching the x of 40 at which the tabs and lists start.
constexpr float kListWidth = kit::kCanvasWidth - 80;
using palette::kMuted;

// The same value serves as preferred and minimum height, so a list with many rows cannot squeeze
// them.
GameObject* Row(std::string name, GameObject* holder, float height) {
    auto* row = engine::CreateUiObject(std::move(name), holder);
    PaintRounded(row, palette::kCard);
    row->AddComponent<engine::LayoutElement>()->SetPreferredHeight(height).SetMinHeight(height);
    return row;
}

// Children: 0 play time, 1 entry amount, 2 "viewmore" with the detail button.
GameObject* GameRow(GameObject* holder) {
    auto* row = Row("GameHistoryRow", holder, 140);
    Label(Box("PlayTime", row, 30, 20, 520, 100), "", 34, Color::white(), TextAnchor::MiddleLeft, true);
    auto* entry = Box("Entry", row, 560, 20, 180, 100);
    Label(entry, "", 36, palette::kGold, TextAnchor::MiddleCenter, true);
    auto* more = Box("viewmore", row, 770, 30, 200, 80);
    TextButton("Details", more, 0, 0, 200, 80, "DETAILS", palette::kAction, 28);
    // Added last so that it becomes child 3 and the indices listed above keep their meaning.
    Label(Box("EntryCaption", row, 560, 4, 180, 36), "Entry", 24, kMuted);
    return row;
}

// Children: 0 caption, 1 order id, 2 status, 3 amount.
GameObject* DepositRow(GameObject* holder) {
    auto* row = Row("DepositHistoryRow", holder, 150);
    Label(Box("Caption", row, 30, 10, 400, 40), "Deposit", 26, kMuted, TextAnchor::MiddleLeft);
    Label(Box("OrderId", row, 30, 56, 620, 70), "", 32, Color::white(), TextAnchor::MiddleLeft);
    Label(Box("Status", row, 660, 10, 300, 50), "", 30, kMuted, TextAnchor::MiddleRight, true);
    Label(Box("Amount", row, 660, 66, 300, 64), "", 40, palette::kGold, TextAnchor::MiddleRight, true);
    return row;
}

// Children: 0 caption, 1 status word, 2 amount, 3 details.
GameObject* WithdrawRow(GameObject* holder) {
    auto* row = Row("WithdrawHistoryRow", holder, 270);
    Label(Box("Caption", row, 30, 10, 400, 40), "Withdrawal", 26, kMuted, TextAnchor::MiddleLeft);
    Label(Box("Status", row, 660, 10, 300, 50), "", 32, Color::white(), TextAnchor::MiddleRight, true);
    Label(Box("Amount", row, 660, 66, 300, 64), "", 40, palette::kGold, TextAnchor::MiddleRight, true);
    // Ends at 56 + 200 = 256, inside the row's 270, and at x 650, just short of the status column
    // at 660. Longer text wraps within that width.
    auto* details = Label(Box("Details", row, 30, 56, 620, 200), "", 28, Color::white(), TextAnchor::UpperLeft);
    details->SetWordWrap(true);
    return row;
}

// The detail popup: caption and value per line; the values are returned.
GameObject* DetailPopup(GameObject* panel, std::array<Text*, 6>& values) {
    GameObject* body = nullptr;
    auto* popup = kit::Window("GameHistoryPopup", panel, 900, 860, palette::kWindow, palette::kShade, &body);
    Label(Box("Title", body, 30, 30, 840, 80), "Game Details", 46, palette::kGold, TextAnchor::MiddleCenter, true);
    const char* captions[] = {"Date", "Player", "Player ID", "Game ID", "Entry", "Winnings"};
    for (int i = 0; i < 6; ++i) {
        // Lines are 90 apart: the first starts at 140 and the sixth at 140 + 90 * 5 = 590, ending
        // at 670, which leaves room for the OK button at 720.
        const float y = 140 + 90.f * i;
        Label(Box(std::string(captions[i]) + "Caption", body, 50, y, 300, 80), captions[i], 32, kMuted,
              TextAnchor::MiddleLeft);
        // The slot in `values` follows the caption order, and BuildHistoryScreen assigns the texts
        // by that index, so reordering captions means reordering those assignments too.
        values[i] = Label(Box(std::string(captions[i]), body, 360, y, 500, 80), "", 34, Color::white(),
                          TextAnchor::MiddleLeft, true);
    }
    return popup;
}

// Shows one list and lights its tab; `reload` refreshes it.
class HistoryTabs : public engine::Component {
public:
    std::array<Ref<GameObject>, 3> lists;
    std::array<Ref<engine::Image>, 3> tabs;
    Ref<HistoryController> controller;

    // Tabs are numbered 0 games, 1 deposits, 2 withdrawals, the same order as `lists` and `tabs`.
    void Select(int tab, bool reload) {
        for (int i = 0; i < 3; ++i) {
            if (lists[i]) lists[i]->SetActive(i == tab);
            if (tabs[i]) tabs[i]->color = i == tab ? palette::kAction : palette::kCard;
        }
        auto* c = controller.get();
        // The switch above has already happened, so the tab still changes when no reload is wanted
        // or the controller is gone.
        if (!reload || !c) return;
        if (tab == 0) c->CallGameHistory();
        if (tab == 1) c->CallDepositHistory();
        if (tab == 2) c->CallWithdrawHistorY();
    }

    // The first showing loads through the controller's start; later ones
    // fetch the games again.
    void OnEnable() override {
        // Reads `shown_` before it is set: false on the first showing, true on later ones. Every
        // showing returns to the games tab, whichever was open before.
        Select(0, shown_);
        shown_ = true;
    }

private:
    bool shown_ = false;
};

}  // namespace

HistoryScreenObjects BuildHistoryScreen(GameObject* layer) {
    HistoryScreenObjects out;
    auto* panel = kit::Fill(kHistoryScreenName, layer);
    kit::Paint(panel, palette::kBackground, true);
    // Hidden before the components are added, so OnEnable waits for a real opening. Running during
    // the build, it would find no lists and set `shown_` too early, making the first opening fetch
    // the games a second time.
    panel->SetActive(false);
    out.panel = panel;
    auto* c = panel->AddComponent<HistoryController>();
    out.controller = c;

    kit::CloseHeader(panel, "History");

    auto* tabs = panel->AddComponent<HistoryTabs>();
    tabs->controller = Ref<HistoryController>(c);
    const char* names[] = {"GamesTab", "DepositsTab", "WithdrawalsTab"};
    const char* captions[] = {"GAMES", "DEPOSITS", "WITHDRAWALS"};
    // Three tabs and two gaps of 20 fill the list width exactly: the last tab ends at 40 + 3 *
    // tabWidth + 40, which is 40 + kListWidth.
    const float tabWidth = (kListWidth - 40) / 3;
    for (int i = 0; i < 3; ++i) {
        auto* tab =
            TextButton(names[i], panel, 40 + i * (tabWidth + 20), 190, tabWidth, 100, captions[i], palette::kCard, 32);
        tabs->tabs[i] = Ref<engine::Image>(tab->GetComponent<engine::Image>());
        Ref<HistoryTabs> self(tabs);
        // `i` is captured by value because the loop variable is gone by the time of a tap; the Ref
        // is tested in case the component no longer exists.
        tab->onClick.AddListener([self, i] {
            if (self) self->Select(i, true);
        });
    }
    // The older win and loss filter, which the controller hides.
    auto* filters = Box("Tabs", panel, 40, 300, kListWidth, 80);
    c->winBtn = Ref<engine::Button>(TextButton("WinBtn", filters, 0, 0, 300, 80, "WINS", palette::kAction, 28));
    c->lossBtn = Ref<engine::Button>(TextButton("LossBtn", filters, 320, 0, 300, 80, "LOSSES", palette::kAction, 28));
    kit::Bind(c->winBtn.get(), c, "ShowWins", [](HistoryController& h) { h.ShowWins(); });
    kit::Bind(c->lossBtn.get(), c, "ShowLosses", [](HistoryController& h) { h.ShowLosses(); });

    GameObject* holders[3];
    for (int i = 0; i < 3; ++i) {
        // The list's top at 320 falls inside the filter bar's 300 to 380, so the two share space.
        // The height leaves 40 units free at the bottom.
        holders[i] = kit::VerticalList(panel, 40, 320, kListWidth, kit::kCanvasHeight - 360, 16);
        holders[i]->parent()->SetName(std::string(names[i]) + "List");
        // Rows go into the holder, but the tab toggles its parent, so the whole list disappears
        // and not just its content.
        tabs->lists[i] = Ref<GameObject>(holders[i]->parent());
    }
    c->gamehistorylistitemHolder = Ref<GameObject>(holders[0]);
    c->tanshistorylistitemHolder = Ref<GameObject>(holders[1]);
    c->withdrawhistorylistitemHolder = Ref<GameObject>(holders[2]);
    // These are functions, not objects: calling one creates a fresh row under the holder passed to
    // it. Whoever fills the row relies on the child order noted above each function.
    c->gamehistoryprefab = GameRow;
    c->trasactionhistoryprefab = DepositRow;
    c->withdrawhistoryprefab = WithdrawRow;

    std::array<Text*, 6> values{};
    auto* popup = DetailPopup(panel, values);
    c->gameHistoryPopup = Ref<GameObject>(popup);
    c->popupDate = Ref<Text>(values[0]);
    c->popupUserID = Ref<Text>(values[1]);
    c->popupPlayerID = Ref<Text>(values[2]);
    c->popupGameID = Ref<Text>(values[3]);
    c->popupEntryAmount = Ref<Text>(values[4]);
    c->popupWinningAmount = Ref<Text>(values[5]);
    // Finds the popup's content by the name "Body", so renaming that child would break this
    // lookup.
    auto* close = TextButton("Ok", popup->FindChild("Body"), 330, 720, 240, 90, "OK", palette::kAction);
    kit::Bind(close, c, "ClosePopup", [](HistoryController& h) { h.ClosePopup(); });
    out.popup = popup;
    return out;
}

// Finds the panel by the same constant BuildHistoryScreen names it with.
bool OpenHistoryScreen() { return kit::OpenPanel<>(kHistoryScreenName); }

}  // namespace orvistar
