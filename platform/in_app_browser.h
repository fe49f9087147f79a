#pragma once
// The in-app browser: a page opened over the app with its address shown as
// the title, closed by the app or the player, and a cache the app can clear.
// Each address the browser comes to is raised on onUrlChanged, which the
// older pay-now screen watches for its result pages. Only http and https
// addresses are opened; anything else is refused (false, logged).
//
// The desktop has no embedded browser: DesktopInAppBrowser hands the page to
// the system browser through the runtime's UrlOpener and reports the
// address it opened; it sees no later navigation, and close and clear-cache
// do nothing there. Tests install a RecordingInAppBrowser, which records
// what it is asked and can be driven to any address. Each runtime has one
// browser. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"

namespace orvistar::platform {

class InAppBrowser {
public:
    virtual ~InAppBrowser() = default;
    // False when the address was refused or could not be shown.
    virtual bool Open(const std::string& url, const std::string& title) = 0;
    virtual void Close() = 0;
    virtual void ClearCache() = 0;
    virtual bool IsOpen() const = 0;

    // The address of each page the browser comes to.
    engine::Event<const std::string&> onUrlChanged;
};

InAppBrowser& CurrentInAppBrowser();
void SetInAppBrowser(std::unique_ptr<InAppBrowser> browser);

class DesktopInAppBrowser final : public InAppBrowser {
public:
    bool Open(const std::string& url, const std::string& title) override;
    void Close() override { open_ = false; }
    void ClearCache() override {}
    bool IsOpen() const override { return open_; }

private:
    bool open_ = false;
};

class RecordingInAppBrowser final : public InAppBrowser {
public:
    static RecordingInAppBrowser* Install();

    struct Page {
        std::string url, title;
    };
    std::vector<Page> opened;  // refused addresses left out
    int closes = 0;
    int cacheClears = 0;

    bool Open(const std::string& url, const std::string& title) override;
    void Close() override;
    void ClearCache() override { ++cacheClears; }
    bool IsOpen() const override { return open_; }
    // Drives the browser to `url`, as a page's link or redirect would.
    void Navigate(const std::string& url);

private:
    bool open_ = false;
};

}  // namespace orvistar::platform
