// The outside opener hands on web addresses, and app addresses only to
// their apps.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/url_opener.h"
#include "tests/support/harness.h"

namespace orvistar::platform {
namespace {

// Web addresses need http or https, in any letter case, and a host.
TEST(UrlOpener, OnlyWebAddressesWithAHostAreOpened) {
    testsupport::Harness h;
    auto* opener = RecordingUrlOpener::Install();
    for (const char* url : {"https://orvistar.test/download", "HTTP://orvistar.test/a?b=1"})
        EXPECT_TRUE(CurrentUrlOpener().Open(url)) << url;
    // Besides foreign schemes, the list has addresses with nothing where the host belongs and one
    // with a blank in the host.
    for (const char* url : {"intent://install#Intent;end", "file:///etc/passwd", "javascript:alert(1)", "https://",
                            "https:///path", "https://a b.test/", ""})
        EXPECT_FALSE(CurrentUrlOpener().Open(url)) << url;
    // The recorder holds just the two accepted addresses, so a refused one is not passed on.
    EXPECT_EQ(opener->opened.size(), 2u);
}

// OpenApp takes app schemes such as upi or market, but refuses file, javascript and data. It also
// wants a scheme without blanks followed by ://, which is why upi:pay fails.
TEST(UrlOpener, AppAddressesNeverReachFilesOrScripts) {
    testsupport::Harness h;
    auto* opener = RecordingUrlOpener::Install();
    for (const char* url : {"upi://pay?pa=a@b", "intent://scan#Intent;end", "market://details?id=x"})
        EXPECT_TRUE(CurrentUrlOpener().OpenApp(url)) << url;
    for (const char* url : {"file:///etc/passwd", "FILE://x", "javascript://x", "data://x", "upi://pay a", "://x",
                            "up i://x", "upi:pay", ""})
        EXPECT_FALSE(CurrentUrlOpener().OpenApp(url)) << url;
    EXPECT_EQ(opener->apps.size(), 3u);
    // App addresses are recorded apart and must not go out by the web route as well.
    EXPECT_TRUE(opener->opened.empty());
}

TEST(UrlOpener, MailsAreHandedOverOnlyAsMailtoAddressesWithoutBlanks) {
    testsupport::Harness h;
    auto* opener = RecordingUrlOpener::Install();
    // An encoded blank, %20, is accepted, while the same subject with a plain blank is refused
    // below.
    EXPECT_TRUE(CurrentUrlOpener().OpenMail("mailto:help@orvistar.test?subject=Hi%20there"));
    for (const char* url : {"mailto:", "mailto:a@b?subject=Hi there", "https://orvistar.test", "javascript:x", ""})
        EXPECT_FALSE(CurrentUrlOpener().OpenMail(url)) << url;
    EXPECT_EQ(opener->mails.size(), 1u);
    EXPECT_TRUE(opener->opened.empty());
}

}  // namespace
}  // namespace orvistar::platform
