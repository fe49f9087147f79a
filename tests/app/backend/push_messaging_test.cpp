// Push messaging: the one start of the service with its channels and
// permission, the token upload for the stored session with one refresh on a
// refused token, the broadcast and country topics, and the log-out clear.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/fcm_push.h"
#include "app/backend/firebase_initializer.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "platform/scripted_phone_push_service.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::Prefs;
using engine::http::Reply;
using platform::DependencyOutcome;

class PushMessaging : public ::testing::Test {
protected:
    PushMessaging() {
        // The scripted service and bridge are put in place before the initializer exists, so it
        // cannot meet the real ones. Both pointers are borrowed from Install and are not deleted
        // here.
        service = platform::ScriptedPhonePushService::Install();
        bridge = platform::ScriptedNotificationBridge::Install();
        auto* object = engine::GameObject::Create("FirebaseInitializer");
        initializer = object->AddComponent<FirebaseInitializer>();
    }

    // Starts the service and steps until it answered; the outcome.
    bool Start() {
        // Empty until the callback runs, which may be at once or some frames later. A start that
        // never answers within the limit also ends as false, so false alone does not prove that
        // the callback came.
        std::optional<bool> outcome;
        initializer->BeginInitialize([&](bool ok) { outcome = ok; });
        h.RunUntil([&] { return outcome.has_value(); }, 30);
        return outcome.value_or(false);
    }

    void SignedIn() {
        // The blanks are deliberate: the upload is expected to carry the trimmed "42".
        Prefs::SetString("PID", " 42 ");
        Prefs::SetString("JWT", "access-1");
        Prefs::SetString("REFRESH", "refresh-1");
    }

    std::vector<engine::http::Request> Uploads() { return h.http().RequestsTo("/api/player/fcm-token"); }

    testsupport::Harness h;
    engine::LogCapture log;
    platform::ScriptedPhonePushService* service = nullptr;
    platform::ScriptedNotificationBridge* bridge = nullptr;
    FirebaseInitializer* initializer = nullptr;
};

TEST_F(PushMessaging, TwoCallersDuringOneStartGetTheSameOutcomeOnceEach) {
    std::vector<std::string> calls;
    initializer->BeginInitialize([&](bool ok) { calls.push_back(std::string("first ") + (ok ? "true" : "false")); });
    // No frame has run since the first call, so this one meets a start in progress. It has to join
    // that start, which the single dependency check shows, and be answered after the first caller.
    initializer->BeginInitialize([&](bool ok) { calls.push_back(std::string("second ") + (ok ? "true" : "false")); });
    EXPECT_TRUE(initializer->IsInitializing);
    h.Frames(5);
    EXPECT_EQ(calls, (std::vector<std::string>{"first true", "second true"}));
    EXPECT_EQ(service->dependencyChecks, 1);
    EXPECT_TRUE(initializer->IsInitialized);
    EXPECT_TRUE(FcmPush::eventsAttached());

    bool answered = false;
    // No frame runs between this call and the check, so the answer has to come from inside
    // BeginInitialize.
    initializer->BeginInitialize([&](bool ok) { answered = ok; });
    EXPECT_TRUE(answered);  // at once after a successful start
    EXPECT_EQ(service->dependencyChecks, 1);
}

TEST_F(PushMessaging, ASecondInitializerRemovesItselfAndTheFirstSurvivesSceneLoads) {
    EXPECT_EQ(FirebaseInitializer::Instance(), initializer);
    auto* second = engine::GameObject::Create("FirebaseInitializer (2)");
    second->AddComponent<FirebaseInitializer>();
    // The extra object is looked for after one frame, which leaves time for a removal that waits
    // for the frame's end.
    h.Frames(1);
    EXPECT_EQ(engine::GameObject::Find("FirebaseInitializer (2)"), nullptr);
    EXPECT_EQ(FirebaseInitializer::Instance(), initializer);
    h.engine().RegisterScene("Next", [] {});
    // Loading a scene drops the objects of the old one, so finding the same initializer afterwards
    // shows that it is kept across loads.
    h.LoadScene("Next");
    EXPECT_EQ(FirebaseInitializer::Instance(), initializer);
}

