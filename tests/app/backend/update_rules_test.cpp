// The rules an update must pass: which version is newer, which address a
// package may come from, and what file counts as a package.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/backend/app_version.h"
#include "app/backend/splash_update_gate.h"
#include "app/backend/update_package.h"
#include "engine/core/runtime.h"
#include "tests/app/backend/apk_bytes.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

// Parts compare as numbers, so 1.0.10 is after 1.0.9 and 1.10 after 1.9, where comparing text
// would say the opposite. Missing parts count as zero, which makes 1.0 equal to 1.0.0 and
// therefore not newer. Numbers in a pre-release follow the same rule: beta.10 is after beta.2.
TEST(UpdateRules, TheServerVersionIsNewerOnlyWhenItSortsAfterTheApps) {
    struct Case {
        // Spaces around the version and a leading v are accepted. A text that cannot be ordered
        // gives false, and so does 99999999999.0, whose first part is beyond a 32-bit integer.
        const char* server;
        const char* app;
        bool newer;
    } cases[] = {
        {"1.0.10", "1.0.9", true},
        {"1.1", "1.0.5", true},
        {"1.10", "1.9", true},
        {"2", "1.9.9", true},
        {"1.0", "1.0.0", false},
        {"1.0.0", "1.0.1", false},
        {"1.9", "1.10", false},
        {"1.0.1", "1.0.1", false},
        {" 1.0.2 ", "1.0.1", true},
        {"v1.2.0", "1.1.9", true},
        // A release is newer than its pre-release; a pre-release never replaces the release.
        {"1.0.1", "1.0.1-beta", true},
        {"1.0.1-beta", "1.0.1", false},
        {"1.0.0-rc", "1.0.1", false},
        {"1.0.1-beta.2", "1.0.1-beta.10", false},
        {"1.0.1-beta.10", "1.0.1-beta.2", true},
        {"1.0.1-rc.1", "1.0.1-beta.9", true},
        {"1.0.1+build7", "1.0.1", false},
        // What has no place in the order never forces an install.
        {"1.0.x", "1.0.0", false},
        {"latest", "1.0.0", false},
        {"1..2", "1.0.0", false},
        {"99999999999.0", "1.0.0", false},
        {"1.0.1", "", false},
        {"", "1.0.0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplashUpdateGate::IsServerNewer(c.server, c.app), c.newer) << c.server << " vs " << c.app;
}

TEST(UpdateRules, OnlyHttpsAddressesWithAHostMayServeAPackage) {
    EXPECT_TRUE(UpdatePackage::IsAllowedAddress("https://cdn.example.test/app-1.0.1.apk"));
    // Outer spaces, a scheme in capitals, a port and a query are all fine.
    EXPECT_TRUE(UpdatePackage::IsAllowedAddress(" HTTPS://cdn.example.test:8443/a.apk?sig=1 "));
    EXPECT_FALSE(UpdatePackage::IsAllowedAddress("http://cdn.example.test/app.apk"));
    EXPECT_FALSE(UpdatePackage::IsAllowedAddress("file:///sdcard/app.apk"));
    // Nothing stands between the second and third slash, so there is no host.
    EXPECT_FALSE(UpdatePackage::IsAllowedAddress("https:///app.apk"));
    // A user name before the @ does not count as a host, and nothing follows it.
    EXPECT_FALSE(UpdatePackage::IsAllowedAddress("https://user@/app.apk"));
    // Spaces are cut off at the ends, as above, but one inside the address refuses it.
    EXPECT_FALSE(UpdatePackage::IsAllowedAddress("https://cdn.example.test/a b.apk"));
    EXPECT_FALSE(UpdatePackage::IsAllowedAddress(""));
}

class PackageCheck : public ::testing::Test {
protected:
    // Every call writes the same file, so a second call replaces the first content and both
    // returned paths name the new one.
    std::filesystem::path Write(const std::string& bytes) {
        auto path = h.runtime().dataDir() / "update.apk";
        // The stream is a temporary that closes with this statement, so the check reads the
        // complete file.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    testsupport::Harness h;  // its data folder is removed with it
};

// Each row changes one thing about a good package or its reply, so the reason must name that one
// thing.
TEST_F(PackageCheck, AnAndroidPackageIsAcceptedAndAnythingElseRefusedWithTheReason) {
    const std::string apk = testing_apk::Apk();
    struct Case {
        const char* what;
        std::string bytes;
        const char* contentType;
        // Empty braces demand nothing. With a size or digest given, the file must match it; the
        // row with a size of -1 is refused, as no file has that length.
        UpdatePackage::Expected expected;
        const char* fault;  // part of the reason; null: accepted
    } cases[] = {
        {"a package", apk, "application/vnd.android.package-archive", {}, nullptr},
        {"a package without a content type", apk, "", {}, nullptr},
        {"the size and digest the reply gave", apk, "", {std::int64_t(apk.size()), ""}, nullptr},
        {"an error page served with 200",
         "<html><body>Not found</body></html>",
         "text/html; charset=utf-8",
         {},
         "sent a page"},
        {"a page without a content type", "<html><body>Not found</body></html>", "", {}, "not an Android package"},
        {"a zip that is not a package",
         testing_apk::Zip({"readme.txt"}),
         "application/zip",
         {},
         "no AndroidManifest.xml"},
        {"a cut-off package", apk.substr(0, apk.size() - 10), "", {}, "no archive directory"},
        {"an empty file", "", "", {}, "missing or empty"},
        {"another size than the reply's", apk, "", {std::int64_t(apk.size() + 1), ""}, "the version reply says"},
        {"a size the reply got wrong", apk, "", {std::int64_t(-1), ""}, "the version reply says"},
        {"another digest than the reply's", apk, "", {std::nullopt, std::string(64, 'a')}, "SHA-256"},
    };
    for (const auto& c : cases) {
        // The optional holds the reason for a refusal and is empty when the package is accepted.
        auto fault = UpdatePackage::Check(Write(c.bytes), c.contentType, c.expected);
        if (!c.fault) {
            EXPECT_FALSE(fault) << c.what << ": " << fault.value_or("");
        } else {
            // The reason is read on the next line, so an empty one must end the test here.
            ASSERT_TRUE(fault) << c.what;
            // Looks for a part of the text, so the wording around it may change.
            EXPECT_NE(fault->find(c.fault), std::string::npos) << c.what << ": " << *fault;
        }
    }
}

TEST_F(PackageCheck, TheDigestOfTheReplyIsComparedInAnyLetterCase) {
    auto path = Write("abc");
    // The standard test value for SHA-256 of "abc", in small letters. It must be read before the
    // next Write, which replaces the file.
    EXPECT_EQ(UpdatePackage::Sha256Hex(path), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    auto apk = Write(testing_apk::Apk());
    std::string digest = UpdatePackage::Sha256Hex(apk);
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // No size is given, so the digest in capitals is the one demand made, and no fault means it
    // matched.
    EXPECT_FALSE(UpdatePackage::Check(apk, "", {std::nullopt, digest}));
}

TEST(UpdateRules, TheVersionReplyIsReadByKeyAndWrongKindsAreRefused) {
    std::string error;
    auto full = VersionApiResponse::FromJson(
        R"({"status":true,"gameconfig":{"app_version":"1.2.0"},"apk_url":"https://x.test/a.apk",)"
        R"("apk_size":1234,"apk_sha256":"ABC","extra":[1]})",
        &error);
    // The fields below are read through the optional, so the test must stop if reading failed.
    ASSERT_TRUE(full) << error;
    ASSERT_TRUE(full->gameconfig);
    EXPECT_EQ(full->gameconfig->app_version, "1.2.0");
    EXPECT_EQ(full->apk_url, "https://x.test/a.apk");
    EXPECT_EQ(full->package.size, 1234);
    EXPECT_EQ(full->package.sha256, "ABC");

    // Missing fields are no error: the reply is read and the parts it lacks stay empty.
    auto bare = VersionApiResponse::FromJson(R"({"status":true})", &error);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->gameconfig);
    EXPECT_FALSE(bare->package.size);

    // A stated size that is not a whole number becomes -1 rather than empty. Empty would skip the
    // size check, while -1 makes every package fail it.
    EXPECT_EQ(VersionApiResponse::FromJson(R"({"apk_size":12.5})", &error)->package.size, -1);
    EXPECT_FALSE(VersionApiResponse::FromJson("<html>", &error));
    // Valid JSON, but the top level has to be an object.
    EXPECT_FALSE(VersionApiResponse::FromJson("[1]", &error));
    // A key that is present with the wrong kind refuses the whole reply, unlike a key that is
    // absent.
    EXPECT_FALSE(VersionApiResponse::FromJson(R"({"gameconfig":"1.0"})", &error));
    EXPECT_FALSE(VersionApiResponse::FromJson(R"({"apk_url":{"u":1}})", &error));
}

}  // namespace
}  // namespace orvistar
