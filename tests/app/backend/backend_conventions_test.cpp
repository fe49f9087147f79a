// App settings, shared constants and the request conventions of back-end calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/backend/api_endpoints.h"
#include "app/backend/api_request.h"
#include "app/backend/app_settings.h"
#include "app/backend/static_strings.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "tests/support/harness.h"

using namespace engine;
using namespace orvistar;

namespace {

// Sets (or clears) an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is copied into a string before anything is changed, because a later setenv may
    // invalidate the pointer getenv returned. A null value clears the variable, while "" sets it
    // to empty, so the tests can tell these two states apart.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty optional means the variable did not exist on entry, so it is removed again; one
        // that held "" gets "" back.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Kept as a bare pointer and used again in the destructor, so the name must outlive this
    // object.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(AppSettingsTest, BackendAddressComesFromTheEnvironmentOrTheLoopbackDefault) {
    struct Case {
        const char* env;
        std::string expectBase;
        bool warns;
    };
    const Case cases[] = {
        {nullptr, "http://127.0.0.1:8080/", false},
        {"", "http://127.0.0.1:8080/", false},
        {" https://api.example.test// ", "https://api.example.test/", false},
        {"ftp://api.example.test", "http://127.0.0.1:8080/", true},
        {"api.example.test", "http://127.0.0.1:8080/", true},
    };
    for (const auto& c : cases) {
        // Declared before the harness, so the variable is in place when the harness is built and
        // is restored after the harness is gone.
        ScopedEnv env(AppSettings::PrimaryUrlVariable, c.env);
        testsupport::Harness h;
        LogCapture log;
        EXPECT_EQ(StaticStrings::baseURL(), c.expectBase) << (c.env ? c.env : "(unset)");
        EXPECT_EQ(ApiEndpoints::SeedUrls(), std::vector<std::string>{c.expectBase});
        EXPECT_EQ(log.Contains(LogLevel::Warning, "ORVISTAR_API_URL is not an http(s) address"), c.warns);
    }
}

TEST(AppSettingsTest, CommandLineAddressReplacesTheSeedWhenItIsAWebAddress) {
    testsupport::Harness h;
    // A refused address returns false and leaves the old one standing: here a foreign scheme, no
    // host at all, and a port without a host.
    EXPECT_FALSE(AppSettings::SetPrimaryUrl("javascript:alert(1)"));
    EXPECT_FALSE(AppSettings::SetPrimaryUrl("https://"));
    EXPECT_FALSE(AppSettings::SetPrimaryUrl("http://:8080"));
    EXPECT_EQ(AppSettings::PrimaryUrl(), "http://127.0.0.1:8080/");
    EXPECT_TRUE(AppSettings::SetPrimaryUrl("https://staging.example.test/v2"));
    // Loading after the accepted change makes the new address the sole candidate; the path "/v2"
    // survives and gains its closing slash.
    ApiEndpoints::Load();
    EXPECT_EQ(StaticStrings::baseURL(), "https://staging.example.test/v2/");
    EXPECT_EQ(ApiEndpoints::Candidates(), std::vector<std::string>{"https://staging.example.test/v2/"});
}

TEST(AppSettingsTest, OutsidePagesAreSettings) {
    {
        // This harness ends with its block, before the variables below are set, so the second one
        // starts with the overrides in place.
        testsupport::Harness h;
        EXPECT_EQ(StaticStrings::ShareApkLink(), AppSettings::DefaultShareApkLink);
        EXPECT_EQ(StaticStrings::paymentURl(), AppSettings::DefaultPaymentUrl);
    }
    ScopedEnv apk(AppSettings::ShareApkLinkVariable, "https://get.example.test/app");
    ScopedEnv pay(AppSettings::PaymentUrlVariable, "https://pay.example.test");
    testsupport::Harness h;
    EXPECT_EQ(StaticStrings::ShareApkLink(), "https://get.example.test/app");
    // The payment address comes back exactly as set; unlike the base URL, it gets no closing
    // slash.
    EXPECT_EQ(StaticStrings::paymentURl(), "https://pay.example.test");
}

