// The deposit screen's web view, when the scene gives it one: links to
// payment apps leave the app instead of loading, a script hands such links
// over from every page, and the gateway's return pages end the page and
// start a status loop.
#include <memory>

#include "app/wallet/deposit_support.h"
#include "app/wallet/vantrix_deposit_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "platform/url_opener.h"

namespace orvistar {

using engine::Log;
using engine::LogWarning;

namespace {

constexpr std::string_view kExternalPrefixes[] = {"upi://",  "paytmmp://", "paytm://",  "phonepe://", "tez://",
                                                  "gpay://", "bhim://",    "intent://", "market://"};
// Bare names for the web view's scheme registration: the nine schemes of kExternalPrefixes plus
// "hostpay". A new payment app needs an entry in both lists.
constexpr std::string_view kSchemes[] = {"hostpay", "upi",  "paytmmp", "paytm",  "phonepe",
                                         "tez",     "gpay", "bhim",    "intent", "market"};
constexpr std::string_view kHandOver = "hostpay://open";

}  // namespace

bool VantrixDepositManager::IsExternalPaymentUrl(std::string_view url) {
    if (url.empty()) return false;
    for (auto prefix : kExternalPrefixes)
        if (engine::StartsWithIgnoreCase(url, prefix)) return true;
    return false;
}

// True when the page's host equals that of the payment base address or of the page last opened by
// OpenPaymentPage. If that last address was an app link, its host is "" and cannot match, because
// an empty host has already returned false.
bool VantrixDepositManager::IsPaymentPage(std::string_view url) const {
    const std::string host = deposit::HostOf(url);
    if (host.empty()) return false;
    return host == deposit::HostOf(PaymentBaseUrl()) ||
           (!currentPaymentPageUrl.empty() && host == deposit::HostOf(currentPaymentPageUrl));
}

// Only the payment host's own return paths count, never an address that
// merely mentions them.
bool VantrixDepositManager::IsReturnPage(std::string_view url) const {
    const std::string host = deposit::HostOf(url);
    if (host.empty() || host != deposit::HostOf(PaymentBaseUrl())) return false;
    // The paths must match exactly once the query is gone: with a return path of "/done",
    // "/done?x=1" matches and "/done/more" does not.
    const std::string path = deposit::PathOf(url);
    return path == returnPagePath || path == failedReturnPagePath;
}

void VantrixDepositManager::OpenExternalPaymentUrl(const std::string& url) {
    if (url.empty()) return;
    const double now = engine::Time::time();
    // One tap can arrive through page start, page error and script message alike. The same address
    // inside the window is dropped so the app opens once; a different address goes through at
    // once.
    if (url == lastExternalPaymentUrl && now - lastExternalPaymentOpenTime < DuplicateAppLinkSeconds) {
        Log("Duplicate external payment URL ignored: " + url);
        return;
    }
    // Stored before the launch is tried, so a launch that fails starts the window as well.
    lastExternalPaymentUrl = url;
    lastExternalPaymentOpenTime = now;
    Log("Opening external payment app: " + url);
    SetStatus("Opening payment app...");
    if (webView) {
        webView->Stop();
        webView->Hide();
    }
    if (!platform::CurrentUrlOpener().OpenApp(url)) SetStatus("The payment app could not be opened.");
}

void VantrixDepositManager::HookWebView() {
    if (!webView) return;
    for (auto scheme : kSchemes) webView->AddUrlScheme(std::string(scheme));
    // The handlers capture this reference instead of the bare pointer, and those that use the
    // manager fetch it anew and stop when it is null.
    engine::Ref<VantrixDepositManager> self(this);
    platform::WebViewHandlers handlers;
    handlers.onPageStarted = [self](const std::string& url) {
        auto* m = self.get();
        if (!m) return;
        Log("Web view page started: " + deposit::WithoutQuery(url));
        if (IsExternalPaymentUrl(url)) {
            // A payment app only from the payment pages, not from any page.
            if (m->IsPaymentPage(m->webViewPage_))
                m->OpenExternalPaymentUrl(url);
            else
                LogWarning("[VANTRIX] Payment app link from a page outside the payment flow refused.");
            return;
        }
        // An address without an http(s) host leaves the stored page alone, so an app link is
        // judged by the web page it came from.
        if (!deposit::HostOf(url).empty()) m->webViewPage_ = url;
    };
    // Second route for an app link: if the web view tried to load it and failed, the address is
    // read back from the view and passes the same page test.
    handlers.onPageError = [self](int code, const std::string& message) {
        auto* m = self.get();
        if (!m || !m->webView) return;
        Log("Web view error " + std::to_string(code) + ": " + message);
        const std::string current = m->webView->Url();
        if (IsExternalPaymentUrl(current) && m->IsPaymentPage(m->webViewPage_)) m->OpenExternalPaymentUrl(current);
    };
    handlers.onMessageReceived = [self](const std::string& raw) {
        auto* m = self.get();
        if (!m) return;
        Log("Web view message: " + raw);
        std::string url = raw;
        if (url.starts_with(kHandOver)) url = QueryValue(raw, "url");
        if (!IsExternalPaymentUrl(url)) return;
        if (m->IsPaymentPage(m->webViewPage_))
            m->OpenExternalPaymentUrl(url);
        else
            LogWarning("[VANTRIX] Payment app link from a page outside the payment flow refused.");
    };
    handlers.onPageFinished = [self](int status, const std::string& url) {
        auto* m = self.get();
        if (!m) return;
        Log("Web view page finished (" + std::to_string(status) + "): " + deposit::WithoutQuery(url));
        m->OnPageFinished(url);
    };
    handlers.onShouldClose = [] { return true; };
    // If hooking throws a standard exception, the screen carries on without web view events
    // instead of failing as a whole.
    try {
        webView->SetHandlers(std::move(handlers));
    } catch (const std::exception& e) {
        LogWarning(std::string("Web view events could not be hooked: ") + e.what());
    }
}

void VantrixDepositManager::UnhookWebView() {
    if (webView) webView->ClearHandlers();
}

// Runs the hand-over script on each finished page, whatever its host, then notes the page. Only a
// return page goes further: it may set the transaction id, hides the view and starts the status
// loop.
void VantrixDepositManager::OnPageFinished(const std::string& url) {
    if (webView) webView->EvaluateJavaScript(std::string(PageScript));
    if (!deposit::HostOf(url).empty()) webViewPage_ = url;
    if (!IsReturnPage(url)) return;
    std::string id = QueryValue(url, "app_transaction_id");
    if (id.empty()) id = QueryValue(url, "transaction_id");
    // A missing or malformed id leaves the earlier currentTransactionId in place, so the loop
    // still asks about the payment that PaymentRequestRoutine created.
    if (deposit::PlausibleTransactionId(id)) currentTransactionId = id;
    if (webView) webView->Hide();
    // ReturnCheckRoutine sets the same flag, so a return page that finishes during either check
    // does not start another.
    if (isPollingStatus || !gameObject()->activeInHierarchy()) return;
    StopCheck();
    check_ = StartCoroutine(WebViewStatusLoop());
}

// Asks the gateway until it gives a final word or the time is up. Unlike ReturnCheckRoutine it
// reports in the status line and opens no popup.
engine::Routine VantrixDepositManager::WebViewStatusLoop() {
    if (currentTransactionId.empty()) {
        SetStatus("Missing transaction id");
        co_return;
    }
    isPollingStatus = true;
    ShowLoading(true);
    const double started = engine::Time::realtimeSinceStartup();
    double elapsed = 0;
    while (elapsed < WebViewCheckSeconds) {
        SetStatus("Checking payment status...");
        auto word = std::make_shared<std::string>();
        co_await CheckStatusOnce(word.get());
        const StatusWord outcome = Classify(*word);
        if (outcome == StatusWord::Success) {
            paymentPageOpened = false;
            // The flag is not read afterwards, since RefreshWallet has already put its own result
            // in the status line. isPollingStatus stays set during the refresh, which keeps
            // OnPageFinished from starting a new loop.
            auto refreshed = std::make_shared<bool>(false);
            co_await RefreshWallet(refreshed.get());
            ShowLoading(false);
            isPollingStatus = false;
            MarkSettled();
            co_return;
        }
        if (outcome != StatusWord::Pending) {
            paymentPageOpened = false;
            SetStatus(engine::ToLower(*word).find("cancel") != std::string::npos ? "Payment cancelled"
                                                                                 : "Payment failed");
            ShowLoading(false);
            isPollingStatus = false;
            MarkSettled();
            co_return;
        }
        co_await engine::WaitForSecondsRealtime(WebViewCheckInterval);
        // Takes the larger of counted waits and real time. With a 3 second interval and a 5 second
        // request, the first round gives max(3, 8) = 8. A clock that stood still would still
        // advance by one interval a round.
        elapsed = std::max(elapsed + WebViewCheckInterval, engine::Time::realtimeSinceStartup() - started);
    }
    // The payment is not marked settled here, so a later return link for it can start a new check.
    paymentPageOpened = false;
    ShowLoading(false);
    isPollingStatus = false;
    SetStatus("Status check timeout. Please retry from history/status.");
}

}  // namespace orvistar
