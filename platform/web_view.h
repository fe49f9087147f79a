#pragma once
// An in-app web view: load a page, show and hide it, and the events a
// screen watches (page started, finished, error, a navigation to one of the
// view's own URL schemes, which is reported instead of loaded, and the
// close request). A screen attaches its handlers with SetHandlers, which
// replaces any earlier set, so handlers are never attached twice.
//
// The desktop has no embedded browser: DesktopWebView loads the page with
// the app's HTTP client, walks its redirects itself and reports every
// address it passes, so a page that redirects to a return page reaches the
// screen's handlers; Show opens the current page in the desktop's browser
// (http and https only). Tests install a RecordingWebView, which records
// what it is asked and can be driven to any address. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvistar::platform {

struct WebViewHandlers {
    std::function<void(const std::string& url)> onPageStarted;
    std::function<void(int status, const std::string& url)> onPageFinished;
    std::function<void(int code, const std::string& message)> onPageError;
    // A navigation to a registered scheme, with the whole address.
    std::function<void(const std::string& url)> onMessageReceived;
    // Whether the view may close; allowed when unset.
    std::function<bool()> onShouldClose;
};

class WebView {
public:
    virtual ~WebView() = default;
    virtual void LoadUrl(const std::string& url) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Stops the page that is loading; nothing when none is.
    virtual void Stop() {}
    // Runs a script in the page shown.
    virtual void EvaluateJavaScript(const std::string& script) { (void)script; }
    // The address shown or being loaded.
    virtual std::string Url() const { return url_; }

    // Navigations to these schemes are reported, not loaded.
    void AddUrlScheme(std::string scheme);
    bool HasUrlScheme(std::string_view url) const;
    void SetHandlers(WebViewHandlers handlers) { handlers_ = std::move(handlers); }
    void ClearHandlers() { handlers_ = {}; }
    bool HasHandlers() const;

protected:
    // Each raise reads the current handlers, so a handler may replace them.
    void RaisePageStarted(const std::string& url);
    void RaisePageFinished(int status, const std::string& url);
    void RaisePageError(int code, const std::string& message);
    void RaiseMessage(const std::string& url);

    std::string url_;
    std::vector<std::string> schemes_;
    WebViewHandlers handlers_;
};

// The runtime's shared view (the sign-in screen's terms page).
WebView& CurrentWebView();
void SetWebView(std::unique_ptr<WebView> view);
// A view of a screen's own; a DesktopWebView unless tests installed another.
std::shared_ptr<WebView> MakeWebView();
void SetWebViewFactory(std::function<std::shared_ptr<WebView>()> factory);

class DesktopWebView final : public WebView {
public:
    static constexpr int MaxRedirects = 10;
    static constexpr int TimeoutSeconds = 20;

    ~DesktopWebView() override;
    void LoadUrl(const std::string& url) override;
    void Show() override;
    void Hide() override {}
    void Stop() override;

private:
    void Walk(std::string url, int hops);
    std::uint64_t request_ = 0;
    std::uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class RecordingWebView final : public WebView {
public:
    // As the runtime's shared view.
    static RecordingWebView* Install();
    // As the view every screen gets from MakeWebView (one shared instance).
    static std::shared_ptr<RecordingWebView> InstallForScreens();

    std::vector<std::string> loaded;
    std::vector<std::string> scripts;
    int stops = 0;
    bool shown = false;

    void LoadUrl(const std::string& url) override {
        loaded.push_back(url);
        url_ = url;
    }
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    void Stop() override { ++stops; }
    void EvaluateJavaScript(const std::string& script) override { scripts.push_back(script); }

    // Drives the view as a page would: to a registered scheme a message,
    // otherwise page started then finished with `status`.
    void Navigate(const std::string& url, int status = 200);
    void FirePageStarted(const std::string& url) {
        url_ = url;
        RaisePageStarted(url);
    }
    void FirePageFinished(int status, const std::string& url) { RaisePageFinished(status, url); }
    void FirePageError(int code, const std::string& message) { RaisePageError(code, message); }
    void FireMessage(const std::string& url) { RaiseMessage(url); }
    bool AskClose() const { return !handlers_.onShouldClose || handlers_.onShouldClose(); }
};

}  // namespace orvistar::platform
