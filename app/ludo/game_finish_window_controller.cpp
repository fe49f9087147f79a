/*
 * Shows the result of a match, reports the local player's outcome, and builds the window itself in
 * code. BuildGameFinishWindow creates the objects and fills the controller's row lists, which run
 * in parallel: one index means the same row in each. showWindow clears those rows, places the
 * finished players and then the others, decides win or loss by the local player's id, and sends
 * the win report and the history through LudoResultRequests. The flags forceLoss and WonApicalled
 * carry state between calls.
 */
#include "app/ludo/game_finish_window_controller.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_result_requests.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"
#include "engine/render/procedural.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace orvistar {

namespace {

// Held per runtime and shared by the windows in it, so the source can be set before a window
// exists.
struct NicknameSlot {
    GameFinishWindowController::NicknameSource source;
};

// Gives null for an index outside the list as well as for an empty reference, so a window with
// fewer names, images or marks than rows still works.
template <class T>
T* At(const std::vector<engine::Ref<T>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[i].get() : nullptr;
}

void SetActive(const std::vector<engine::Ref<engine::GameObject>>& list, int i, bool active) {
    if (auto* go = At(list, i)) go->SetActive(active);
}

using engine::TrueFalse;

}  // namespace

void GameFinishWindowController::SetRelayNicknameSource(NicknameSource source) {
    engine::Runtime::Current().State<NicknameSlot>().source = std::move(source);
}

// Prefers the id known to the result requests and falls back to the second "|" field of the relay
// nickname. "Ann|42|x" has bars at 3 and 6, so two characters from position 4 give "42"; "Ann|42"
// has no second bar and gives the rest, also "42". A nickname without a bar gives an empty id,
// which callers treat as unknown.
std::string GameFinishWindowController::LocalPlayerId() {
    std::string pid = resultapi::LocalPlayerId();
    if (!pid.empty()) return pid;
    const auto& source = engine::Runtime::Current().State<NicknameSlot>().source;
    if (!source) return "";
    std::optional<std::string> nickname = source();
    if (!nickname) return "";
    const auto first = nickname->find('|');
    if (first == std::string::npos) return "";
    const auto next = nickname->find('|', first + 1);
    return nickname->substr(first + 1, next == std::string::npos ? std::string::npos : next - first - 1);
}

void GameFinishWindowController::Start() {
    // A window opened before its first frame keeps its rows.
    if (shown_) return;
    for (auto& row : AvatarsMain)
        if (row) row->SetActive(false);
}

// Leaving the room does not close the window or change the result.
void GameFinishWindowController::OnLeftRoom() {
    engine::Log("[GameFinishWindow] OnLeftRoom ignored. PlayFabManager controls reconnect/leave flow.");
}

void GameFinishWindowController::OnJoinedLobby() { engine::Log("[GameFinishWindow] OnJoinedLobby ignored."); }

LudoResultRequests* GameFinishWindowController::Requests() {
    // Kept after the first lookup; an emptied reference is looked up again on the next call.
    if (!resultRequests) resultRequests = LudoResultRequests::ForScene();
    return resultRequests.get();
}

// Switches the highlight on but never off, and leaves the old picture when the player has no
// avatar, so showWindow must reset the row first.
void GameFinishWindowController::FillRow(int row, const PlayerObject& player, const std::string& localId) {
    SetActive(AvatarsMain, row, true);
    if (player.avatar)
        if (auto* image = At(AvatarsImage, row)) image->SetSprite(player.avatar);
    if (auto* name = At(Names, row)) name->SetText(player.name);
    if (!localId.empty() && player.id == localId) SetActive(Backgrounds, row, true);
}

