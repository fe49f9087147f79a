// The desktop stand-ins of the phone sign-in, push and Google sign-in
// services, and the timing promise of the scripted double.
#include "platform/phone_push_service.h"

#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "platform/google_sign_in.h"
#include "platform/scripted_phone_push_service.h"
#include "tests/support/harness.h"

namespace orvistar::platform {
namespace {

// Holds what the callbacks delivered; an unset member means that callback has not run.
struct Verification {
    std::optional<std::string> sentId;
    std::optional<std::string> failure;
};

// The callbacks keep a reference to v, so v has to live until the last frame that may run them.
PhoneVerificationCallbacks Record(Verification& v) {
    PhoneVerificationCallbacks callbacks;
    callbacks.codeSent = [&v](std::string id, std::string) { v.sentId = std::move(id); };
    callbacks.verificationFailed = [&v](std::string error) { v.failure = std::move(error); };
    return callbacks;
}

// Runs the desktop service on a harness with its own data folder and one listed test number.
class DesktopPhoneSignIn : public ::testing::Test {
protected:
    DesktopPhoneSignIn() : service(h.runtime().dataDir()) {
        // The file is written after service is constructed, so the service cannot depend on it in
        // its constructor. The unnamed stream closes at the end of the statement, which puts the
        // text on disk before the test body starts.
        std::ofstream(h.runtime().dataDir() / DesktopPhonePushService::TestNumbersFile)
            << R"({"numbers": {"+919876543210": "246810"}})";
    }

    // Declared before service, because the service's constructor argument comes from h and members
    // are built in this order.
    testsupport::Harness h;
    DesktopPhonePushService service;
};

TEST_F(DesktopPhoneSignIn, SignsInATestNumberWithItsCodeAndNeverLogsTheCode) {
    // Starts capturing before the first call, so the search at the end covers the whole sign-in.
    engine::LogCapture log;
    Verification v;
    service.VerifyPhoneNumber({"+919876543210", 60000}, Record(v));
    EXPECT_FALSE(v.sentId);  // never inside the call
    // Answers are delivered while frames run, so each request below is followed by a frame before
    // its result is checked.
    h.Frames(1);
    ASSERT_TRUE(v.sentId);

    // GetCredential takes a wrong code without complaint; the mismatch shows only as a faulted
    // sign-in.
    auto wrong = service.SignInWithCredential(service.GetCredential(*v.sentId, "111111"));
    h.Frames(1);
    EXPECT_TRUE(wrong.IsFaulted());

    // The same verification id is used again: one wrong code does not spend it.
    auto right = service.SignInWithCredential(service.GetCredential(*v.sentId, "246810"));
    h.Frames(1);
    ASSERT_TRUE(right.IsCompletedSuccessfully());
    auto user = right.Result();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->phoneNumber, "+919876543210");
    EXPECT_EQ(service.CurrentUser()->uid, user->uid);
    auto token = service.GetIdToken(*user, true);
    h.Frames(1);
    ASSERT_TRUE(token.IsCompletedSuccessfully());
    EXPECT_FALSE(token.Result().empty());

