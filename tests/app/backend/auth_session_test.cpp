#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/api_endpoints.h"
#include "app/backend/auth_session.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "tests/support/harness.h"
#include "tests/support/jwt.h"

using namespace engine;
using http::Reply;
using orvistar::AuthSession;

namespace {

constexpr int64_t kNow = 1'700'000'000;
const std::string kRefreshUrl = "http://127.0.0.1:8080/api/auth/refresh";

using testsupport::Base64Url;
using testsupport::Jwt;

std::string JwtExpiringIn(int64_t seconds) { return testsupport::JwtExpiringAt(kNow + seconds); }

const std::string kGoodReply = R"({"status":true,"token":"new-access","refresh_token":"new-refresh"})";

// Something that owns a caller's routine, as a screen would.
struct Caller : Component {};

class AuthSessionTest : public ::testing::Test {
protected:
    AuthSessionTest() {
        AuthSession::SetUtcClock([] { return kNow; });
    }

    void SignedIn(const std::string& access = "old-access", const std::string& refresh = "old-refresh") {
        Prefs::SetString("JWT", access);
        Prefs::SetString("token", access);
        Prefs::SetString("REFRESH", refresh);
        Prefs::SetString("PID", "7");
    }
    Caller* NewCaller(const std::string& name) { return GameObject::Create(name)->AddComponent<Caller>(); }
    // Starts RefreshNow on a new caller that records "<name>:<ok>".
    Caller* Ask(const std::string& name) {
        Caller* caller = NewCaller(name);
        caller->StartCoroutine(AuthSession::RefreshNow(
            [this, name](bool ok) { outcomes.push_back(name + ":" + (ok ? "true" : "false")); }));
        return caller;
    }
    int RefreshRequests() { return h.http().Count("POST", kRefreshUrl); }