TEST_F(PushMessaging, AFailedCheckReportsFalseAndALaterStartTriesAgain) {
    // Each start takes the next queued outcome: a bad status, a fault, then a cancel. With the
    // queue used up, the fourth check succeeds. Every failure has to lower IsInitializing again,
    // or the next start would wait on one that is already over.
    service->QueueDependency(DependencyOutcome::Unavailable(platform::DependencyStatus::UnavailableMissing));
    service->QueueDependency(DependencyOutcome::Fault("play services crashed"));
    service->QueueDependency(DependencyOutcome::Cancel());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(Start()) << i;
        EXPECT_FALSE(initializer->IsInitialized);
        EXPECT_FALSE(initializer->IsInitializing);
    }
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "UnavailableMissing"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "play services crashed"));
    EXPECT_TRUE(Start());
    EXPECT_EQ(service->dependencyChecks, 4);
}

// One phone to try and what the start should do on it: the number of channels created, the number
// of permission requests, and a text for the log, where null means no check.
struct AndroidLevelCase {
    const char* what;
    bool android;
    int sdk;
    bool granted;
    size_t channels;
    size_t requests;
    const char* logLine;
};

// The levels lie on both sides of two limits. Channels exist from API 26, so 25 gets none and 26
// gets three. The notification permission is asked for at run time from API 33, so 32 asks nothing
// and 33 asks once, unless it is already granted.
const AndroidLevelCase kAndroidLevels[] = {
    {"desktop", false, 0, false, 0, 0, nullptr},
    {"API 25", true, 25, false, 0, 0, "older Android version"},
    {"API 26", true, 26, false, 3, 0, "older Android version"},
    {"API 32", true, 32, false, 3, 0, "older Android version"},
    {"API 33, not granted", true, 33, false, 3, 1, "Requesting Android notification permission."},
    {"API 34, granted", true, 34, true, 3, 0, "Android notification permission already granted."},
};

// Joins the fixture, with its service, bridge and Start(), to the table's parameter.
class AndroidLevel : public PushMessaging, public ::testing::WithParamInterface<AndroidLevelCase> {};

TEST_P(AndroidLevel, DecidesTheChannelsAndPermission) {
    const auto& c = GetParam();
    // The bridge is set up before Start(), because the platform, level and permission are read
    // during the start and not when the initializer is created.
    bridge->android = c.android;
    bridge->sdk = c.sdk;
    bridge->granted = c.granted;
    EXPECT_TRUE(Start()) << c.what;
    EXPECT_EQ(bridge->channels.size(), c.channels) << c.what;
    EXPECT_EQ(bridge->permissionRequests.size(), c.requests) << c.what;
    if (c.logLine) {
        EXPECT_TRUE(log.Contains(c.logLine)) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(PushMessaging, AndroidLevel, ::testing::ValuesIn(kAndroidLevels));

TEST_F(PushMessaging, CreatesTheThreeChannelsInOrder) {
    ASSERT_TRUE(Start());
    ASSERT_EQ(bridge->channels.size(), 3u);
    EXPECT_EQ(bridge->channels[0].id, "match");
    EXPECT_EQ(bridge->channels[0].name, "Match updates");
    EXPECT_EQ(bridge->channels[0].description, "Match updates");
    EXPECT_EQ(bridge->channels[0].importance, 4);
    EXPECT_EQ(bridge->channels[1].id, "payments");
    EXPECT_EQ(bridge->channels[2].id, "promo");
    EXPECT_EQ(bridge->channels[2].importance, 3);
    // The bridge's settings were left alone, so by default it acts as an Android phone that still
    // has to ask for the permission.
    EXPECT_EQ(bridge->permissionRequests, std::vector<std::string>{"android.permission.POST_NOTIFICATIONS"});
}

TEST_F(PushMessaging, AFailingChannelIsOnlyWarned) {
    // A channel that cannot be made costs a warning and no more: the start goes on and reports
    // true, unlike the permission failure in the next test.
    bridge->channelError = "no notification manager";
    EXPECT_TRUE(Start());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Notification channel setup failed: no notification manager"));
}

TEST_F(PushMessaging, AFailingPermissionCheckFailsTheStart) {
    bridge->permissionError = "bridge unavailable";
    EXPECT_FALSE(Start());
    // The channels are created before the permission is checked, so they stay even though the
    // start as a whole fails.
    EXPECT_EQ(bridge->channels.size(), 3u);  // already in place
    EXPECT_FALSE(initializer->IsInitialized);
}

TEST_F(PushMessaging, ATokenBeforeSignInIsStashedAndTheFirstSyncUploadsIt) {
    ASSERT_TRUE(Start());
    h.http().Route("POST", "api/player/fcm-token", Reply::Ok(R"({"status":true})"));
    // The token comes before any session exists. It has to be kept in the prefs, since the service
    // does not issue it again before the sync below.
    service->IssueToken("push-token-1");
    h.Frames(3);
    EXPECT_EQ(Prefs::GetString("FCM_TOKEN"), "push-token-1");
    EXPECT_TRUE(log.Contains("[FCM] Token received (12 chars)"));
    EXPECT_TRUE(log.Contains("[FCM] Upload skipped: no session yet (token stashed)"));
    // The log gives only the length, 12 for "push-token-1"; the token itself must not appear in
    // it.
    EXPECT_FALSE(log.Contains("push-token-1"));
    EXPECT_TRUE(Uploads().empty());

    SignedIn();
    // With a session stored, the sync takes the kept token from the prefs, uploads it and then
    // subscribes to the topics. No country is stored here, so the country topic is country_IN.
    FcmPush::SyncAfterLogin();
    h.Frames(5);
    auto uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].Field("playerid"), "42");
    EXPECT_EQ(uploads[0].Field("fcm_token"), "push-token-1");
    EXPECT_EQ(uploads[0].Header("Authorization"), "Bearer access-1");
    EXPECT_EQ(uploads[0].timeoutSeconds, 10);
    EXPECT_EQ(service->subscribed, (std::vector<std::string>{"all_players", "country_IN"}));
    EXPECT_TRUE(log.Contains("[FCM] Upload: HTTP 200"));
}

