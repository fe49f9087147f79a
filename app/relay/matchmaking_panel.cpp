/*
 * Draws two pieces of interface and wires them to the components that run them.
 * BuildMatchmakingPanel makes backdrop and card first, then the slots, the room code row, the
 * cancel controls and the two notices, and leaves a Ref to the parts that change later in
 * SetMyData or ControlAvatars. Clicks travel the other way, from the buttons' listeners into
 * ControlAvatars. EnsureConnectionLostDialog makes a separate canvas and shares its controller
 * through GameManager, which is also how a later call finds it.
 */
#include "app/relay/matchmaking_panel.h"

#include <string>

#include "app/ludo/game_manager.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/core/engine.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::Ref;
using engine::TextAnchor;
using namespace kit;
using namespace palette;
namespace mp = matchmaking_panel;

namespace {

constexpr Color kSlot = Color::Rgb(24, 40, 78);

// A centred w x h box over its parent (the card or the screen).
GameObject* Centred(std::string name, GameObject* parent, float w, float h, float dy = 0) {
    auto* go = engine::CreateUiObject(std::move(name), parent);
    Place(go, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, dy}, {w, h});
    return go;
}

// A message over the card with one OK control; built hidden.
GameObject* Notice(std::string name, GameObject* card, engine::Text** text, std::function<void()> ok) {
    // The returned object is this card-filling backdrop, so hiding it hides body, text and button
    // together. The label goes out through `text`, still empty, for the caller to fill.
    auto* dim = Fill(std::move(name), card);
    Paint(dim, kShade, true);
    auto* body = Centred("Body", dim, 720, 320);
    PaintRounded(body, kWindow, true);
    *text = Label(Box("Text", body, 30, 30, 660, 150), "", 36);
    auto* button = TextButton("OK", body, 260, 210, 200, 80, "OK", kAction);
    button->onClick.AddListener(std::move(ok), "CloseNotice");
    dim->SetActive(false);
    return dim;
}

}  // namespace