TEST(StaticStringsTest, BaseUrlFollowsTheCurrentAddress) {
    testsupport::Harness h;
    EXPECT_EQ(StaticStrings::baseURL(), "http://127.0.0.1:8080/");
    ApiEndpoints::SetCurrent(" https://m1.test ");
    EXPECT_EQ(StaticStrings::baseURL(), "https://m1.test/");
}

TEST(StaticStringsTest, BidValuesAreReplacedForTheRunOnly) {
    {
        testsupport::Harness h;
        EXPECT_EQ(StaticStrings::bidValues(), (std::vector<int32_t>{5, 10, 15, 20}));
        // The accessor gives access to the shared list itself, so assigning to it changes what
        // later calls return. A new harness brings back 5, 10, 15, 20.
        StaticStrings::bidValues() = {50, 100};
        EXPECT_EQ(StaticStrings::bidValues(), (std::vector<int32_t>{50, 100}));
    }
    testsupport::Harness h;
    EXPECT_EQ(StaticStrings::bidValues(), (std::vector<int32_t>{5, 10, 15, 20}));
}

// ---- request conventions ----

TEST(RequestConventionsTest, PathsJoinTheBaseWithAndWithoutLeadingSlash) {
    struct Case {
        const char* base;
        const char* path;
        const char* url;
    };
    // The base already ends in "/", so a leading slash on the path is dropped rather than doubled.
    // A path inside the base, such as "/v1/", is kept, and the query passes through untouched.
    const Case cases[] = {
        {"http://a.test/", "api/auth/refresh", "http://a.test/api/auth/refresh"},
        {"http://a.test/", "/api/endpoints", "http://a.test/api/endpoints"},
        {"https://a.test/v1/", "/api/content/manifest?version=3", "https://a.test/v1/api/content/manifest?version=3"},
        {"https://a.test/v1/", "api/player/notices?playerid=7", "https://a.test/v1/api/player/notices?playerid=7"},
    };
    for (const auto& c : cases) EXPECT_EQ(api::JoinUrl(c.base, c.path), c.url) << c.base << " + " << c.path;

    testsupport::Harness h;
    ApiEndpoints::SetCurrent("https://m2.test");
    EXPECT_EQ(api::Url("api/game-settings"), "https://m2.test/api/game-settings");
    EXPECT_EQ(api::Url("/api/payments/status"), "https://m2.test/api/payments/status");
}

TEST(RequestConventionsTest, BearerHeaderCarriesTheStoredAccessToken) {
    testsupport::Harness h;
    Prefs::SetString("JWT", "abc.def.ghi");
    // The token is read from the "JWT" preference while the request is built, so it has to be
    // stored first.
    auto request = api::WithTimeout(api::WithBearer(http::Request::Get(api::Url("api/player/notices"))), 15);
    EXPECT_EQ(request.Header("Authorization"), "Bearer abc.def.ghi");
    EXPECT_EQ(request.timeoutSeconds, 15);
    // Negative timeouts are clamped to 0.
    EXPECT_EQ(api::WithTimeout(request, -3).timeoutSeconds, 0);
}

TEST(RequestConventionsTest, SuccessMeansNoConnectionErrorAndStatusBelow400) {
    http::Response dropped;
    dropped.result = http::Response::Result::ConnectionError;
    struct Case {
        const char* name;
        http::Response response;
        bool ok;
    };
    // The boundary lies between 399 and 400. Redirects count as success, the body plays no part,
    // and a connection error fails whatever the status field holds.
    const Case cases[] = {
        {"200", http::MakeReply(200, "{}"), true},
        {"302", http::MakeReply(302, ""), true},
        {"399", http::MakeReply(399, ""), true},
        {"400", http::MakeReply(400, "{}"), false},
        {"401", http::MakeReply(401, R"({"message":"expired"})"), false},
        {"503", http::MakeReply(503, ""), false},
        {"connection error", dropped, false},
    };
    for (const auto& c : cases) EXPECT_EQ(api::Succeeded(c.response), c.ok) << c.name;
}

}  // namespace
