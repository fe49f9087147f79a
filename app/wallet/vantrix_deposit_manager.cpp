/*
 * Runs the deposit screen's method list and amount checks. Enabling or opening the screen
 * registers its listeners and starts a load when no methods are held; the reply goes into
 * PaymentLimits first and then into an ordered list that feeds the dropdown. Selections end in
 * ApplyPaymentMethodSelection, which checks the amount again, since the limits depend on the
 * method. A payment page that is open or a status being polled keeps the page from being reset.
 * The `deposit` helpers at the top deal with URLs, messages and alerts and hold no state.
 */
#include "app/wallet/vantrix_deposit_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/app_settings.h"
#include "app/backend/auth_session.h"
#include "app/backend/static_strings.h"
#include "app/wallet/deposit_support.h"
#include "app/wallet/payment_limits.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/canvas.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using engine::GameObject;
using engine::Log;
using engine::LogWarning;
using engine::Prefs;
using engine::SetActive;
using engine::SetText;

namespace deposit {

// Returns the host in lower case with its port, if it has one: for an http URL whose authority is
// "u@Host:80" the result is "host:80". Other schemes and plain texts give an empty string, which
// callers must treat as no host.
std::string HostOf(std::string_view url) {
    if (!engine::StartsWithIgnoreCase(url, "http://") && !engine::StartsWithIgnoreCase(url, "https://")) return {};
    url.remove_prefix(url.find("://") + 3);
    // The path, query and fragment go first, so an '@' inside them is not mistaken for the end of
    // the user part.
    url = url.substr(0, url.find_first_of("/?#"));
    if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
    return engine::ToLower(url);
}

void ShowAlert(const engine::Ref<engine::GameObject>& window, const engine::Ref<engine::Text>& text,
               const std::string& message) {
    Log(message);
    // The text is set before the window opens, so an earlier message does not appear.
    SetText(text, message);
    SetActive(window, true);
}

// The gateway's own nested message wins over the one at the top level, and `fallback` is used when
// both are empty.
std::string GatewayMessage(const std::string& body, std::string_view fallback) {
    const auto parsed = json::Parse(body);
    const std::string nested = AuthSession::Str(parsed.value["vantrix_response"], "message");
    if (!nested.empty()) return nested;
    const std::string top = AuthSession::Str(parsed.value, "message");
    return top.empty() ? std::string(fallback) : top;
}

// A blank setting, or one that mentions the primary back-end's host, is replaced by the configured
// base URL; another setting is kept.
std::string PaymentBase(std::string_view setting) {
    const std::string defaultHost = HostOf(AppSettings::PrimaryUrl());
    std::string base(setting);
    // The test for an empty host is needed because find reports a match for an empty text, which
    // would replace every setting.
    if (engine::Trim(base).empty() || (!defaultHost.empty() && base.find(defaultHost) != std::string::npos))
        base = StaticStrings::baseURL();
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The result has no trailing slash, so callers append paths that begin with one.
    return base;
}

// Returns the path without host, query and fragment: with a scheme, "host/a/b?c=1" gives "/a/b". A
// URL that has no path gives empty text, and a text without a scheme is taken as a path already.
std::string PathOf(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
        const auto slash = url.find_first_of("/?#");
        // The search stops at '?' and '#' too, so a slash inside a query is not taken for the
        // start of the path.
        url = slash == std::string_view::npos ? std::string_view{} : url.substr(slash);
    }
    return std::string(url.substr(0, url.find_first_of("?#")));
}

}  // namespace deposit

