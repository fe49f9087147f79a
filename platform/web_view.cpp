#include "platform/web_view.h"

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "platform/share_sheet.h"

namespace orvistar::platform {

namespace {

struct WebViewHolder {
    std::unique_ptr<WebView> view;
};

bool IsWebPage(const std::string& url) {
    return engine::StartsWithIgnoreCase(url, "http://") || engine::StartsWithIgnoreCase(url, "https://");
}

}  // namespace

WebView& CurrentWebView() {
    auto& holder = engine::Runtime::Current().State<WebViewHolder>();
    if (!holder.view) holder.view = std::make_unique<DesktopWebView>();
    return *holder.view;
}

void SetWebView(std::unique_ptr<WebView> view) { engine::Runtime::Current().State<WebViewHolder>().view = std::move(view); }

void DesktopWebView::LoadUrl(const std::string& url) {
    url_ = url;
    engine::Log("Web view: loaded " + url);
}

void DesktopWebView::Show() {
    if (!IsWebPage(url_)) {
        engine::LogWarning("Web view: not a web page, not opened: " + url_);
        return;
    }
    std::string error;
    if (!SpawnDetached({"xdg-open", url_}, &error)) engine::LogWarning("Web view: could not open the page: " + error);
}

RecordingWebView* RecordingWebView::Install() {
    auto view = std::make_unique<RecordingWebView>();
    auto* raw = view.get();
    SetWebView(std::move(view));
    return raw;
}

}  // namespace orvistar::platform
