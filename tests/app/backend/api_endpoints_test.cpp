#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/api_endpoints.h"
#include "app/backend/app_settings.h"
#include "app/backend/backend_startup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "tests/support/harness.h"

using namespace engine;
using http::Reply;
using orvistar::ApiEndpoints;
using Urls = std::vector<std::string>;

namespace {

const std::string kSeed = "http://127.0.0.1:8080/";
const std::string kM1 = "https://m1.test/";
const std::string kM2 = "https://m2.test/";
const std::string kM3 = "https://m3.test/";

std::string ListAt(const std::string& base) { return base + "api/endpoints"; }

std::string MirrorList(const Urls& urls) {
    std::string body = R"({"endpoints":[)";
    for (size_t i = 0; i < urls.size(); ++i) body += (i ? "," : "") + std::string(R"({"url":")") + urls[i] + "\"}";
    return body + "]}";
}

class ApiEndpointsTest : public ::testing::Test {
protected:
    // Stores a cached address and list as an earlier run left them.
    void Cache(std::optional<std::string> current, std::optional<std::string> list) {
        if (current) Prefs::SetString("API_BASE_URL", *current);
        if (list) Prefs::SetString("API_BASE_LIST", *list);
    }
    // Runs the start-up hook and loads the first scene; the holder starts
    // (and asks for the mirror list) on the next frame.
    void Boot() {
        SceneManager::RegisterScene("First", [] {});
        orvistar::RegisterBackendStartupHooks(h.engine());
        h.engine().Boot("First");
    }
    std::vector<std::string> RequestedUrls() {
        std::vector<std::string> urls;
        for (const auto& r : h.http().requests()) urls.push_back(r.url);
        return urls;
    }

    testsupport::Harness h;
    LogCapture log;
};

TEST_F(ApiEndpointsTest, NormalizeGivesExactlyOneTrailingSlash) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"\t\r\n", ""},
        {"http://a.test", "http://a.test/"},
        {"http://a.test/", "http://a.test/"},
        {"  http://a.test///  ", "http://a.test/"},
        {"\thttp://a.test/v1//\n", "http://a.test/v1/"},
        {"HTTPS://A.test", "HTTPS://A.test/"},
        {"///", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(ApiEndpoints::Normalize(c.in), c.out) << "input '" << c.in << "'";
}

struct LoadCase {
    const char* name;
    std::optional<std::string> current, list;
    std::string expectCurrent;
    Urls expectList;
};

std::vector<LoadCase> LoadCases() {
    return {
        {"nothing cached", {}, {}, kSeed, {kSeed}},
        {"blanks, repeats and slashes",
         "  https://m1.test//  ",
         "https://m1.test/\n\nhttps://m2.test\n  https://m2.test///\n \n" + kSeed,
         kM1,
         {kM1, kM2, kSeed}},
        {"current not in the list goes first",
         "https://m3.test",
         "https://m1.test\r\nhttps://m2.test",
         kM3,
         {kM3, kM1, kM2, kSeed}},
        {"blank current keeps the seed", "   ", "https://m1.test", kSeed, {kM1, kSeed}},
        {"list without the seed gets it", kM2, "https://m2.test/", kM2, {kM2, kSeed}},
    };
}

class LoadOfTheCache : public ApiEndpointsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadOfTheCache, CleansItAndKeepsSeedAndCurrentInTheList) {
    const auto& c = GetParam();
    Cache(c.current, c.list);
    ApiEndpoints::Load();
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), c.expectCurrent) << c.name;
    EXPECT_EQ(ApiEndpoints::Candidates(), c.expectList) << c.name;
}

INSTANTIATE_TEST_SUITE_P(ApiEndpointsTest, LoadOfTheCache, ::testing::ValuesIn(LoadCases()));

