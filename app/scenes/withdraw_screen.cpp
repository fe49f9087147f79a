/*
 * Builds the withdrawal page, hidden, around a Bankwithdraw component on its root panel. Helpers
 * add the amount field, the bank choice and the method buttons from top to bottom and store
 * references to their parts in the component, which gets the taps through Bind. The add-bank form
 * is a second component, UpdateBankDetails, in a window of its own; its onAdded callback leads
 * back to the page, which then reloads its accounts. Both alerts and the wait notice come from
 * AlertBox.
 */
#include "app/scenes/withdraw_screen.h"

#include <string>
#include <utility>

#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "app/wallet/bank_withdraw.h"
#include "app/wallet/update_bank_details.h"
#include "app/wallet/vantrix_deposit_manager.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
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

namespace {

using palette::kError;
using palette::kMuted;

// A method button with its name and a hidden tick; the tick is returned.
GameObject* MethodButton(GameObject* parent, float x, float y, const std::string& code) {
    auto* go = Box("Method_" + code, parent, x, y, 300, 110);
    auto* image = PaintRounded(go, palette::kCard, true);
    auto* button = go->AddComponent<engine::Button>();
    button->SetTargetGraphic(image);
    Label(Box("Label", go, 20, 0, 220, 110), VantrixDepositManager::DisplayNameFor(code), 32, Color::white(),
          TextAnchor::MiddleLeft, true);
    // The tick has its own object so that it can be switched alone. BuildMethods gets just the
    // tick back and reaches the button as its parent, so the tick must stay a direct child.
    auto* mark = Box("SelectedMark", go, 240, 0, 50, 110);
    Label(mark, "\u2713", 40, palette::kGold, TextAnchor::MiddleCenter, true);
    mark->SetActive(false);
    return mark;
}

// Makes a message window whose OK hides it. The window is the result; its text comes back through
// the pointer, which must not be null.
GameObject* AlertBox(std::string name, GameObject* parent, Text** text) {
    GameObject* body = nullptr;
    auto* window = kit::Window(std::move(name), parent, 840, 460, palette::kWindow, palette::kShade, &body);
    auto* t = Label(Box("Text", body, 40, 40, 760, 260), "", 36);
    t->SetWordWrap(true);
    *text = t;
    kit::Hides(TextButton("Ok", body, 300, 330, 240, 90, "OK", palette::kAction), window);
    return window;
}

// The amount field with its hint and fee example.
void BuildAmount(GameObject* panel, Bankwithdraw* w) {
    w->amountHintLabel = Ref<Text>(
        Label(Box("AmountHint", panel, 80, 200, 920, 60), "Enter Amount", 34, kMuted, TextAnchor::MiddleLeft, true));
    w->amount = Ref<engine::InputField>(kit::Input("Amount", panel, 80, 270, 920, "Amount"));
    w->feeExampleLabel =
        Ref<Text>(Label(Box("FeeExample", panel, 80, 390, 920, 60), "Example:", 30, kMuted, TextAnchor::MiddleLeft));
}

// The bank account list, and in one place either the add-account button or
// the verified default account.
void BuildBankChoice(GameObject* panel, Bankwithdraw* w) {
    Label(Box("BankCaption", panel, 80, 470, 920, 50), "Bank account", 34, kMuted, TextAnchor::MiddleLeft, true);
    auto* dropdownObject = Box("BankDropdown", panel, 80, 530, 920, 110);
    auto* dropdown = dropdownObject->AddComponent<engine::Dropdown>();
    dropdown->SetTargetGraphic(PaintRounded(dropdownObject, palette::kField, true));
    dropdown->SetCaptionText(
        Label(Box("Label", dropdownObject, 30, 0, 860, 110), "", 36, palette::kInk, TextAnchor::MiddleLeft));
    w->bankDropdown = Ref<engine::Dropdown>(dropdown);

    auto* verify = TextButton("BankVerifyBtn", panel, 80, 660, 920, 100, "ADD A BANK ACCOUNT", palette::kAction, 34);
    Bind(verify, w, "OpenAddBankWindow", [](Bankwithdraw& b) { b.OpenAddBankWindow(); });
    w->BankVerifyBtn = Ref<GameObject>(verify->gameObject());
    // Takes the same rectangle as the button above and starts inactive, so the button shows first.
    // Whatever shows one has to hide the other.
    auto* verified = Box("VerifiedWindow", panel, 80, 660, 920, 100);
    PaintRounded(verified, palette::kWindow);
    w->bankname = Ref<Text>(
        Label(Box("DefaultBankName", verified, 30, 0, 500, 100), "", 34, Color::white(), TextAnchor::MiddleLeft, true));
    w->ac_no = Ref<Text>(Label(Box("DefaultAccountNumber", verified, 540, 0, 350, 100), "", 34, palette::kGold,
                               TextAnchor::MiddleRight));
    verified->SetActive(false);
    w->VerifiedWindow = Ref<GameObject>(verified);
}

// The method buttons, three to a row, each with its tick, and the method error line.
void BuildMethods(GameObject* panel, Bankwithdraw* w) {
    Label(Box("MethodCaption", panel, 80, 790, 920, 50), "Withdrawal method", 34, kMuted, TextAnchor::MiddleLeft, true);
    auto* methods = Box("Methods", panel, 80, 850, 920, 240);
    const auto& codes = Bankwithdraw::LegacyWithdrawMethods();
    // Paired with the codes by position, so the order must match LegacyWithdrawMethods, and that
    // list can't be longer than these six slots.
    Ref<GameObject>* marks[] = {&w->bkashBSelectedMark,   &w->nagadBSelectedMark,   &w->bkashP2PSelectedMark,
                                &w->nagadApiSelectedMark, &w->bkashApiSelectedMark, &w->upaySelectedMark};
    for (size_t i = 0; i < codes.size(); ++i) {
        // Three columns of 300 with gaps of 10 fill the 920 units. For i = 4 the column is 1 and
        // the row is 1, giving x 310 and y 130; the integer division must come before the scaling.
        auto* mark = MethodButton(methods, (i % 3) * 310.f, (i / 3) * 130.f, codes[i]);
        *marks[i] = Ref<GameObject>(mark);
        // The handler keeps its own copy of the code, as it runs long after this loop has ended.
        const std::string code = codes[i];
        Bind(mark->parent()->GetComponent<engine::Button>(), w, "Select" + code,
             [code](Bankwithdraw& b) { b.SelectPaymentSystem(code); });
    }
    w->paymentMethodErrorText =
        Ref<Text>(Label(Box("MethodError", panel, 80, 1110, 920, 60), "", 30, kError, TextAnchor::MiddleCenter));
}

// The add-bank form, in a window over the screen.
void BuildAddBankForm(GameObject* panel, Bankwithdraw* w, WithdrawScreenObjects& out) {
    GameObject* body = nullptr;
    auto* window = kit::Window("AddBankWindow", panel, 960, 1280, palette::kWindow, palette::kShade, &body);
    out.addBankWindow = window;
    auto* form = body->AddComponent<UpdateBankDetails>();
    out.addBank = form;
    Label(Box("Title", body, 40, 30, 880, 80), "Add a bank account", 44, palette::kGold, TextAnchor::MiddleLeft, true);
    // A caption over each field, so that a filled form still says what is where.
    float y = 120;
    // Places one caption with its field and moves y down by 170, so the order of the calls below
    // is the order on screen: the fields start at 120, 290, 460, 630 and 800.
    auto field = [&](const char* name, const char* caption) {
        Label(Box(std::string(name) + "Caption", body, 40, y, 880, 45), caption, 30, kMuted, TextAnchor::MiddleLeft);
        auto* input = kit::Input(name, body, 40, y + 45, 880, caption);
        y += 170;
        return Ref<engine::InputField>(input);
    };
    form->bankname = field("BankName", "Bank name");
    form->accountnumber = field("AccountNumber", "Account number");
    form->reaccountnumber = field("ReAccountNumber", "Account number again");
    form->ifsc = field("Ifsc", "Bank / branch code");
    form->holdername = field("HolderName", "Account holder");
    // After five fields y is 970: this button runs from 990 to 1110 and CANCEL from 1130 to 1230,
    // inside the window's 1280. A sixth field would need a taller window.
    Bind(TextButton("Submit", body, 40, y + 20, 880, 120, "SAVE ACCOUNT", palette::kConfirm, 40), form, "UpdateBank",
         [](UpdateBankDetails& f) { f.UpdateBank(); });
    kit::Hides(TextButton("Cancel", body, 40, y + 160, 880, 100, "CANCEL", palette::kAction, 34), window);
    Text* formAlert = nullptr;
    // Hung on the page's panel, not in the form's window, so a message can stay up after that
    // window is hidden.
    form->Alertwindow = Ref<GameObject>(AlertBox("BankAlert", panel, &formAlert));
    form->AlertText = Ref<Text>(formAlert);
    form->BankDetailsWIndow = Ref<GameObject>(window);
    // The callback holds a Ref and checks it for null, in case the page is gone when an account is
    // added. A page that isn't showing skips the reload.
    Ref<Bankwithdraw> self(w);
    form->onAdded = [self] {
        if (auto* b = self.get(); b && b->gameObject()->activeInHierarchy()) b->ReloadBankAccounts();
    };
    w->addBankWindow = Ref<GameObject>(window);
    w->addBankContent = Ref<GameObject>(body);
}

}  // namespace

