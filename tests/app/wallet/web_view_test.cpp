// The older pay-now screen: the amount checks of Pay, the page address and
// what it carries, the view closed and released by its last page and a new
// one for the next payment, the result popup from the in-app browser, and
// the info pages.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/static_strings.h"
#include "app/scenes/pay_now_screen.h"
#include "app/uikit/builder_kit.h"
#include "app/wallet/web_view.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "platform/in_app_browser.h"
#include "platform/web_view.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::Prefs;
using platform::RecordingWebView;

constexpr const char* kPage = "https://pay.example.com/paynow";

struct PayNowApp {
    testsupport::Harness h;
    platform::RecordingInAppBrowser* browser = nullptr;
    // Every view the screen is given, in order.
    std::vector<std::shared_ptr<RecordingWebView>> views;
    PayNowScreenObjects s;
    WebView* w = nullptr;

    PayNowApp() {
        h.On([&] {
            browser = platform::RecordingInAppBrowser::Install();
            // Set before the screen is built, so that the screen gets its view from here. The
            // lambda keeps a pointer to this object, so a PayNowApp must not be copied or moved
            // while the factory is in use.
            platform::SetWebViewFactory([this] {
                views.push_back(std::make_shared<RecordingWebView>());
                return views.back();
            });
            // Name, e-mail and phone are stored along with the player id, so that a test can show
            // they stay out of the page address.
            Prefs::SetString("PID", "77");
            Prefs::SetString("g_name", "Asha Rao");
            Prefs::SetString("g_email", "asha@example.com");
            Prefs::SetString("phone", "+919876543210");
            auto [canvas, page] = kit::MakePortraitPage();
            s = BuildPayNowScreen(page, page);
            w = s.screen;
            w->payNowPageUrl = kPage;
            // The panel is made active and given one frame before the constructor returns; the
            // tests rely on views[0] existing from then on.
            s.panel->SetActive(true);
            h.Frames(1);
        });
    }
    std::string Status() const { return w->StatusText->text(); }
};