TEST_F(ApiEndpointsTest, LoadHoldsTheStoredAddressesToTheServedListsRule) {
    ASSERT_TRUE(orvistar::AppSettings::SetPrimaryUrl("https://seed.test/"));
    Prefs::SetString("API_BASE_SEED", "https://seed.test/");
    Cache("http://evil.test/", "http://evil.test\nhttps://m1.test\nhttps://m2.test/a b\nhttps://m3.test/\x01");
    ApiEndpoints::Load();
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), "https://seed.test/");
    EXPECT_EQ(ApiEndpoints::Candidates(), (Urls{kM1, "https://seed.test/"}));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[API] ignoring stored address http://evil.test/"));
}

TEST_F(ApiEndpointsTest, CacheLearnedFromAnotherBackendIsNotUsed) {
    Prefs::SetString("API_BASE_SEED", "http://old-backend.test/");
    Cache("https://old-mirror.test/", "https://old-mirror.test/\nhttp://old-backend.test/");
    ApiEndpoints::Load();
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kSeed);
    EXPECT_EQ(ApiEndpoints::Candidates(), Urls{kSeed});
    EXPECT_FALSE(Prefs::HasKey("API_BASE_URL"));
    EXPECT_FALSE(Prefs::HasKey("API_BASE_LIST"));

    // What this back-end teaches is cached for the next start.
    ApiEndpoints::SetCurrent(kM1);
    EXPECT_EQ(Prefs::GetString("API_BASE_SEED"), kSeed);
    ApiEndpoints::Load();
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kM1);
    EXPECT_EQ(ApiEndpoints::Candidates(), (Urls{kM1, kSeed}));
}

TEST_F(ApiEndpointsTest, BootstrapCreatesOnePersistentHolderAndLoadsBeforeAnyRequest) {
    Cache(kM1, kM1);
    Boot();
    ASSERT_NE(ApiEndpoints::Instance(), nullptr);
    EXPECT_EQ(ApiEndpoints::Instance()->gameObject()->name(), "ApiEndpoints");
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kM1);
    EXPECT_TRUE(h.http().requests().empty());

    ApiEndpoints::Bootstrap();
    SceneManager::RegisterScene("Home", [] {});
    h.LoadScene("Home");
    EXPECT_EQ(FindObjectsOfType<ApiEndpoints>().size(), 1u);
    EXPECT_NE(GameObject::Find("ApiEndpoints"), nullptr);
}

TEST_F(ApiEndpointsTest, CandidateOrderIsCurrentThenListThenSeed) {
    Cache(kM2, "https://m1.test\nhttps://m2.test");
    ApiEndpoints::Load();
    EXPECT_EQ(ApiEndpoints::CandidateOrder(), (Urls{kM2, kM1, kSeed}));
}

// ---- Rotate ----

TEST_F(ApiEndpointsTest, RotateWithOneKnownAddressChangesNothing) {
    ApiEndpoints::Load();
    std::vector<std::string> changes;
    ApiEndpoints::Changed().Add([&](const std::string& url) { changes.push_back(url); });
    EXPECT_FALSE(ApiEndpoints::Rotate());
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kSeed);
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(Prefs::HasKey("API_BASE_URL"));
    EXPECT_TRUE(h.http().requests().empty());
}

TEST_F(ApiEndpointsTest, RotateWithThreeAddressesGoesBackAndForthBetweenTheFirstTwo) {
    Cache(kM1, "https://m1.test\nhttps://m2.test");
    ApiEndpoints::Load();
    ASSERT_EQ(ApiEndpoints::CandidateOrder().size(), 3u);
    std::vector<std::string> changes;
    ApiEndpoints::Changed().Add([&](const std::string& url) { changes.push_back(url); });

    EXPECT_TRUE(ApiEndpoints::Rotate());
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kM2);
    EXPECT_EQ(Prefs::GetString("API_BASE_URL"), kM2);
    EXPECT_TRUE(ApiEndpoints::Rotate());
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kM1);

    EXPECT_EQ(changes, (Urls{kM2, kM1}));
    EXPECT_EQ(Prefs::GetString("API_BASE_URL"), kM1);
    EXPECT_EQ(Prefs::GetString("API_BASE_LIST"), kM1 + "\n" + kM2 + "\n" + kSeed);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[API] active base -> " + kM2));
    EXPECT_TRUE(h.http().requests().empty());
}

