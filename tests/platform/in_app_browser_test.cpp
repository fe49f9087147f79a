// The in-app browser: only web addresses are opened, each opened address is
// reported, and the desktop browser hands pages to the system browser.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/in_app_browser.h"
#include "platform/url_opener.h"
#include "tests/support/harness.h"

namespace orvistar::platform {
namespace {

TEST(InAppBrowser, OnlyWebAddressesAreOpenedAndEachIsReported) {
    testsupport::Harness h;
    h.On([] {
        auto* opener = RecordingUrlOpener::Install();
        auto& browser = CurrentInAppBrowser();
        std::vector<std::string> reported;
        auto subscription = browser.onUrlChanged.Subscribe([&](const std::string& url) { reported.push_back(url); });
        // Script, file and intent schemes and the empty string are all turned down. The exact
        // lists checked further down also show that none of these attempts reached the opener or
        // the subscriber.
        for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "intent://scan#Intent;end", ""})
            EXPECT_FALSE(browser.Open(refused, refused)) << refused;
        EXPECT_FALSE(browser.IsOpen());
        EXPECT_TRUE(browser.Open("https://example.com/terms-condition", "https://example.com/terms-condition"));
        EXPECT_TRUE(browser.IsOpen());
        // Opening a page passes the address to the installed opener and raises onUrlChanged once,
        // so both lists hold the same single entry.
        EXPECT_EQ(opener->opened, std::vector<std::string>{"https://example.com/terms-condition"});
        EXPECT_EQ(reported, std::vector<std::string>{"https://example.com/terms-condition"});
        browser.Close();
        EXPECT_FALSE(browser.IsOpen());
    });
}

TEST(InAppBrowser, TheRecordingBrowserIsDrivenByTheTest) {
    testsupport::Harness h;
    h.On([] {
        auto* browser = RecordingInAppBrowser::Install();
        EXPECT_EQ(&CurrentInAppBrowser(), browser);
        std::vector<std::string> reported;
        auto subscription = browser->onUrlChanged.Subscribe([&](const std::string& url) { reported.push_back(url); });
        // With no page open this call reports nothing, which is why the expected list below starts
        // with the address given to Open.
        browser->Navigate("https://example.com/ignored");  // nothing open
        // A refused address is not recorded either: opened has one entry at the end although Open
        // was called twice.
        EXPECT_FALSE(browser->Open("data:text/html,hi", "x"));
        EXPECT_TRUE(browser->Open("http://127.0.0.1:8080/about-us", "About"));
        // Navigate plays the part of the page moving on by itself. It adds a report but no entry
        // in opened, so there are two addresses reported against one opening.
        browser->Navigate("http://127.0.0.1:8080/payment/failed");
        EXPECT_EQ(reported,
                  (std::vector<std::string>{"http://127.0.0.1:8080/about-us", "http://127.0.0.1:8080/payment/failed"}));
        ASSERT_EQ(browser->opened.size(), 1u);
        EXPECT_EQ(browser->opened[0].title, "About");
        browser->ClearCache();
        browser->Close();
        EXPECT_EQ(browser->cacheClears, 1);
        EXPECT_EQ(browser->closes, 1);
    });
}

}  // namespace
}  // namespace orvistar::platform