// Empty text and amounts below 1 each set a message. "abc" and "12.5" are refused without one, so
// the status stays as it was. Only the whole number 500 loads a page and shows the view.
TEST(PayNow, PayChecksTheAmount) {
    struct Case {
        const char* typed;
        const char* status;  // "" when unchanged
        bool opens;
    } cases[] = {
        {"", "Please fill amount", false},
        {"0", "Minimum Deposit Balance is 1", false},
        {"-5", "Minimum Deposit Balance is 1", false},
        {"abc", "", false},
        {"12.5", "", false},
        {"500", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        PayNowApp app;
        app.h.On([&] {
            app.w->Amount->SetText(c.typed);
            app.w->Paynow();
            EXPECT_EQ(app.Status(), c.status);
            EXPECT_EQ(app.views[0]->loaded.size(), c.opens ? 1u : 0u);
            EXPECT_EQ(app.views[0]->shown, c.opens);
        });
    }
}

// The amount is percent-encoded: in "5 00&x=1" the space becomes %20, the ampersand %26 and the
// equals sign %3D. Without that, the typed text would add a parameter x of its own to the address.
// The amt field keeps the text as typed.
TEST(PayNow, ThePageCarriesThePlayerIdAndAmountOnlyAndIsLoggedWithoutThem) {
    PayNowApp app;
    app.h.On([&] {
        engine::LogCapture log;
        app.w->OnOpenWebView("5 00&x=1");
        EXPECT_EQ(app.w->amt, "5 00&x=1");
        EXPECT_EQ(app.w->pageToOpen, std::string(kPage) + "?Player_ID=77&amount=5%2000%26x%3D1");
        EXPECT_EQ(app.views[0]->loaded, std::vector<std::string>{app.w->pageToOpen});
        // Reports the full address with its query, so the log checks below prove that the query is
        // cut off before logging.
        app.views[0]->FirePageFinished(200, app.w->pageToOpen);
        for (const auto& e : log.entries()) {
            EXPECT_EQ(e.text.find("Player_ID"), std::string::npos) << e.text;
            EXPECT_EQ(e.text.find("asha"), std::string::npos) << e.text;
        }
        EXPECT_TRUE(log.Contains(std::string("Page loaded: ") + kPage + " with status code: 200"));
    });
}

// 500 is an amount that opens the page in the test above, so the missing page address is the only
// reason for the refusal here.
TEST(PayNow, WithoutAPayNowPageNothingOpens) {
    PayNowApp app;
    app.h.On([&] {
        app.w->payNowPageUrl = "";
        app.w->Amount->SetText("500");
        app.w->Paynow();
        EXPECT_EQ(app.Status(), WebView::NoPageText);
        EXPECT_TRUE(app.views[0]->loaded.empty());
    });
}

// Only an address that is exactly "payment/success" or "payment/failed" ends the payment; a full
// address ending in the same words leaves the view open. Closing hides the view, detaches its
// handlers and clears webView, so the next payment has to ask the factory for a new one.
TEST(PayNow, TheLastPageClosesTheViewAndTheNextPaymentGetsANewOne) {
    PayNowApp app;
    app.h.On([&] {
        engine::LogCapture log;
        app.w->OnOpenWebView("500");
        app.w->OnOpenWebView("600");  // the handlers are attached once
        // This copy keeps the closed view alive, so its state can still be read after the screen
        // has dropped it.
        auto first = app.views[0];
        first->FirePageFinished(200, "https://pay.example.com/payment/success");  // not exactly the page
        EXPECT_TRUE(first->shown);
        first->FirePageFinished(200, "payment/success");
        EXPECT_FALSE(first->shown);
        EXPECT_FALSE(first->HasHandlers());
        EXPECT_EQ(app.w->webView, nullptr);
        int closing = 0;
        for (const auto& e : log.entries()) closing += e.text == "Target URL reached. Closing WebView.";
        // Two payments were opened in the same view, so handlers attached twice would log the
        // closing line twice.
        EXPECT_EQ(closing, 1);
        // webView is already null before this frame; the use count is read only after it, so a
        // release put off to the next frame is accepted too.
        app.h.Frames(1);
        EXPECT_EQ(first.use_count(), 2);  // the test's copies only: the screen let go

        // The coin-pack button's call after the view is gone.
        app.w->OnOpenWebView("50");
        // Fatal, because views[1] is read right after it.
        ASSERT_EQ(app.views.size(), 2u);
        EXPECT_EQ(app.views[1]->loaded, std::vector<std::string>{std::string(kPage) + "?Player_ID=77&amount=50"});
        EXPECT_TRUE(app.views[1]->shown);
        // Still the two loads from before the close: the third payment must not reach the old
        // view.
        EXPECT_EQ(first->loaded.size(), 2u);
        EXPECT_TRUE(app.views[1]->AskClose());
        app.views[1]->FirePageFinished(200, "payment/failed");
        EXPECT_FALSE(app.views[1]->shown);
    });
}

// The failure page is matched by its full address in failURL, the success page only by the bare
// "payment/success", so the full success address shows no popup. Showing the popup and closing the
// browser go together: one close with a popup, none without.
TEST(PayNow, TheBrowsersResultPagesShowThePopup) {
    struct Case {
        // "(failURL)" is a marker, replaced below by the screen's own failURL, which is not known
        // until the app has been built.
        std::string url;
        const char* shown;  // null: no popup
    } cases[] = {
        {"(failURL)", "Payment Failed!"},
        {"payment/success", "Payment Successful!"},
        {"https://pay.example.com/payment/success", nullptr},
        {"https://pay.example.com/checkout", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        PayNowApp app;
        app.h.On([&] {
            // The payment address's failure page.
            EXPECT_EQ(app.w->failURL, StaticStrings::paymentURl() + "/payment/failed");
            // Opens a page first, so that Navigate acts as a move inside a browser that is already
            // open.
            app.w->OpenTerms();
            app.browser->Navigate(c.url == "(failURL)" ? app.w->failURL : c.url);
            EXPECT_EQ(app.s.resultPopup->activeSelf(), c.shown != nullptr);
            EXPECT_EQ(app.browser->closes, c.shown ? 1 : 0);
            if (c.shown) {
                EXPECT_EQ(app.w->PYSF->text(), c.shown);
            }
        });
    }
    // The same address shows the popup in the table above; with the panel inactive it must not, so
    // the result is ignored while the screen is hidden.
    PayNowApp hidden;
    hidden.h.On([&] {
        hidden.s.panel->SetActive(false);
        hidden.browser->Open("https://pay.example.com/start", "");
        hidden.browser->Navigate("payment/success");
        EXPECT_FALSE(hidden.s.resultPopup->activeSelf());
    });
}

// Each path is joined to the base address with nothing in between, so any separator has to come
// from baseURL. The address also serves as the title. Clearing the cache opens no page, which is
// why the count stays at three.
TEST(PayNow, TheInfoPagesOpenInTheBrowserTitledByTheirAddress) {
    PayNowApp app;
    app.h.On([&] {
        app.w->OpenTerms();
        app.w->OpenPrivacy();
        app.w->OpenAbout();
        app.w->OnClearCacheClicked();
        const std::string base = StaticStrings::baseURL();
        ASSERT_EQ(app.browser->opened.size(), 3u);
        const char* paths[] = {"terms-condition", "privacy-policy", "about-us"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(app.browser->opened[i].url, base + paths[i]);
            EXPECT_EQ(app.browser->opened[i].title, base + paths[i]);
        }
        EXPECT_EQ(app.browser->cacheClears, 1);
    });
}

}  // namespace
}  // namespace orvistar
