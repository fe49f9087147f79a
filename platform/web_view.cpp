/*
 * Loads pages for a screen without an embedded browser: each address goes through Walk, which
 * reports it to the screen's handlers, fetches it with the HTTP client and follows redirects one
 * hop at a time. An address with a registered scheme ends the walk as a message. Stop and the
 * generation counter keep late replies of an earlier load from reaching the handlers. The shared
 * view and the factory for screens' own views are kept side by side in the runtime's state.
 */
#include "platform/web_view.h"

#include <cctype>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/http.h"
#include "platform/share_sheet.h"

namespace orvistar::platform {

namespace http = engine::http;

namespace {

struct WebViewHolder {
    std::unique_ptr<WebView> view;
    std::function<std::shared_ptr<WebView>()> factory;
};

WebViewHolder& Holder() { return engine::Runtime::Current().State<WebViewHolder>(); }

bool IsWebPage(std::string_view url) {
    return engine::StartsWithIgnoreCase(url, "http://") || engine::StartsWithIgnoreCase(url, "https://");
}

// Gives the part before the first colon, or nothing when it holds a character no scheme may have.
// A relative "page?next=a:b" therefore has no scheme, because of its question mark.
std::string_view SchemeOf(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    for (char c : url.substr(0, colon))
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return {};
    return url.substr(0, colon);
}

// A redirect target against the page it came from.
std::string Resolve(const std::string& base, const std::string& location) {
    if (!SchemeOf(location).empty()) return location;
    const auto schemeEnd = base.find("://");
    if (schemeEnd == std::string::npos) return location;
    const auto hostEnd = base.find_first_of("/?#", schemeEnd + 3);
    const std::string origin = base.substr(0, hostEnd);
    // Keeps the base's scheme with its colon and takes the host from the location.
    if (location.starts_with("//")) return base.substr(0, schemeEnd + 1) + location;
    if (location.starts_with("/")) return origin + location;
    std::string path = hostEnd == std::string::npos ? "/" : base.substr(hostEnd);
    path = path.substr(0, path.find_first_of("?#"));
    // The location replaces whatever follows the last slash of the base path: with base path
    // "/a/b?q=1" the query is dropped first, "/a/" is kept, and location "c" gives "/a/c".
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

}  // namespace

// ---------------------------------------------------------------- base

void WebView::AddUrlScheme(std::string scheme) {
    // Stored in lower case because HasUrlScheme compares lower-cased text. The scheme is given
    // without its colon, and adding it twice has no effect.
    scheme = engine::ToLower(scheme);
    for (const auto& s : schemes_)
        if (s == scheme) return;
    schemes_.push_back(std::move(scheme));
}

bool WebView::HasUrlScheme(std::string_view url) const {
    const std::string scheme = engine::ToLower(SchemeOf(url));
    if (scheme.empty()) return false;
    for (const auto& s : schemes_)
        if (s == scheme) return true;
    return false;
}

bool WebView::HasHandlers() const {
    return handlers_.onPageStarted || handlers_.onPageFinished || handlers_.onPageError ||
           handlers_.onMessageReceived || handlers_.onShouldClose;
}

void WebView::RaisePageStarted(const std::string& url) {
    // The handler is copied before the call, so it stays alive while it runs even if it replaces
    // the view's handlers.
    if (auto h = handlers_.onPageStarted) h(url);
}
void WebView::RaisePageFinished(int status, const std::string& url) {
    if (auto h = handlers_.onPageFinished) h(status, url);
}
void WebView::RaisePageError(int code, const std::string& message) {
    if (auto h = handlers_.onPageError) h(code, message);
}
void WebView::RaiseMessage(const std::string& url) {
    if (auto h = handlers_.onMessageReceived) h(url);
}

WebView& CurrentWebView() {
    auto& holder = Holder();
    if (!holder.view) holder.view = std::make_unique<DesktopWebView>();
    return *holder.view;
}

void SetWebView(std::unique_ptr<WebView> view) { Holder().view = std::move(view); }

std::shared_ptr<WebView> MakeWebView() {
    auto& holder = Holder();
    if (holder.factory) return holder.factory();
    return std::make_shared<DesktopWebView>();
}

// The factory affects MakeWebView alone, not the shared view. An empty one brings back desktop
// views.
void SetWebViewFactory(std::function<std::shared_ptr<WebView>()> factory) { Holder().factory = std::move(factory); }

// ---------------------------------------------------------------- desktop

// A reply still out finds the view gone through `alive_` and is dropped.
DesktopWebView::~DesktopWebView() { *alive_ = false; }

void DesktopWebView::LoadUrl(const std::string& url) {
    Stop();
    engine::Log("Web view: loading a page");
    Walk(url, 0);
}

void DesktopWebView::Stop() {
    // Raised even when no request is out. If a cancelled request still answers, its callback finds
    // another generation and does nothing.
    ++generation_;
    if (request_ != 0) http::CurrentClient().Cancel(request_);
    request_ = 0;
}

void DesktopWebView::Walk(std::string url, int hops) {
    // Set before the scheme test, so Url() also gives an address that is reported as a message.
    url_ = url;
    if (HasUrlScheme(url)) {
        RaiseMessage(url);
        return;
    }
    RaisePageStarted(url);
    if (!IsWebPage(url)) {
        RaisePageError(-10, "Unsupported address");
        return;
    }
    http::Request request = http::Request::Get(url);
    // Redirects must come back here; otherwise the client would follow them itself and a hop to a
    // registered scheme would never be reported.
    request.followRedirects = false;
    request.timeoutSeconds = TimeoutSeconds;
    const auto generation = generation_;
    std::weak_ptr<bool> alive = alive_;
    request_ = http::CurrentClient().Send(std::move(request), [this, alive, generation, url, hops](http::Response r) {
        // The view's lifetime is tested first, since reading generation_ needs the view to exist.
        if (alive.expired() || generation != generation_) return;
        request_ = 0;
        // Status 0 means there was no HTTP reply. Replies such as 404 count as finished pages and
        // carry their status.
        if (r.status == 0) {
            RaisePageError(-2, r.error.empty() ? std::string(http::ToString(r.result)) : r.error);
            return;
        }
        const std::string location = r.Header("Location");
        if (r.status >= 300 && r.status < 400 && !location.empty()) {
            // hops starts at 0, so ten redirects are followed and the eleventh is an error.
            if (hops >= MaxRedirects) {
                RaisePageError(-9, "Too many redirects");
                return;
            }
            Walk(Resolve(url, location), hops + 1);
            return;
        }
        RaisePageFinished(static_cast<int>(r.status), url);
    });
}

void DesktopWebView::Show() {
    if (!IsWebPage(url_)) {
        engine::LogWarning("Web view: not a web page, not opened");
        return;
    }
    std::string error;
    if (!SpawnDetached({"xdg-open", url_}, &error)) engine::LogWarning("Web view: could not open the page: " + error);
}

// ---------------------------------------------------------------- recording

RecordingWebView* RecordingWebView::Install() {
    auto view = std::make_unique<RecordingWebView>();
    auto* raw = view.get();
    SetWebView(std::move(view));
    return raw;
}

std::shared_ptr<RecordingWebView> RecordingWebView::InstallForScreens() {
    auto view = std::make_shared<RecordingWebView>();
    // The factory holds the view too, so it lives on when the test drops its pointer. All screens
    // get this one instance, and the handlers set last win.
    SetWebViewFactory([view] { return std::static_pointer_cast<WebView>(view); });
    return view;
}

void RecordingWebView::Navigate(const std::string& url, int status) {
    // A message leaves url_ and loaded as they were.
    if (HasUrlScheme(url)) {
        RaiseMessage(url);
        return;
    }
    FirePageStarted(url);
    RaisePageFinished(status, url);
}

}  // namespace orvistar::platform