    testsupport::Harness h;
    LogCapture log;
    std::vector<std::string> outcomes;
};

// ---- expiry test ----

TEST_F(AuthSessionTest, ExpiryTestReadsTheExpClaimOfThePayload) {
    struct Case {
        const char* name;
        std::string token;
        int margin;
        bool expired;
    };
    const std::string header = "eyJhbGciOiJIUzI1NiJ9.";
    const Case cases[] = {
        {"empty token", "", 0, true},
        {"no dot at all", "abcdef", 0, true},
        {"two sections are enough", header + Base64Url(R"({"exp":1700000500})"), 0, false},
        {"expired an hour ago", JwtExpiringIn(-3600), 0, true},
        {"expires exactly now", JwtExpiringIn(0), 0, true},
        {"119 s left, margin 120", JwtExpiringIn(119), 120, true},
        {"120 s left, margin 120", JwtExpiringIn(120), 120, true},
        {"121 s left, margin 120", JwtExpiringIn(121), 120, false},
        {"31 s left, margin 30", JwtExpiringIn(31), 30, false},
        {"no exp claim never expires", Jwt(R"({"sub":"42","iat":1})"), 120, false},
        {"exp without digits never expires", Jwt(R"({"sub":"42","exp":null})"), 120, false},
        {"exp null takes the next digits (past iat)", Jwt(R"({"exp":null,"iat":1600000000})"), 0, true},
        {"exp null takes the next digits (future)", Jwt(R"({"exp":null,"nbf":1800000000})"), 0, false},
        {"exp as text is still read", Jwt(R"({"exp":"1800000000"})"), 0, false},
        {"largest 64-bit exp", Jwt(R"({"exp":9223372036854775807})"), 120, false},
        {"exp beyond 64 bits", Jwt(R"({"exp":92233720368547758070})"), 0, true},
        {"payload length 4n+1", header + "eyJle.sig", 0, true},
        {"payload not Base64", header + "eyJl$HAi.sig", 0, true},
        {"padding in the middle", header + "ey==eyJl.sig", 0, true},
        {"url-safe alphabet", Jwt(R"({"exp":1800000000,"n":"??>~~~"})"), 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(AuthSession::IsExpired(c.token, c.margin), c.expired) << c.name;
    EXPECT_NE(Jwt(R"({"exp":1800000000,"n":"??>~~~"})").find_first_of("-_"), std::string::npos);
}

struct RefreshIfNeededCase {
    const char* name;
    std::string token;
    int requests;
};

std::vector<RefreshIfNeededCase> RefreshIfNeededCases() {
    return {
        {"expires in 119 s", JwtExpiringIn(119), 1},
        {"expires in 121 s", JwtExpiringIn(121), 0},
        {"no token stored", "", 1},
        {"unreadable token", "not-a-jwt", 1},
    };
}

class RefreshIfNeeded : public AuthSessionTest, public ::testing::WithParamInterface<RefreshIfNeededCase> {};

TEST_P(RefreshIfNeeded, RefreshesOnlyWithinTwoMinutesOfExpiry) {
    const auto& c = GetParam();
    SignedIn(c.token);
    if (c.token.empty()) Prefs::DeleteKey("JWT");
    h.http().Route("POST", "/api/auth/refresh", Reply::Ok(kGoodReply));
    std::vector<bool> done;
    NewCaller("screen")->StartCoroutine(AuthSession::RefreshIfNeeded([&](bool ok) { done.push_back(ok); }));
    if (c.requests == 0) {
        EXPECT_EQ(done, std::vector<bool>{true}) << c.name << ": answered at once";
    }
    h.Frames(3);
    EXPECT_EQ(h.http().Count("POST", "/api/auth/refresh"), c.requests) << c.name;
    EXPECT_EQ(done, std::vector<bool>{true}) << c.name;
}

INSTANTIATE_TEST_SUITE_P(AuthSessionTest, RefreshIfNeeded, ::testing::ValuesIn(RefreshIfNeededCases()));

// ---- single flight ----

TEST_F(AuthSessionTest, CallersDuringOneRequestShareItsOutcomeInOrder) {
    SignedIn();
    orvistar::ApiEndpoints::SetCurrent("https://m1.test");
    h.http().Route("POST", "https://m1.test/api/auth/refresh", Reply::Ok(kGoodReply).After(1.0));

    Ask("first");
    h.Step();
    Ask("second");
    h.RunFor(0.5);
    Ask("third");
    EXPECT_TRUE(AuthSession::IsRefreshing());
    EXPECT_TRUE(outcomes.empty());
    h.RunFor(1.0);

    ASSERT_EQ(h.http().requests().size(), 1u);
    const auto& request = h.http().requests()[0];
    EXPECT_EQ(request.url, "https://m1.test/api/auth/refresh");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.Field("refresh_token"), "old-refresh");
    EXPECT_EQ(request.timeoutSeconds, 10);
    EXPECT_EQ(request.Header("Authorization"), "");
    EXPECT_EQ(outcomes, (std::vector<std::string>{"first:true", "second:true", "third:true"}));
    EXPECT_FALSE(AuthSession::IsRefreshing());
    EXPECT_EQ(AuthSession::AccessToken(), "new-access");
    EXPECT_EQ(AuthSession::RefreshToken(), "new-refresh");

    // A caller after the reply starts a request of its own, with the new refresh token.
    Ask("fourth");
    h.RunFor(1.5);
    ASSERT_EQ(h.http().requests().size(), 2u);
    EXPECT_EQ(h.http().requests()[1].Field("refresh_token"), "new-refresh");
    EXPECT_EQ(outcomes.back(), "fourth:true");
}

TEST_F(AuthSessionTest, WithoutRefreshTokenEveryCallerHearsFalseAtOnce) {
    Prefs::SetString("JWT", "old-access");
    Ask("first");
    EXPECT_EQ(outcomes, std::vector<std::string>{"first:false"});
    EXPECT_FALSE(AuthSession::IsRefreshing());
    h.Frames(2);
    EXPECT_TRUE(h.http().requests().empty());
    EXPECT_EQ(AuthSession::AccessToken(), "old-access");
}

struct RefusedRefreshCase {
    const char* name;
    Reply reply;
    std::string warning;
};

std::vector<RefusedRefreshCase> RefusedRefreshCases() {
    return {
        {"HTTP 401", Reply::Status(401, R"({"status":false,"message":"expired"})"),
         "[AuthSession] Refresh HTTP 401: HTTP/1.1 401 Unauthorized"},
        {"status false", Reply::Ok(R"({"status":false,"message":"Refresh token revoked"})"),
         "[AuthSession] Refresh rejected (HTTP 200): Refresh token revoked"},
        {"status missing", Reply::Ok(R"({"token":"new-access"})"), "[AuthSession] Refresh rejected (HTTP 200): "},
        {"empty token", Reply::Ok(R"({"status":true,"token":"","refresh_token":"new-refresh"})"),
         "[AuthSession] Refresh rejected (HTTP 200): "},
        {"token null text", Reply::Ok(R"({"status":"true","token":"null"})"),
         "[AuthSession] Refresh rejected (HTTP 200): "},
        {"body not JSON", Reply::Ok("<html>oops</html>"), "[AuthSession] Refresh rejected (HTTP 200): "},
        {"token a number", Reply::Ok(R"({"status":true,"token":12345,"refresh_token":"new-refresh"})"),
         "[AuthSession] Refresh rejected (HTTP 200): "},
        {"token an object", Reply::Ok(R"({"status":true,"token":{"jwt":"x"}})"),
         "[AuthSession] Refresh rejected (HTTP 200): "},
        {"refresh token a list", Reply::Ok(R"({"status":true,"token":"new-access","refresh_token":["r"]})"),
         "[AuthSession] Refresh rejected (HTTP 200): "},
        {"no connection", Reply::ConnectionFailure(),
         "[AuthSession] Refresh HTTP 0: Cannot connect to destination host"},
        {"time-out", Reply::Never(), "[AuthSession] Refresh HTTP 0: Request timeout"},
    };
}

class RefusedOrFailedRefresh : public AuthSessionTest, public ::testing::WithParamInterface<RefusedRefreshCase> {};

TEST_P(RefusedOrFailedRefresh, GivesFalseToEveryCallerAndStoresNothing) {
    const auto& c = GetParam();
    SignedIn();
    h.http().Route("POST", "/api/auth/refresh", c.reply);
    Ask("first");
    Ask("second");
    Ask("third");
    h.RunFor(11);

    EXPECT_EQ(h.http().requests().size(), 1u) << c.name;
    EXPECT_EQ(outcomes, (std::vector<std::string>{"first:false", "second:false", "third:false"})) << c.name;
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning)) << c.name;
    EXPECT_EQ(Prefs::GetString("JWT"), "old-access") << c.name;
    EXPECT_EQ(Prefs::GetString("token"), "old-access") << c.name;
    EXPECT_EQ(Prefs::GetString("REFRESH"), "old-refresh") << c.name;
    EXPECT_EQ(Prefs::GetString("PID"), "7") << c.name;
    EXPECT_FALSE(AuthSession::IsRefreshing()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(AuthSessionTest, RefusedOrFailedRefresh, ::testing::ValuesIn(RefusedRefreshCases()));

TEST_F(AuthSessionTest, SuccessfulRefreshStoresTokensAndThePlayerFieldsThatArePresent) {
    SignedIn();
    Prefs::SetString("g_email", "kept@example.test");
    Prefs::SetString("country_code", "IN");
    h.http().Route("POST", "/api/auth/refresh", Reply::Ok(R"({"status":true,"token":"access-2",
        "player":{"playerid":123,"username":"Asha","useremail":null,"country_code":"null",
                  "country":"","currency":"PKR"}})"));
    Ask("only");
    h.Frames(2);

    EXPECT_EQ(outcomes, std::vector<std::string>{"only:true"});
    EXPECT_EQ(Prefs::GetString("JWT"), "access-2");
    EXPECT_EQ(Prefs::GetString("token"), "access-2");
    EXPECT_EQ(Prefs::GetString("REFRESH"), "old-refresh");  // reply had none
    EXPECT_EQ(Prefs::GetString("PID"), "123");
    EXPECT_EQ(Prefs::GetString("N"), "Asha");
    EXPECT_EQ(Prefs::GetString("g_name"), "Asha");
    EXPECT_EQ(Prefs::GetString("g_email"), "kept@example.test");
    EXPECT_FALSE(Prefs::HasKey("useremail"));
    EXPECT_EQ(Prefs::GetString("country_code"), "IN");
    EXPECT_FALSE(Prefs::HasKey("COUNTRY_CODE"));
    EXPECT_FALSE(Prefs::HasKey("country"));
    EXPECT_EQ(Prefs::GetString("currency"), "PKR");
    for (const auto& entry : log.entries()) {
        EXPECT_EQ(entry.text.find("access-2"), std::string::npos) << entry.text;
        EXPECT_EQ(entry.text.find("old-refresh"), std::string::npos) << entry.text;
    }
}

TEST_F(AuthSessionTest, CallerDestroyedMidRefreshNeitherLosesOthersOutcomeNorBlocksLaterRefreshes) {
    SignedIn();
    h.http().Route("POST", "/api/auth/refresh", Reply::Ok(kGoodReply).After(1.0));
    Caller* starter = Ask("starter");
    Ask("queued");
    h.Step();
    Destroy(starter->gameObject());  // e.g. its scene unloads
    h.RunFor(1.5);

    EXPECT_EQ(outcomes, std::vector<std::string>{"queued:true"});
    EXPECT_FALSE(AuthSession::IsRefreshing());
    Ask("later");
    h.RunFor(1.5);
    EXPECT_EQ(RefreshRequests(), 2);
    EXPECT_EQ(outcomes.back(), "later:true");
}

TEST_F(AuthSessionTest, ACallerDeactivatedMidRefreshHearsTheOutcomeOnceActiveAgain) {
    SignedIn();
    h.http().Route("POST", "/api/auth/refresh", Reply::Ok(kGoodReply).After(1.0));
    Caller* away = Ask("away");
    Caller* back = Ask("back");  // active again before the reply
    Ask("stays");
    // A deactivated caller's routine is stopped by the engine.
    Caller* nested = NewCaller("nested");
    auto heard = std::make_shared<std::optional<bool>>();
    auto outer = [](std::shared_ptr<std::optional<bool>> heard) -> engine::Routine {
        auto done = [heard](bool ok) { *heard = ok; };
        co_await AuthSession::RefreshNow(done);
    };
    nested->StartCoroutine(outer(heard));
    h.Step();
    away->gameObject()->SetActive(false);
    back->gameObject()->SetActive(false);
    nested->gameObject()->SetActive(false);
    h.RunFor(0.5);
    back->gameObject()->SetActive(true);
    h.RunFor(1.0);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"back:true", "stays:true"}));
    EXPECT_FALSE(heard->has_value());

    away->gameObject()->SetActive(true);
    nested->gameObject()->SetActive(true);
    h.Step();
    h.Step();
    EXPECT_EQ(outcomes, (std::vector<std::string>{"back:true", "stays:true", "away:true"}));
    EXPECT_EQ(*heard, std::optional<bool>(true));
    EXPECT_EQ(RefreshRequests(), 1);

    // Once told, never again.
    away->gameObject()->SetActive(false);
    away->gameObject()->SetActive(true);
    h.Frames(3);
    EXPECT_EQ(outcomes.size(), 3u);
}