TEST_F(PushMessaging, TheCountryTopicComesFromTheStoredCountry) {
    struct Case {
        const char* what;
        // Optional, because a missing key and an empty value differ: with both keys missing the
        // country falls back to IN, while with both stored empty there is no country topic at all.
        // An empty country_code does pass the choice on to COUNTRY_CODE, as "bd" shows.
        std::optional<std::string> countryCode, upperKey;
        std::vector<std::string> topics;
        const char* logLine;
    } cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, {"all_players", "country_IN"}, "country_IN"},
        {"trimmed and upper-cased", std::string(" ke "), std::nullopt, {"all_players", "country_KE"}, "country_KE"},
        {"older key", std::string(""), std::string("bd"), {"all_players", "country_BD"}, "country_BD"},
        {"both empty", std::string(""), std::string(""), {"all_players"}, "[FCM] Subscribed: all_players, country_"},
    };
    for (const auto& c : cases) {
        // The cases share one fixture, so the stored countries and the list of topics are emptied
        // before each.
        Prefs::DeleteAll();
        if (c.countryCode) Prefs::SetString("country_code", *c.countryCode);
        if (c.upperKey) Prefs::SetString("COUNTRY_CODE", *c.upperKey);
        service->subscribed.clear();
        FcmPush::SubscribeTopics();
        EXPECT_EQ(service->subscribed, c.topics) << c.what;
        EXPECT_TRUE(log.Contains(c.logLine)) << c.what;
    }
    // From here the service fails to subscribe; SubscribeTopics must turn that into a warning and
    // not let it reach the caller.
    service->topicError = "not connected";
    FcmPush::SubscribeTopics();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[FCM] Subscribe failed: not connected"));
}

