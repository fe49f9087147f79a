/*
 * Keeps the withdrawal form in step with the country, the chosen payment method, the typed amount
 * and the bank account. OnEnable hooks up the amount field and the dropdown, clears the method and
 * starts two loads, the saved accounts and the payment limits; when the limits call reports back,
 * the method buttons are rebuilt and the form is checked again. The chosen method is shared state:
 * the bounds, the fee, the marks and the withdraw button all depend on it, so a change to it has
 * to be followed by a refresh of each. Limits come from PaymentLimits, with built-in fallbacks for
 * the fee and the currency.
 */
#include "app/wallet/bank_withdraw.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <utility>

#include "app/countries/country_config.h"
#include "app/wallet/deposit_support.h"
#include "app/wallet/payment_limits.h"
#include "app/wallet/vantrix_deposit_manager.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace orvistar {

using engine::GameObject;
using engine::GroupThousands;
using engine::Log;
using engine::Prefs;
using engine::SetText;

// The same six codes as FixedMarks, which have buttons built into the screen. Keep the two in
// step: RefreshWithdrawMethodButtons makes no row for a code listed here, so one without a fixed
// mark would get no button, and a fixed one missing here would get two.
const std::vector<std::string>& Bankwithdraw::LegacyWithdrawMethods() {
    static const std::vector<std::string> codes = {"bkash_b",     "nagad_b",     "bkash_p2p",
                                                   "nagad_api_v", "bkash_api_v", "upay"};
    return codes;
}

// Searched for as substrings of a lowercased sprite name, so entries must be lower case and short
// ones match widely.
const std::vector<std::string>& Bankwithdraw::BrandLogoHints() {
    static const std::vector<std::string> hints = {"bkash",   "nagad", "upay", "rocket",   "paytm",
                                                   "phonepe", "upi",   "imps", "jazzcash", "easypaisa",
                                                   "nayapay", "logo",  "brand"};
    return hints;
}

// ---------------------------------------------------------------- figures

std::string Bankwithdraw::WithdrawCountryCode() {
    // Tries "country_code", then "COUNTRY_CODE", then "IN". Values are trimmed, so one made of
    // blanks counts as missing.
    std::string code(engine::Trim(Prefs::GetString("country_code")));
    if (code.empty()) code = engine::Trim(Prefs::GetString("COUNTRY_CODE", "IN"));
    return code.empty() ? "IN" : code;
}

// The country's own configuration wins over the stored currency, which is used only for a country
// without an entry; INR is the last resort.
std::string Bankwithdraw::CurrencyFor(std::string_view country) {
    if (const auto* c = CountryConfig::Get(country)) return c->currency;
    std::string currency = engine::ToUpper(engine::Trim(Prefs::GetString("currency")));
    return currency.empty() ? "INR" : currency;
}

std::string Bankwithdraw::PaymentBaseUrl() const { return deposit::PaymentBase(paymentBackendBaseUrl); }