TEST_F(AuthSessionTest, AFailedRefreshReachesADeactivatedCallerAsFalseAndADestroyedOneNotAtAll) {
    SignedIn();
    h.http().Route("POST", "/api/auth/refresh", Reply::Status(401, "{}").After(1.0));
    Caller* away = Ask("away");
    Caller* gone = Ask("gone");
    h.Step();
    away->gameObject()->SetActive(false);
    gone->gameObject()->SetActive(false);
    h.RunFor(1.5);
    Destroy(gone->gameObject());
    h.Step();
    away->gameObject()->SetActive(true);
    h.Frames(2);
    EXPECT_EQ(outcomes, std::vector<std::string>{"away:false"});
    EXPECT_FALSE(AuthSession::IsRefreshing());
}

TEST_F(AuthSessionTest, SceneLoadDuringRefreshKeepsTheRequestGoing) {
    SignedIn();
    SceneManager::RegisterScene("Home", [] {});
    h.http().Route("POST", "/api/auth/refresh", Reply::Ok(kGoodReply).After(1.0));
    Ask("screen");
    Caller* persistent = NewCaller("service");
    DontDestroyOnLoad(persistent->gameObject());
    std::vector<bool> serviceDone;
    persistent->StartCoroutine(AuthSession::RefreshNow([&](bool ok) { serviceDone.push_back(ok); }));
    h.LoadScene("Home");
    h.RunFor(1.5);
    EXPECT_EQ(serviceDone, std::vector<bool>{true});
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(AuthSession::AccessToken(), "new-access");
}