// The order matters: rows are cleared before they are filled, and the outcome is settled before
// the history is sent, because the history carries `won` and WinM.
void GameFinishWindowController::showWindow(const PlayerList& playersFinished, const PlayerList& otherPlayers,
                                            int firstPlacePrize, int secondPlacePrize,
                                            const PlayerList& /*playerObjects*/) {
    shown_ = true;
    // Taken and reset at once, so a forced loss counts for this showing and not for a later one.
    const bool lostByQuitting = forceLoss;
    forceLoss = false;
    engine::Log("[RESULT UI] showWindow called. playersFinished=" + std::to_string(playersFinished.size()) +
                " otherPlayers=" + std::to_string(otherPlayers.size()));

    const int rows = static_cast<int>(AvatarsMain.size());
    for (int i = 0; i < rows; ++i) {
        SetActive(AvatarsMain, i, false);
        SetActive(Backgrounds, i, false);
        // Rows start without a place mark except the first.
        SetActive(placeIndicators, i, i == 0);
        if (auto* name = At(Names, i)) name->SetText("");
    }

    auto& gm = GameManager::Instance();
    // League matches show "0" for both prizes, whatever amounts were passed.
    if (auto* first = At(prizeText, 0)) first->SetText(gm.isLeague ? "0" : std::to_string(firstPlacePrize));
    if (auto* second = At(prizeText, 1)) second->SetText(gm.isLeague ? "0" : std::to_string(secondPlacePrize));

    if (Window) Window->SetActive(true);

    const std::string localId = LocalPlayerId();
    // The check for an empty id matters: without it, an unknown local player would match a player
    // whose id is also empty.
    auto isMe = [&](const PlayerObject& p) { return !localId.empty() && p.id == localId; };

    // Counts places, not filled rows: a null player leaves its row hidden but still uses it up, so
    // the ranks below do not move up. With one finished player and three others, the others take
    // rows 1, 2 and 3.
    int handled = 0;
    for (int r = 0; r < static_cast<int>(playersFinished.size()) && r < rows; ++r, ++handled) {
        const auto& player = playersFinished[r];
        if (!player) continue;
        FillRow(r, *player, localId);
        engine::Log("[RESULT UI] Rank " + std::to_string(r + 1) + " id=" + player->id + " name=" + player->name +
                    " isMe=" + TrueFalse(isMe(*player)));
    }
    for (int j = 0; j < static_cast<int>(otherPlayers.size()); ++j) {
        const int row = handled + j;
        if (row >= rows) break;
        const auto& player = otherPlayers[j];
        if (!player) continue;
        FillRow(row, *player, localId);
        // Matters when nobody finished: two or more others then start at row 0, and this removes
        // the first-place mark that the reset left there. A single other player keeps it.
        if (otherPlayers.size() > 1) SetActive(placeIndicators, row, false);
        engine::Log("[RESULT UI] Other Rank " + std::to_string(row + 1) + " id=" + player->id +
                    " name=" + player->name + " isMe=" + TrueFalse(isMe(*player)));
    }

    // A win needs the local player at the front of the finished list. An unknown id, an empty
    // front entry or a forced loss makes it a loss.
    const bool won =
        !playersFinished.empty() && playersFinished.front() && isMe(*playersFinished.front()) && !lostByQuitting;
    if (won) {
        status = "win";
        // The reported amount comes from the game manager, not from the argument shown in the
        // window.
        WinM = gm.firstplaceprize;
        if (!WonApicalled) {
            // Taken before sending, so a second showWindow cannot send again.
            WonApicalled = true;
            engine::Ref<GameFinishWindowController> self(this);
            // The reference is tested because the answer may arrive after the window has been
            // destroyed.
            auto credited = [self] {
                if (self) self->WonApicalled = true;
            };
            Requests()->SendWindowWinReport(WinM, Wintype, credited);
        }
        engine::Log("[RESULT UI] Local status = win");
    } else {
        WinM = 0;
        status = "loss";
        engine::Log("[RESULT UI] Local status = loss");
    }

    // Sent for a loss as well, then with an amount of 0; skipped when the game manager says the
    // history was already called.
    if (!gm.Historycalled) Requests()->SendWindowHistory(won, WinM);
}

// ---- the window built in code ----

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector2;

constexpr Color kGold = palette::kResultGold;
constexpr Color kGoldLine = palette::kResultGoldLine;
constexpr Color kPanelTop{0.07f, 0.24f, 0.13f, 0.97f};
constexpr Color kPanelBottom{0.02f, 0.09f, 0.05f, 0.98f};
constexpr Color kRowColor{0, 0, 0, 0.30f};
constexpr Color kHighlight{0.831f, 0.686f, 0.216f, 0.55f};
constexpr Color kExitFill = palette::kResultExitFill;
constexpr Color kShareFill = palette::kResultDarkFill;

