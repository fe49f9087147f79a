/*
 * Builds the add-cash page and connects it to a VantrixDepositManager, which handles the amounts,
 * the payment and the messages. The manager sits on its own inactive object under the page while
 * the form is built under the layer, and each widget is stored in a manager field as it is made.
 * Buttons do no work of their own but call a method of the manager. The result and loading popups
 * hang from the page and not from the panel, so hiding the panel leaves them alone. Activating the
 * manager's object is the last step, when all these references are in place.
 */
#include "app/scenes/deposit_screen.h"

#include <string>
#include <utility>

#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "app/wallet/vantrix_deposit_manager.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "platform/web_view.h"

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

namespace {

constexpr float kFormWidth = 1000;
// FormRow measures from the form's bottom with this height, so changing it changes the offset of
// each row; the form itself must be created with the same value.
constexpr float kFormHeight = 1580;
using palette::kError;
using palette::kMuted;

// A row of the form, hung from the form's bottom centre with its pivot at
// its top centre (the placement the method card is built to match), `top`
// units below the form's top edge.
GameObject* FormRow(std::string name, GameObject* form, float top, float width, float height) {
    auto* go = engine::CreateUiObject(std::move(name), form);
    // The vertical offset is turned round because the anchor is at the bottom: a row with top 70
    // is placed at 1580 - 70 = 1510 above the bottom edge, and its top pivot makes it grow
    // downwards from there.
    kit::Place(go, {0.5f, 0}, {0.5f, 0}, {0.5f, 1}, {0, kFormHeight - top}, {width, height});
    return go;
}

// Either output pointer may be null when the caller has no use for that label; the label is made
// all the same.
GameObject* Popup(std::string name, GameObject* page, Text** title, Text** message, float height) {
    GameObject* body = nullptr;
    auto* popup = kit::Window(std::move(name), page, 840, height, palette::kWindow, palette::kShade, &body);
    auto* t = Label(Box("Title", body, 30, 30, 780, 80), "", 46, palette::kGold, TextAnchor::MiddleCenter, true);
    if (title) *title = t;
    // The message takes what is left after 300 units for title and button. With a height of 560 it
    // is 260 tall and ends at 390, above the OK button at 440.
    auto* m = Label(Box("Message", body, 40, 130, 760, height - 300), "", 36);
    m->SetWordWrap(true);
    if (message) *message = m;
    return popup;
}

}  // namespace

