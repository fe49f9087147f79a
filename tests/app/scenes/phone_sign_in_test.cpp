// Phone sign-in on scene "Authentication": the number panel, the user
// check, the code, the identity-token exchange and the hand-over to "Home",
// against the fake back-end and the scripted phone service.
#include <cctype>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/json/json.h"
#include "tests/app/scenes/auth_fixture.h"

namespace orvistar {
namespace {

using engine::Prefs;
using platform::SignInOutcome;
using platform::VerifyOutcome;
using testing_auth::AuthFixture;
using testing_auth::Reply;

// Plays the phone sign-in from the number panel to Home and along the ways it can stop early. The
// number goes to the user check, a known one leads to a code from the phone service, the accepted
// code yields an identity token, and the back-end exchanges that token for the session kept in
// Prefs. AuthFixture holds the fake back-end, the scripted service and the screen, so each test
// routes or queues its answers before Load or before the press that uses them. The tests then look
// at panels, popups, stored keys and the number of requests sent.
TEST(PhoneSignIn, FromTheNumberPanelToHome) {
    AuthFixture f;
    f.h.http().Route("POST", "api/mobile/checkuser", Reply::Ok(testing_auth::kExists));
    f.h.http().Route("POST", "api/auth/google", Reply::Ok(testing_auth::SessionReply()));
    f.Load();
    EXPECT_TRUE(f.Shown("MobilePanel"));
    EXPECT_FALSE(f.Shown("OTPPannel"));
    EXPECT_EQ(f.Object("CountryCode")->GetComponentInChildren<engine::Text>()->text(), "+91");

    // The space and the leading zero are dropped, so eleven typed digits become 9876543210; the
    // service later gets the same number behind +91.
    f.AskForCode("098765 43210");
    auto check = f.h.http().RequestsTo("/api/mobile/checkuser");
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].Field("mobilenumber"), "9876543210");
    EXPECT_EQ(check[0].Field("country"), "India");
    EXPECT_EQ(check[0].Field("country_code"), "IN");
    ASSERT_EQ(f.service->verifications.size(), 1u);
    EXPECT_EQ(f.service->verifications[0].phoneNumber, "+919876543210");
    // The service is given 60 seconds, in milliseconds, to read the code by itself.
    EXPECT_EQ(f.service->verifications[0].timeoutMs, 60000);
    EXPECT_TRUE(f.Shown("OTPPannel"));
    EXPECT_FALSE(f.Shown("LoadingWindow"));

    // The spaces around the code are there to show that it is trimmed before its length is
    // checked.
    f.EnterCode(" 123456 ");
    ASSERT_TRUE(f.h.RunUntil([&] { return f.AtHome(); }, 60));
    auto exchange = f.h.http().RequestsTo("/api/auth/google");
    ASSERT_EQ(exchange.size(), 1u);
    EXPECT_EQ(exchange[0].contentType, "application/json");
    // The body is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(exchange[0].body);
    EXPECT_EQ(*exchange[0].body, R"({"token":"id-token-user-2"})");
    // No session exists yet at this point, so the identity token travels in the body and no header
    // is sent.
    EXPECT_EQ(exchange[0].Header("Authorization"), "");
    // The session token is stored under both names, and code that reads either one must find the
    // same value.
    EXPECT_EQ(Prefs::GetString("JWT"), "jwt-asha");
    EXPECT_EQ(Prefs::GetString("token"), "jwt-asha");
    EXPECT_EQ(Prefs::GetString("PID"), "7");
    EXPECT_EQ(Prefs::GetString("REFRESH"), "refresh-asha");
    EXPECT_EQ(Prefs::GetString("N"), "Asha");
    EXPECT_EQ(Prefs::GetString("useremail"), "asha@example.com");
    // The reply names no country: the detected one is kept.
    EXPECT_EQ(Prefs::GetString("country_code"), "IN");
    EXPECT_EQ(Prefs::GetString("CountryCode"), "IN");
    EXPECT_EQ(Prefs::GetString("country"), "India");
    EXPECT_EQ(Prefs::GetString("currency"), "INR");
    EXPECT_TRUE(f.log.Contains("✅ JWT + PID + Username saved with IND session"));
    // The log may say that a session was saved, but neither token may appear in it.
    EXPECT_FALSE(f.log.Contains("jwt-asha"));
    EXPECT_FALSE(f.log.Contains("id-token-user-2"));
    f.h.Frames(3);
    // Home syncs the push token again when it starts; joining a topic twice
    // changes nothing, so only the topics joined matter.
    std::set<std::string> topics(f.service->subscribed.begin(), f.service->subscribed.end());
    // The set removes repeats and order, leaving the topic for everyone and the one for the
    // detected country.
    EXPECT_EQ(topics, (std::set<std::string>{"all_players", "country_IN"}));
}

