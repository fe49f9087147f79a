#pragma once
// The deposit screen built on a bare page, signed in, with a recording
// opener and web view and the gateway's endpoints on the fake client.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/backend/auth_session.h"
#include "app/scenes/deposit_screen.h"
#include "app/uikit/builder_kit.h"
#include "app/wallet/vantrix_deposit_manager.h"
#include "engine/prefs/prefs.h"
#include "platform/deep_links.h"
#include "platform/url_opener.h"
#include "platform/web_view.h"
#include "tests/support/harness.h"
#include "tests/support/jwt.h"

namespace orvistar::testing_deposit {

using engine::http::Reply;

constexpr int64_t kNow = 1'700'000'000;
inline const std::string kBase = "http://127.0.0.1:8080";

inline std::string Options(const std::string& systems, const std::string& extra = "") {
    return R"({"success":true,"payment_systems":[)" + systems + "]" + (extra.empty() ? "" : "," + extra) + "}";
}

// One app with the screen; tests that need a fresh app per case make one each.
struct DepositApp {
    testsupport::Harness h;
    platform::RecordingUrlOpener* opener = nullptr;
    std::shared_ptr<platform::RecordingWebView> web;
    DepositScreenObjects s;
    VantrixDepositManager* m = nullptr;

    DepositApp() {
        AuthSession::SetUtcClock([] { return kNow; });
        opener = platform::RecordingUrlOpener::Install();
        web = platform::RecordingWebView::InstallForScreens();
        engine::Prefs::SetString("JWT", testsupport::JwtExpiringAt(kNow + 3600));
        engine::Prefs::SetString("token", testsupport::JwtExpiringAt(kNow + 3600));
        engine::Prefs::SetString("REFRESH", "refresh-1");
        engine::Prefs::SetString("PID", "1042");
        engine::Prefs::SetString("g_email", "asha@example.com");
    }

    // The gateway answering a whole deposit: token, payment, status, wallet.
    void RouteGateway(const std::string& statusWord = "success") {
        h.http().Route("POST", "/api/auth/token", Reply::Ok(R"({"success":true,"access_token":"gw-token-9"})"));
        h.http().Route(
            "POST", "/api/payments/request",
            Reply::Ok(R"({"success":true,"transaction_id":"TX-77","redirect_url":"https://pay.example.com/p/TX-77"})"));
        h.http().Route("GET", "/api/payments/status",
                       Reply::Ok(R"({"success":true,"transaction":{"status":")" + statusWord + R"("}})"));
        h.http().Route(
            "POST", "/api/player/details",
            Reply::Ok(R"({"playerdata":[{"playcoin":"1750","totalcoin":"1500","wincoin":"250","refrelCoin":"0"}]})"));
    }

    // Builds the screen for a country with the given options reply and opens it.
    void Open(const std::string& country, const std::string& optionsBody) {
        if (!country.empty()) engine::Prefs::SetString("country_code", country);
        h.http().Route("GET", "/api/payment-options", Reply::Ok(optionsBody));
        auto [canvas, page] = kit::MakePortraitPage();
        s = BuildDepositScreen(page, page);
        m = s.manager;
        m->OpenDepositPanel();
        h.RunFor(0.2);
    }

    void Amount(const std::string& text) { m->amountInput->SetText(text); }
    std::string Status() const { return m->statusText ? m->statusText->text() : ""; }
    std::string AmountError() const { return m->amountErrorText->text(); }
    std::string MethodError() const { return m->paymentMethodErrorText->text(); }
    std::string PopupTitle() const { return m->paymentResultTitleText->text(); }
    std::string PopupMessage() const { return m->paymentResultMessageText->text(); }
    bool PopupShown() const { return s.resultPopup->activeSelf(); }
    int Requests(const char* method, const char* path) { return h.http().Count(method, path); }

    // India, two methods, imps chosen and the amount typed.
    void Ready(const std::string& amount = "500") {
        Open("IN", Options(R"("imps","upi_p2p")"));
        m->SelectPaymentMethod("imps");
        Amount(amount);
    }
    // Pay, then the player comes back by the gateway's return link.
    void PayAndReturn(const std::string& link = "orvistar4u://payment-return?transaction_id=TX-77&status=success") {
        m->PayNow();
        h.RunFor(0.5);
        platform::DeepLinks::Activate(link);
    }
};

class DepositFixture : public ::testing::Test, public DepositApp {};

}  // namespace orvistar::testing_deposit
