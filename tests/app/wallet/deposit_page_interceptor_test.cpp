// The deposit screen's web view: which addresses open a payment app, the
// return pages that end the page, and the desktop view walking a gateway's
// redirects to the return page.
#include <string>

#include <gtest/gtest.h>

#include "platform/web_view.h"
#include "tests/app/wallet/deposit_fixture.h"

namespace orvistar::testing_deposit {
namespace {

using Interceptor = DepositFixture;

// Feeds page starts, messages and load errors to the deposit screen's web view and checks what
// follows: a payment app opened, a return page recognised, or nothing. The decision depends on the
// page shown before as well as on the address, so Navigate comes before the event under test. Most
// tests use the recording view and fire its events by hand, while the last one swaps in the
// desktop view and lets it follow real redirects over the fake client. Loops reuse one app, so
// each pass resets the state it reads.
TEST_F(Interceptor, PaymentAppsOpenOnlyFromThePaymentPages) {
    struct Case {
        const char* page;  // the page the view showed before
        const char* how;  // "start", "message" or "error"
        const char* address;
        const char* opened;  // "" when nothing may open
    } cases[] = {
        {"http://127.0.0.1:8080/pay/start", "start", "UPI://pay?pa=shop@bank", "UPI://pay?pa=shop@bank"},
        {"https://pay.example.com/p/TX-77", "start", "phonepe://pay?x=1", "phonepe://pay?x=1"},
        {"https://pay.example.com/p/TX-77", "message", "hostpay://open?url=tez%3A%2F%2Fupi%2Fpay%3Fpa%3Da%26am%3D5",
         "tez://upi/pay?pa=a&am=5"},
        {"https://pay.example.com/p/TX-77", "message", "intent://scan#Intent;end", "intent://scan#Intent;end"},
        {"https://pay.example.com/p/TX-77", "error", "market://details?id=x", "market://details?id=x"},
        {"https://evil.example.com/", "start", "intent://scan#Intent;end", ""},
        {"https://evil.example.com/", "message", "hostpay://open?url=upi%3A%2F%2Fpay", ""},
        {"https://pay.example.com/p/TX-77", "start", "https://pay.example.com/next", ""},
        {"https://pay.example.com/p/TX-77", "message", "hostpay://open?url=https%3A%2F%2Fx.example", ""},
        {"https://pay.example.com/p/TX-77", "message", "sms://123", ""},
    };
    // A pending answer keeps the payment undecided while the cases run.
    RouteGateway("PENDING");
    Ready();
    m->PayNow();  // the gateway's page is https://pay.example.com/p/TX-77
    h.RunFor(0.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.address + " from " + c.page);
        opener->apps.clear();
        h.RunFor(2.5);  // past the duplicate guard
        web->Navigate(c.page);
        // Set again for each case, since an opened app hides the view and the check below would
        // otherwise pass on a leftover value.
        web->shown = true;
        const int stops = web->stops;
        if (std::string(c.how) == "start")
            web->FirePageStarted(c.address);
        else if (std::string(c.how) == "message")
            web->FireMessage(c.address);
        else {
            // The error event carries no address, so the page start supplies it. That start
            // already opens the app, hence the cleared list and the second wait before the error
            // is fired.
            web->FirePageStarted(c.address);
            opener->apps.clear();
            h.RunFor(2.5);
            web->FirePageError(-10, "unknown scheme");
        }
        if (*c.opened) {
            ASSERT_EQ(opener->apps.size(), 1u);
            EXPECT_EQ(opener->apps[0], c.opened);
            EXPECT_FALSE(web->shown);
            EXPECT_GT(web->stops, stops);
            EXPECT_EQ(Status(), "Opening payment app...");
        } else {
            EXPECT_TRUE(opener->apps.empty());
        }
    }
}

TEST_F(Interceptor, TheSameAppLinkWithinTwoSecondsOpensOnce) {
    Ready();
    web->Navigate("http://127.0.0.1:8080/pay/start");
    web->FirePageStarted("upi://pay?pa=a");
    // Unwraps to the link just opened, so the guard has to compare the inner address and not the
    // message text.
    web->FireMessage("hostpay://open?url=upi%3A%2F%2Fpay%3Fpa%3Da");
    h.RunFor(1.5);
    web->FireMessage("upi://pay?pa=a");
    EXPECT_EQ(opener->apps.size(), 1u);
    // Now 2.5 s after the opening but 1 s after the last ignored repeat: the guard runs from the
    // opening, and repeats do not extend it.
    h.RunFor(1);
    web->FireMessage("upi://pay?pa=a");
    EXPECT_EQ(opener->apps.size(), 2u);
}

TEST_F(Interceptor, OnlyThePaymentHostsOwnReturnPagesEndThePage) {
    struct Case {
        const char* url;
        bool returnPage;
        // When both ids are present app_transaction_id wins, so the first case gives A-1 and not
        // B-2.
        const char* id;
    } cases[] = {
        {"http://127.0.0.1:8080/pay/success.html?app_transaction_id=A-1&transaction_id=B-2", true, "A-1"},
        {"http://127.0.0.1:8080/pay/failed.html?transaction_id=B-2", true, "B-2"},
        {"https://evil.example.com/pay/success.html?transaction_id=B-2", false, ""},
        {"http://127.0.0.1:8080/other?next=/pay/success.html&transaction_id=B-2", false, ""},
        {"http://127.0.0.1:8080/pay/success.html.evil?transaction_id=B-2", false, ""},
        {"http://127.0.0.1:8080.evil.example/pay/success.html?transaction_id=B-2", false, ""},
    };
    RouteGateway("PENDING");
    Ready();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // An id or a running check left by the previous case would hide whether this address set
        // them.
        m->currentTransactionId.clear();
        m->isPollingStatus = false;
        web->shown = true;
        const size_t scripts = web->scripts.size();
        web->Navigate(c.url);
        EXPECT_EQ(web->scripts.size(), scripts + 1);  // the page script goes into every page
        EXPECT_EQ(m->currentTransactionId, c.id);
        EXPECT_EQ(web->shown, !c.returnPage);
        EXPECT_EQ(m->isPollingStatus, c.returnPage);
    }
    EXPECT_NE(web->scripts.back().find("__hostPayInterceptorInstalled"), std::string::npos);
    EXPECT_TRUE(web->AskClose());
}