TEST_F(PushMessaging, ARefusedUploadIsRetriedOnceAfterARefresh) {
    SignedIn();
    Prefs::SetString("FCM_TOKEN", "push-1");
    int uploads = 0;
    // A handler and not a fixed reply, since the answer depends on the count: the first upload
    // gets 401 and later ones succeed. If it refused each time, the test could not tell one retry
    // from none that worked.
    h.http().Route("POST", "api/player/fcm-token", [&](const engine::http::Request&) {
        return ++uploads == 1 ? Reply::Status(401, "expired") : Reply::Ok("{}");
    });
    // The new token in this reply has to be used by the second upload, which is checked through
    // its Authorization header.
    h.http().Route("POST", "api/auth/refresh", Reply::Ok(R"({"status":true,"token":"access-2"})"));
    FcmPush::SyncAfterLogin();
    // Enough frames for three requests in a row: the refused upload, the refresh and the second
    // upload.
    h.Frames(10);
    auto sent = Uploads();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].Header("Authorization"), "Bearer access-2");
    EXPECT_EQ(sent[1].Field("fcm_token"), "push-1");
    EXPECT_TRUE(log.Contains("[FCM] Upload retry: HTTP 200"));
    EXPECT_EQ(service->subscribed.size(), 2u);  // the topics follow the upload
}

TEST_F(PushMessaging, AFailedRefreshLogsTheFirstStatusAndSendsNothingMore) {
    SignedIn();
    Prefs::SetString("FCM_TOKEN", "push-1");
    h.http().Route("POST", "api/player/fcm-token", Reply::Status(403, "denied"));
    h.http().Route("POST", "api/auth/refresh", Reply::Status(401, "no"));
    FcmPush::SyncAfterLogin();
    h.Frames(10);
    EXPECT_EQ(Uploads().size(), 1u);
    // The line carries the upload's own status and body, 403 and "denied", and not the 401 that
    // the refresh got.
    EXPECT_TRUE(log.Contains("[FCM] Upload: HTTP 403 denied"));
    EXPECT_EQ(Prefs::GetString("JWT"), "access-1");  // the session is never cleared here
}

TEST_F(PushMessaging, LogOutClearsTheTokenEvenWhenTheBackEndEndedTheSession) {
    SignedIn();
    Prefs::SetString("FCM_TOKEN", "push-1");
    Prefs::SetString("country_code", "NP");
    h.http().Route("POST", "api/player/fcm-token", Reply::Status(401, "gone"));
    // ClearTokenAsync is a coroutine and needs a component to run on; an FcmRunner on a plain
    // object plays the caller's part.
    auto* caller = engine::GameObject::Create("Home")->AddComponent<FcmPush::FcmRunner>();
    auto done = caller->StartCoroutine(FcmPush::ClearTokenAsync());
    // Waits for the whole coroutine, as the local clean-up checked below does not depend on the
    // upload being accepted.
    h.RunUntil([&] { return !done.IsRunning(); }, 30);
    auto sent = Uploads();
    ASSERT_EQ(sent.size(), 1u);
    // Clearing uses the same path as an upload, with an empty token. The 401 does not lead to a
    // refresh here: one request is sent, and the topics and the stored token go all the same.
    EXPECT_EQ(sent[0].Field("fcm_token"), "");
    EXPECT_EQ(h.http().Count("POST", "api/auth/refresh"), 0);
    // The country topic is worked out from the stored country, so country_code must still be in
    // the prefs when the clearing runs.
    EXPECT_EQ(service->unsubscribed, (std::vector<std::string>{"all_players", "country_NP"}));
    EXPECT_FALSE(Prefs::HasKey("FCM_TOKEN"));
}

TEST_F(PushMessaging, IncomingMessagesReachTheHookAndTheLog) {
    // The start attaches the message events, so messages delivered before it would not get to the
    // hook.
    ASSERT_TRUE(Start());
    std::vector<std::string> seen;
    // at() throws when the key is missing, so each message delivered below has to carry a "type".
    FcmPush::SetMessageHook([&](const platform::PushMessage& m) { seen.push_back(m.data.at("type")); });
    service->Deliver({platform::PushNotification{"Deposit", "Your deposit arrived"}, {{"type", "deposit"}}});
    // No notification part, only data: the hook still gets the message, and the log names it as
    // data-only since there is no title or body to print.
    service->Deliver({std::nullopt, {{"type", "notice"}}});
    EXPECT_EQ(seen, (std::vector<std::string>{"deposit", "notice"}));
    EXPECT_TRUE(log.Contains("Message received: Deposit - Your deposit arrived"));
    EXPECT_TRUE(log.Contains("Data-only message received"));
}

}  // namespace
}  // namespace orvistar
