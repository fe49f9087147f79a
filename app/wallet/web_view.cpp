/*
 * Takes a typed amount to the pay-now page in a web view and reports payment results seen in the
 * in-app browser. Paynow checks the amount and hands it to OnOpenWebView, which builds the
 * address, makes or reuses webView and attaches the handlers. A result page comes back through
 * OnPageFinished, which moves the view to closed_ for Update to drop. The in-app browser is a
 * separate path: OnEnable subscribes CheckStatus to its address changes and OnDisable ends that
 * subscription.
 */
#include "app/wallet/web_view.h"

#include <charconv>
#include <utility>

#include "app/backend/static_strings.h"
#include "app/wallet/deposit_support.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/http/http.h"
#include "engine/prefs/prefs.h"
#include "platform/in_app_browser.h"
#include "platform/url_opener.h"

namespace orvistar {

using engine::Log;
using engine::LogWarning;
using engine::Prefs;
using engine::SetActive;
using engine::SetText;

WebView::WebView() : failURL(StaticStrings::paymentURl() + "/payment/failed") {}

void WebView::Paynow() {
    const std::string text = Amount ? Amount->text() : std::string();
    // The trimmed view points into text, so text has to stay alive until the copy made at the end
    // of the method.
    const std::string_view trimmed = engine::Trim(text);
    if (trimmed.empty()) {
        SetText(StatusText, "Please fill amount");
        return;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // from_chars stops at the first character it cannot use, so "12.5" leaves end at the dot, and
    // a number too large for long long sets error.
    if (error != std::errc() || end != trimmed.data() + trimmed.size()) return;  // not a whole number
    if (value <= 0) {
        SetText(StatusText, "Minimum Deposit Balance is 1");
        return;
    }
    OnOpenWebView(std::string(trimmed));
}

std::string WebView::PayNowAddress(std::string_view page, std::string_view amount) {
    return std::string(page) + "?Player_ID=" + engine::http::EscapeQuery(Prefs::GetString("PID")) +
           "&amount=" + engine::http::EscapeQuery(amount);
}

void WebView::OnOpenWebView(const std::string& amount) {
    Log("On open webview called");
    amt = amount;
    if (!platform::UrlOpener::IsWebAddress(payNowPageUrl)) {
        LogWarning("[PAYNOW] no pay-now page is set");
        SetText(StatusText, std::string(NoPageText));
        return;
    }
    pageToOpen = PayNowAddress(payNowPageUrl, amount);
    // The view a finished payment released is not used again.
    if (!webView) webView = platform::MakeWebView();
    // The handlers are held by the view itself, so they capture a raw pointer; a shared_ptr here
    // would make the view keep itself alive.
    platform::WebView* view = webView.get();
    engine::Ref<WebView> self(this);
    platform::WebViewHandlers handlers;
    handlers.onPageFinished = [self, view](int status, const std::string& url) {
        if (auto* screen = self.get()) screen->OnPageFinished(view, status, url);
    };
    handlers.onShouldClose = [self, view] {
        auto* screen = self.get();
        return !screen || screen->OnShouldClose(view);
    };
    view->SetHandlers(std::move(handlers));  // replaces the earlier set: attached once
    Log("[PAYNOW] opening " + deposit::WithoutQuery(pageToOpen));
    view->LoadUrl(pageToOpen);
    view->Show();
}

void WebView::OnPageFinished(platform::WebView* view, int statusCode, const std::string& url) {
    Log("Page loaded: " + deposit::WithoutQuery(url) + " with status code: " + std::to_string(statusCode));
    if (url != SuccessPage && url != FailedPage) return;
    Log("Target URL reached. Closing WebView.");
    // An event from a view already moved to closed_ no longer matches webView, so it cannot hide
    // or release the view of a newer payment.
    if (!view || view != webView.get()) return;
    view->Hide();
    view->ClearHandlers();
    // The move also empties webView, which is what makes the next OnOpenWebView create a new view.
    closed_ = std::move(webView);
}

bool WebView::OnShouldClose(platform::WebView*) {
    Log("WebView is about to close.");
    return true;
}

void WebView::CheckStatus(const std::string& url) {
    // Both addresses are compared whole; any other page gives nullptr and leaves the browser and
    // the popup alone.
    const char* result = url == successURL ? "Payment Successful!" : url == failURL ? "Payment Failed!" : nullptr;
    if (!result) return;
    // The deposit itself is credited by the back-end once the provider confirms it.
    SetText(PYSF, result);
    platform::CurrentInAppBrowser().Close();
    SetActive(Paymentpopup, true);
}

void WebView::OpenInfoPage(std::string_view path) {
    // The two parts are joined without a separator, so the base address has to supply the slash.
    const std::string url = StaticStrings::baseURL() + std::string(path);
    platform::CurrentInAppBrowser().Open(url, url);
}

void WebView::OpenTerms() { OpenInfoPage("terms-condition"); }
void WebView::OpenPrivacy() { OpenInfoPage("privacy-policy"); }
void WebView::OpenAbout() { OpenInfoPage("about-us"); }
void WebView::OnClearCacheClicked() { platform::CurrentInAppBrowser().ClearCache(); }

void WebView::OnEnable() {
    engine::Ref<WebView> self(this);
    browserPages_ = platform::CurrentInAppBrowser().onUrlChanged.Subscribe([self](const std::string& url) {
        if (auto* screen = self.get()) screen->CheckStatus(url);
    });
}

void WebView::OnDisable() { browserPages_.Reset(); }

void WebView::Update() { closed_.reset(); }

}  // namespace orvistar