TEST_F(Interceptor, ADesktopViewWalksTheGatewayToTheReturnPageAndTheLoopCredits) {
    // Has to come before Ready, which builds the screen that holds the view.
    platform::SetWebViewFactory([] { return std::make_shared<platform::DesktopWebView>(); });
    RouteGateway("success");
    // A relative Location, to be resolved against pay.example.com; the next hop is absolute and
    // leads back to the app's own host.
    h.http().Route("GET", "https://pay.example.com/p/TX-77",
                   Reply::Status(302).WithHeader("Location", "/p/TX-77/done"));
    h.http().Route(
        "GET", "https://pay.example.com/p/TX-77/done",
        Reply::Status(303).WithHeader("Location", "http://127.0.0.1:8080/pay/success.html?app_transaction_id=TX-77"));
    h.http().Route("GET", "/pay/success.html", Reply::Ok("<html>done</html>"));
    // PayNow is not called here, so the token and the payment page address it would have left are
    // set by hand.
    engine::Prefs::SetString("VANTRIX_ACCESS_TOKEN", "gw-token-9");
    Ready();
    ASSERT_NE(m->webView, nullptr);
    m->currentPaymentPageUrl = "https://pay.example.com/p/TX-77";
    m->webView->LoadUrl("https://pay.example.com/p/TX-77");
    h.RunFor(5);
    EXPECT_EQ(h.http().Count("GET", "/pay/success.html"), 1);
    EXPECT_EQ(m->currentTransactionId, "TX-77");
    EXPECT_EQ(Requests("POST", "/api/player/details"), 1);
    EXPECT_EQ(Status(), "Payment successful. Wallet updated.");
    EXPECT_FALSE(m->isPollingStatus);
    // The view must take each gateway hop itself; a client that followed redirects would hide the
    // addresses in between.
    for (const auto& r : h.http().requests())
        EXPECT_TRUE(r.url.find("pay.example.com") == std::string::npos || !r.followRedirects);
}

}  // namespace
}  // namespace orvistar::testing_deposit
