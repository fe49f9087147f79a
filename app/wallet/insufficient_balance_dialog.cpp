/*
 * Fills and opens the shortage popup of a scene. Show wires a root it has not seen last: Wire
 * finds the texts and the button, lays them out and adds the second button, and keeps weak
 * references to the popup and its texts in per-runtime state. Later calls with that root go
 * straight to the texts, which Money formats. The buttons act on the popup through a reference as
 * well, so a destroyed popup is left alone.
 */
#include "app/wallet/insufficient_balance_dialog.h"

#include "app/wallet/deposit_support.h"
#include "app/wallet/vantrix_deposit_manager.h"

#include <cfenv>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"

namespace orvistar {

using engine::GameObject;
using engine::Ref;
using engine::Text;

namespace {

struct DialogState {
    Ref<GameObject> popup;
    Ref<Text> title;
    Ref<Text> body;
    bool wiredOnce = false;
};

DialogState& State() { return engine::Runtime::Current().State<DialogState>(); }

constexpr float kDefaultWidth = 420;

// Half to even means 2.5 gives 2 and 3.5 gives 4. nearbyint follows the thread's rounding mode, so
// the mode is set for this one call and then put back for the rest of the program. NaN and
// infinities give 0, since casting them to an integer is undefined.
long long RoundHalfEven(double amount) {
    if (!std::isfinite(amount)) return 0;
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(amount);
    std::fesetround(previous);
    return static_cast<long long>(rounded);
}

// Pins the button to the bottom centre of its parent, x being the offset of its middle and y the
// height of its lower edge. The old listeners are removed so that `action` replaces what the
// button did before.
void SetUpButton(GameObject* go, const std::string& label, float x, float y, std::function<void()> action) {
    if (auto* rect = engine::GetRectTransform(go)) {
        rect->SetAnchors({0.5f, 0}, {0.5f, 0});
        rect->SetPivot({0.5f, 0});
        rect->SetSizeDelta({176, 48});
        rect->SetAnchoredPosition({x, y});
    }
    Text* text = nullptr;
    // A text with rich text on is preferred as the label; without one, the first text found is
    // used, inactive ones included.
    for (auto* t : go->GetComponentsInChildren<Text>(true))
        if (t->richText()) {
            text = t;
            break;
        }
    if (!text) text = go->GetComponentInChildren<Text>(true);
    if (text) text->SetText(label);
    if (auto* button = go->GetComponent<engine::Button>()) {
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener(std::move(action));
    }
}

// A second button beside `source`, drawn and labelled the same way.
GameObject* CopyButton(GameObject* source) {
    auto* copy = engine::CreateUiObject(std::string(InsufficientBalanceDialog::AddCashName), source->parent());
    if (auto* image = source->GetComponent<engine::Image>()) {
        auto* mine = copy->AddComponent<engine::Image>();
        mine->SetSprite(image->sprite());
        mine->type = image->type;
        mine->color = image->color;
        mine->raycastTarget = true;
    }
    copy->AddComponent<engine::Button>();
    if (auto* label = source->GetComponentInChildren<Text>(true)) {
        auto* go = engine::CreateUiObject(label->gameObject()->name(), copy);
        auto* rect = engine::GetRectTransform(go);
        // Anchors on opposite corners with no size delta make the label fill the button at
        // whatever size SetUpButton gives it.
        rect->SetAnchors({0, 0}, {1, 1});
        rect->SetSizeDelta({0, 0});
        auto* text = go->AddComponent<Text>();
        text->CopyStyleFrom(*label);
        text->SetRichText(label->richText());
        // The label must not catch the tap meant for the button behind it.
        text->raycastTarget = false;
    }
    return copy;
}

void Wire(GameObject* popup) {
    auto& s = State();
    // Recorded before the button is looked for, so a root without one still counts as wired: its
    // texts work and the warning is not repeated at the next Show.
    s.popup = Ref<GameObject>(popup);
    s.title = {};
    s.body = {};
    for (auto* t : popup->GetComponentsInChildren<Text>(true)) {
        if (t->gameObject()->name() == "TitleTextDialog (1)") s.title = Ref<Text>(t);
        if (t->gameObject()->name() == "TextDialog") s.body = Ref<Text>(t);
    }
    GameObject* button = nullptr;
    for (auto* b : popup->GetComponentsInChildren<engine::Button>(true))
        if (b->gameObject()->name() == "Button") {
            button = b->gameObject();
            break;
        }
    if (!button) {
        engine::LogWarning("[BALANCE] Popup has no OK button; Add Cash will not be shown.");
        return;
    }
    // The width comes from the button's parent when that is wider than 1, else the default holds;
    // 40 is taken off for margins, so 420 leaves 380 for the texts.
    float w = kDefaultWidth;
    if (auto* parentRect = button->parent() ? engine::GetRectTransform(button->parent()) : nullptr)
        if (parentRect->rect().width > 1) w = parentRect->rect().width;
    w -= 40;

    if (auto* title = s.title.get()) {
        auto* rect = engine::GetRectTransform(title->gameObject());
        rect->SetAnchors({0.5f, 1}, {0.5f, 1});
        rect->SetPivot({0.5f, 1});
        rect->SetAnchoredPosition({0, -18});
        rect->SetSizeDelta({w, 44});
        title->SetFontSize(26);
        title->SetAutoSize(false);
        title->SetBold(true);
        title->SetAlignment(engine::TextAnchor::MiddleCenter);
        title->SetWordWrap(false);
    }
    if (auto* body = s.body.get()) {
        auto* rect = engine::GetRectTransform(body->gameObject());
        rect->SetAnchors({0.5f, 1}, {0.5f, 1});
        rect->SetPivot({0.5f, 1});
        rect->SetAnchoredPosition({0, -72});
        rect->SetSizeDelta({w, 130});
        body->SetFontSize(22);
        body->SetAutoSize(true);
        body->SetAutoSizeRange(16, 22);
        body->SetAlignment(engine::TextAnchor::UpperCenter);
        body->SetWordWrap(true);
    }
    Ref<GameObject> popupRef(popup);
    // The copy gets its own name, so a search for "Button" still finds the original.
    auto* addCash = CopyButton(button);
    // Each button is 176 wide and centred on its offset: this one spans -186 to -10 and the other
    // 10 to 186, which leaves a gap of 20.
    SetUpButton(button, "CANCEL", -98, 22, [popupRef] {
        if (popupRef) popupRef->SetActive(false);
    });
    SetUpButton(addCash, "ADD CASH", 98, 22, [popupRef] {
        // The popup closes first, because the next call may load another scene.
        if (popupRef) popupRef->SetActive(false);
        VantrixDepositManager::OpenDepositFromDeepLink();
    });
}

}  // namespace

// The stored code is trimmed and upper-cased before it is compared, so " bdt " gives the "Tk"
// prefix. Codes without a prefix of their own are shown as they are: 3.4 with "usd" becomes "USD
// 3".
std::string InsufficientBalanceDialog::Money(double amount) {
    const std::string code = engine::ToUpper(engine::Trim(engine::Prefs::GetString("currency", "INR")));
    const std::string number = engine::GroupThousands(RoundHalfEven(amount));
    if (code == "INR" || code == "PKR" || code == "NPR" || code == "LKR" || code.empty()) return "Rs " + number;
    if (code == "BDT") return "Tk " + number;
    return code + " " + number;
}

GameObject* InsufficientBalanceDialog::WiredPopup() { return State().popup.get(); }

void InsufficientBalanceDialog::Show(GameObject* dialogRoot, double required, double current) {
    if (!dialogRoot) {
        engine::LogWarning("[BALANCE] NotEnoughMoneyDialog is not wired in this scene.");
        return;
    }
    // The reference reads null once its popup is destroyed, so the popup of a reloaded scene is
    // wired anew.
    if (State().popup.get() != dialogRoot) Wire(dialogRoot);
    auto& s = State();
    if (auto* title = s.title.get()) title->SetText(std::string(Title));
    if (auto* body = s.body.get())
        body->SetText("Balance: " + Money(current) + "\nEntry fee: " + Money(required) +
                      "\n\nAdd funds to join this match.");
    engine::Log("[BALANCE] shortage popup required=" + std::to_string(RoundHalfEven(required)) +
                " current=" + std::to_string(RoundHalfEven(current)));
    // Shown last, with the texts already in place.
    dialogRoot->SetActive(true);
}

}  // namespace orvistar
