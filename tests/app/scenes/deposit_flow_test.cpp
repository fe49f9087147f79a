// A whole deposit from Home: the balance tapped, the deposit screen with the
// country's methods, an amount, Pay, the gateway's page walked by a browser
// stand-in to the return page and back into the app by the return link, the
// status confirmed and the wallet shown anew on Home; and its failure and
// time-out. Also the deposit screen drawn headless for two countries.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/backend/auth_session.h"
#include "app/lobby/init_home.h"
#include "app/ludo/game_manager.h"
#include "app/scenes/home_scene.h"
#include "app/wallet/vantrix_deposit_manager.h"
#include "engine/core/engine.h"
#include "engine/frame/frame.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/ui/selectable.h"
#include "platform/deep_links.h"
#include "platform/url_opener.h"
#include "platform/web_view.h"
#include "tests/support/harness.h"
#include "tests/support/jwt.h"
#include "tests/support/reply_sequence.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

constexpr int64_t kNow = 1'700'000'000;

// Gives the same amount as playcoin and totalcoin, with no winnings, so the balance on Home reads
// the same whichever of the two it is taken from.
std::string Details(const std::string& playcoin) {
    return R"({"message":"All Details Fetched Successfully","playerdata":[{"username":"Asha","useremail":"asha@example.com","playcoin":")" +
           playcoin + R"(","totalcoin":")" + playcoin + R"(","wincoin":"0","refrelCoin":"0","refer_code":"ASHA77"}]})";
}

// Joins the pieces of a deposit into one loop without a real browser or gateway. The app opens an
// address through the recording opener, the opener hands it to the desktop web view, the web view
// follows the routed redirects, and the app's own link at the end goes to DeepLinks. Tests choose
// the country, the methods and the status replies, then let time run.
class DepositFromHome : public ::testing::Test {
protected:
    testsupport::Harness h;
    platform::RecordingUrlOpener* opener = nullptr;
    // The phone's browser: walks the gateway's page and hands the app's
    // links back to the app, as the system does.
    std::unique_ptr<platform::DesktopWebView> browser;
    // Just its home member is filled in, by OpenHome; Coins reads the balance label through it.
    HomeSceneObjects home;
    // Null until OpenHome has loaded the scene.
    VantrixDepositManager* m = nullptr;