// One row: what the back-end and the service answer, what the player sees.
struct PathCase {
    const char* what;
    // The reply to the user check; anything but a known number ends the row before a code is asked
    // for.
    Reply check;
    std::optional<Reply> exchange;  // none: the exchange is not routed
    // Empty leaves the service to judge the typed code by itself: the rows show it taking 123456
    // and refusing 654321.
    std::optional<SignInOutcome> signIn;
    // Typed only if the code panel opens, so rows that stop at the user check leave it empty.
    const char* code;
    bool home;
    const char* title;  // "" when no popup is expected
    const char* text;
    // How many requests reach api/auth/google: 0 when the row stops before the exchange, 1 even
    // when that request is refused or times out.
    int exchanges;
};

// GoogleTest finds this by argument type and prints the row's description in place of its raw
// bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.what; }

class SignInPaths : public ::testing::TestWithParam<PathCase> {};

// One body serves every row. The code panel decides whether a code is typed at all, and the rest
// compares the end state with the row: the scene, the number of exchanges, the popup and what was
// left behind.
TEST_P(SignInPaths, EndAsThePlayerExpects) {
    const PathCase& c = GetParam();
    AuthFixture f;
    f.h.http().Route("POST", "api/mobile/checkuser", c.check);
    if (c.exchange) f.h.http().Route("POST", "api/auth/google", *c.exchange);
    if (c.signIn) f.service->QueueSignIn(*c.signIn);
    f.Load();
    f.AskForCode();
    // A refused user check never shows this panel, and typing into it would then test nothing the
    // player can do.
    if (f.Shown("OTPPannel")) {
        f.EnterCode(c.code);
        f.h.Frames(20);
    }
    EXPECT_EQ(f.AtHome(), c.home) << c.what;
    EXPECT_EQ(f.Count("api/auth/google"), c.exchanges) << c.what;
    // An empty title only skips the popup checks; it does not assert that no popup is shown.
    if (*c.title) {
        EXPECT_TRUE(f.PopupShown()) << c.what;
        EXPECT_EQ(f.PopupTitle(), c.title) << c.what;
        EXPECT_EQ(f.PopupText(), c.text) << c.what;
    }
    if (!c.home) {
        // A sign-in that failed must leave no part of a session behind, since a stored JWT or PID
        // would look like a signed-in player at the next start.
        EXPECT_FALSE(Prefs::HasKey("JWT")) << c.what;
        EXPECT_FALSE(Prefs::HasKey("PID")) << c.what;
        // The loading window and the running flag must both be cleared on every failing way, or
        // the player could not try again.
        EXPECT_FALSE(f.Shown("LoadingWindow")) << c.what;
        EXPECT_FALSE(f.screen->otpVerifyRunning) << c.what;
    }
}