TEST_F(ApiEndpointsTest, ChangedSubscriberThatThrowsStopsNeitherTheChangeNorOtherSubscribers) {
    std::string seen;
    ApiEndpoints::Changed().Add([](const std::string&) { throw std::runtime_error("subscriber failed"); });
    ApiEndpoints::Changed().Add([&](const std::string& url) { seen = url; });
    ApiEndpoints::SetCurrent("  https://m9.test//");
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), "https://m9.test/");
    EXPECT_EQ(seen, "https://m9.test/");
    seen.clear();
    ApiEndpoints::SetCurrent("https://m9.test");  // unchanged: no notification
    ApiEndpoints::SetCurrent("  ");  // empty: ignored
    EXPECT_EQ(seen, "");
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), "https://m9.test/");
}

// ---- mirror-list refresh ----

TEST_F(ApiEndpointsTest, RefreshAsksEachAddressUntilOneServesAListThatItJoinsAtTheHead) {
    Cache(kM1, "https://m1.test");
    h.http().Route("GET", ListAt(kM1), Reply::ConnectionFailure());
    h.http().Route("GET", ListAt(kSeed), Reply::Ok(MirrorList({"https://m2.test", "https://m3.test/"})));
    Boot();
    h.Step();
    h.RunUntil([&] { return h.http().PendingCount() == 0; });

    ASSERT_EQ(RequestedUrls(), (Urls{ListAt(kM1), ListAt(kSeed)}));
    for (const auto& r : h.http().requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.timeoutSeconds, 8);
        EXPECT_EQ(r.Header("Authorization"), "");
    }
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kSeed);
    EXPECT_EQ(ApiEndpoints::Candidates(), (Urls{kSeed, kM2, kM3}));
    EXPECT_EQ(Prefs::GetString("API_BASE_URL"), kSeed);
    EXPECT_EQ(Prefs::GetString("API_BASE_LIST"), kSeed + "\n" + kM2 + "\n" + kM3);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[API] endpoint list refreshed from " + kSeed + " (3 entries)"));
}

TEST_F(ApiEndpointsTest, RefreshListWithoutTheSeedStillEndsEveryOrderWithTheSeed) {
    Cache(kM1, "https://m1.test");
    h.http().Route("GET", ListAt(kM1), Reply::Ok(MirrorList({kM1, kM2})));
    Boot();
    h.Frames(2);
    EXPECT_EQ(Prefs::GetString("API_BASE_LIST"), kM1 + "\n" + kM2);
    EXPECT_EQ(ApiEndpoints::CandidateOrder(), (Urls{kM1, kM2, kSeed}));
    EXPECT_TRUE(ApiEndpoints::Rotate());
    EXPECT_TRUE(ApiEndpoints::Rotate());
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kM1);
}

struct UnusableListCase {
    const char* name;
    Reply reply;
};