TEST_F(AuthSessionTest, DestroyedRunnerEndsTheFlightWithFalse) {
    SignedIn();
    h.http().Route("POST", "/api/auth/refresh", Reply::Never());
    Ask("first");
    Ask("second");
    h.Step();
    GameObject* runner = GameObject::Find("AuthSessionRunner");
    ASSERT_NE(runner, nullptr);
    Destroy(runner);
    h.Frames(2);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"first:false", "second:false"}));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[AuthSession] Refresh interrupted"));

    h.http().Route("POST", "/api/auth/refresh", Reply::Ok(kGoodReply));
    Ask("third");
    h.Frames(2);
    EXPECT_EQ(outcomes.back(), "third:true");
}

TEST_F(AuthSessionTest, ThrowingCallbackIsLoggedAndTheRestAreStillCalled) {
    SignedIn();
    h.http().Route("POST", "/api/auth/refresh", Reply::Ok(kGoodReply));
    NewCaller("bad")->StartCoroutine(AuthSession::RefreshNow([](bool) { throw std::runtime_error("boom"); }));
    Ask("good");
    h.Frames(2);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[AuthSession] waiter error: boom"));
    EXPECT_EQ(outcomes, std::vector<std::string>{"good:true"});
}

// ---- stored session ----

TEST_F(AuthSessionTest, SaveTokensIgnoresEmptyArguments) {
    SignedIn();
    AuthSession::SaveTokens("", "");
    EXPECT_EQ(AuthSession::AccessToken(), "old-access");
    EXPECT_EQ(AuthSession::RefreshToken(), "old-refresh");
    AuthSession::SaveTokens("a2", "");
    EXPECT_EQ(Prefs::GetString("token"), "a2");
    EXPECT_EQ(AuthSession::RefreshToken(), "old-refresh");
}