// Accepts a positive whole number that fits an int, with blanks around it and one leading plus: "
// +500 " gives 500, while "12.5", "1,000", "0" and "-5" give nothing.
std::optional<int> Bankwithdraw::ParseAmount(std::string_view text) {
    text = engine::Trim(text);
    // std::from_chars does not accept a plus sign, so it is taken off first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects text with something after the digits, which from_chars alone would
    // accept: it would read "12.5" as 12.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

// A percentage held by PaymentLimits wins over the fixed figures below. The result -1 means the
// fee is unknown, which UpdateFeeExample tells apart from a fee of 0 by hiding its label.
double Bankwithdraw::WithdrawFeePercent(std::string_view country, std::string_view method) {
    double percent = 0;
    if (PaymentLimits::TryGetWithdrawalFeePercent(country, method, percent)) return percent;
    const std::string c = engine::ToUpper(engine::Trim(country));
    if (c == "IN" || c == "PK" || c == "NP" || c == "MM") return 4;
    if (c == "BD") return method == "nagad_b" ? 4 : 3;
    if (c == "LK") return 3;
    return -1;
}

// In hundredths of a percent, so that 1000 at 2.3 % is 23 and not the 22
// that 2.3 × 1000 / 100 in binary floating point rounds down to.
long long Bankwithdraw::FeeFor(long long value, double percent) {
    if (percent <= 0 || value <= 0) return 0;
    const long long basisPoints = std::llround(percent * 100);
    // Splitting off the ten-thousands avoids multiplying the whole value, which could overflow,
    // and gives the same rounded-down result. For 12345 at 2.5 % the basis points are 250: 1 × 250
    // plus 2345 × 250 / 10000, which is 58, makes 308.
    return value / 10000 * basisPoints + value % 10000 * basisPoints / 10000;
}

// Works out the limits for the current country and method, where 0 means no limit on that side.
// The country's own bounds can only narrow the method's: 100 to 50000 within a country's 500 to
// 20000 becomes 500 to 20000.
void Bankwithdraw::GetBounds(int& min, int& max) const {
    const std::string country = WithdrawCountryCode();
    min = max = 0;
    // The country's overall range stands in while no method is chosen, or when the chosen one has
    // no limits of its own.
    if (selectedPaymentSystem.empty() || !PaymentLimits::TryGetWithdraw(country, selectedPaymentSystem, min, max))
        if (!PaymentLimits::TryGetWithdrawRange(country, min, max)) min = max = 0;
    int minDeposit = 0, minWithdraw = 0, maxWithdraw = 0;
    if (PaymentLimits::TryGetCountryBounds(country, minDeposit, minWithdraw, maxWithdraw)) {
        min = std::max(min, minWithdraw);
        // A max of 0 is no limit rather than the smallest one, so it has to be tested apart before
        // the lower of the two is taken.
        if (maxWithdraw > 0 && (max == 0 || maxWithdraw < max)) max = maxWithdraw;
    }
    min = std::max(min, 0);
}

int Bankwithdraw::WithdrawMin() const {
    int min = 0, max = 0;
    GetBounds(min, max);
    return min;
}

int Bankwithdraw::WithdrawMax() const {
    int min = 0, max = 0;
    GetBounds(min, max);
    return max;
}

void Bankwithdraw::RefreshCountryTexts() {
    // The labels are found once by their opening words, hidden ones included, and then kept. The
    // reference matters because UpdateFeeExample rewrites the fee label to begin with "Fee", after
    // which this search would no longer find it.
    if (!amountHintLabel || !feeExampleLabel) {
        for (auto* text : gameObject()->GetComponentsInChildren<engine::Text>(true)) {
            if (!amountHintLabel && text->text().starts_with("Enter Amount"))
                amountHintLabel = engine::Ref<engine::Text>(text);
            if (!feeExampleLabel && text->text().starts_with("Example:"))
                feeExampleLabel = engine::Ref<engine::Text>(text);
        }
    }
    const std::string country = WithdrawCountryCode();
    const std::string currency = CurrencyFor(country);
    int min = 0, max = 0;
    GetBounds(min, max);
    // The range is shown only when both limits are known; with just one, the hint names the
    // currency alone.
    const std::string hint = min > 0 && max > 0 ? "Enter Amount ( " + GroupThousands(min) + " " + currency + " - " +
                                                      GroupThousands(max) + " " + currency + " )"
                                                : "Enter Amount (" + currency + ")";
    SetText(amountHintLabel, hint);
    Log("[WITHDRAW] amount hint (" + country + "): " + hint);
    UpdateFeeExample();
}

namespace {

// 2.5 as "2.5", 4 as "4".
std::string PercentText(double percent) {
    std::string text = std::to_string(std::round(percent * 100) / 100);
    // std::to_string writes six decimals, so 2.5 arrives as "2.500000" and is cut to "2.5", while
    // 4 becomes "4." and loses its point below.
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

void Bankwithdraw::UpdateFeeExample() {
    auto* label = feeExampleLabel.get();
    if (!label) return;
    const std::string country = WithdrawCountryCode();
    const double percent = WithdrawFeePercent(country, selectedPaymentSystem);
    // Switched both ways, so a label hidden for an unknown fee comes back once a method or country
    // with a known one applies.
    label->gameObject()->SetActive(percent >= 0);
    if (percent < 0) return;
    const std::string currency = CurrencyFor(country);
    long long typed = 0;
    const std::string_view text = amount ? engine::Trim(amount->text()) : std::string_view{};
    // Parsed as long long, so the preview can also work out amounts too large for the int that
    // ParseAmount returns. Limits are not checked here; that is left to ValidateWithdrawForm.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), typed);
    const bool hasAmount = !text.empty() && error == std::errc() && end == text.data() + text.size() && typed > 0;
    const int least = WithdrawMin();
    // Without a usable amount the example uses the minimum withdrawal, or 1000 if there is none.
    // At 4 % on 1000 the fee is 40 and 960 is shown as received.
    const long long value = hasAmount ? typed : (least > 0 ? least : 1000);
    const long long fee = FeeFor(value, percent);
    const long long received = value - fee;
    if (hasAmount)
        label->SetText("Fee " + PercentText(percent) + "% (" + GroupThousands(fee) + " " + currency +
                       ") \u00b7 You receive " + GroupThousands(received) + " " + currency);
    else
        label->SetText("Example: On a " + GroupThousands(value) + " " + currency + " withdraw, " +
                       GroupThousands(received) + " " + currency + " will be credited to your game.");
}

// Has to be called after a change to the amount, account, method, limits or isSubmitting, since
// nothing else here updates the button.
void Bankwithdraw::ValidateWithdrawForm() {
    auto* button = withdrawButton.get();
    if (!button) return;
    const auto value = ParseAmount(amount ? amount->text() : "");
    int min = 0, max = 0;
    GetBounds(min, max);
    // A limit of 0 is skipped rather than compared. isSubmitting keeps the button off while a
    // request is under way, so a second tap cannot send another.
    const bool ok = !isSubmitting && value && !(min > 0 && *value < min) && !(max > 0 && *value > max) &&
                    !selectedBankName.empty() && !selectedAccountNumber.empty() && !selectedPaymentSystem.empty();
    button->SetInteractable(ok);
}

// The text passed in is ignored because both calls read the amount field themselves.
void Bankwithdraw::OnAmountChanged(const std::string&) {
    ValidateWithdrawForm();
    UpdateFeeExample();
}

// ---------------------------------------------------------------- methods

std::vector<std::pair<std::string, engine::Ref<GameObject>>> Bankwithdraw::FixedMarks() const {
    // Pairs each built-in method with its selection mark. The button itself is reached as the
    // mark's parent, so a mark must stay a direct child of its button. References may be empty and
    // callers check them. The order also decides which button serves as the template and which
    // free slot is filled first.
    return {{"bkash_b", bkashBSelectedMark},       {"nagad_b", nagadBSelectedMark},
            {"bkash_p2p", bkashP2PSelectedMark},   {"nagad_api_v", nagadApiSelectedMark},
            {"bkash_api_v", bkashApiSelectedMark}, {"upay", upaySelectedMark}};
}

// With no method chosen, as after OnEnable, the fixed marks are all hidden.
void Bankwithdraw::RefreshSelectionMarks() {
    for (const auto& [code, mark] : FixedMarks())
        if (mark) mark->SetActive(selectedPaymentSystem == code);
    for (auto& row : dynamicWithdrawRows)
        if (row.mark) row.mark->SetActive(engine::EqualsIgnoreCase(selectedPaymentSystem, row.code));
}

void Bankwithdraw::SelectPaymentSystem(const std::string& code) {
    // Stored before the refreshes below, because the marks, the limits and the fee text are all
    // worked out from it.
    selectedPaymentSystem = code;
    SetText(paymentMethodErrorText, "");
    showingNoWithdrawMethods = false;
    RefreshSelectionMarks();
    ValidateWithdrawForm();
    RefreshCountryTexts();
    Log("Selected withdrawal payment system: " + code);
}

namespace {

// Blanks images whose sprite name contains one of the hints: "bKash_Icon" is lowercased and
// matches "bkash".
void RemoveBrandLogos(GameObject* button) {
    for (auto* image : button->GetComponentsInChildren<engine::Image>(true)) {
        const auto& sprite = image->sprite();
        if (!sprite) continue;
        const std::string name = engine::ToLower(sprite->name);
        const auto& hints = Bankwithdraw::BrandLogoHints();
        if (std::none_of(hints.begin(), hints.end(),
                         [&](const std::string& h) { return name.find(h) != std::string::npos; }))
            continue;
        image->SetSprite(nullptr);
        image->SetEnabled(false);
        // An object that also carries a text stays active, otherwise its caption would vanish with
        // the logo.
        if (!image->gameObject()->GetComponent<engine::Text>()) image->gameObject()->SetActive(false);
    }
}

// A copy of a method button: its look, its first text and its children's
// texts and images (the mark among them), without its click handlers.
GameObject* CopyTree(GameObject* source, GameObject* parent, const std::string& name) {
    auto* copy = engine::CreateUiObject(name, parent);
    if (auto* from = engine::GetRectTransform(source)) {
        auto* to = engine::GetRectTransform(copy);
        to->SetAnchors(from->anchorMin(), from->anchorMax());
        to->SetPivot(from->pivot());
        to->SetSizeDelta(from->sizeDelta());
        to->SetAnchoredPosition(from->anchoredPosition());
    }
    if (auto* image = source->GetComponent<engine::Image>()) {
        auto* mine = copy->AddComponent<engine::Image>();
        mine->SetSprite(image->sprite());
        mine->type = image->type;
        mine->color = image->color;
        mine->raycastTarget = image->raycastTarget;
    }
    if (auto* label = source->GetComponent<engine::Text>()) {
        auto* text = copy->AddComponent<engine::Text>();
        text->CopyStyleFrom(*label);
        text->SetText(label->text());
        text->raycastTarget = false;
    }
    if (auto* button = source->GetComponent<engine::Button>()) {
        auto* mine = copy->AddComponent<engine::Button>();
        mine->colors = button->colors;
        // The target is the copy's own image, which is why the image is copied before the button;
        // pointing at the source's would tint the wrong button.
        if (auto* image = copy->GetComponent<engine::Image>()) mine->SetTargetGraphic(image);
    }
    for (int i = 0; i < source->childCount(); ++i) {
        GameObject* child = source->GetChild(i);
        // Children keep their names, which FindRowMark searches, and their shown or hidden state.
        // The root's state is not copied; the caller sets it.
        CopyTree(child, copy, child->name())->SetActive(child->activeSelf());
    }
    return copy;
}

// Walks the tree depth first for an object whose name suggests a selection mark. Failing that, it
// returns the first object met that has a sprite and no text, or null.
GameObject* FindRowMark(GameObject* row) {
    GameObject* pictured = nullptr;
    GameObject* named = nullptr;
    // A std::function, so that the lambda can call itself by name.
    std::function<void(GameObject*)> walk = [&](GameObject* g) {
        // Testing named in the loop also ends the outer levels once a deeper call has found a
        // match.
        for (int i = 0; i < g->childCount() && !named; ++i) {
            GameObject* c = g->GetChild(i);
            const std::string n = engine::ToLower(c->name());
            if (n.find("mark") != std::string::npos || n.find("select") != std::string::npos ||
                n.find("check") != std::string::npos || n.find("tick") != std::string::npos) {
                named = c;
                return;
            }
            if (!pictured && !c->GetComponent<engine::Text>())
                if (auto* image = c->GetComponent<engine::Image>(); image && image->sprite()) pictured = c;
            walk(c);
        }
    };
    walk(row);
    return named ? named : pictured;
}

}  // namespace

// Builds a button for a method without a fixed one by copying the first fixed button whose mark is
// present. With a slot, the row takes over the place of that hidden button; without one, it is
// stacked below the template. Returns null when there is no template or no parent to put the row
// in.
GameObject* Bankwithdraw::CreateDynamicWithdrawRow(const std::string& code, engine::RectTransform* slot) {
    GameObject* templateButton = nullptr;
    for (const auto& [fixed, mark] : FixedMarks())
        if (mark && mark->parent()) {
            templateButton = mark->parent();
            break;
        }
    if (!templateButton) return nullptr;
    GameObject* parent = slot ? slot->gameObject()->parent() : templateButton->parent();
    if (!parent) return nullptr;
    GameObject* row = CopyTree(templateButton, parent, "Method_" + code);
    auto* rect = engine::GetRectTransform(row);
    if (slot && rect) {
        rect->SetAnchors(slot->anchorMin(), slot->anchorMax());
        rect->SetPivot(slot->pivot());
        rect->SetSizeDelta(slot->sizeDelta());
        rect->SetAnchoredPosition(slot->anchoredPosition());
    } else if (rect) {
        ++dynamicStackCount;
        const auto* t = engine::GetRectTransform(templateButton);
        // A height of zero or less counts as 1, so that stacked rows still move down.
        const float h = t ? std::max(1.f, t->sizeDelta().y) : 120.f;
        const auto at = t ? t->anchoredPosition() : engine::Vector2{};
        // Y grows upwards, so each row goes a height plus a gap of 12 lower. With the template at
        // -200 and 120 high, the first row is at -332 and the second at -464.
        rect->SetAnchoredPosition({at.x, at.y - (h + 12) * static_cast<float>(dynamicStackCount)});
    }
    // The template may itself have been hidden for this country, but the row made from it must
    // show.
    row->SetActive(true);
    if (auto* button = row->GetComponent<engine::Button>()) {
        button->onClick.RemoveAllListeners();
        // The handler holds a Ref instead of the raw pointer, so a tap after this component is
        // gone does nothing.
        engine::Ref<Bankwithdraw> self(this);
        button->onClick.AddListener(
            [self, code] {
                if (auto* w = self.get()) w->SelectPaymentSystem(code);
            },
            "SelectPaymentSystem");
    }
    if (auto* text = row->GetComponentInChildren<engine::Text>(true))
        text->SetText(VantrixDepositManager::DisplayNameFor(code));
    // Done before the mark is looked for: a logo has lost its sprite by then, so FindRowMark
    // cannot take it for the mark.
    RemoveBrandLogos(row);
    GameObject* mark = FindRowMark(row);
    if (mark) mark->SetActive(false);
    // Recorded so that RefreshSelectionMarks can switch the mark and the next rebuild can destroy
    // the row.
    dynamicWithdrawRows.push_back({code, engine::Ref<GameObject>(row), engine::Ref<GameObject>(mark)});
    return row;
}

// Rebuilds the method buttons from the current limits and can be run repeatedly. A known list
// shows only its own methods, an empty one shows a message, and when no list is available the
// fixed buttons are all shown.
void Bankwithdraw::RefreshWithdrawMethodButtons() {
    // Old rows go before the list is cleared, since it holds the references needed to destroy
    // them.
    for (auto& row : dynamicWithdrawRows)
        if (row.go) engine::DestroyImmediate(row.go.get());
    dynamicWithdrawRows.clear();
    dynamicStackCount = 0;
    for (const auto& [code, mark] : FixedMarks())
        if (mark && mark->parent()) RemoveBrandLogos(mark->parent());
    std::vector<std::string> methods;
    if (PaymentLimits::TryGetWithdrawMethods(WithdrawCountryCode(), methods)) {
        auto among = [](const std::vector<std::string>& list, const std::string& code) {
            return std::any_of(list.begin(), list.end(),
                               [&](const std::string& m) { return engine::EqualsIgnoreCase(m, code); });
        };
        std::vector<engine::RectTransform*> freeSlots;
        for (const auto& [code, mark] : FixedMarks()) {
            if (!mark || !mark->parent()) continue;
            const bool show = among(methods, code);
            mark->parent()->SetActive(show);
            // The place of a hidden fixed button is collected for a new row to use, which keeps
            // the layout without gaps where it can.
            if (!show)
                if (auto* r = engine::GetRectTransform(mark->parent())) freeSlots.push_back(r);
        }
        // A method the country no longer offers must not stay chosen. The caller validates the
        // form afterwards, which then turns the button off.
        if (!selectedPaymentSystem.empty() && !among(methods, selectedPaymentSystem)) selectedPaymentSystem.clear();
        size_t next = 0;
        for (const auto& code : methods) {
            if (among(LegacyWithdrawMethods(), code)) continue;
            // Slots are handed out in FixedMarks order. With two free slots and three new methods,
            // the third gets null and is stacked below the template.
            CreateDynamicWithdrawRow(code, next < freeSlots.size() ? freeSlots[next++] : nullptr);
        }
        if (methods.empty()) {
            SetText(paymentMethodErrorText, std::string(NoWithdrawMethodsMessage));
            // Remembers that the error line holds this message, so that a later rebuild clears
            // only this one and leaves other errors standing.
            showingNoWithdrawMethods = true;
        } else if (showingNoWithdrawMethods) {
            SetText(paymentMethodErrorText, "");
            showingNoWithdrawMethods = false;
        }
    } else {
        for (const auto& [code, mark] : FixedMarks())
            if (mark && mark->parent()) mark->parent()->SetActive(true);
        if (showingNoWithdrawMethods) SetText(paymentMethodErrorText, "");
        showingNoWithdrawMethods = false;
    }
    RefreshSelectionMarks();
}

// ---------------------------------------------------------------- life cycle

void Bankwithdraw::OnEnable() {
    engine::Ref<Bankwithdraw> self(this);
    if (auto* field = amount.get()) {
        // Removing by name first keeps a single listener even if one is still attached; otherwise
        // one keystroke would run the handler twice.
        field->onValueChanged.RemoveListener("OnAmountChanged");
        field->onValueChanged.AddListener(
            [self](std::string text) {
                if (auto* w = self.get()) w->OnAmountChanged(text);
            },
            "OnAmountChanged");
    }
    if (auto* dropdown = bankDropdown.get()) {
        dropdown->onValueChanged.RemoveListener("OnBankSelected");
        dropdown->onValueChanged.AddListener(
            [self](int index) {
                if (auto* w = self.get()) w->OnBankSelected(index);
            },
            "OnBankSelected");
    }
    // A method chosen on an earlier visit is dropped, so the user has to choose again each time
    // the screen opens.
    selectedPaymentSystem.clear();
    SetText(paymentMethodErrorText, "");
    showingNoWithdrawMethods = false;
    RefreshSelectionMarks();
    RefreshCountryTexts();
    ReloadBankAccounts();
    // The flag is ignored because the rebuild handles both outcomes: without a method list it
    // falls back to the fixed buttons. The form and texts come after it, since it may clear the
    // chosen method.
    auto done = [self](bool) {
        if (auto* w = self.get()) {
            w->RefreshWithdrawMethodButtons();
            w->ValidateWithdrawForm();
            w->RefreshCountryTexts();
        }
    };
    StartCoroutine(PaymentLimits::EnsureForCountry(WithdrawCountryCode(), PaymentLimits::AllKnownMethods(), done));
    // Brings the form up to date with what is known now, without waiting for the limits to load.
    ValidateWithdrawForm();
    RefreshCountryTexts();
}

void Bankwithdraw::OnDisable() {
    if (auto* field = amount.get()) field->onValueChanged.RemoveListener("OnAmountChanged");
    if (auto* dropdown = bankDropdown.get()) dropdown->onValueChanged.RemoveListener("OnBankSelected");
    // The routines stop with the screen: no request is under way any more
    // (an unanswered one keeps its key for the retry).
    isSubmitting = false;
    // The routine that would have closed the popup stops with the screen, so it is closed here or
    // it would still be showing on return.
    engine::SetActive(loadingPopup, false);
    // Forgets the stopped load, so the next ReloadBankAccounts does not try to stop it again.
    bankLoad_ = {};
}

}  // namespace orvistar
