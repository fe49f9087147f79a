#pragma once
// The older pay-now screen: the player types an amount (or a coin-pack
// button passes one) and the pay-now page opens in a web view of the
// screen's own; the page ends on its "payment/success" or "payment/failed"
// page, which closes and releases the view (a later payment gets a new one).
// The page's query carries the player id and the amount only: the player's
// name, e-mail and phone stay out of addresses, which pages, proxies and
// logs keep. Addresses are logged without their query.
//
// The same screen opens the terms, privacy and about pages of the back-end
// in the in-app browser, clears that browser's cache, and shows the result
// popup when the browser comes to the success or failure page.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "platform/web_view.h"

namespace orvistar {

class WebView : public engine::Component {
public:
    static constexpr std::string_view SuccessPage = "payment/success";
    static constexpr std::string_view FailedPage = "payment/failed";
    static constexpr std::string_view NoPageText = "The payment page is not available right now.";

    // ---- settings ----
    // The pay-now page the query is appended to; it has no value in this
    // system, and the screen says so when asked to pay.
    std::string payNowPageUrl;
    std::string successURL = "payment/success";
    std::string failURL;  // the payment address + "/payment/failed"

    // ---- state ----
    std::string pageToOpen;
    std::string amt = "0";

    // ---- scene references (each may be missing) ----
    engine::Ref<engine::InputField> Amount;
    engine::Ref<engine::Text> StatusText;
    std::shared_ptr<platform::WebView> webView;
    engine::Ref<engine::GameObject> Paymentpopup;
    engine::Ref<engine::Text> PYSF;

    WebView();

    // ---- handlers ----
    void Paynow();
    void OnOpenWebView(const std::string& amount);
    void OnPageFinished(platform::WebView* view, int statusCode, const std::string& url);
    bool OnShouldClose(platform::WebView* view);
    void CheckStatus(const std::string& url);
    void OpenTerms();
    void OpenPrivacy();
    void OpenAbout();
    void OnClearCacheClicked();

    // The page address with the query built from the stored player id and
    // `amount`, each escaped.
    static std::string PayNowAddress(std::string_view page, std::string_view amount);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void OpenInfoPage(std::string_view path);

    engine::Subscription browserPages_;
    // A view closed by its own page: released on the next frame, not while
    // it is still raising the event that closed it.
    std::shared_ptr<platform::WebView> closed_;
};

}  // namespace orvistar