using kit::Place;
using kit::Stretch;

engine::Image* AddImage(GameObject* go, Color color, std::shared_ptr<engine::Sprite> sprite, bool catchesTouches) {
    return kit::Paint(go, std::move(sprite), color, catchesTouches);
}

// One line that never wraps.
engine::Text* AddText(GameObject* go, std::string text, int size, bool bold, Color color,
                      engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter) {
    auto* t = kit::Label(go, std::move(text), size, color, alignment, bold);
    t->SetWordWrap(false);
    return t;
}

// Places a button along the parent's bottom edge, with xMin and xMax as fractions of its width: on
// the 940 wide panel, 0.07 to 0.47 gives 376.
engine::Button* AddButton(GameObject* parent, const char* name, const char* label, float xMin, float xMax, Color fill,
                          bool goldEdge, const std::shared_ptr<engine::Sprite>& rounded) {
    GameObject* go = engine::CreateUiObject(name, parent);
    auto* rt = engine::GetRectTransform(go);
    rt->SetAnchors({xMin, 0}, {xMax, 0});
    rt->SetPivot({0.5f, 0});
    // Offsets of 50 and 170 from the bottom make the button 120 high.
    rt->SetOffsetMin({0, 50});
    rt->SetOffsetMax({0, 170});
    if (goldEdge) {
        GameObject* edge = engine::CreateUiObject("Edge", go);
        Stretch(edge);
        AddImage(edge, kGold, rounded, false);
    }
    GameObject* fillObject = engine::CreateUiObject("Fill", go);
    // With a gold edge the fill is inset by 4, so the full-size gold image beneath shows as a thin
    // rim.
    Stretch(fillObject, goldEdge ? 4 : 0);
    auto* fillImage = AddImage(fillObject, fill, rounded, true);
    GameObject* labelObject = engine::CreateUiObject("Label", go);
    Stretch(labelObject);
    AddText(labelObject, label, 40, true, kGold);
    auto* button = go->AddComponent<engine::Button>();
    // The fill is the part that catches touches, so it also serves as the button's target graphic.
    button->SetTargetGraphic(fillImage);
    return button;
}

}  // namespace

