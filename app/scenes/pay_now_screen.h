#pragma once
// The older pay-now screen of scene "Home": the "Paynow" panel (amount,
// Pay, the status line, the terms, privacy and about pages and the browser's
// cache) and its result popup. The coin-pack buttons open its page through
// the screen's OnOpenWebView.
#include "engine/core/object.h"

namespace orvistar {

class WebView;

struct PayNowScreenObjects {
    WebView* screen = nullptr;
    engine::GameObject* panel = nullptr;
    engine::GameObject* resultPopup = nullptr;
};

// The panel goes into `layer`, hidden until opened; the popup over `page`.
PayNowScreenObjects BuildPayNowScreen(engine::GameObject* layer, engine::GameObject* page);

}  // namespace orvistar
