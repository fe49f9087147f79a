// The outside opener hands on web addresses only.
#include <gtest/gtest.h>

#include "platform/url_opener.h"
#include "tests/support/harness.h"

namespace orvistar::platform {
namespace {

TEST(UrlOpener, OnlyWebAddressesWithAHostAreOpened) {
    testsupport::Harness h;
    auto* opener = RecordingUrlOpener::Install();
    for (const char* url : {"https://orvistar.test/download", "HTTP://orvistar.test/a?b=1"})
        EXPECT_TRUE(CurrentUrlOpener().Open(url)) << url;
    for (const char* url : {"intent://install#Intent;end", "file:///etc/passwd", "javascript:alert(1)", "https://",
                            "https:///path", "https://a b.test/", ""})
        EXPECT_FALSE(CurrentUrlOpener().Open(url)) << url;
    EXPECT_EQ(opener->opened.size(), 2u);
}

}  // namespace
}  // namespace orvistar::platform