GameFinishWindowView BuildGameFinishWindow(GameObject* parent, int rows) {
    // Four rows are what the panel holds: the fourth ends 1090 below the top and the buttons begin
    // at 1170 of 1340. A fifth would reach 1280 and cover them.
    rows = std::clamp(rows, 1, 4);
    namespace proc = engine::procedural;
    // The slice border equals the corner radius, so the corners keep their shape at any size.
    auto rounded = proc::SlicedSprite(proc::RoundedRect(64, 64, 24), 24);
    auto circle = engine::Sprite::FromTexture(proc::Circle(128));
    auto panelSprite = proc::SlicedSprite(proc::VerticalGradient(128, 256, kPanelTop, kPanelBottom, 40), 40);

    GameFinishWindowView view;
    GameObject* root = engine::CreateUiObject("GameFinishWindow", parent);
    // Built inactive: the match controller opens it.
    root->SetActive(false);
    Stretch(root);
    root->AddComponent<engine::CanvasGroup>();
    view.root = root;

    GameObject* window = engine::CreateUiObject("Window", root);
    Stretch(window);
    // A second switch below the root. showWindow turns on just this one, so the root has to be
    // activated separately for the window to be seen.
    window->SetActive(false);

    GameObject* dim = engine::CreateUiObject("Dim", window);
    Stretch(dim);
    // Catches touches across the whole window, so taps beside the panel do not reach what lies
    // behind it.
    AddImage(dim, Color{0, 0, 0, 0.62f}, nullptr, true);

    GameObject* panel = engine::CreateUiObject("Panel", window);
    Place(panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 20}, {940, 1340});
    AddImage(panel, Color::white(), panelSprite, true);

    GameObject* line = engine::CreateUiObject("GoldLine", panel);
    // Anchored to both sides, so the width of -80 means 80 less than the panel: 860, with 40 free
    // on each side.
    Place(line, {0, 1}, {1, 1}, {0.5f, 1}, {0, -12}, {-80, 5});
    AddImage(line, kGoldLine, nullptr, false);

    GameObject* title = engine::CreateUiObject("Title", panel);
    Place(title, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -40}, {860, 110});
    view.title = AddText(title, "Game Over", 72, true, kGold);

    GameObject* prizes = engine::CreateUiObject("Prizes", panel);
    Place(prizes, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -170}, {860, 150});
    std::vector<engine::Ref<engine::Text>> prizeTexts;
    const char* prizeNames[2] = {"FirstPrize", "SecondPrize"};
    const char* prizeLabels[2] = {"1st Prize", "2nd Prize"};
    for (int i = 0; i < 2; ++i) {
        GameObject* box = engine::CreateUiObject(prizeNames[i], prizes);
        auto* rt = engine::GetRectTransform(box);
        // The boxes take 48% each of the 860 width, about 413, with a gap of about 34 between
        // them.
        rt->SetAnchors({i == 0 ? 0.0f : 0.52f, 0}, {i == 0 ? 0.48f : 1.0f, 1});
        rt->SetOffsetMin({0, 0});
        rt->SetOffsetMax({0, 0});
        AddImage(box, kRowColor, rounded, false);
        GameObject* label = engine::CreateUiObject("Label", box);
        Place(label, {0, 0.5f}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        AddText(label, prizeLabels[i], 34, false, Color{1, 1, 1, 0.85f});
        GameObject* value = engine::CreateUiObject("Value", box);
        Place(value, {0, 0}, {1, 0.55f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        prizeTexts.emplace_back(AddText(value, "0", 56, true, kGold));
    }

    auto* controller = root->AddComponent<GameFinishWindowController>();
    controller->Window = window;
    // Index 0 is the first prize and index 1 the second, as showWindow expects.
    controller->prizeText = prizeTexts;
    for (int i = 0; i < rows; ++i) {
        GameObject* row = engine::CreateUiObject("Row" + std::to_string(i + 1), panel);
        // Rows are 170 high and start every 190, which leaves gaps of 20: the third row (i = 2)
        // starts 730 below the panel's top.
        Place(row, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -350.0f - 190.0f * i}, {860, 170});
        AddImage(row, kRowColor, rounded, false);

        GameObject* background = engine::CreateUiObject("Background", row);
        Stretch(background);
        AddImage(background, kHighlight, rounded, false);

        GameObject* place = engine::CreateUiObject("Place", row);
        Place(place, {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {75, 0}, {100, 100});
        AddImage(place, kGold, circle, false);
        // Each row's mark reads "1st"; showWindow decides which row may show it.
        GameObject* placeLabel = engine::CreateUiObject("Label", place);
        Stretch(placeLabel);
        AddText(placeLabel, "1st", 34, true, Color{0.06f, 0.2f, 0.11f, 1});

        GameObject* avatar = engine::CreateUiObject("Avatar", row);
        Place(avatar, {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {210, 0}, {124, 124});
        auto* avatarImage = AddImage(avatar, Color{0.75f, 0.8f, 0.77f, 1}, circle, false);
        avatarImage->preserveAspect = true;

        GameObject* name = engine::CreateUiObject("Name", row);
        auto* nameRect = engine::GetRectTransform(name);
        nameRect->SetAnchors({0, 0}, {1, 1});
        // The avatar is 124 wide around 210 and ends at 272, so a name starting at 300 stays clear
        // of it.
        nameRect->SetOffsetMin({300, 0});
        nameRect->SetOffsetMax({-30, 0});
        auto* nameText = AddText(name, "", 46, true, Color::white(), engine::TextAnchor::MiddleLeft);

        // The five lists must grow together, since showWindow addresses a row by one index and
        // takes the number of rows from AvatarsMain.
        controller->AvatarsMain.emplace_back(row);
        controller->AvatarsImage.emplace_back(avatarImage);
        controller->Names.emplace_back(nameText);
        controller->Backgrounds.emplace_back(background);
        controller->placeIndicators.emplace_back(place);
    }

    // The buttons get no click handlers here; they are handed back in the view for the caller to
    // bind.
    view.exitButton = AddButton(panel, "Exit", "EXIT", 0.07f, 0.47f, kExitFill, false, rounded);
    view.shareButton = AddButton(panel, "Share", "SHARE", 0.53f, 0.93f, kShareFill, true, rounded);
    view.controller = controller;
    return view;
}

}  // namespace orvistar
