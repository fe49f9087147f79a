/*
 * Opens web addresses through the runtime's UrlOpener or, in the recording browser, by noting
 * them, and raises onUrlChanged for each page opened. Both check the address with Refused first,
 * so a refused one leaves the open state and the records as they were.
 */
#include "platform/in_app_browser.h"

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "platform/url_opener.h"

namespace orvistar::platform {

namespace {

struct BrowserHolder {
    std::unique_ptr<InAppBrowser> browser;
};

bool Refused(const std::string& url) {
    if (UrlOpener::IsWebAddress(url)) return false;
    engine::LogWarning("Not a web address, not opened in the browser");
    return true;
}

}  // namespace

InAppBrowser& CurrentInAppBrowser() {
    auto& holder = engine::Runtime::Current().State<BrowserHolder>();
    if (!holder.browser) holder.browser = std::make_unique<DesktopInAppBrowser>();
    return *holder.browser;
}

void SetInAppBrowser(std::unique_ptr<InAppBrowser> browser) {
    engine::Runtime::Current().State<BrowserHolder>().browser = std::move(browser);
}

bool DesktopInAppBrowser::Open(const std::string& url, const std::string& title) {
    (void)title;  // the system browser shows its own
    if (Refused(url) || !CurrentUrlOpener().Open(url)) return false;
    // Set before the event, so a listener that asks IsOpen or calls Close finds the page open.
    open_ = true;
    onUrlChanged.Invoke(url);
    return true;
}

RecordingInAppBrowser* RecordingInAppBrowser::Install() {
    auto browser = std::make_unique<RecordingInAppBrowser>();
    auto* raw = browser.get();
    SetInAppBrowser(std::move(browser));
    return raw;
}

bool RecordingInAppBrowser::Open(const std::string& url, const std::string& title) {
    if (Refused(url)) return false;
    opened.push_back({url, title});
    open_ = true;
    onUrlChanged.Invoke(url);
    return true;
}

void RecordingInAppBrowser::Close() {
    ++closes;
    open_ = false;
}

void RecordingInAppBrowser::Navigate(const std::string& url) {
    // Raised only while a page is open; the address is neither checked nor added to `opened`.
    if (open_) onUrlChanged.Invoke(url);
}

}  // namespace orvistar::platform