WithdrawScreenObjects BuildWithdrawScreen(GameObject* layer) {
    WithdrawScreenObjects out;
    auto* panel = Fill("Withdraw", layer);
    Paint(panel, palette::kBackground, true);
    // Hidden before the component is added, so that the wiring below is complete by the time the
    // page is first shown.
    panel->SetActive(false);
    out.panel = panel;
    auto* w = panel->AddComponent<Bankwithdraw>();
    out.screen = w;

    kit::CloseHeader(panel, "Withdraw");

    BuildAmount(panel, w);
    BuildBankChoice(panel, w);
    BuildMethods(panel, w);
    auto* withdraw = TextButton("WithdrawButton", panel, 80, 1200, 920, 120, "WITHDRAW", palette::kConfirm, 44);
    Bind(withdraw, w, "WithdrawNow", [](Bankwithdraw& b) { b.WithdrawNow(); });
    w->withdrawButton = Ref<engine::Button>(withdraw);

    Text* alertText = nullptr;
    out.alert = AlertBox("AlertWindow", panel, &alertText);
    w->AlertWindow = Ref<GameObject>(out.alert);
    w->alerttext = Ref<Text>(alertText);
    Text* wait = nullptr;
    // The wait notice reuses the alert window with a fixed text. Its OK is hidden so that the user
    // can't dismiss it; the lookup goes by the names Body and Ok, so renaming the button in
    // AlertBox means changing the path here.
    auto* loading = AlertBox("WithdrawLoading", panel, &wait);
    wait->SetText("Please wait...");
    loading->FindChild("Body/Ok")->SetActive(false);
    w->loadingPopup = Ref<GameObject>(loading);

    // Comes last so that the form's window and its alert lie over the page's contents.
    BuildAddBankForm(panel, w, out);
    return out;
}

}  // namespace orvistar