TEST_F(AuthSessionTest, ClearSessionDropsTokensAndMatchStateButKeepsProfileKeys) {
    SignedIn();
    for (const char* key : {"COLYSEUS_RT_ROOM", "COLYSEUS_RT_TOKEN", "COLYSEUS_MATCH_ID", "COLYSEUS_MATCH_TICKET"})
        Prefs::SetString(key, "x");
    for (const char* key : {"MATCHMAKING_ACTIVE", "IN_MATCH", "RECONNECT_REQUESTED"}) Prefs::SetInt(key, 1);
    for (const char* key : {"N", "g_email", "country_code", "currency"}) Prefs::SetString(key, "kept");

    AuthSession::ClearSession();

    for (const char* key : {"JWT", "token", "REFRESH", "PID", "COLYSEUS_RT_ROOM", "COLYSEUS_RT_TOKEN",
                            "COLYSEUS_MATCH_ID", "COLYSEUS_MATCH_TICKET"})
        EXPECT_FALSE(Prefs::HasKey(key)) << key;
    for (const char* key : {"MATCHMAKING_ACTIVE", "IN_MATCH", "RECONNECT_REQUESTED"}) {
        EXPECT_TRUE(Prefs::HasKey(key)) << key;
        EXPECT_EQ(Prefs::GetInt(key, -1), 0) << key;
    }
    for (const char* key : {"N", "g_email", "country_code", "currency"}) EXPECT_EQ(Prefs::GetString(key), "kept");
    EXPECT_EQ(AuthSession::AccessToken(), "");
}

TEST_F(AuthSessionTest, StrTreatsNullEmptyAndTheTextNullAsAbsent) {
    auto parsed = json::Parse(R"({"s":"x","n":123,"z":null,"t":"null","e":"","b":true,"o":{}})");
    ASSERT_TRUE(parsed.ok);
    const auto& v = parsed.value;
    EXPECT_EQ(AuthSession::Str(v, "s"), "x");
    EXPECT_EQ(AuthSession::Str(v, "n"), "123");
    EXPECT_EQ(AuthSession::Str(v, "b"), "true");
    for (const char* key : {"z", "t", "e", "o", "missing"}) EXPECT_EQ(AuthSession::Str(v, key), "") << key;
    EXPECT_EQ(AuthSession::Str(v["missing"], "s"), "");
}

}  // namespace
