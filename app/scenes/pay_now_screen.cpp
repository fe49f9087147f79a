/*
 * Builds the coin purchase page and the popup for its payment result, and wires both to a single
 * WebView component. That component sits on the panel and holds references to the amount field,
 * the status line and the popup's text, while the buttons call its methods directly. The builder
 * only lays out and connects; what a tap does is decided in WebView.
 */
#include "app/scenes/pay_now_screen.h"

#include <string>
#include <utility>

#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "app/wallet/web_view.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::Ref;
using engine::Text;
using engine::TextAnchor;
using kit::Bind;
using kit::Box;
using kit::Label;
using kit::TextButton;

namespace {

using palette::kMuted;

// Closes the window it sits in.
}  // namespace

// The panel goes into `layer` and starts hidden, whereas the popup is parented to `page`, so
// hiding the panel does not by itself hide the popup.
PayNowScreenObjects BuildPayNowScreen(GameObject* layer, GameObject* page) {
    PayNowScreenObjects out;
    auto* panel = kit::Fill("Paynow", layer);
    kit::Paint(panel, palette::kBackground, true);
    panel->SetActive(false);
    out.panel = panel;
    auto* s = panel->AddComponent<WebView>();
    out.screen = s;
    // The component is given its platform web view here, before a button is bound to it, so each
    // handler finds it in place.
    s->webView = platform::MakeWebView();

    kit::CloseHeader(panel, "Buy Coins");

    Label(Box("AmountCaption", panel, 80, 220, 920, 60), "Enter amount", 36, kMuted, TextAnchor::MiddleLeft, true);
    auto* amount = kit::Input("PayNowAmount", panel, 80, 290, 920, "Amount");
    amount->keyboardType = engine::InputField::KeyboardType::NumbersAndPunctuation;
    s->Amount = Ref<engine::InputField>(amount);
    auto* status = Label(Box("StatusText", panel, 80, 420, 920, 60), "", 32, palette::kGold, TextAnchor::MiddleLeft);
    s->StatusText = Ref<Text>(status);
    Bind(TextButton("PayNowButton", panel, 80, 500, 920, 120, "PAY NOW", palette::kConfirm, 44), s, "Paynow",
         [](WebView& v) { v.Paynow(); });

    Label(Box("InfoCaption", panel, 80, 700, 920, 60), "About the app", 36, kMuted, TextAnchor::MiddleLeft, true);
    Bind(TextButton("Terms", panel, 80, 780, 450, 100, "TERMS", palette::kAction, 32), s, "OpenTerms",
         [](WebView& v) { v.OpenTerms(); });
    Bind(TextButton("Privacy", panel, 550, 780, 450, 100, "PRIVACY", palette::kAction, 32), s, "OpenPrivacy",
         [](WebView& v) { v.OpenPrivacy(); });
    Bind(TextButton("About", panel, 80, 900, 450, 100, "ABOUT US", palette::kAction, 32), s, "OpenAbout",
         [](WebView& v) { v.OpenAbout(); });
    Bind(TextButton("ClearCache", panel, 550, 900, 450, 100, "CLEAR CACHE", palette::kCard, 32), s,
         "OnClearCacheClicked", [](WebView& v) { v.OnClearCacheClicked(); });

    GameObject* body = nullptr;
    auto* popup = kit::Window("Paymentpopup", page, 760, 420, palette::kWindow, palette::kShade, &body);
    // The text starts empty and is handed to the component, so one popup can serve different
    // results.
    s->PYSF =
        Ref<Text>(Label(Box("PYSF", body, 30, 60, 700, 160), "", 46, palette::kGold, TextAnchor::MiddleCenter, true));
    kit::Hides(TextButton("Ok", body, 260, 280, 240, 90, "OK", palette::kAction, 30), popup);
    s->Paymentpopup = Ref<GameObject>(popup);
    out.resultPopup = popup;
    return out;
}

}  // namespace orvistar
