#pragma once
// An in-app web view: load a page, show and hide it. The desktop has no
// embedded browser: DesktopWebView keeps the page and, when shown, opens it
// in the desktop's browser (http and https only). Tests install a
// RecordingWebView. Main thread only.
#include <memory>
#include <string>
#include <vector>

namespace orvistar::platform {

class WebView {
public:
    virtual ~WebView() = default;
    virtual void LoadUrl(const std::string& url) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

WebView& CurrentWebView();
void SetWebView(std::unique_ptr<WebView> view);

class DesktopWebView final : public WebView {
public:
    void LoadUrl(const std::string& url) override;
    void Show() override;
    void Hide() override {}

private:
    std::string url_;
};

class RecordingWebView final : public WebView {
public:
    static RecordingWebView* Install();
    std::vector<std::string> loaded;
    bool shown = false;

    void LoadUrl(const std::string& url) override { loaded.push_back(url); }
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
};

}  // namespace orvistar::platform
