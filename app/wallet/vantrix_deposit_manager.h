#pragma once
// The deposit screen of scene "Home": the player picks a payment method the
// country offers, types or adds an amount and presses Pay; the gateway's
// payment page opens outside the app, and the return (by the app's
// "payment-return" link or by the app regaining focus) is followed by
// status checks until the gateway confirms, refuses or time runs out; a
// confirmed deposit refreshes the wallet. The methods are drawn as a card
// with one row per method (built next to the scene's legacy dropdown), and
// a web view the scene may give the screen is watched for payment-app links
// and the gateway's return pages.
//
// Also the one entry point into the screen (ADD CASH, Home's start, the
// "wallet/deposit" link): OpenDepositFromDeepLink.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/http/http.h"
#include "engine/json/json.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "platform/deep_links.h"
#include "platform/web_view.h"

namespace orvistar {

class VantrixDepositManager : public engine::Component {
public:
    struct PaymentMethodOption {
        std::string systemCode;
        std::string displayName;
    };
    // A row template: builds a row under the holder.
    using RowTemplate = std::function<engine::GameObject*(engine::GameObject* holder)>;

    // ---- texts ----
    static constexpr std::string_view LoadingMethodsText = "Loading payment methods...";
    static constexpr std::string_view LoadFailedText = "Failed to load payment methods";
    static constexpr std::string_view NoMethodsText = "No payment methods available";
    static constexpr std::string_view SelectMethodText = "Select Payment Method";
    static constexpr std::string_view CountryUnsupportedText = "Deposits are not available in your country yet.";
    static constexpr std::string_view MethodNotOfferedText = "This payment method is not offered in your country.";

    // ---- request limits ----
    static constexpr int OptionsTimeoutSeconds = 20;
    static constexpr int TokenTimeoutSeconds = 20;
    static constexpr int PaymentTimeoutSeconds = 30;
    static constexpr int StatusTimeoutSeconds = 15;
    static constexpr int WalletTimeoutSeconds = 15;
    static constexpr double DuplicateAppLinkSeconds = 2.0;
    static constexpr double WebViewCheckSeconds = 90;
    static constexpr double WebViewCheckInterval = 3;

    // ---- settings ----
    std::string paymentBackendBaseUrl;  // empty or the default host: the current back-end
    std::string paymentRequestPath = "/api/payments/request";
    std::string paymentStatusPath = "/api/payments/status";
    std::string authTokenPath = "/api/auth/token";
    std::string returnPagePath = "/pay/success.html";
    std::string failedReturnPagePath = "/pay/failed.html";
    std::string playerDetailsUrl;  // empty or the default host: PaymentBaseUrl + "/api/player/details"
    std::string paymentOptionsPath = "/api/payment-options";
    std::string defaultCountryCode = "IN";
    float returnStatusCheckDuration = 60;
    float returnStatusCheckInterval = 3;
    bool hideLegacyDropdown = true;
    engine::Color listRowColor{0.11f, 0.15f, 0.13f, 1};
    engine::Color listRowSelectedColor{0.10f, 0.38f, 0.27f, 1};
    engine::Color listTextColor = engine::Color::white();
    engine::Color listCardColor{0.04f, 0.17f, 0.12f, 1};
    engine::Color listBorderColor{0.85f, 0.67f, 0.21f, 1};
    engine::Color listChevronColor{0.85f, 0.68f, 0.25f, 1};
    engine::Color listTitleColor = engine::Color::white();
    float listRowHeight = 96;
    float listRowSpacing = 16;
    std::shared_ptr<engine::Sprite> listRowBackground;
    std::string listTitleText = "Choose a payment option";

    // ---- scene references (each may be missing) ----
    engine::Ref<engine::InputField> amountInput;
    engine::Ref<engine::Text> amountErrorText;
    engine::Ref<engine::Text> statusText;
    std::shared_ptr<platform::WebView> webView;
    engine::Ref<engine::GameObject> depositPanel;
    engine::Ref<engine::GameObject> paymentResultPopup;
    engine::Ref<engine::Text> paymentResultTitleText, paymentResultMessageText;
    engine::Ref<engine::GameObject> loadingPopup;
    engine::Ref<engine::Text> paymentMethodErrorText;
    engine::Ref<engine::Dropdown> paymentMethodDropdown;
    engine::Ref<engine::GameObject> paymentMethodListHolder;
    RowTemplate paymentMethodItemPrefab;