    // Neither the right code nor the mistyped one may appear in any entry.
    for (const auto& entry : log.entries()) {
        EXPECT_EQ(entry.text.find("246810"), std::string::npos) << entry.text;
        EXPECT_EQ(entry.text.find("111111"), std::string::npos) << entry.text;
    }
    service.SignOut();
    EXPECT_FALSE(service.CurrentUser());
}

TEST_F(DesktopPhoneSignIn, RefusesNumbersThatAreNotListed) {
    Verification v;
    service.VerifyPhoneNumber({"+919999999999", 60000}, Record(v));
    h.Frames(1);
    EXPECT_FALSE(v.sentId);
    ASSERT_TRUE(v.failure);
    // The failure text names the file in which test numbers are listed, so a developer can see
    // where to add one.
    EXPECT_NE(v.failure->find(DesktopPhonePushService::TestNumbersFile), std::string::npos);

    // The code is a listed one, but the service never issued this verification id, so the code
    // alone does not sign in.
    auto forged = service.SignInWithCredential(service.GetCredential("desktop-verification-99", "246810"));
    h.Frames(1);
    EXPECT_TRUE(forged.IsFaulted());
}

TEST_F(DesktopPhoneSignIn, IssuesOneStablePushTokenAfterTheCheck) {
    std::vector<std::string> tokens;
    service.tokenReceived().Add([&](const std::string& t) { tokens.push_back(t); });
    auto check = service.CheckAndFixDependencies();
    h.Frames(1);
    ASSERT_TRUE(check.IsCompletedSuccessfully());
    EXPECT_EQ(check.Result(), DependencyStatus::Available);
    // Runs 0.1 s past the delay, so the token is due and a repeated one would have a chance to
    // show.
    h.RunFor(DesktopPhonePushService::TokenDelaySeconds + 0.1);
    ASSERT_EQ(tokens.size(), 1u);

    // A second service on the same data folder stands for the next start of the app. It has to
    // deliver the same token.
    DesktopPhonePushService again(h.runtime().dataDir());
    again.tokenReceived().Add([&](const std::string& t) { tokens.push_back(t); });
    again.CheckAndFixDependencies();
    h.RunFor(DesktopPhonePushService::TokenDelaySeconds + 0.1);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], tokens[1]);
    EXPECT_TRUE(service.Subscribe("all_players", nullptr));
    EXPECT_FALSE(service.Subscribe("", nullptr));
}

TEST(DesktopGoogleSignIn, ReportsNotAvailable) {
    testsupport::Harness h;
    auto& google = CurrentGoogleSignIn();
    EXPECT_FALSE(google.IsAvailable());
    // The fault is there at once; no frame has to run first.
    auto result = google.SignIn();
    ASSERT_TRUE(result.IsFaulted());
    EXPECT_EQ(result.Error(), GoogleSignIn::NotAvailableText);
    google.SignOut();

    // From here the service is fetched anew through CurrentGoogleSignIn, because google still
    // refers to the one from before Install.
    auto* scripted = ScriptedGoogleSignIn::Install();
    EXPECT_TRUE(CurrentGoogleSignIn().SignIn().IsCompletedSuccessfully());
    CurrentGoogleSignIn().SignOut();
    EXPECT_EQ(scripted->signIns, 1);
    EXPECT_EQ(scripted->signOuts, 1);
}

TEST(ScriptedPhonePushService, AnswersInTheOrderOfTheirVirtualTime) {
    testsupport::Harness h;
    auto* service = ScriptedPhonePushService::Install();
    // The outcome is queued before the request that consumes it.
    service->QueueVerify(VerifyOutcome::CodeSent("v-1").After(0.5).ThenAutoVerify(0.5).ThenTimeout(2));
    std::vector<std::string> events;
    PhoneVerificationCallbacks callbacks;
    callbacks.codeSent = [&](std::string id, std::string) { events.push_back("sent " + id); };
    callbacks.verificationCompleted = [&](PhoneCredential c) { events.push_back("auto " + c.verificationId); };
    callbacks.codeAutoRetrievalTimeOut = [&](std::string id) { events.push_back("timeout " + id); };
    service->VerifyPhoneNumber({"+15550100", 60000}, callbacks);
    // At 0.4 s nothing may have arrived, as the first answer is due at 0.5 s.
    h.RunFor(0.4);
    EXPECT_TRUE(events.empty());
    // Brings the clock to 3.4 s. Even with the delays added up, 0.5 + 0.5 + 2 = 3 s, all three
    // answers are due by then.
    h.RunFor(3);
    EXPECT_EQ(events, (std::vector<std::string>{"sent v-1", "auto v-1", "timeout v-1"}));
    ASSERT_EQ(service->verifications.size(), 1u);
    EXPECT_EQ(service->verifications[0].timeoutMs, 60000);
}

}  // namespace
}  // namespace orvistar::platform