std::vector<UnusableListCase> UnusableListCases() {
    return {
        {"empty endpoints", Reply::Ok(R"({"endpoints":[]})")},
        {"not JSON", Reply::Ok("<html>maintenance</html>")},
        {"endpoints not an array", Reply::Ok(R"({"endpoints":{"url":"https://m9.test"}})")},
        {"entries without url", Reply::Ok(R"({"endpoints":[{"url":""},{"url":null},{"name":"x"}]})")},
        {"reply not an object", Reply::Ok(R"(["https://m9.test"])")},
        {"error status", Reply::Status(503, MirrorList({"https://m9.test"}))},
    };
}

class UnusableListReply : public ApiEndpointsTest, public ::testing::WithParamInterface<UnusableListCase> {};

TEST_P(UnusableListReply, MovesOnToTheNextAddress) {
    const auto& c = GetParam();
    Cache(kM1, "https://m1.test\nhttps://m2.test");
    h.http().Route("GET", ListAt(kM1), c.reply);
    h.http().Route("GET", ListAt(kM2), Reply::Ok(MirrorList({kM3})));
    Boot();
    h.Frames(3);
    EXPECT_EQ(h.http().Count("GET", ListAt(kM2)), 1) << c.name;
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kM2) << c.name;
    EXPECT_EQ(ApiEndpoints::Candidates(), (Urls{kM2, kM3})) << c.name;
    if (std::string(c.name) == "not JSON") {
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "[API] endpoint list parse failed: "));
    }
}

INSTANTIATE_TEST_SUITE_P(ApiEndpointsTest, UnusableListReply, ::testing::ValuesIn(UnusableListCases()));

TEST_F(ApiEndpointsTest, RefreshWithNoUsableListKeepsAddressAndList) {
    Cache(kM1, "https://m1.test\nhttps://m2.test");
    h.http().Route("GET", ListAt(kM1), Reply::Ok(R"({"endpoints":[]})"));
    h.http().Route("GET", ListAt(kM2), Reply::Never());
    h.http().Route("GET", ListAt(kSeed), Reply::ConnectionFailure());
    Boot();
    h.RunFor(10);
    EXPECT_EQ(h.http().requests().size(), 3u);
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kM1);
    EXPECT_EQ(ApiEndpoints::Candidates(), (Urls{kM1, kM2, kSeed}));
    EXPECT_EQ(Prefs::GetString("API_BASE_LIST"), "https://m1.test\nhttps://m2.test");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[API] no endpoint list reachable; keeping cached base " + kM1));
}

struct MirrorSchemeCase {
    const char* name;
    std::string servedBy;
    Urls offered;
    Urls expectList;
};

std::vector<MirrorSchemeCase> MirrorSchemeCases() {
    return {
        {"https list never downgrades to http",
         kM1,
         {"http://m2.test", "https://m3.test", "ftp://m4.test", "m5.test", "javascript:alert(1)", "https:///x"},
         {kM1, kM3}},
        {"blanks and control characters inside an address",
         kM1,
         {"https://m2.test/a b", "https://m3.test\\u0000.evil.test", "https://m4.test/\\r\\nX-Injected: 1",
          "https://m5.te\\tst", "  https://m6.test  "},
         {kM1, "https://m6.test/"}},
        {"http list may name http and https",
         kSeed,
         {"http://m2.test", "HTTPS://m3.test", "file:///etc/passwd"},
         {kSeed, "http://m2.test/", "HTTPS://m3.test/"}},
    };
}

class OfferedMirrors : public ApiEndpointsTest, public ::testing::WithParamInterface<MirrorSchemeCase> {};

TEST_P(OfferedMirrors, AreOnlyHttpsOrTheSchemeThatServedTheList) {
    const auto& c = GetParam();
    Cache(c.servedBy, c.servedBy);
    h.http().Route("GET", ListAt(c.servedBy), Reply::Ok(MirrorList(c.offered)));
    Boot();
    h.Frames(2);
    EXPECT_EQ(ApiEndpoints::Candidates(), c.expectList) << c.name;
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), c.servedBy) << c.name;
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[API] ignoring mirror ")) << c.name;
}

INSTANTIATE_TEST_SUITE_P(ApiEndpointsTest, OfferedMirrors, ::testing::ValuesIn(MirrorSchemeCases()));

TEST_F(ApiEndpointsTest, HttpsListOfferingOnlyHttpCountsAsNoList) {
    Cache(kM1, "https://m1.test");
    h.http().Route("GET", ListAt(kM1), Reply::Ok(MirrorList({"http://evil.test"})));
    h.http().Route("GET", ListAt(kSeed), Reply::ConnectionFailure());
    Boot();
    h.Frames(3);
    EXPECT_EQ(h.http().Count("GET", ListAt(kSeed)), 1);
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kM1);
    EXPECT_EQ(ApiEndpoints::Candidates(), (Urls{kM1, kSeed}));
    for (const auto& url : ApiEndpoints::CandidateOrder()) EXPECT_NE(url, "http://evil.test/");
}