SetMyData* BuildMatchmakingPanel(GameObject* parent) {
    auto* root = Fill("MatchPlayer", parent);
    Paint(root, kShade, true);
    auto* data = root->AddComponent<SetMyData>();
    auto* panel = root->AddComponent<ControlAvatars>();
    data->controlAvatars = Ref<ControlAvatars>(panel);
    // Both components name the same root, so either can show or hide the whole panel.
    data->matchCanvas = Ref<GameObject>(root);
    panel->matchPlayersCanvas = Ref<GameObject>(root);
    // The cancel and OK callbacks keep this Ref instead of the raw pointer and test it at the
    // click, so a click after the component is gone does nothing.
    Ref<ControlAvatars> self(panel);

    auto* card = Centred("Card", root, mp::kCardWidth, mp::kCardHeight);
    PaintRounded(card, kWindow, true);
    Label(Box("Title", card, 0, 24, mp::kCardWidth, 60), mp::kTitle, 40, kGold, TextAnchor::MiddleCenter, true);

    // The player.
    auto* me = Box("Me", card, 40, 110, 220, 280);
    data->avatar = Ref<engine::Image>(PaintRounded(Box("Avatar", me, 10, 0, 200, 200), kCard));
    data->playerName = Ref<engine::Text>(
        Label(Box("Name", me, 0, 215, 220, 50), "", 30, Color::white(), TextAnchor::MiddleCenter, true));
    Label(Box("VS", card, 262, 170, 90, 80), "VS", 44, kGold, TextAnchor::MiddleCenter, true);

    // The opponent slots: the waiting frame holds the invite control; the
    // opponent's box is drawn over the frame once someone takes the slot.
    for (int i = 0; i < 3; ++i) {
        // Slots are 180 wide with a gap of 16: x is 360, 556 and 752, so the last one ends at 932
        // inside the 960 card. Object names count from 1, the lists below from 0.
        const float x = 360 + i * 196.f;
        const std::string n = std::to_string(i + 1);
        auto* waiting = Box("Waiting" + n, card, x, 110, 180, 280);
        PaintRounded(waiting, kSlot);
        Label(Box("Text", waiting, 0, 60, 180, 60), mp::kWaiting, 26, kMuted);
        auto* invite = TextButton("Invite", waiting, 20, 200, 140, 60, "INVITE", kAction, 24);
        Bind(invite, panel, "ShareCode", [](auto& t) { t.ShareCode(); });
        // Five lists grow once per pass, so one index reaches the frame, invite button, picture,
        // name and box of the same opponent. Leaving out a push for one slot would shift the later
        // ones.
        panel->OppoProgressBar.emplace_back(waiting);
        panel->InviteToJoinButtons.emplace_back(invite->gameObject());

        auto* box = Box("Opponent" + n, card, x, 110, 180, 280);
        PaintRounded(box, kCard);
        panel->OppoAvatarImage.emplace_back(PaintRounded(Box("Avatar", box, 10, 10, 160, 160), kSlot));
        panel->OppoName.emplace_back(
            Label(Box("Name", box, 0, 190, 180, 60), "", 26, Color::white(), TextAnchor::MiddleCenter, true));
        box->SetActive(false);
        panel->OppoAvatar.emplace_back(box);
    }

    // The private room's code.
    auto* code = Box("RoomID", card, 40, 420, mp::kCardWidth - 80, 130);
    PaintRounded(code, kCard);
    Label(Box("Caption", code, 30, 10, 300, 40), "ROOM CODE", 26, kMuted, TextAnchor::MiddleLeft);
    // Starts on kFetchingCode, so the row has something to show before a code is set.
    panel->RoomIDText = Ref<engine::Text>(Label(Box("Code", code, 30, 50, 360, 70), ControlAvatars::kFetchingCode, 48,
                                                kGold, TextAnchor::MiddleLeft, true));
    Bind(TextButton("Share", code, 440, 30, 190, 76, "SHARE", kAction, 30), panel, "ShareCode",
         [](auto& t) { t.ShareCode(); });
    auto* start = TextButton("StartPrivate", code, 650, 30, 190, 76, "START", kConfirm, 30);
    // Drawn but not pressable until it is enabled through startButtonPrivate.
    start->SetInteractable(false);
    panel->startButtonPrivate = Ref<engine::Button>(start);
    code->SetActive(false);
    panel->RoomIDObject = Ref<GameObject>(code);

    // Back (the search screens' cancel) and the private room's cancel.
    auto cancel = [self] {
        // One callback serves both cancel controls below, so either ends the search in the same
        // way.
        if (self) self->CancelWaitingForPlayer();
    };
    auto* back = TextButton("BackButton", card, 40, 600, 260, 90, "CANCEL", kAlert);
    back->onClick.AddListener(cancel, "CancelWaitingForPlayer");
    back->gameObject()->SetActive(false);
    // The back button is reached through SetMyData and the other cancel through ControlAvatars;
    // both start hidden, so each can be shown without the other.
    data->backButton = Ref<GameObject>(back->gameObject());
    // 960 - 300 = 660, which with the width of 260 leaves a margin of 40 on the right, the same as
    // the back button's on the left.
    auto* cancelButton = TextButton("CancelButton", card, mp::kCardWidth - 300, 600, 260, 90, "CANCEL", kAlert);
    cancelButton->onClick.AddListener(cancel, "CancelWaitingForPlayer");
    cancelButton->gameObject()->SetActive(false);
    panel->CancelButton = Ref<GameObject>(cancelButton->gameObject());

    // The two messages; each OK ends the search and closes the panel.
    engine::Text* failedText = nullptr;
    auto* failed = Notice("FailedToJoinRoom", card, &failedText, [self] {
        if (!self) return;
        // The window has its own active flag, which hiding the panel would not reset; left on, it
        // would still cover the card when the panel is shown again.
        if (self->FailedToJoinRoomWindow) self->FailedToJoinRoomWindow->SetActive(false);
        self->CancelWaitingForPlayer();
    });
    panel->FailedToJoinRoomWindow = Ref<GameObject>(failed);
    // This text stays empty here so that it can be set per failure, while the other notice gets
    // its one fixed text below.
    panel->FailedToJoinRoomText = Ref<engine::Text>(failedText);
    engine::Text* cantText = nullptr;
    auto* cant = Notice("CantPlayNow", card, &cantText, [self] {
        if (!self) return;
        if (self->cantPlayNowOppo) self->cantPlayNowOppo->SetActive(false);
        self->CancelWaitingForPlayer();
    });
    cantText->SetText(mp::kCantPlayNow);
    panel->cantPlayNowOppo = Ref<GameObject>(cant);

    root->SetActive(false);
    return data;
}

ConnectionLostController* EnsureConnectionLostDialog() {
    if (auto* existing = GameManager::Instance().connectionLost.get()) return existing;
    auto [canvas, page] = MakePortraitPage();
    canvas->SetName("ConnectionLost");
    engine::GetRectTransform(page)->SetSizeDelta({kCanvasWidth, kCanvasHeight});
    auto* controller = canvas->AddComponent<ConnectionLostController>();
    GameObject* body = nullptr;
    auto* dialog = Window("Dialog", page, 760, 420, kWindow, kShade, &body);
    Label(Box("Title", body, 20, 30, 720, 70), "Connection lost", 44, Color::white(), TextAnchor::MiddleCenter, true);
    Label(Box("Text", body, 20, 110, 720, 130), "Check your internet connection and open the app again.", 32, kMuted);
    Bind(TextButton("Exit", body, 260, 290, 240, 90, "EXIT", kAlert), controller, "closeApp",
         [](auto& t) { t.closeApp(); });
    // The controller sits on the canvas object but its `canvas` names the dialog window, so
    // switching the dialog off leaves the controller's own object active.
    controller->canvas = Ref<GameObject>(dialog);
    // Known at once, before its first frame.
    GameManager::Instance().connectionLost = Ref<ConnectionLostController>(controller);
    // Keeps the object behind GameManager's reference alive through scene loads, so the check at
    // the top goes on finding it.
    engine::DontDestroyOnLoad(canvas);
    return controller;
}

}  // namespace orvistar