    // ---- method list state ----
    std::vector<engine::Ref<engine::GameObject>> paymentMethodRows;
    bool paymentListBuilt = false;
    bool autoBuiltContainer = false;
    float maxPaymentListHeight = 900;
    engine::Ref<engine::RectTransform> paymentListScrollRt;
    engine::Ref<engine::LayoutElement> paymentListScrollLe;
    engine::Ref<engine::GameObject> paymentListCardRoot;
    std::vector<engine::Ref<engine::GameObject>> feeOverlayPanels;
    engine::Ref<engine::Button> payButton;
    bool payButtonWasActive = true;
    engine::Coroutine feeOverlayWatcher;
    bool cardHiddenForFeeOverlay = false;

    // ---- deposit state ----
    std::string selectedPaymentSystem;
    bool isLoadingPaymentMethods = false;
    std::vector<PaymentMethodOption> availablePaymentMethods;
    std::string currentTransactionId;
    bool isPollingStatus = false;
    bool paymentPageOpened = false;
    bool isRequestingPayment = false;
    std::string lastExternalPaymentUrl;
    double lastExternalPaymentOpenTime = -1e9;
    // The page the gateway sent for the current payment.
    std::string currentPaymentPageUrl;

    // ---- entry point ----
    static bool& openDepositOnHomeLoad();
    static void OpenDepositFromDeepLink();
    static VantrixDepositManager* Instance();

    // ---- screen ----
    void OpenDepositPanel();
    void OnDepositPanelOpened();
    void LoadPaymentOptions();
    void SelectPaymentMethod(const std::string& systemCode);
    void SelectNagadMerchant() { SelectPaymentMethodByCode("nagad_api_v"); }
    void SelectBkashMerchant() { SelectPaymentMethodByCode("bkash_api_v"); }
    void SelectUpay() { SelectPaymentMethodByCode("upay"); }
    void SelectBkashB() { SelectPaymentMethodByCode("bkash_b"); }
    void SelectNagadB() { SelectPaymentMethodByCode("nagad_b"); }
    void SelectBkashP2P() { SelectPaymentMethodByCode("bkash_p2p"); }
    void SelectPaymentMethodByCode(const std::string& code);
    void OnPaymentMethodDropdownChanged(int index);
    void AddQuickAmount(int amount);
    void ClearAmount();
    void ResetDepositPageNow();
    void EnsureDropdownListener();
    void EnsurePaymentList();
    void EnsureActive();
    bool ValidateAmountForSelectedMethod(bool showEmptyError);
    int GetMinimumAmountForSelectedMethod() const;
    int GetMaximumAmountForSelectedMethod() const;
    std::string GetSelectedPaymentMethodName() const;
    void SetStatus(const std::string& message);
    void ShowLoading(bool show);
    std::string PaymentBaseUrl() const;
    std::string PlayerDetailsUrl() const;

    // The deposit country: the stored country when it is one of the three
    // deposit countries; "" (no deposit) for a stored country outside them;
    // the default when none is stored.
    std::string GetAuthoritativeCountryCode() const;
    static std::string NormalizeCountryCode(std::string_view code);
    static bool IsSupportedVantrixCountry(std::string_view code);
    static std::string DisplayNameFor(std::string_view systemCode);
    static std::string FormatFallbackDisplayName(std::string_view code);
    // The amount text as a decimal with at most two decimals, digits grouped
    // by "," in threes or not at all; "" when it is not one. The result is
    // what is checked and what is sent.
    static std::string ParseAmount(std::string_view text);

    // ---- payment ----
    void PayNow();
    void ClosePaymentResultPopup();
    void OnDeepLinkActivated(const std::string& url);
    engine::Routine CreateVantrixToken(std::string playerId, std::string userEmail, std::string countryCode,
                                       std::function<void(std::string)> onToken);
    enum class StatusWord { Pending, Success, Cancelled, Failed };
    static StatusWord Classify(std::string_view word);
    // The value of `key` in the link's query, URL-decoded; "" when absent.
    static std::string QueryValue(std::string_view url, std::string_view key);
    // The app link handled last, process-wide.
    static std::string& LastHandledDeepLink();