namespace {

// Case-insensitive keys: stored lower-cased.
const std::map<std::string, std::string>& KnownDisplayNames() {
    // Several codes may share a display name, as the two JazzCash ones do, so a name cannot be
    // turned back into a code.
    static const std::map<std::string, std::string> names = {{"bkash_api_v", "bKash Merchant Payment"},
                                                             {"bkash_b", "bKash B"},
                                                             {"bkash_p2p", "bKash P2P"},
                                                             {"bkash_a", "bKash A"},
                                                             {"nagad_api_v", "Nagad Merchant Payment"},
                                                             {"nagad_b", "Nagad B"},
                                                             {"nagad_a", "Nagad A"},
                                                             {"nagad_p2p", "Nagad P2P"},
                                                             {"upay", "UPay"},
                                                             {"tap_p2p", "Tap P2P"},
                                                             {"vantrixbdt", "Vantrix BDT"},
                                                             {"upi_p2p", "PayTM / PhonePe / UPI (P2P)"},
                                                             {"upi_fast", "UPI Intent"},
                                                             {"upi_fast_v", "UPI Fast"},
                                                             {"upi_fast_vip", "UPI Fast VIP"},
                                                             {"inr_p2p", "INR P2P"},
                                                             {"inr_p2c", "INR P2C"},
                                                             {"easypaisa", "Easypaisa"},
                                                             {"easypaisa_l", "Easypaisa"},
                                                             {"jazzcash_fast", "JazzCash"},
                                                             {"jazzcash_l", "JazzCash"},
                                                             {"nayapay_l", "NayaPay"},
                                                             {"imps", "IMPS (P2P)"},
                                                             {"paytm", "PayTM"},
                                                             {"phonepe", "PhonePe"},
                                                             {"ipay_1", "IPay P2P"},
                                                             {"ipay_fast", "IPay P2C"},
                                                             {"khalti", "Khalti P2P"},
                                                             {"esewa", "Esewa P2P"},
                                                             {"kbzpay", "KBZpay P2P"},
                                                             {"wavepay", "Wavepay"}};
    return names;
}

// The pointer leads into a static map and stays valid; null means the code is unknown and the
// caller has to build a name.
const std::string* KnownName(std::string_view code) {
    const auto& names = KnownDisplayNames();
    const auto found = names.find(engine::ToLower(engine::Trim(code)));
    return found == names.end() ? nullptr : &found->second;
}

// Methods in these lists are shown first, in this order. The second list serves every country but
// India, Pakistan included; its methods there come after by code.
const std::vector<std::string> kPreferredIndiaOrder = {"upi_p2p", "imps", "upi_fast"};
const std::vector<std::string> kPreferredBangladeshOrder = {"bkash_api_v", "bkash_b", "bkash_p2p", "bkash_a",
                                                            "nagad_api_v", "nagad_b", "nagad_a",   "nagad_p2p",
                                                            "upay",        "tap_p2p", "vantrixbdt"};

// The deposit entry point's process-wide state.
struct EntryState {
    // Set when the deposit screen is asked for outside Home, so the wish survives the scene load.
    bool openOnHomeLoad = false;
    // Held as the base component type; Instance casts it back.
    engine::Ref<engine::Component> instance;
};
EntryState& Entry() { return engine::Runtime::Current().State<EntryState>(); }

bool LessIgnoreCase(const std::string& a, const std::string& b) { return engine::ToLower(a) < engine::ToLower(b); }

// Digits only, at least one.
bool AllDigits(std::string_view s) {
    // Compared as plain characters, so signs, spaces and locale digits are refused.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Meant for the output of ParseAmount, which is a plain number; text that does not start with a
// number gives 0.
double ToDouble(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

// ---------------------------------------------------------------- entry point

bool& VantrixDepositManager::openDepositOnHomeLoad() { return Entry().openOnHomeLoad; }

// Uses the remembered instance while it lives, else searches the loaded objects, inactive ones
// included, and remembers the result. Null when the scene has none.
VantrixDepositManager* VantrixDepositManager::Instance() {
    auto& entry = Entry();
    if (auto* live = dynamic_cast<VantrixDepositManager*>(entry.instance.get())) return live;
    const auto all = engine::FindObjectsOfType<VantrixDepositManager>(true);
    entry.instance = all.empty() ? engine::Ref<engine::Component>() : engine::Ref<engine::Component>(all.front());
    return all.empty() ? nullptr : all.front();
}

void VantrixDepositManager::OpenDepositFromDeepLink() {
    if (engine::SceneManager::GetActiveScene().name() != "Home") {
        // The flag must be set before the load, so that it is already there when Home comes up.
        openDepositOnHomeLoad() = true;
        engine::SceneManager::LoadScene("Home");
        return;
    }
    const auto all = engine::FindObjectsOfType<VantrixDepositManager>(true);
    if (!all.empty()) all.front()->OpenDepositPanel();
}

// Forwards the panel's activation to the manager, which may sit on a different object and so would
// not be told by its own OnEnable.
void DepositPanelLifecycle::OnEnable() {
    auto* manager = VantrixDepositManager::Instance();
    if (!manager) {
        LogWarning("[VANTRIX] DepositPanelLifecycle: VantrixDepositManager instance not found in scene.");
        return;
    }
    manager->OnDepositPanelOpened();
}

// ---------------------------------------------------------------- small parts

void VantrixDepositManager::SetStatus(const std::string& message) {
    Log(message);
    SetText(statusText, message);
}

void VantrixDepositManager::ShowLoading(bool show) { SetActive(loadingPopup, show); }

std::string VantrixDepositManager::PaymentBaseUrl() const { return deposit::PaymentBase(paymentBackendBaseUrl); }

// Follows the same rule as PaymentBase: a blank setting or one on the primary host gives way to
// the payment base with the standard path.
std::string VantrixDepositManager::PlayerDetailsUrl() const {
    const std::string defaultHost = deposit::HostOf(AppSettings::PrimaryUrl());
    if (engine::Trim(playerDetailsUrl).empty() ||
        (!defaultHost.empty() && playerDetailsUrl.find(defaultHost) != std::string::npos))
        return PaymentBaseUrl() + "/api/player/details";
    return playerDetailsUrl;
}

std::string VantrixDepositManager::NormalizeCountryCode(std::string_view code) {
    return engine::ToUpper(engine::Trim(code));
}

bool VantrixDepositManager::IsSupportedVantrixCountry(std::string_view code) {
    const std::string c = NormalizeCountryCode(code);
    return c == "BD" || c == "PK" || c == "IN";
}

// Takes the first of three preference keys that is not blank. Without one, the component's default
// is used, then "IN". A stored " pk " gives "PK", while a stored "NP" gives an empty string, which
// LoadOptionsRoutine reports as an unsupported country.
std::string VantrixDepositManager::GetAuthoritativeCountryCode() const {
    std::string stored;
    for (const char* key : {"country_code", "COUNTRY_CODE", "CountryCode"}) {
        stored = std::string(engine::Trim(Prefs::GetString(key)));
        if (!stored.empty()) break;
    }
    std::string code = NormalizeCountryCode(stored);
    if (code.empty()) {
        code = NormalizeCountryCode(defaultCountryCode);
        return code.empty() ? "IN" : code;
    }
    if (IsSupportedVantrixCountry(code)) return code;
    // Paying as another country would charge in the wrong currency.
    LogWarning("[VANTRIX] Deposits are not offered for the stored country " + code + ".");
    return {};
}

// Builds a readable name from a code by splitting it at '_', '-' and spaces: "upi_fast_qr" becomes
// "UPI Fast QR". Four short forms and single letters are upper-cased, other words get a capital
// first letter.
std::string VantrixDepositManager::FormatFallbackDisplayName(std::string_view code) {
    std::string out;
    std::string part;
    auto flush = [&] {
        // Separators at the ends or in a row produce no empty words.
        if (part.empty()) return;
        const std::string lower = engine::ToLower(part);
        std::string word;
        if (lower == "p2p" || lower == "api" || lower == "qr" || lower == "upi")
            word = engine::ToUpper(part);
        else if (part.size() == 1)
            word = engine::ToUpper(part);
        else
            word = std::string(1, engine::ToUpper(part[0])) + engine::ToLower(std::string_view(part).substr(1));
        if (!out.empty()) out += ' ';
        out += word;
        part.clear();
    };
    for (char c : code) {
        if (c == '_' || c == '-' || c == ' ')
            flush();
        else
            part += c;
    }
    // The last word has no separator after it, so it is added here.
    flush();
    return out;
}

std::string VantrixDepositManager::DisplayNameFor(std::string_view systemCode) {
    if (systemCode.empty()) return {};
    if (const auto* name = KnownName(systemCode)) return *name;
    return FormatFallbackDisplayName(systemCode);
}

// Turns typed text into a plain decimal number, or an empty string when it is not valid:
// "1,250.50" gives "1250.50" and "007" gives "7", while "12,50", ".5", "5." and "-5" are refused.
// Zero passes here and is turned away by the validation.
std::string VantrixDepositManager::ParseAmount(std::string_view text) {
    text = engine::Trim(text);
    std::string_view whole = text, fraction;
    if (const auto dot = text.find('.'); dot != std::string_view::npos) {
        whole = text.substr(0, dot);
        fraction = text.substr(dot + 1);
        // A dot needs one or two digits after it.
        if (!AllDigits(fraction) || fraction.size() > 2) return {};
    }
    std::string digits;
    if (whole.find(',') != std::string_view::npos) {
        // Grouped: 1-3 digits, then groups of exactly three.
        size_t start = 0;
        bool first = true;
        // The comparison includes the end position on purpose: for "1," the next group starts
        // there, is empty and gets refused.
        while (start <= whole.size()) {
            const auto comma = whole.find(',', start);
            const auto group =
                whole.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            // "1,250" passes with groups of 1 and 3 digits; "1250,000" fails on its first group
            // and "1,25" on its second.
            if (!AllDigits(group) || (first ? group.size() > 3 : group.size() != 3)) return {};
            digits += group;
            first = false;
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    } else {
        if (!AllDigits(whole)) return {};
        digits = whole;
    }
    // Leading zeros are dropped before the length is measured, and a run of zeros is reduced to
    // one.
    const auto nonZero = digits.find_first_not_of('0');
    digits = nonZero == std::string::npos ? "0" : digits.substr(nonZero);
    if (digits.size() > 12) return {};
    std::string out = digits;
    if (!fraction.empty()) out += "." + std::string(fraction);
    return out;
}

// ---------------------------------------------------------------- opening

void VantrixDepositManager::OpenDepositPanel() {
    GameObject* screen = nullptr;
    if (depositPanel && depositPanel.get() != gameObject()) {
        screen = depositPanel.get();
    } else {
        engine::detail::ForEachLoadedObject(true, [&](GameObject* g) {
            if (g->name() != "Deposit" || !g->parent() || !g->parent()->GetComponent<engine::Canvas>()) return true;
            screen = g;
            return false;
        });
    }
    if (screen) {
        if (!screen->activeSelf()) screen->SetActive(true);
        screen->transform()->SetAsLastSibling();
    } else if (depositPanel && !depositPanel->activeSelf()) {
        depositPanel->SetActive(true);
    }
    // Activating the panel may already have led here through OnEnable. A second run does no harm:
    // the listener is replaced, and a load in progress is not started again.
    OnDepositPanelOpened();
}

void VantrixDepositManager::OnDepositPanelOpened() {
    EnsureActive();
    EnsureDropdownListener();
    // Methods loaded earlier are kept, so reopening the panel sends no request; after a failure
    // the list is empty and opening it tries again.
    if (availablePaymentMethods.empty() && !isLoadingPaymentMethods) LoadPaymentOptions();
}

void VantrixDepositManager::EnsureActive() {
    // Writes a log line when the object is active and changes nothing.
    if (gameObject()->activeInHierarchy()) Log("[VANTRIX] VantrixDepositManager active: true");
}

// Can be called as often as needed: the listener is removed by name before it is added, so one
// selection calls the handler once.
void VantrixDepositManager::EnsureDropdownListener() {
    if (auto* dropdown = paymentMethodDropdown.get()) {
        dropdown->onValueChanged.RemoveListener("OnPaymentMethodDropdownChanged");
        // The callback holds a reference that turns null with the component, so a dropdown that
        // lives longer calls nothing.
        engine::Ref<VantrixDepositManager> self(this);
        dropdown->onValueChanged.AddListener(
            [self](int index) {
                if (auto* m = self.get()) m->OnPaymentMethodDropdownChanged(index);
            },
            "OnPaymentMethodDropdownChanged");
        Log("[VANTRIX] Payment dropdown listener registered");
    }
    EnsurePaymentList();
}

// Builds the container once and refreshes the highlighted row at later calls. Without a container
// the built flag stays false, so the next call tries again.
void VantrixDepositManager::EnsurePaymentList() {
    if (!paymentListBuilt) {
        if (!paymentMethodListHolder) {
            if (auto* content = BuildPaymentListContainer()) paymentMethodListHolder = engine::Ref<GameObject>(content);
        }
        if (!paymentMethodListHolder) return;
        // The old dropdown is hidden only when the list has a holder, so the player is not left
        // without a way to choose.
        if (hideLegacyDropdown && paymentMethodDropdown) paymentMethodDropdown->gameObject()->SetActive(false);
        paymentListBuilt = true;
    }
    RefreshPaymentMethodListSelection();
}

// ---------------------------------------------------------------- loading the methods

void VantrixDepositManager::SetDropdownOptions(const std::vector<std::string>& options) {
    auto* dropdown = paymentMethodDropdown.get();
    if (!dropdown) return;
    dropdown->ClearOptions();
    dropdown->AddOptions(options);
    // Entry 0 is a prompt or status line. The value is set without notification, so filling the
    // dropdown does not run the selection handler.
    dropdown->SetValueWithoutNotify(0);
    dropdown->RefreshShownValue();
}

void VantrixDepositManager::LoadPaymentOptions() {
    // Routines stop with the object, so none is started while it is disabled or inactive; OnEnable
    // leads back here later.
    if (!enabled() || !gameObject()->activeInHierarchy() || isLoadingPaymentMethods) return;
    if (optionsLoad_) StopCoroutine(optionsLoad_);
    optionsLoad_ = StartCoroutine(LoadOptionsRoutine());
}

// Fetches the country's options and ends either in the populated list or in
// HandlePaymentOptionsFailed with a text for the player. The old selection is dropped at the
// start, since the new list may not contain it.
engine::Routine VantrixDepositManager::LoadOptionsRoutine() {
    isLoadingPaymentMethods = true;
    selectedPaymentSystem.clear();
    SetDropdownOptions({std::string(LoadingMethodsText)});
    RenderPaymentMethodStatusRow(std::string(LoadingMethodsText));
    const std::string country = GetAuthoritativeCountryCode();
    Log("[VANTRIX] Deposit country code: " + (country.empty() ? std::string("none") : country));
    // Without a supported country no request is sent.
    if (country.empty()) {
        HandlePaymentOptionsFailed(std::string(CountryUnsupportedText));
        isLoadingPaymentMethods = false;
        co_return;
    }
    auto request = api::WithTimeout(
        http::Request::Get(PaymentBaseUrl() + paymentOptionsPath + "?country=" + http::EscapeQuery(country)),
        OptionsTimeoutSeconds);
    const http::Response reply = co_await http::Send(std::move(request));
    // Cleared right after the wait, so a failure below does not block the next attempt.
    isLoadingPaymentMethods = false;
    if (!api::Succeeded(reply)) {
        LogWarning("Error fetching payment options: " + api::FailureText(reply));
        HandlePaymentOptionsFailed(std::string(LoadFailedText));
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    if (!parsed.ok) LogWarning("Failed to parse payment options JSON: " + parsed.error);
    // Requires the JSON boolean true, as PaymentLimits does for its own request.
    if (!parsed.ok || !(parsed.value["success"].IsBool() && parsed.value["success"].AsBool())) {
        LogWarning("Payment options response invalid or unsuccessful.");
        HandlePaymentOptionsFailed(std::string(NoMethodsText));
        co_return;
    }
    const json::Value& systems = parsed.value["payment_systems"];
    if (!systems.IsArray() || systems.size() == 0) {
        LogWarning("Payment options returned empty payment_systems array.");
        HandlePaymentOptionsFailed(std::string(NoMethodsText));
        co_return;
    }
    // The offered codes are also the ones whose bounds and fees are read from the reply, so new
    // methods need no entry in a fixed list.
    std::vector<std::string> codes;
    for (const auto& item : systems.items()) codes.push_back(item.AsString());
    // The limits must be stored before the list is populated, because a single method is selected
    // at once and its amount check reads them.
    PaymentLimits::UpdateFromResponse(country, parsed.value, &codes);
    ProcessAndPopulatePaymentMethods(codes);
}

// Shows the message as the dropdown's one entry and as the error text. The emptied list is also
// what lets the next opening load again.
void VantrixDepositManager::HandlePaymentOptionsFailed(const std::string& message) {
    availablePaymentMethods.clear();
    selectedPaymentSystem.clear();
    SetDropdownOptions({message});
    RenderPaymentMethodList();
    SetText(paymentMethodErrorText, message);
}

// Cleans, orders and shows the codes. For India, "paytm", "UPI_Fast", "imps", "IMPS" is first
// reduced to paytm, upi_fast, imps, and then ordered as imps, upi_fast, paytm.
void VantrixDepositManager::ProcessAndPopulatePaymentMethods(const std::vector<std::string>& raw) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const auto& entry : raw) {
        const std::string code(engine::Trim(entry));
        if (code.empty()) continue;
        const std::string lower = engine::ToLower(code);
        // Duplicates are found ignoring case, and the first occurrence stays.
        if (!seen.insert(lower).second) continue;
        // Known codes are stored in lower case, while unknown ones keep the spelling of the reply.
        kept.push_back(KnownName(code) ? lower : code);
    }
    const std::string country = GetAuthoritativeCountryCode();
    const bool india = engine::EqualsIgnoreCase(country, "IN");
    const auto& preferred = india ? kPreferredIndiaOrder : kPreferredBangladeshOrder;
    std::vector<std::string> ordered;
    // The outer loop runs over the preferred codes, so their order decides and not that of the
    // reply.
    for (const auto& p : preferred)
        for (const auto& code : kept)
            if (engine::EqualsIgnoreCase(code, p)) ordered.push_back(code);
    std::vector<std::string> rest;
    for (const auto& code : kept)
        if (std::none_of(preferred.begin(), preferred.end(),
                         [&](const std::string& p) { return engine::EqualsIgnoreCase(p, code); }))
            rest.push_back(code);
    // The remaining methods are sorted by code, not by display name; for India they keep the order
    // of the reply.
    if (!india) std::stable_sort(rest.begin(), rest.end(), LessIgnoreCase);
    ordered.insert(ordered.end(), rest.begin(), rest.end());
    // Possible even for a reply with entries, when they are blank.
    if (ordered.empty()) {
        HandlePaymentOptionsFailed(std::string(NoMethodsText));
        return;
    }
    availablePaymentMethods.clear();
    // The prompt takes index 0, so method i of the list is option i + 1 of the dropdown.
    std::vector<std::string> options = {std::string(SelectMethodText)};
    for (const auto& code : ordered) {
        availablePaymentMethods.push_back({code, DisplayNameFor(code)});
        options.push_back(availablePaymentMethods.back().displayName);
    }
    SetDropdownOptions(options);
    RenderPaymentMethodList();
    // A single method is selected without a tap; with several the player has to choose.
    if (availablePaymentMethods.size() == 1)
        ApplyPaymentMethodSelection(availablePaymentMethods.front().systemCode);
    else
        selectedPaymentSystem.clear();
    SetText(paymentMethodErrorText, "");
}

// ---------------------------------------------------------------- selection

void VantrixDepositManager::SelectPaymentMethod(const std::string& systemCode) {
    ApplyPaymentMethodSelection(systemCode);
}

void VantrixDepositManager::OnPaymentMethodDropdownChanged(int index) {
    std::string code;
    // Index 2 picks element 1 of the list. The prompt at index 0 and an index past the end leave
    // the code empty, which clears the selection.
    if (index > 0 && index <= static_cast<int>(availablePaymentMethods.size()))
        code = availablePaymentMethods[static_cast<size_t>(index - 1)].systemCode;
    ApplyPaymentMethodSelection(code);
    Log("Selected payment system from dropdown: " + code);
}

// Serves buttons with a fixed code, which may be missing from the loaded list; then the current
// selection is kept and an error is shown.
void VantrixDepositManager::SelectPaymentMethodByCode(const std::string& code) {
    for (size_t i = 0; i < availablePaymentMethods.size(); ++i) {
        if (!engine::EqualsIgnoreCase(availablePaymentMethods[i].systemCode, code)) continue;
        // Set without notification, since the selection is applied on the next line and should not
        // run twice.
        if (auto* dropdown = paymentMethodDropdown.get()) dropdown->SetValueWithoutNotify(static_cast<int>(i + 1));
        ApplyPaymentMethodSelection(availablePaymentMethods[i].systemCode);
        return;
    }
    // A fixed button for a method this country does not offer selects nothing.
    LogWarning("[VANTRIX] Method not offered here: " + code);
    SetText(paymentMethodErrorText, std::string(MethodNotOfferedText));
}

// The common end of the selection paths; an empty code means that nothing is selected.
void VantrixDepositManager::ApplyPaymentMethodSelection(const std::string& code) {
    selectedPaymentSystem = code;
    SetText(paymentMethodErrorText, "");
    SetText(statusText, "");
    // An amount typed earlier may break the new method's limits, so it is checked again. False
    // keeps an empty field from being reported before the player has typed.
    ValidateAmountForSelectedMethod(false);
    RefreshPaymentMethodListSelection();
    Log("[VANTRIX] Selected payment system: " + code);
}

// ---------------------------------------------------------------- amounts

int VantrixDepositManager::GetMinimumAmountForSelectedMethod() const {
    const std::string country = GetAuthoritativeCountryCode();
    int methodMin = 0, methodMax = 0, minDeposit = 0, minWithdraw = 0, maxWithdraw = 0;
    const bool method = PaymentLimits::TryGetDeposit(country, selectedPaymentSystem, methodMin, methodMax);
    const bool countryKnown = PaymentLimits::TryGetCountryBounds(country, minDeposit, minWithdraw, maxWithdraw);
    if (method) return countryKnown ? std::max(methodMin, minDeposit) : methodMin;
    if (countryKnown && minDeposit > 0) return minDeposit;
    return engine::EqualsIgnoreCase(country, "IN") || engine::EqualsIgnoreCase(selectedPaymentSystem, "upay") ? 300
                                                                                                              : 400;
}

// The country's limits hold no deposit maximum (only the withdrawal one),
// so the maximum is the method's, else the fixed one.
int VantrixDepositManager::GetMaximumAmountForSelectedMethod() const {
    const std::string country = GetAuthoritativeCountryCode();
    int methodMin = 0, methodMax = 0;
    // A method with stored bounds has a maximum above 0, because ReadBounds refuses others.
    if (PaymentLimits::TryGetDeposit(country, selectedPaymentSystem, methodMin, methodMax)) return methodMax;
    return engine::EqualsIgnoreCase(country, "IN") ? 50000 : 25000;
}

// Prefers the known name, then the one in the loaded list, then one built from the code. Without a
// selection the general words still fit the sentence of the minimum error.
std::string VantrixDepositManager::GetSelectedPaymentMethodName() const {
    if (selectedPaymentSystem.empty()) return "selected method";
    if (const auto* name = KnownName(selectedPaymentSystem)) return *name;
    for (const auto& m : availablePaymentMethods)
        if (engine::EqualsIgnoreCase(m.systemCode, selectedPaymentSystem)) return m.displayName;
    return FormatFallbackDisplayName(selectedPaymentSystem);
}

// Shows at most one amount error and returns true only for an amount within the limits. An empty
// field is invalid too, but is reported only if `showEmptyError` is set.
bool VantrixDepositManager::ValidateAmountForSelectedMethod(bool showEmptyError) {
    SetText(amountErrorText, "");
    auto* field = amountInput.get();
    if (!field) {
        SetStatus("Amount input not assigned");
        return false;
    }
    const std::string_view text = engine::Trim(field->text());
    if (text.empty()) {
        if (showEmptyError) SetText(amountErrorText, "Please enter amount");
        return false;
    }
    const std::string amount = ParseAmount(text);
    // ParseAmount accepts "0.00", so zero needs this second test.
    if (amount.empty() || ToDouble(amount) <= 0) {
        SetText(amountErrorText, "Enter valid amount");
        return false;
    }
    const double value = ToDouble(amount);
    const int min = GetMinimumAmountForSelectedMethod();
    const int max = GetMaximumAmountForSelectedMethod();
    // Both limits are inclusive: with a minimum of 300, "300" passes and "299.99" does not.
    if (value < min) {
        SetText(amountErrorText, "Minimum amount for " + GetSelectedPaymentMethodName() + " is " + std::to_string(min));
        return false;
    }
    if (value > max) {
        SetText(amountErrorText, "Maximum amount is " + std::to_string(max));
        return false;
    }
    return true;
}

void VantrixDepositManager::OnAmountChanged(const std::string&) {
    SetText(amountErrorText, "");
    // Without a method the typed text is not checked yet; selecting one does that later.
    if (!selectedPaymentSystem.empty()) ValidateAmountForSelectedMethod(false);
}

// Adds to the typed amount and writes back a whole number, halves rounded up: "99.50" plus 100
// becomes "200". Text that is not a valid amount counts as 0 and is overwritten.
void VantrixDepositManager::AddQuickAmount(int amount) {
    auto* field = amountInput.get();
    if (amount <= 0 || !field) return;
    const std::string current = ParseAmount(field->text());
    const double sum = (current.empty() ? 0.0 : ToDouble(current)) + amount;
    field->SetText(std::to_string(static_cast<long long>(std::round(sum))));
    SetText(statusText, "");
}

void VantrixDepositManager::ClearAmount() {
    if (auto* field = amountInput.get()) field->SetText("");
    SetText(statusText, "");
}

// ---------------------------------------------------------------- life cycle

void VantrixDepositManager::Awake() {
    Entry().instance = engine::Ref<engine::Component>(this);
    HookWebView();
    if (auto* field = amountInput.get()) {
        engine::Ref<VantrixDepositManager> self(this);
        field->onValueChanged.AddListener(
            [self](std::string text) {
                if (auto* m = self.get()) m->OnAmountChanged(text);
            },
            "OnAmountChanged");
    }
}

void VantrixDepositManager::Start() {
    EnsureDropdownListener();
    // Skipped when enabling the component has already started the load.
    if (availablePaymentMethods.empty() && !isLoadingPaymentMethods) LoadPaymentOptions();
}

// Runs at each activation and undoes what OnDisable took down. It then either handles a link that
// has not been handled yet or resets the page, not both, so a returning payment does not lose its
// state here.
void VantrixDepositManager::OnEnable() {
    Entry().instance = engine::Ref<engine::Component>(this);
    EnsureDropdownListener();
    StartFeeOverlayWatcher();
    // 0 stands for no subscription, so the component is never subscribed twice.
    if (deepLinkSubscription_ == 0) {
        engine::Ref<VantrixDepositManager> self(this);
        deepLinkSubscription_ = platform::DeepLinks::Subscribe([self](const std::string& url) {
            if (auto* m = self.get()) m->OnDeepLinkActivated(url);
        });
    }
    // The link that launched or last activated the app is handled once per
    // process: a Home built again after a match must not replay it.
    auto& handled = LastHandledDeepLink();
    const std::string& link = platform::DeepLinks::CurrentLink();
    if (!link.empty() && link != handled) {
        // Marked before it is handled, so an activation caused by the handler does not take the
        // same link again.
        handled = link;
        OnDeepLinkActivated(link);
    } else {
        ResetDepositPageNow();
    }
}

void VantrixDepositManager::OnDisable() {
    if (auto* dropdown = paymentMethodDropdown.get())
        dropdown->onValueChanged.RemoveListener("OnPaymentMethodDropdownChanged");
    if (deepLinkSubscription_ != 0) platform::DeepLinks::Unsubscribe(deepLinkSubscription_);
    deepLinkSubscription_ = 0;
    StopFeeOverlayWatcher();
    // Routines stop with the object: nothing is loading or requesting any more.
    isLoadingPaymentMethods = false;
    // A flag left set would block later work: LoadPaymentOptions, for one, refuses to start while
    // its own flag is on.
    isRequestingPayment = false;
    ResetDepositPageNow();
}

void VantrixDepositManager::OnDestroy() {
    UnhookWebView();
    if (auto* field = amountInput.get()) field->onValueChanged.RemoveListener("OnAmountChanged");
    if (auto* dropdown = paymentMethodDropdown.get())
        dropdown->onValueChanged.RemoveListener("OnPaymentMethodDropdownChanged");
    // OnDisable normally has done this already and set the id to 0; the test makes the repeat do
    // nothing.
    if (deepLinkSubscription_ != 0) platform::DeepLinks::Unsubscribe(deepLinkSubscription_);
    deepLinkSubscription_ = 0;
}

// Returns the page to its first state, but keeps the loaded methods, which stay valid for the next
// visit.
void VantrixDepositManager::ResetDepositPageNow() {
    EnsureActive();
    EnsureDropdownListener();
    // While the payment page is open or its status is polled, the transaction id and URL are still
    // needed, so leaving the screen must not clear them.
    if (paymentPageOpened || isPollingStatus) return;
    currentTransactionId.clear();
    currentPaymentPageUrl.clear();
    selectedPaymentSystem.clear();
    Prefs::SetString("LAST_VANTRIX_STATUS", "");
    Prefs::Save();
    ShowLoading(false);
    if (auto* dropdown = paymentMethodDropdown.get()) {
        // Back to the prompt without notification, as the selection was already cleared above.
        dropdown->SetValueWithoutNotify(0);
        dropdown->RefreshShownValue();
    }
    RefreshPaymentMethodListSelection();
    if (auto* field = amountInput.get()) field->SetText("");
    SetText(amountErrorText, "");
    SetText(statusText, "");
    SetText(paymentMethodErrorText, "");
    SetActive(paymentResultPopup, false);
    // Comes last, so the texts a new load writes are not wiped by the clearing above.
    if (availablePaymentMethods.empty() && !isLoadingPaymentMethods) LoadPaymentOptions();
}

}  // namespace orvistar