    void SetUp() override {
        // The clock is pinned so that the tokens made below, which expire at kNow + 3600, have an
        // hour left whatever the real date is.
        AuthSession::SetUtcClock([] { return kNow; });
        opener = platform::RecordingUrlOpener::Install();
        platform::RecordingWebView::InstallForScreens();
        browser = std::make_unique<platform::DesktopWebView>();
        // Marks the app's own scheme, so that the last redirect is passed to the message handler
        // as a link instead of being fetched as a page.
        browser->AddUrlScheme("orvistar4u");
        platform::WebViewHandlers handlers;
        handlers.onMessageReceived = [](const std::string& url) { platform::DeepLinks::Activate(url); };
        browser->SetHandlers(handlers);
        opener->onOpen = [this](const std::string& url) { browser->LoadUrl(url); };

        Prefs::SetString("JWT", testsupport::JwtExpiringAt(kNow + 3600));
        Prefs::SetString("token", testsupport::JwtExpiringAt(kNow + 3600));
        Prefs::SetString("PID", "1042");
        // The first fetch of the details gives 1250 and the second 1750. A balance of 1750 on Home
        // therefore proves that the wallet was fetched again after the deposit.
        h.http().Route("POST", "api/player/details",
                       testsupport::ReplySequence({Reply::Ok(Details("1250")), Reply::Ok(Details("1750"))}));
        h.http().Route("POST", "/api/auth/token", Reply::Ok(R"({"success":true,"access_token":"gw-token-9"})"));
        h.http().Route(
            "POST", "/api/payments/request",
            Reply::Ok(R"({"success":true,"transaction_id":"TX-77","redirect_url":"https://pay.example.com/p/TX-77"})"));
        // The gateway's page sends the browser straight on to the return page, and the return page
        // sends it to the app's link. Both steps carry the transaction id TX-77 given in the
        // payment reply above.
        h.http().Route(
            "GET", "https://pay.example.com/p/TX-77",
            Reply::Status(302).WithHeader("Location", "http://127.0.0.1:8080/pay/success.html?transaction_id=TX-77"));
        h.http().Route("GET", "/pay/success.html",
                       Reply::Status(302).WithHeader(
                           "Location", "orvistar4u://payment-return?transaction_id=TX-77&status=success"));
    }

    // The systems text is pasted between the brackets of a JSON array, so each method needs its
    // own quotes, as in "imps","upi_p2p". The preferences and the route are set before the scene
    // loads, so that its components find them when they start. Replies that differ from those in
    // SetUp are best routed before this call.
    void OpenHome(const std::string& country, const std::string& systems) {
        Prefs::SetString("country_code", country);
        Prefs::SetString("g_email", "asha@example.com");
        h.http().Route("GET", "/api/payment-options",
                       Reply::Ok(R"({"success":true,"payment_systems":[)" + systems + "]}"));
        RegisterHomeScene(h.engine());
        h.LoadScene(kHomeScene);
        h.RunFor(0.5);
        home.home = engine::FindObjectOfType<InitHome>(true);
        m = VantrixDepositManager::Instance();
        ASSERT_NE(m, nullptr);
        // The balance on the top bar opens the deposit screen.
        GameObject::Find("CoinsBox")->GetComponent<engine::Button>()->onClick.Invoke();
        // Time for the deposit screen to open and for the list of methods to arrive, since PayFor
        // looks up the method rows by name.
        h.RunFor(0.5);
    }

    // The method must be one of those passed to OpenHome, as its row is found by the name
    // "Method_" plus the method. Pay is pressed at once and no time passes here; the caller runs
    // the clock.
    void PayFor(const std::string& amount, const std::string& method) {
        m->amountInput->SetText(amount);
        GameObject::Find(("Method_" + method).c_str())->GetComponent<engine::Button>()->onClick.Invoke();
        GameObject::Find("PayButton")->GetComponent<engine::Button>()->onClick.Invoke();
    }
    std::string Coins() { return home.home->Coins->text(); }
};

TEST_F(DepositFromHome, AConfirmedDepositShowsTheNewBalanceOnHome) {
    // The first status reply is still processing and the second is credited, so the app has to ask
    // again before it can report success. The count of two below shows that it stops asking once
    // the payment is credited.
    h.http().Route("GET", "/api/payments/status",
                   testsupport::ReplySequence({Reply::Ok(R"({"success":true,"transaction":{"status":"processing"}})"),
                                               Reply::Ok(R"({"success":true,"transaction":{"status":"credited"}})")}));
    OpenHome("IN", R"("imps","upi_p2p")");
    EXPECT_EQ(Coins(), "1250");
    ASSERT_TRUE(GameObject::Find("Deposit"));
    PayFor("500", "imps");
    h.RunFor(8);
    EXPECT_EQ(opener->opened, std::vector<std::string>{"https://pay.example.com/p/TX-77"});
    EXPECT_EQ(h.http().Count("GET", "/pay/success.html"), 1);
    EXPECT_EQ(h.http().Count("GET", "/api/payments/status"), 2);
    EXPECT_EQ(m->paymentResultTitleText->text(), "Payment Successful");
    EXPECT_TRUE(GameObject::Find("PaymentResultPopup"));
    EXPECT_EQ(Coins(), "1750");
    EXPECT_DOUBLE_EQ(GameManager::Instance().TotalCoins, 1750);
}

TEST_F(DepositFromHome, ARefusedPaymentLeavesTheWalletAlone) {
    // The return link still says status=success here, yet the server's status says failed. The
    // result must follow the server and not the link.
    h.http().Route("GET", "/api/payments/status", Reply::Ok(R"({"success":true,"transaction":{"status":"failed"}})"));
    OpenHome("BD", R"("bkash_b","nagad_b")");
    PayFor("1000", "nagad_b");
    h.RunFor(8);
    EXPECT_EQ(m->paymentResultTitleText->text(), "Payment Failed");
    EXPECT_EQ(Coins(), "1250");
    // The one request is from the loading of Home; a refused payment must not fetch the wallet
    // again.
    EXPECT_EQ(h.http().Count("POST", "api/player/details"), 1);
    const auto pay = h.http().RequestsTo("/api/payments/request");
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_NE(pay[0].body->find(R"("payment_system":"nagad_b","country":"BD")"), std::string::npos);
}

TEST_F(DepositFromHome, AGatewayThatNeverAnswersEndsWithAMessageAndPayWorksAgain) {
    // Replaces the reply routed in SetUp with one that never comes, so that just the app's own
    // time limit can end the wait.
    h.http().Route("POST", "/api/payments/request", Reply::Never());
    OpenHome("IN", R"("imps")");
    PayFor("500", "imps");
    // After 5 s the loading sign is still up; by 45 s in total the request has been given up.
    h.RunFor(5);
    EXPECT_TRUE(GameObject::Find("DepositLoading"));
    h.RunFor(40);
    EXPECT_FALSE(GameObject::Find("DepositLoading"));
    EXPECT_EQ(m->statusText->text(), "Payment request failed");
    EXPECT_TRUE(opener->opened.empty());
    // The amount and the method are still filled in, so pressing Pay is enough to send a second
    // request. The count of 2 proves that the button was not left locked by the first.
    GameObject::Find("PayButton")->GetComponent<engine::Button>()->onClick.Invoke();
    h.RunFor(1);
    EXPECT_EQ(h.http().Count("POST", "/api/payments/request"), 2);
}

class DepositScreenshots : public DepositFromHome {
protected:
    void SetUp() override {
        DepositFromHome::SetUp();
        // Turned on after the common set-up but before a test calls OpenHome, so the scene is
        // loaded with the 1080 x 1920 frame already in force.
        engine::render::EnableFrameRendering(1080, 1920);
    }
    void TearDown() override { engine::render::DisableFrameRendering(); }

    void Save(const char* file) {
        h.RunFor(0.3);
        auto frame = engine::render::RenderNow();
        ASSERT_TRUE(frame);
        // The card's gold border and the selected row's green.
        auto* card = m->paymentListCardRoot.get();
        ASSERT_NE(card, nullptr);
        const auto r = engine::GetRectTransform(card)->worldRect();
        // World y grows upward while pixel rows are counted from the top, hence the subtraction
        // from 1920. A card whose top is at y = 1500 is sampled at row 1920 - 1500 + 1 = 421, just
        // inside the upper border and halfway along it. The tolerance of 0.08 below leaves room
        // for blending at the edge.
        const Color edge =
            frame->GetPixelColor(static_cast<int>(r.x + r.width / 2), static_cast<int>(1920 - (r.y + r.height) + 1));
        EXPECT_NEAR(edge.r, m->listBorderColor.r, 0.08f) << file;
        EXPECT_NEAR(edge.g, m->listBorderColor.g, 0.08f) << file;
        std::string error;
        EXPECT_TRUE(engine::SavePNG(*frame, testsupport::ScreenshotDir() / file, &error)) << error;
    }
};

TEST_F(DepositScreenshots, IndiaWithTheMethodCard) {
    OpenHome("IN", R"("upi_fast","imps","upi_p2p","paytm")");
    m->amountInput->SetText("1500");
    m->SelectPaymentMethod("imps");
    Save("deposit_india.png");
}

TEST_F(DepositScreenshots, BangladeshWithTheMethodCard) {
    OpenHome("BD", R"("nagad_b","bkash_b","upay")");
    m->SelectPaymentMethod("bkash_b");
    m->amountInput->SetText("100");
    // Called directly so that the picture holds the outcome of the check for 100 with this method,
    // without pressing Pay and starting a payment.
    m->ValidateAmountForSelectedMethod(true);
    Save("deposit_bangladesh.png");
}

}  // namespace
}  // namespace orvistar