// ---- probe ----

class ProbeTest : public ApiEndpointsTest {
protected:
    // Booted on m1 with m2 listed and the seed closing the order; the
    // start-up refresh is done.
    void BootOnM1() {
        Cache(kM1, "https://m1.test\nhttps://m2.test");
        h.http().Route("GET", ListAt(kM1), Reply::Ok(MirrorList({kM1, kM2})));
        Boot();
        h.Frames(2);
        ASSERT_EQ(ApiEndpoints::CurrentBaseUrl(), kM1);
        h.http().ClearRequests();
    }
};

TEST_F(ProbeTest, SuccessfulProbeEveryMinuteAsksNoMirror) {
    BootOnM1();
    h.RunFor(59);
    EXPECT_TRUE(h.http().requests().empty());
    h.RunFor(1.5);
    ASSERT_EQ(RequestedUrls(), Urls{ListAt(kM1)});
    EXPECT_EQ(h.http().requests()[0].timeoutSeconds, 8);
    h.RunFor(60);
    EXPECT_EQ(RequestedUrls(), (Urls{ListAt(kM1), ListAt(kM1)}));
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kM1);
}

TEST_F(ProbeTest, FailedProbeMovesToTheFirstMirrorThatAnswers) {
    BootOnM1();
    h.http().Route("GET", ListAt(kM1), Reply::Never());
    h.http().Route("GET", ListAt(kM2), Reply::ConnectionFailure());
    h.http().Route("GET", ListAt(kSeed), Reply::Ok("not even JSON"));  // the body is not read
    h.RunFor(60 + 8 + 1);

    EXPECT_EQ(RequestedUrls(), (Urls{ListAt(kM1), ListAt(kM2), ListAt(kSeed)}));
    EXPECT_EQ(h.http().requests()[1].timeoutSeconds, 5);
    EXPECT_EQ(h.http().requests()[2].timeoutSeconds, 5);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[API] probe failed on " + kM1 + " (Request timeout); looking for a working mirror."));
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kSeed);
    EXPECT_EQ(Prefs::GetString("API_BASE_URL"), kSeed);
    EXPECT_EQ(Prefs::GetString("API_BASE_LIST"), kM1 + "\n" + kM2);
}

TEST_F(ProbeTest, WhenEveryAddressFailsTheProbeKeepsTheCurrentOne) {
    BootOnM1();
    h.http().Route("GET", ListAt(kM1), Reply::Status(502));
    h.RunFor(61);
    EXPECT_EQ(h.http().requests().size(), 3u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[API] probe failed on " + kM1 + " (HTTP/1.1 502 Bad Gateway)"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[API] every endpoint failed; keeping " + kM1));
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kM1);
}

TEST_F(ProbeTest, ProbeOfAnAddressLeftMeanwhileDoesNotMoveTheNewOne) {
    BootOnM1();
    h.http().Route("GET", ListAt(kM1), Reply::ConnectionFailure().After(3));
    h.http().Route("GET", ListAt(kSeed), Reply::Ok());
    h.RunFor(60.5);
    ASSERT_EQ(h.http().requests().size(), 1u);
    ASSERT_TRUE(ApiEndpoints::Rotate());  // e.g. after a failed entry charge
    ASSERT_EQ(ApiEndpoints::CurrentBaseUrl(), kM2);
    h.RunFor(5);
    EXPECT_EQ(h.http().requests().size(), 1u);
    EXPECT_EQ(ApiEndpoints::CurrentBaseUrl(), kM2);
}

TEST_F(ApiEndpointsTest, ParseListKeepsNonEmptyUrlsInReplyOrder) {
    EXPECT_EQ(ApiEndpoints::ParseList(R"({"endpoints":[{"url":" b "},{"url":""},{"url":"a","weight":1}],"ttl":5})"),
              (Urls{" b ", "a"}));
    EXPECT_TRUE(ApiEndpoints::ParseList(R"({"endpoints":[{"url":"a"})").empty());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[API] endpoint list parse failed: "));
}

}  // namespace
