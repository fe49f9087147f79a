// Paying a deposit: the checks before paying, the gateway's token and
// payment request, which addresses may leave the app, the return by link or
// focus, the status checks that alone decide the outcome, and the wallet.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "platform/deep_links.h"
#include "tests/app/wallet/deposit_fixture.h"
#include "tests/support/reply_sequence.h"

namespace orvistar::testing_deposit {
namespace {

using engine::Prefs;
using platform::DeepLinks;

// Runs deposits from the Pay button to the result popup against the fake gateway. PayNow fetches a
// token, sends the payment request and hands the returned address to the opener; a return link
// then starts status checks, and a confirmed status leads to the wallet request. Tests that vary
// one reply call RouteGateway first and replace single routes afterwards, since the later route
// for a path is the one that answers. Where a case would leave state behind, it gets its own
// DepositApp and runs inside that app's harness.
constexpr const char* kReturn = "orvistar4u://payment-return?transaction_id=TX-77&status=success";

using DepositPayment = DepositFixture;

TEST_F(DepositPayment, PayIsSerialisedSendsTheCheckedAmountAndKeepsThePlayerOutOfTheLog) {
    RouteGateway();
    // The one-second delay keeps the payment request open while more taps arrive, and the s=abc
    // query gives the log check something to look for.
    h.http().Route(
        "POST", "/api/payments/request",
        Reply::Ok(R"({"success":true,"transaction_id":"TX-77","redirect_url":"https://pay.example.com/p/TX-77?s=abc"})")
            .After(1.0));
    // The grouping comma is accepted in the field and dropped on the way out: 1,250.50 is sent as
    // the number 1250.50.
    Ready("1,250.50");
    engine::LogCapture log;
    m->PayNow();
    m->PayNow();  // a double tap
    h.RunFor(0.2);
    // At 0.2 s the delayed payment reply cannot have come yet, so this tap falls into a deposit
    // still in progress.
    m->PayNow();
    h.RunFor(1.5);
    ASSERT_EQ(Requests("POST", "/api/payments/request"), 1);
    ASSERT_EQ(Requests("POST", "/api/auth/token"), 1);
    const auto token = h.http().RequestsTo("/api/auth/token").front();
    EXPECT_EQ(*token.body, R"({"playerid":"1042","useremail":"asha@example.com","country":"IN"})");
    const auto pay = h.http().RequestsTo("/api/payments/request").front();
    EXPECT_EQ(pay.Header("Authorization"), "Bearer gw-token-9");
    // Compared as one string, so field order and the two decimals of the amount count too.
    EXPECT_EQ(
        *pay.body,
        R"({"playerid":"1042","useremail":"asha@example.com","user_id":"1042","amount":1250.50,"language":"EN",)"
        R"("return_url":"http://127.0.0.1:8080/pay/success.html","failed_return_url":"http://127.0.0.1:8080/pay/failed.html",)"
        R"("payment_system":"imps","country":"IN"})");
    // A request without a timeout could leave the deposit waiting for ever on a silent server.
    for (const auto& r : h.http().requests()) EXPECT_GT(r.timeoutSeconds, 0) << r.url;
    EXPECT_EQ(opener->opened, std::vector<std::string>{"https://pay.example.com/p/TX-77?s=abc"});
    EXPECT_TRUE(m->paymentPageOpened);
    EXPECT_EQ(m->currentTransactionId, "TX-77");
    // The opener above received the full address with its query, while the log must hold neither
    // that query nor the e-mail, the player id or the token.
    for (const auto& e : log.entries()) {
        EXPECT_EQ(e.text.find("asha@example.com"), std::string::npos) << e.text;
        EXPECT_EQ(e.text.find("1042"), std::string::npos) << e.text;
        EXPECT_EQ(e.text.find("gw-token-9"), std::string::npos) << e.text;
        EXPECT_EQ(e.text.find("s=abc"), std::string::npos) << e.text;
    }
}

TEST_F(DepositPayment, OnlyWebPagesAndPaymentAppsLeaveTheApp) {
    struct Case {
        const char* redirect;
        // The scheme picks the route: https is recorded in opened, upi and intent in apps, and
        // file, javascript and ftp in neither. An empty address has its own message, apart from
        // the one for a refused scheme.
        bool web, app;
        const char* status;
    } cases[] = {
        {"https://pay.example.com/x", true, false, "Opening payment page..."},
        {"upi://pay?pa=shop@bank", false, true, "Opening payment page..."},
        {"intent://pay#Intent;end", false, true, "Opening payment page..."},
        {"file:///etc/passwd", false, false, "The payment page could not be opened."},
        {"javascript:alert(1)", false, false, "The payment page could not be opened."},
        {"ftp://pay.example.com/x", false, false, "The payment page could not be opened."},
        {"", false, false, "No payment URL returned"},
    };
    RouteGateway();
    Ready();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        opener->opened.clear();
        opener->apps.clear();
        // One app serves every case, so a true left by an accepted address would hide a refused
        // one. The next PayNow also relies on the previous request having finished within the 0.3
        // s run.
        m->paymentPageOpened = false;
        h.http().Route(
            "POST", "/api/payments/request",
            Reply::Ok(R"({"success":true,"transaction_id":"TX-1","redirect_url":")" + std::string(c.redirect) + "\"}"));
        m->PayNow();
        h.RunFor(0.3);
        EXPECT_EQ(opener->opened.size(), c.web ? 1u : 0u);
        EXPECT_EQ(opener->apps.size(), c.app ? 1u : 0u);
        EXPECT_EQ(m->paymentPageOpened, c.web || c.app);
        EXPECT_EQ(Status(), c.status);
    }
}

TEST_F(DepositPayment, RefusalsAndFailuresBeforeThePage) {
    struct Case {
        const char* name;
        // Runs after RouteGateway and before Ready, so it can replace a working reply or a stored
        // preference before the screen is built. The expired-session case stores a JWT with 30 s
        // left: that is too little to pay with, and since no refresh succeeds the token step
        // fails.
        std::function<void(DepositApp&)> arrange;
        const char* status;
        int paymentRequests;
    } cases[] = {
        {"no e-mail, refresh fails", [](DepositApp&) { Prefs::SetString("g_email", ""); },
         "Deposits need an email address. Please sign up with an email to deposit.", 0},
        {"token refused with the gateway's text",
         [](DepositApp& t) {
             // The gateway's word Denied does not reach the player; a failed token step ends in
             // the same status whatever its cause.
             t.h.http().Route("POST", "/api/auth/token",
                              Reply::Status(401, R"({"vantrix_response":{"message":"Denied"}})"));
         },
         "Vantrix token missing", 0},
        {"session expired and not refreshed",
         [](DepositApp&) { Prefs::SetString("JWT", testsupport::JwtExpiringAt(kNow + 30)); }, "Vantrix token missing",
         0},
        {"refused without a message",
         [](DepositApp& t) { t.h.http().Route("POST", "/api/payments/request", Reply::Ok(R"({"success":false})")); },
         "Payment request failed", 1},
        {"no page",
         [](DepositApp& t) {
             // Here redirect_url is absent instead of empty, and the player sees the same message
             // for both.
             t.h.http().Route("POST", "/api/payments/request",
                              Reply::Ok(R"({"success":true,"transaction_id":"TX-2"})"));
         },
         "No payment URL returned", 1},
        {"no answer at all", [](DepositApp& t) { t.h.http().Route("POST", "/api/payments/request", Reply::Never()); },
         "Payment request failed", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        DepositApp t;
        t.h.On([&] {
            t.RouteGateway();
            c.arrange(t);
            t.Ready();
            t.m->PayNow();
            // Long enough for the request that is never answered to run into its timeout; the
            // other cases end much sooner.
            t.h.RunFor(40);
            EXPECT_EQ(t.Status(), c.status);
            EXPECT_EQ(t.Requests("POST", "/api/payments/request"), c.paymentRequests);
            EXPECT_FALSE(t.s.loadingPopup->activeSelf());
            // If this flag stayed set, later taps on Pay would be taken for double taps.
            EXPECT_FALSE(t.m->isRequestingPayment);
            // Focus coming back starts no check without an open page.
            t.h.engine().SetApplicationFocus(false);
            t.h.engine().SetApplicationFocus(true);
            t.h.RunFor(1);
            EXPECT_EQ(t.Requests("GET", "/api/payments/status"), 0);
        });
    }
}

TEST_F(DepositPayment, AMethodSwitchedOffMidSessionReloadsTheList) {
    RouteGateway();
    Ready();
    h.http().Route("POST", "/api/payments/request",
                   Reply::Status(400, R"({"vantrix_response":{"message":"Method imps is not currently enabled"}})"));
    // Replaced after Ready has loaded the first list, so the changed methods can arrive only
    // through a reload.
    h.http().Route("GET", "/api/payment-options", Reply::Ok(Options(R"("upi_p2p","upi_fast")")));
    m->PayNow();
    h.RunFor(0.5);
    EXPECT_EQ(Status(), "Method imps is not currently enabled");
    EXPECT_TRUE(m->selectedPaymentSystem.empty());
    // One request from opening the screen and one from the reload.
    EXPECT_EQ(Requests("GET", "/api/payment-options"), 2);
    ASSERT_EQ(m->availablePaymentMethods.size(), 2u);
    EXPECT_EQ(m->availablePaymentMethods[1].systemCode, "upi_fast");
}

TEST_F(DepositPayment, TheGatewayNotTheLinkDecidesTheOutcome) {
    struct Case {
        const char* name;
        engine::http::Reply status;
        engine::http::Reply wallet;
        const char* title;
        const char* message;
        // A wallet request belongs to a confirmed payment, so the pending, failed and cancelled
        // cases expect 0.
        int walletRequests;
    } cases[] = {
        {"confirmed", Reply::Ok(R"({"success":true,"transaction":{"status":"credited"}})"),
         Reply::Ok(R"({"playerdata":[{"playcoin":"1750","totalcoin":"1500","wincoin":"250","refrelCoin":"0"}]})"),
         "Payment Successful", "Your payment was successful and wallet has been updated.", 1},
        {"claimed by the link, status failing", Reply::Status(500, "{}"), Reply::Ok("{}"), "Payment Pending",
         "Your payment status is still pending. Please check again from payment history after some time.", 0},
        {"refused", Reply::Ok(R"({"success":true,"transaction":{"status":"REJECTED"}})"), Reply::Ok("{}"),
         "Payment Failed", "Your payment failed. Please try again.", 0},
        {"cancelled", Reply::Ok(R"({"success":true,"transaction":{"status":" Cancelled"}})"), Reply::Ok("{}"),
         "Payment Cancelled", "Your payment was cancelled. No amount was added to your wallet.", 0},
        {"confirmed, wallet refresh failing", Reply::Ok(R"({"success":true,"transaction":{"status":"paid"}})"),
         Reply::Status(502, ""), "Payment Successful",
         "Your payment was successful. Your wallet will show it once it has refreshed.", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        DepositApp t;
        t.h.On([&] {
            t.RouteGateway();
            // The link in PayAndReturn says success in each case, so a different title shows that
            // this reply outweighed it. A 500 proves nothing either way and ends as pending, not
            // failed. Case and outer blanks are ignored: REJECTED fails and " Cancelled" cancels.
            t.h.http().Route("GET", "/api/payments/status", c.status);
            t.h.http().Route("POST", "/api/player/details", c.wallet);
            // A starting balance unlike the 1750 in the wallet reply, so an update and a missing
            // update can be told apart.
            GameManager::Instance().TotalCoins = 1250;
            t.Ready();
            t.PayAndReturn();
            // Covers a full run of checks, which the undecided case needs before its popup
            // appears.
            t.h.RunFor(70);
            EXPECT_TRUE(t.PopupShown());
            EXPECT_EQ(t.PopupTitle(), c.title);
            EXPECT_EQ(t.PopupMessage(), c.message);
            EXPECT_EQ(t.Requests("POST", "/api/player/details"), c.walletRequests);
            EXPECT_FALSE(t.m->isPollingStatus);
            EXPECT_FALSE(t.m->paymentPageOpened);
            EXPECT_FALSE(t.s.loadingPopup->activeSelf());
            const auto status = t.h.http().RequestsTo("/api/payments/status");
            // Stops here on an empty list, because front() below needs an entry.
            ASSERT_FALSE(status.empty());
            EXPECT_NE(status.front().url.find("transaction_id=TX-77"), std::string::npos);
            EXPECT_EQ(status.front().Header("Authorization"), "Bearer gw-token-9");
            // The balance a join compares with is the new one once the wallet came back.
            if (c.walletRequests == 1 && std::string(c.message).find("updated") != std::string::npos) {
                EXPECT_DOUBLE_EQ(GameManager::Instance().TotalCoins, 1750);
                // The stored balance is text without decimals and has to agree with the number in
                // memory.
                EXPECT_EQ(Prefs::GetString("Coins"), "1750");
            } else {
                // Also reached by the confirmed payment whose wallet call failed. It made one
                // wallet request as well, so the message text is what separates the two: the old
                // 1250 stands until a refresh succeeds.
                EXPECT_DOUBLE_EQ(GameManager::Instance().TotalCoins, 1250);
            }
        });
    }
}

TEST_F(DepositPayment, APendingGatewayIsCheckedTwentyTimesAndAStalledOneStillEnds) {
    RouteGateway("PENDING");
    Ready();
    PayAndReturn();
    h.RunFor(70);
    // The check gives up after 20 pending answers, all of them within the 70 s run.
    EXPECT_EQ(Requests("GET", "/api/payments/status"), 20);
    EXPECT_EQ(PopupTitle(), "Payment Pending");
    // Shows the gateway's own spelling. The stalled run further down has no answer to quote and
    // falls back to Pending.
    EXPECT_EQ(Status(), "Payment status: PENDING");

    // A gateway that never answers: each check times out, the whole check
    // still ends, and the page can be reset afterwards.
    h.http().Route("GET", "/api/payments/status", Reply::Never());
    // Drops the 20 checks already counted, so the limit below applies to the second payment alone.
    h.http().ClearRequests();
    m->SelectPaymentMethod("imps");
    Amount("500");
    PayAndReturn();
    ASSERT_TRUE(h.RunUntil([&] { return !m->isPollingStatus; }, 60 * 200));
    // Each unanswered check uses up its whole timeout, so an overall time limit has to stop the
    // run well before the 20th check.
    EXPECT_LE(Requests("GET", "/api/payments/status"), 5);
    EXPECT_EQ(PopupTitle(), "Payment Pending");
    EXPECT_EQ(Status(), "Payment status: Pending");
    EXPECT_FALSE(s.loadingPopup->activeSelf());
    m->ResetDepositPageNow();
    EXPECT_TRUE(m->currentTransactionId.empty());
}

TEST_F(DepositPayment, AReturnLinkIsHandledOnceAndMalformedOnesAreNot) {
    RouteGateway();
    Ready();
    PayAndReturn();
    h.RunFor(5);
    ASSERT_EQ(PopupTitle(), "Payment Successful");
    m->ClosePaymentResultPopup();
    // The total so far; later steps compare with it, so a single extra check would show.
    const int checks = Requests("GET", "/api/payments/status");

    // The same link again, focus regained, and a new screen (Home built
    // again after a match): nothing more is asked or shown.
    DeepLinks::Activate(kReturn);
    h.engine().SetApplicationFocus(false);
    h.engine().SetApplicationFocus(true);
    // The old screen goes first and gets a moment to disappear, so the rebuilt one is the sole
    // listener. What was already handled must therefore be remembered outside the destroyed
    // manager.
    engine::Destroy(m->gameObject());
    h.RunFor(0.1);
    auto [canvas, page] = kit::MakePortraitPage();
    s = BuildDepositScreen(page, page);
    m = s.manager;
    h.RunFor(5);
    EXPECT_EQ(Requests("GET", "/api/payments/status"), checks);
    EXPECT_FALSE(PopupShown());

    // The first id decodes to TX 77<b>, with characters no id may hold; the second link has the
    // wrong host; the third is a web address without an id.
    for (const char* link : {"orvistar4u://payment-return?transaction_id=TX%2077%3Cb%3E&status=success",
                             "orvistar4u://elsewhere?transaction_id=TX-9", "https://evil.example/payment-return"}) {
        DeepLinks::Activate(link);
        h.RunFor(1);
        EXPECT_EQ(Requests("GET", "/api/payments/status"), checks) << link;
        // Polling could begin before its first request goes out, so the flag is checked besides
        // the count.
        EXPECT_FALSE(m->isPollingStatus) << link;
    }
}

TEST_F(DepositPayment, ALinkThatStartsTheAppPollsItsTransaction) {
    RouteGateway();
    Prefs::SetString("VANTRIX_ACCESS_TOKEN", "gw-token-8");  // kept from the run that paid
    // No screen exists yet to hear the link, so it has to be kept until Open builds one. It
    // carries no status, and the id alone is enough to start the check.
    DeepLinks::Activate("orvistar4u://payment-return?transaction_id=TX-5");
    Open("IN", Options(R"("imps")"));
    h.RunFor(3);
    const auto status = h.http().RequestsTo("/api/payments/status");
    ASSERT_FALSE(status.empty());
    // No payment was made in this run, so TX-5 can have come only from the link.
    EXPECT_NE(status.front().url.find("transaction_id=TX-5"), std::string::npos);
}

// Checks the two pure helpers that the return path rests on, without building an app or a screen.
TEST(DepositLinks, QueryValues) {
    struct Case {
        const char* url;
        const char* key;
        const char* value;
    } cases[] = {
        {"orvistar4u://payment-return?transaction_id=TX-1&status=paid", "status", "paid"},
        {"orvistar4u://payment-return?transaction_id=QUJD==&status=paid", "transaction_id", "QUJD=="},
        {"orvistar4u://payment-return?transaction_id=A%20B", "transaction_id", "A B"},
        {"orvistar4u://payment-return?transaction_id=", "transaction_id", ""},
        {"orvistar4u://payment-return?status", "status", ""},
        {"orvistar4u://payment-return?Status=paid", "status", ""},
        {"orvistar4u://payment-return", "status", ""},
        {"orvistar4u://payment-return?x=1#status=paid", "status", ""},
        {"orvistar4u://payment-return?bad=%zz&status=%4", "status", "%4"},
    };
    // A value runs from the first equals sign to the next ampersand, so QUJD== keeps its padding.
    // Keys are case-sensitive, text after # is not part of the query, and a missing key gives the
    // same empty string as an empty value. A broken escape stays as written: %4 comes back as %4.
    for (const auto& c : cases) EXPECT_EQ(VantrixDepositManager::QueryValue(c.url, c.key), c.value) << c.url;
    using W = VantrixDepositManager::StatusWord;
    // Blanks around the word and its case are ignored, so " Completed " counts as a success.
    EXPECT_EQ(VantrixDepositManager::Classify(" Completed "), W::Success);
    // The spelling with one l; the cancelled case above uses two, and both lead to the same
    // result.
    EXPECT_EQ(VantrixDepositManager::Classify("canceled"), W::Cancelled);
    EXPECT_EQ(VantrixDepositManager::Classify("EXPIRED"), W::Failed);
    // A word for work still under way is no outcome, so the checks go on.
    EXPECT_EQ(VantrixDepositManager::Classify("processing"), W::Pending);
}

}  // namespace
}  // namespace orvistar::testing_deposit