    // ---- method list ----
    engine::GameObject* BuildPaymentListContainer();
    void RenderPaymentMethodList();
    void RenderPaymentMethodStatusRow(const std::string& message);
    void RefreshPaymentMethodListSelection();
    void StartFeeOverlayWatcher();
    void StopFeeOverlayWatcher();
    void ApplyFeeOverlayVisibility();
    // Scroll and card heights for n rows.
    struct ListHeights {
        float scroll = 0;
        float card = 0;
    };
    static ListHeights FitHeights(int rows, float rowHeight, float spacing, float maxHeight);
    static std::shared_ptr<engine::Sprite> GetRoundedRectSprite(int radius);

    // ---- page interceptor ----
    static bool IsExternalPaymentUrl(std::string_view url);
    void OpenExternalPaymentUrl(const std::string& url);
    // A gateway return page: the payment host's own return path.
    bool IsReturnPage(std::string_view url) const;
    // A page the payment flow shows: the payment host or the gateway page's host.
    bool IsPaymentPage(std::string_view url) const;
    static constexpr std::string_view PageScript = R"JS((function(){
if (window.__hostPayInterceptorInstalled) return;
window.__hostPayInterceptorInstalled = true;
var prefixes = ["upi://","paytmmp://","paytm://","phonepe://","tez://","gpay://","bhim://","intent://","market://"];
function isExternalPaymentUrl(url){ if(!url) return false; var u=String(url).toLowerCase();
  for (var i=0;i<prefixes.length;i++){ if(u.indexOf(prefixes[i])===0) return true; } return false; }
function sendToHost(url){ window.location.href = "hostpay://open?url=" + encodeURIComponent(url); }
document.addEventListener("click", function(e){
  var el = e.target;
  while (el && el !== document.body && el !== document) {
    if (el.getAttribute) {
      var attrs = ["href","data-href","data-url"];
      for (var i=0;i<attrs.length;i++){ var v = el.getAttribute(attrs[i]);
        if (v && isExternalPaymentUrl(v)) { e.preventDefault(); e.stopPropagation(); sendToHost(v); return; } }
    }
    el = el.parentNode;
  }
}, true);
var origOpen = window.open;
window.open = function(url){ if (isExternalPaymentUrl(url)) { sendToHost(url); return null; }
  return origOpen.apply(window, arguments); };
var origAssign = window.location.assign.bind(window.location);
var origReplace = window.location.replace.bind(window.location);
window.location.assign = function(url){ if (isExternalPaymentUrl(url)) { sendToHost(url); return; } origAssign(url); };
window.location.replace = function(url){ if (isExternalPaymentUrl(url)) { sendToHost(url); return; } origReplace(url); };
})();)JS";

    // ---- life cycle ----
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool focused) override;

private:
    void HandlePaymentOptionsFailed(const std::string& message);
    void ProcessAndPopulatePaymentMethods(const std::vector<std::string>& codes);
    void ApplyPaymentMethodSelection(const std::string& code);
    void OnAmountChanged(const std::string& text);
    void SetDropdownOptions(const std::vector<std::string>& options);
    void ShowFinalPopup(const std::string& title, const std::string& message);
    // The current transaction's outcome is known: its return links are done.
    void MarkSettled();
    void StartReturnCheck();
    void StopCheck();
    void OpenPaymentPage(const std::string& url);
    void HookWebView();
    void UnhookWebView();
    void OnPageFinished(const std::string& url);
    void ClearRows();
    void LayoutPaymentMethodRows();
    void FitPaymentListHeight();
    engine::GameObject* MakeRow(const std::string& name, const std::string& code, bool interactable);
    void FindFeeOverlays();
    void FindPayButton();
    // The token, payment and status requests.
    engine::Routine LoadOptionsRoutine();
    engine::Routine PaymentRequestRoutine(std::string amount);
    engine::Routine ReturnCheckRoutine();
    engine::Routine WebViewStatusLoop();
    // One status check; *word is the confirmed status word, "" when the
    // check failed.
    engine::Routine CheckStatusOnce(std::string* word);
    // The wallet refresh; *ok tells whether the new figures were stored.
    engine::Routine RefreshWallet(bool* ok);
    engine::Routine FeeOverlayWatch();
    engine::Routine LayoutSummaryLater();

    engine::Coroutine optionsLoad_;
    // The last web page the web view showed: payment apps may be opened
    // only from the payment pages.
    std::string webViewPage_;
    engine::Coroutine check_;
    int deepLinkSubscription_ = 0;
};

// On the deposit panel: opening the panel prepares the deposit screen.
class DepositPanelLifecycle : public engine::Component {
public:
    void OnEnable() override;
};

}  // namespace orvistar