DepositScreenObjects BuildDepositScreen(GameObject* layer, GameObject* page) {
    DepositScreenObjects out;

    // The manager is wired while inactive and starts at the end.
    auto* managerObject = engine::CreateUiObject("DepositManager", page);
    managerObject->SetActive(false);
    auto* m = managerObject->AddComponent<VantrixDepositManager>();
    out.manager = m;
    m->webView = platform::MakeWebView();

    auto* panel = Fill("Deposit", layer);
    Paint(panel, palette::kBackground, true);
    panel->SetActive(false);
    m->depositPanel = Ref<GameObject>(panel);
    out.panel = panel;

    kit::CloseHeader(panel, "Add Cash");

    auto* form = Box("Form", panel, 40, 190, kFormWidth, kFormHeight);
    Label(FormRow("AmountCaption", form, 0, 920, 60), "Enter amount", 36, kMuted, TextAnchor::MiddleLeft, true);
    auto* amountSlot = FormRow("AmountSlot", form, 70, 920, 110);
    // The screen checks what is typed (grouping, decimals); the field only
    // asks for the number keypad.
    auto* amountField = kit::Input("AmountInput", amountSlot, 0, 0, 920, "Amount");
    amountField->keyboardType = engine::InputField::KeyboardType::NumbersAndPunctuation;
    m->amountInput = Ref<engine::InputField>(amountField);
    m->amountErrorText =
        Ref<Text>(Label(FormRow("AmountError", form, 190, 920, 50), "", 30, kError, TextAnchor::MiddleLeft));

    auto* quick = FormRow("QuickAmounts", form, 250, 920, 100);
    // Each step is 170 for the button plus a gap of 16. After four buttons x is 744, and the 176
    // wide CLEAR button then ends exactly at the row's width of 920.
    float x = 0;
    for (int amount : {300, 500, 1000, 2000}) {
        auto* button = TextButton("Quick" + std::to_string(amount), quick, x, 0, 170, 100, "+" + std::to_string(amount),
                                  palette::kCard, 34);
        // The amount is captured by value, since the loop variable is gone by the time the button
        // is pressed.
        Bind(button, m, "AddQuickAmount", [amount](VantrixDepositManager& d) { d.AddQuickAmount(amount); });
        x += 186;
    }
    Bind(TextButton("Clear", quick, x, 0, 176, 100, "CLEAR", palette::kAction, 30), m, "ClearAmount",
         [](VantrixDepositManager& d) { d.ClearAmount(); });

    // The legacy dropdown in its slot; the method card is built in its place.
    auto* methodSlot = FormRow("MethodSlot", form, 380, 920, 110);
    auto* dropdownObject = Fill("PaymentMethodDropdown", methodSlot);
    auto* dropdownImage = PaintRounded(dropdownObject, palette::kField, true);
    auto* dropdown = dropdownObject->AddComponent<engine::Dropdown>();
    dropdown->SetTargetGraphic(dropdownImage);
    dropdown->SetCaptionText(
        Label(Box("Label", dropdownObject, 30, 0, 860, 110), "", 38, palette::kInk, TextAnchor::MiddleLeft));
    auto* itemStyle =
        Label(Box("ItemText", dropdownObject, 0, 0, 10, 10), "", 38, Color::white(), TextAnchor::MiddleLeft);
    itemStyle->gameObject()->SetActive(false);
    dropdown->SetItemText(itemStyle);
    m->paymentMethodDropdown = Ref<engine::Dropdown>(dropdown);

    m->paymentMethodErrorText =
        Ref<Text>(Label(FormRow("MethodError", form, 1250, 920, 50), "", 30, kError, TextAnchor::MiddleCenter));
    auto* pay = TextButton("PayButton", FormRow("PaySlot", form, 1310, 920, 120), 0, 0, 920, 120, "PAY NOW",
                           palette::kConfirm, 44);
    Bind(pay, m, "PayNow", [](VantrixDepositManager& d) { d.PayNow(); });
    auto* status = Label(FormRow("Status", form, 1450, 920, 110), "", 32, Color::white(), TextAnchor::MiddleCenter);
    status->SetWordWrap(true);
    m->statusText = Ref<Text>(status);
    panel->AddComponent<DepositPanelLifecycle>();

    Text* title = nullptr;
    Text* message = nullptr;
    auto* result = Popup("PaymentResultPopup", page, &title, &message, 560);
    // Popup returns the window and not its body, so the body is fetched by name to hold the OK
    // button.
    auto* resultBody = result->FindChild("Body");
    Bind(TextButton("Ok", resultBody, 300, 440, 240, 90, "OK", palette::kAction), m, "ClosePaymentResultPopup",
         [](VantrixDepositManager& d) { d.ClosePaymentResultPopup(); });
    m->paymentResultPopup = Ref<GameObject>(result);
    m->paymentResultTitleText = Ref<Text>(title);
    m->paymentResultMessageText = Ref<Text>(message);
    out.resultPopup = result;

    Text* wait = nullptr;
    // The waiting text uses the title label; null is passed for the message, which stays empty.
    auto* loading = Popup("DepositLoading", page, &wait, nullptr, 300);
    wait->SetText("Please wait...");
    m->loadingPopup = Ref<GameObject>(loading);
    out.loadingPopup = loading;

    // Activation starts the manager, so a new reference has to be assigned above this line.
    managerObject->SetActive(true);
    return out;
}

}  // namespace orvistar