// The rows follow the order of the flow: first the user check, then the exchange, then the code
// itself. A status of false, 0 or "failed" is refused, the last two even though a token and a
// player id come with them. A success also needs both of these; if one is missing, the reply's
// message is shown, such as "Welcome", or "Login failed" when it has none. Wrong, cancelled, short
// and blank codes never reach the exchange.
INSTANTIATE_TEST_SUITE_P(
    PhoneSignIn, SignInPaths,
    ::testing::Values(
        PathCase{"existing player", Reply::Ok(testing_auth::kExists), Reply::Ok(testing_auth::SessionReply()),
                 std::nullopt, "123456", true, "", "", 1},
        PathCase{"user check not answered", Reply::ConnectionFailure("Cannot connect to destination host"),
                 std::nullopt, std::nullopt, "", false, "Network Error", "Cannot connect to destination host", 0},
        PathCase{"banned", Reply::Ok(R"({"message":"User Banned"})"), std::nullopt, std::nullopt, "", false, "Blocked",
                 "User Banned", 0},
        PathCase{"other device", Reply::Ok(R"({"message":"User Used Diffrent Device"})"), std::nullopt, std::nullopt,
                 "", false, "Blocked", "User Used Diffrent Device", 0},
        PathCase{"unknown answer", Reply::Ok(R"({"message":"Try later"})"), std::nullopt, std::nullopt, "", false,
                 "Login", "Try later", 0},
        PathCase{"exchange refused", Reply::Ok(testing_auth::kExists),
                 Reply::Ok(R"({"status":false,"message":"Account locked"})"), std::nullopt, "123456", false, "Login",
                 "Account locked", 1},
        PathCase{"exchange says status 0", Reply::Ok(testing_auth::kExists),
                 Reply::Ok(R"({"status":0,"message":"Not now","token":"t","player":{"playerid":"7"}})"), std::nullopt,
                 "123456", false, "Login", "Not now", 1},
        PathCase{"exchange says status failed", Reply::Ok(testing_auth::kExists),
                 Reply::Ok(R"({"status":"failed","message":"Nope","token":"t","player":{"playerid":"7"}})"),
                 std::nullopt, "123456", false, "Login", "Nope", 1},
        PathCase{"success without a token", Reply::Ok(testing_auth::kExists),
                 Reply::Ok(R"({"status":true,"player":{"playerid":"7"}})"), std::nullopt, "123456", false, "Login",
                 "Login failed", 1},
        PathCase{"success without a player id", Reply::Ok(testing_auth::kExists),
                 Reply::Ok(R"({"status":true,"token":"t","message":"Welcome","player":{}})"), std::nullopt, "123456",
                 false, "Login", "Welcome", 1},
        PathCase{"exchange timed out", Reply::Ok(testing_auth::kExists),
                 Reply::ConnectionFailure("Operation timed out"), std::nullopt, "123456", false, "Login",
                 "Operation timed out", 1},
        PathCase{"wrong code", Reply::Ok(testing_auth::kExists), Reply::Ok(testing_auth::SessionReply()), std::nullopt,
                 "654321", false, "OTP Failed", "The code is not valid.", 0},
        PathCase{"sign-in faulted without a message", Reply::Ok(testing_auth::kExists),
                 Reply::Ok(testing_auth::SessionReply()), SignInOutcome::Fault(""), "123456", false, "OTP Failed",
                 "Unknown OTP verification error", 0},
        PathCase{"sign-in cancelled", Reply::Ok(testing_auth::kExists), Reply::Ok(testing_auth::SessionReply()),
                 SignInOutcome::Cancel(), "123456", false, "OTP", "OTP verification canceled", 0},
        PathCase{"code of five characters", Reply::Ok(testing_auth::kExists), Reply::Ok(testing_auth::SessionReply()),
                 std::nullopt, "12345", false, "OTP", "Enter 6 digit OTP", 0},
        PathCase{"empty code", Reply::Ok(testing_auth::kExists), Reply::Ok(testing_auth::SessionReply()), std::nullopt,
                 "   ", false, "OTP", "OTP is empty", 0}),
    [](const auto& info) {
        std::string name;
        // Test names may hold only letters, digits and underscores, so "wrong code" becomes
        // wrong_code. Two descriptions must not become equal this way, as names have to be unique.
        // The cast is needed because isalnum is undefined for negative char values.
        for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// Here the user check knows the number but the exchange asks for registration, so the form opens
// only after the code has been accepted. Although the status is false, this reply is not treated
// as a plain refusal.
TEST(PhoneSignIn, AVerifiedNewNumberOpensTheRegistrationForm) {
    AuthFixture f;
    f.h.http().Route("POST", "api/mobile/checkuser", Reply::Ok(testing_auth::kExists));
    f.h.http().Route("POST", "api/auth/google", Reply::Ok(R"({"status":false,"registration_required":true})"));
    f.Load();
    f.AskForCode();
    f.EnterCode();
    f.h.Frames(10);
    EXPECT_FALSE(f.Shown("OTPPannel"));
    EXPECT_TRUE(f.Shown("UserinfoPanel"));
    EXPECT_EQ(f.PopupTitle(), "Signup");
    EXPECT_EQ(f.PopupText(), "Phone verified. Complete registration.");
    // The identity token is kept on the screen, since the phone is already verified and the
    // registration still has to prove it.
    EXPECT_EQ(f.screen->verifiedOtpFirebaseToken, "id-token-user-2");
    EXPECT_FALSE(f.AtHome());
}

// The detected country could be wrong, so a number missing under it is looked up a second time
// without a country before the player is told to sign up. No code is sent in either case.
TEST(PhoneSignIn, AnUnknownNumberIsCheckedOnceMoreWithoutCountryAndThenOffersRegistration) {
    AuthFixture f;
    int checks = 0;
    f.h.http().Route("POST", "api/mobile/checkuser", [&](const engine::http::Request&) {
        ++checks;
        return Reply::Ok(testing_auth::kMissing);
    });
    f.Load();
    f.AskForCode();
    auto sent = f.h.http().RequestsTo("/api/mobile/checkuser");
    ASSERT_EQ(sent.size(), 2u);
    // The first request carries the detected country and the second leaves out both country
    // fields; that difference is the whole point of asking again.
    EXPECT_TRUE(sent[0].Field("country_code"));
    EXPECT_FALSE(sent[1].Field("country_code"));
    EXPECT_FALSE(sent[1].Field("country"));
    EXPECT_TRUE(f.service->verifications.empty());
    EXPECT_FALSE(f.screen->otpUserExists);
    EXPECT_TRUE(f.Shown("UserinfoPanel"));
    // The number is carried over in its cleaned form, so the player does not type it twice.
    EXPECT_EQ(f.Object("RegPhone")->GetComponent<engine::InputField>()->text(), "9876543210");
    EXPECT_EQ(f.PopupTitle(), "Signup");
    EXPECT_EQ(f.PopupText(), "No account found for this number. Please sign up to create an account.");
}

// With no time zone to go by, the region falls back to its default, and then a missing number is
// not asked about a second time.
TEST(PhoneSignIn, ADefaultRegionAsksOnlyOnce) {
    AuthFixture f;
    // Has to be cleared before Load, because the region is worked out while the scene starts.
    f.devices->timeZone = "";
    f.h.http().Route("POST", "api/mobile/checkuser", Reply::Ok(testing_auth::kMissing));
    f.Load();
    EXPECT_EQ(f.screen->lastRegion.source, "default");
    f.AskForCode();
    EXPECT_EQ(f.Count("api/mobile/checkuser"), 1);
}

// Five digits are refused on the device, so neither the back-end nor the phone service is
// troubled.
TEST(PhoneSignIn, AWrongLengthNumberAsksNothing) {
    AuthFixture f;
    f.Load();
    f.AskForCode("98765");
    EXPECT_EQ(f.Count("api/mobile/checkuser"), 0);
    EXPECT_EQ(f.PopupTitle(), "Login");
    EXPECT_EQ(f.PopupText(), "Enter valid number");
}

// The service can verify by itself while the player is typing, and both ways end in the same
// exchange. Whichever starts first must win, and the other has to be dropped with a log line.
TEST(PhoneSignIn, TheAutomaticVerificationAndATypedCodeNeverBothReachTheBackEnd) {
    struct Case {
        const char* what;
        double autoAfter;  // after the code was sent
        double typedSignInDelay;
    } cases[] = {
        {"device reads the code while the typed one is checked", 0.3, 1.0},
        {"device reads the code after the typed one went through", 2.0, 0.0},
    };
    for (const auto& c : cases) {
        AuthFixture f;
        f.h.http().Route("POST", "api/mobile/checkuser", Reply::Ok(testing_auth::kExists));
        // The refusal keeps the player on this scene, so a late automatic verification still finds
        // a screen that could wrongly start a second exchange.
        f.h.http().Route("POST", "api/auth/google", Reply::Ok(R"({"status":false,"message":"Try again"})").After(0.5));
        f.service->QueueVerify(VerifyOutcome::CodeSent("v-1").ThenAutoVerify(c.autoAfter));
        f.service->QueueSignIn(SignInOutcome::Succeed().After(c.typedSignInDelay));
        f.Load();
        f.AskForCode();
        f.EnterCode();
        f.Press("VerifyOtp");  // a second press starts nothing
        // Four seconds cover the longer of both rows: the 1 s sign-in plus the 0.5 s exchange, and
        // the report at 2 s.
        f.h.RunFor(4);
        EXPECT_EQ(f.Count("api/auth/google"), 1) << c.what;
        // Counting sign-ins as well shows that the second press and the automatic way were stopped
        // before the service, not merely before the back-end.
        EXPECT_EQ(f.service->signIns.size(), 1u) << c.what;
        EXPECT_TRUE(f.log.Contains("OTP auto verification skipped")) << c.what;
        EXPECT_FALSE(f.screen->otpVerifyRunning) << c.what;
    }
}

// Nothing is typed and Verify is never pressed; the service's own report alone has to carry the
// flow through the exchange to Home.
TEST(PhoneSignIn, TheDeviceReadingTheCodeSignsInWithoutTyping) {
    AuthFixture f;
    f.h.http().Route("POST", "api/mobile/checkuser", Reply::Ok(testing_auth::kExists));
    f.h.http().Route("POST", "api/auth/google", Reply::Ok(testing_auth::SessionReply()));
    f.service->QueueVerify(VerifyOutcome::AutoVerified());
    f.Load();
    f.AskForCode();
    ASSERT_TRUE(f.h.RunUntil([&] { return f.AtHome(); }, 30));
    EXPECT_EQ(f.Count("api/auth/google"), 1);
    EXPECT_TRUE(f.log.Contains("OTP auto verification completed"));
}

// Follows one countdown from start to end. While a request runs, further presses do nothing; while
// the countdown runs, a press is answered with a popup and no request; only after it has ended
// does the resend button ask again.
TEST(PhoneSignIn, GetCodeRunsOneRequestAtATimeAndWaitsForTheCountdown) {
    AuthFixture f;
    // The delay keeps the first request open during the second press, which would otherwise meet a
    // finished one.
    f.h.http().Route("POST", "api/mobile/checkuser", Reply::Ok(testing_auth::kExists).After(0.5));
    f.Load();
    f.Type("MobileNumber", "9876543210");
    f.Press("GetOtp");
    f.Press("GetOtp");
    f.h.RunFor(1);
    EXPECT_EQ(f.Count("api/mobile/checkuser"), 1);
    EXPECT_EQ(f.service->verifications.size(), 1u);
    ASSERT_TRUE(f.Shown("OTPPannel"));
    EXPECT_FALSE(f.Shown("ResendButton"));

    f.h.RunFor(10);
    // About 10 s into the countdown, so the press is refused before the user check and the count
    // below stays at 1.
    f.Press("GetOtp");
    f.h.RunFor(1);
    EXPECT_EQ(f.Count("api/mobile/checkuser"), 1);
    EXPECT_EQ(f.PopupTitle(), "OTP");
    // The text goes on with the seconds left, so only its beginning is compared: rfind with
    // position 0 matches at the start or not at all.
    EXPECT_EQ(f.PopupText().rfind("Please wait ", 0), 0u) << f.PopupText();

    // Together with the earlier waits this makes 62 s; the code came at about 0.5 s, so the minute
    // has passed.
    f.h.RunFor(50);
    EXPECT_TRUE(f.Shown("ResendButton"));
    EXPECT_EQ(f.timer->Timer->text(), "0 s");
    f.Press("ResendButton");
    f.h.RunFor(2);  // the new code came after 0.5 s and restarted the countdown
    EXPECT_EQ(f.Count("api/mobile/checkuser"), 2);
    EXPECT_EQ(f.service->verifications.size(), 2u);
    EXPECT_FALSE(f.Shown("ResendButton"));  // counting down again
    // The old countdown had stopped at 0, so 59 can only come from a new one that has begun to
    // tick.
    EXPECT_EQ(f.timer->Timeer, 59);
}

// The service calls back from a thread of its own, while panels and fields belong to the main
// thread. The test checks that both callbacks take effect there and that the code-sent one is
// handled before the timeout that follows it at once.
TEST(PhoneSignIn, CallbacksFromTheServicesThreadAreTakenOnTheMainThreadInOrder) {
    AuthFixture f;
    f.h.http().Route("POST", "api/mobile/checkuser", Reply::Ok(testing_auth::kExists));
    f.service->callbacksOffThread = true;
    // A timeout of 0 puts the two callbacks as close together as possible, where a mix-up of their
    // order would show.
    f.service->QueueVerify(VerifyOutcome::CodeSent("v-7").ThenTimeout(0));
    f.Load();
    f.AskForCode();
    EXPECT_EQ(f.screen->verificationId, "v-7");
    EXPECT_TRUE(f.Shown("OTPPannel"));
    // The sending guard must be released once the code is out, also when the news came from
    // another thread.
    EXPECT_FALSE(f.screen->sendingCode());
    // The positions in the log stand for the order of handling. Zero doubles as "not found", which
    // is why sent must be greater than 0 before the two are compared.
    size_t sent = 0, timeout = 0;
    for (size_t i = 0; i < f.log.entries().size(); ++i) {
        if (f.log.entries()[i].text == "OTP code sent") sent = i;
        if (f.log.entries()[i].text.starts_with("OTP auto retrieval timeout")) timeout = i;
    }
    EXPECT_GT(sent, 0u);
    EXPECT_GT(timeout, sent);
}

// The screen must survive a phone service that is unavailable: the player gets a message, and the
// button works again afterwards.
TEST(PhoneSignIn, AServiceThatNeverStartsLeavesTheScreenUsable) {
    AuthFixture f;
    // Queued before the scene loads, because the screen asks for the service's state as it starts.
    f.service->QueueDependency(
        platform::DependencyOutcome::Unavailable(platform::DependencyStatus::UnavailableMissing));
    f.h.http().Route("POST", "api/mobile/checkuser", Reply::Ok(testing_auth::kExists));
    // The scene is loaded by hand here in place of f.Load(), so the fixture's screen and popup
    // pointers have to be filled before its helpers are used. The popup is searched for with true
    // because it is hidden at first.
    f.h.LoadScene(kAuthenticationScene);
    f.h.Frames(3);
    f.screen = engine::FindObjectOfType<MobileOTP>();
    f.popup = engine::FindObjectOfType<AuthPopup>(true);
    EXPECT_TRUE(f.log.Contains(engine::LogLevel::Error, "❌ Firebase not ready: UnavailableMissing"));
    f.AskForCode();
    EXPECT_EQ(f.PopupText(), "Firebase not ready yet");
    EXPECT_TRUE(f.service->verifications.empty());
    f.Press("GetOtp");  // the guard was released
    f.h.Frames(5);
    // Both presses reached the user check, so readiness of the service is tested only after the
    // back-end has answered.
    EXPECT_EQ(f.Count("api/mobile/checkuser"), 2);
}

// Three things follow from the chosen region: the country code, the dial code and the source. The
// answer of the look-up counts only if it names a country the app knows; otherwise the time zone's
// India stays in place.
TEST(PhoneSignIn, TheIpLookUpWinsWhenItNamesAKnownCountry) {
    struct Case {
        const char* what;
        Reply geo;
        const char* code;
        const char* dial;
        const char* source;
    } cases[] = {
        {"known code", Reply::Ok(R"({"country_code":" ke ","source":"cf"})"), "KE", "+254", "cf"},
        {"known code without source", Reply::Ok(R"({"country_code":"NP"})"), "NP", "+977", "ip"},
        {"unknown code", Reply::Ok(R"({"country_code":"ZZ"})"), "IN", "+91", "timezone"},
        {"empty body", Reply::Ok(""), "IN", "+91", "timezone"},
        {"no answer in 6 s", Reply::Never(), "IN", "+91", "timezone"},
    };
    for (const auto& c : cases) {
        AuthFixture f;
        // Routed before Load, as the look-up is sent while the scene starts.
        f.h.http().Route("GET", "api/auth/geo", c.geo);
        f.Load();
        // One second longer than the request's limit, so the unanswered row has also settled by
        // the time it is checked.
        f.h.RunFor(7);
        EXPECT_EQ(f.screen->apkCountryCode, c.code) << c.what;
        EXPECT_EQ(f.screen->apkPhoneDialCode, c.dial) << c.what;
        EXPECT_EQ(f.screen->lastRegion.source, c.source) << c.what;
        // The label on the number panel has to follow the region, not only the fields behind it.
        EXPECT_EQ(f.Object("CountryCode")->GetComponentInChildren<engine::Text>()->text(), c.dial) << c.what;
        auto geo = f.h.http().RequestsTo("/api/auth/geo");
        ASSERT_EQ(geo.size(), 1u) << c.what;
        EXPECT_EQ(geo[0].timeoutSeconds, 6) << c.what;
    }
}

// The recording web view keeps the address it is asked to open, so the press is checked without
// fetching a page.
TEST(PhoneSignIn, TheTermsPageLoadsFromTheLegalPagesHost) {
    AuthFixture f;
    f.Load();
    f.Press("Terms");
    ASSERT_EQ(f.web->loaded.size(), 1u);
    EXPECT_EQ(f.web->loaded[0], "http://127.0.0.1:8080/terms-condition");
}

}  // namespace
}  // namespace orvistar
