// E-mail sign-in, the registration form and the session hand-over on scene
// "Authentication".
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/backend/session_handover.h"
#include "engine/json/json.h"
#include "tests/app/scenes/auth_fixture.h"

namespace orvistar {
namespace {

using engine::Prefs;
using testing_auth::AuthFixture;
using testing_auth::Reply;

// One press of Login is followed from the typed text to the request and on to the stored keys.
// E-mail and password are typed with spaces around them, and the request must carry them without.
TEST(EmailSignIn, SignsInWithTrimmedFieldsAndGoesHome) {
    AuthFixture f;
    // The argument is a JSON fragment rather than a whole object, hence its leading comma. Its
    // values are untidy on purpose: "bd" must end up stored as "BD", and " Bangladesh " as
    // "Bangladesh".
    f.h.http().Route("POST", "api/auth/login-email",
                     Reply::Ok(testing_auth::SessionReply(R"(,"country_code":"bd","country":" Bangladesh ")")));
    f.Load();
    f.Type("Email", "  asha@example.com ");
    f.Type("Password", "  secret-1 ");
    f.Press("Login");
    ASSERT_TRUE(f.h.RunUntil([&] { return f.AtHome(); }, 30));
    auto sent = f.h.http().RequestsTo("/api/auth/login-email");
    // An ASSERT, because sent[0] below would read past the end of an empty list.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Field("email"), "asha@example.com");
    EXPECT_EQ(sent[0].Field("password"), "secret-1");
    // Signing in is what yields the token, so the request itself goes out without one.
    EXPECT_EQ(sent[0].Header("Authorization"), "");
    EXPECT_EQ(Prefs::GetString("JWT"), "jwt-asha");
    EXPECT_EQ(Prefs::GetString("country_code"), "BD");
    EXPECT_EQ(Prefs::GetString("country"), "Bangladesh");
    // The stored currency does not follow the stored country: Bangladesh sits next to INR here.
    EXPECT_EQ(Prefs::GetString("currency"), "INR");  // the e-mail screen falls back to India
    EXPECT_TRUE(f.log.Contains("EMAIL LOGIN HTTP: 200"));
    // The status line may be logged, the token may not. A new log line that prints the reply body
    // would break this.
    EXPECT_FALSE(f.log.Contains("jwt-asha"));
}

// Each row names what is typed, what the back-end answers and the text the player must see. The
// rows also fix where that text comes from: the reply's "message", else a plain body, else the
// connection's error text, else "Login failed". A token has to be text, so the number 12 counts as
// no token.
TEST(EmailSignIn, FailuresShowTheRightMessageAndKeepNoSession) {
    struct Case {
        const char* what;
        const char* email;
        const char* password;
        // Left empty for input that must be stopped before a request is made; the loop then sets
        // no route.
        std::optional<Reply> reply;
        const char* text;
        // 0 where the form itself refuses the input, 1 where the refusal comes from the reply or
        // the connection.
        int requests;
    } cases[] = {
        {"blank e-mail", "   ", "secret-1", std::nullopt, "Please enter email", 0},
        {"blank password", "a@b.co", "  ", std::nullopt, "Please enter password", 0},
        {"refused", "a@b.co", "x", Reply::Ok(R"({"status":false,"message":"Wrong password"})"), "Wrong password", 1},
        {"status 0 is a refusal", "a@b.co", "x", Reply::Ok(R"({"status":0,"message":"No","token":"t-secret"})"), "No",
         1},
        {"HTTP error with a message", "a@b.co", "x", Reply::Status(401, R"({"message":"Invalid credentials"})"),
         "Invalid credentials", 1},
        {"HTTP error with a plain body", "a@b.co", "x", Reply::Status(502, "Bad gateway"), "Bad gateway", 1},
        {"no reply and no error text", "a@b.co", "x", Reply::ConnectionFailure(""), "Login failed", 1},
        {"no reply", "a@b.co", "x", Reply::ConnectionFailure("Could not resolve host"), "Could not resolve host", 1},
        {"success without a token", "a@b.co", "x", Reply::Ok(R"({"status":true,"player":{"playerid":"7"}})"),
         "Login failed", 1},
        {"success with a numeric token", "a@b.co", "x",
         Reply::Ok(R"({"status":true,"token":12,"player":{"playerid":"7"}})"), "Login failed", 1},
    };
    // A new fixture per row keeps request counts, popups and stored keys of one row out of the
    // next.
    for (const auto& c : cases) {
        AuthFixture f;
        if (c.reply) f.h.http().Route("POST", "api/auth/login-email", *c.reply);
        f.Load();
        f.Type("Email", c.email);
        f.Type("Password", c.password);
        f.Press("Login");
        // A failure changes no scene that could be waited for, so a few frames are run and the end
        // state is checked.
        f.h.Frames(5);
        EXPECT_EQ(f.Count("api/auth/login-email"), c.requests) << c.what;
        EXPECT_EQ(f.PopupTitle(), "Login") << c.what;
        EXPECT_EQ(f.PopupText(), c.text) << c.what;
        EXPECT_FALSE(f.AtHome()) << c.what;
        // HasKey is stricter than comparing with "": a key written with an empty value would fail
        // too.
        EXPECT_FALSE(Prefs::HasKey("JWT")) << c.what;
        EXPECT_FALSE(Prefs::HasKey("PID")) << c.what;
        // Holds for the rows without a request as well: no path out of a failed sign-in may leave
        // the loading window up.
        EXPECT_FALSE(f.Shown("LoadingWindow")) << c.what;
        // This token occurs in the "status 0" row, where a refused reply still carries one; it
        // must be neither stored nor logged.
        EXPECT_FALSE(f.log.Contains("t-secret")) << c.what;
    }
}

// Works on the stored keys directly, with no scene loaded. Keys of a first player are planted,
// then a second player's session is written over them. What the second reply lacks must be
// removed, not left at the first player's value.
TEST(SessionHandOver, ASecondPlayerInheritsNothingOfTheFirst) {
    testsupport::Harness h;
    Prefs::SetString("REFRESH", "refresh-first");
    Prefs::SetString("g_email", "first@example.com");
    Prefs::SetString("useremail", "first@example.com");
    Prefs::SetString("N", "First");
    Prefs::SetString("country_code", "KE");
    Prefs::SetString("currency", "KES");
    auto reply = engine::json::Parse(R"({"status":true,"token":"jwt-2","player":{"playerid":"8","username":"Ravi"}})");
    // The reply names no country, so code, country and currency come from the second argument. The
    // old KE and KES must not survive in their place.
    ASSERT_TRUE(WriteSession(ReadSessionGrant(reply.value), {"NP", "Nepal", "NPR"}));
    EXPECT_EQ(Prefs::GetString("PID"), "8");
    EXPECT_EQ(Prefs::GetString("N"), "Ravi");
    EXPECT_FALSE(Prefs::HasKey("REFRESH"));
    EXPECT_FALSE(Prefs::HasKey("g_email"));
    EXPECT_FALSE(Prefs::HasKey("useremail"));
    EXPECT_EQ(Prefs::GetString("country_code"), "NP");
    // The country code is kept under two spellings of the key, and both have to change together.
    EXPECT_EQ(Prefs::GetString("COUNTRY_CODE"), "NP");
    EXPECT_EQ(Prefs::GetString("country"), "Nepal");
    EXPECT_EQ(Prefs::GetString("currency"), "NPR");

    // A grant is the token followed by the player id. With either one empty WriteSession returns
    // false and leaves the earlier session alone, so PID is still "8" rather than "9".
    EXPECT_FALSE(WriteSession({"", "9"}, {}));
    EXPECT_FALSE(WriteSession({"jwt", ""}, {}));
    EXPECT_EQ(Prefs::GetString("PID"), "8");  // nothing written by a grant without both
    // With no region given at all the result is India, not the Nepal values still stored from the
    // session before.
    ASSERT_TRUE(WriteSession({"jwt-3", "9"}, {}));
    EXPECT_EQ(Prefs::GetString("country_code"), "IN");
    EXPECT_EQ(Prefs::GetString("country"), "India");
    EXPECT_EQ(Prefs::GetString("currency"), "INR");
}

// Accepted are true, the number 1 and their text forms, with "TRUE" showing that case does not
// matter. Other values count as failure, among them null, an object and a missing key, so a
// malformed reply cannot sign a player in.
TEST(SessionHandOver, ReadsOnlyRealSuccessFlags) {
    struct Case {
        const char* json;
        bool success;
    } cases[] = {
        {R"({"status":true})", true},
        {R"({"status":"TRUE"})", true},
        {R"({"status":1})", true},
        {R"({"status":"1"})", true},
        {R"({"status":0})", false},
        {R"({"status":"failed"})", false},
        {R"({"status":"0"})", false},
        {R"({"status":""})", false},
        {R"({"status":null})", false},
        {R"({"status":false})", false},
        {R"({})", false},
        {R"({"status":{}})", false},
    };
    // For the {} row the lookup of "status" finds nothing, and IsTrueFlag has to cope with that
    // result as well.
    for (const auto& c : cases) EXPECT_EQ(IsTrueFlag(engine::json::Parse(c.json).value["status"]), c.success) << c.json;
}

// Fills the registration form with a valid entry.
void FillForm(AuthFixture& f) {
    // The outer spaces are there to be trimmed; the inner one belongs to the name, which is sent
    // as "Asha K".
    f.Type("Username", " Asha K ");
    f.Type("RegEmail", " asha@example.com ");
    f.Type("RegPhone", "98765 43210");
    // Both password fields get the same padding, so they match whether compared before or after
    // trimming.
    f.Type("RegPassword", "  secret-1 ");
    f.Type("RegConfirmPassword", "  secret-1 ");
    f.Object("RegTerms")->GetComponent<engine::Toggle>()->SetIsOn(true);
}

// Each row spoils one thing in an otherwise valid form and expects its message, with no request
// sent. The short password row also leaves the two passwords different, yet the length message
// must win, so length is checked before equality.
TEST(Registration, TheFormIsCheckedInOrder) {
    struct Case {
        const char* what;
        // As the loop reads it, "" blanks both e-mail and phone, "terms" switches the toggle off,
        // and other text names the input field to overtype with value.
        const char* field;  // "" for the terms toggle
        // Values sit close to the limits: " Al " is two characters once trimmed, and "12345" is
        // one short of six.
        const char* value;
        const char* text;
    } cases[] = {
        {"short name", "Username", " Al ", "Enter valid username"},
        {"no e-mail and no phone", "", "", "Enter email or phone number"},
        {"e-mail without a dot", "RegEmail", "asha@example", "Enter valid email address"},
        {"phone too short", "RegPhone", "98765", "Enter valid phone number"},
        {"short password", "RegPassword", "12345", "Password must be at least 6 characters"},
        {"passwords differ", "RegConfirmPassword", "secret-2", "Password and confirm password do not match"},
        {"terms not accepted", "terms", "", "Please accept the Terms & Conditions and confirm your age."},
    };
    for (const auto& c : cases) {
        AuthFixture f;
        f.Load();
        // The valid entry goes in first, so the row's change below is the sole reason for a
        // refusal.
        FillForm(f);
        if (std::string(c.field).empty()) {
            f.Type("RegEmail", "");
            f.Type("RegPhone", "");
        } else if (std::string(c.field) == "terms") {
            f.Object("RegTerms")->GetComponent<engine::Toggle>()->SetIsOn(false);
        } else {
            f.Type(c.field, c.value);
        }
        // The handler is called directly; UserinfoPanel is not activated in this test, unlike in
        // those that press the button.
        f.screen->OnClickRegister();
        f.h.Frames(3);
        EXPECT_EQ(f.Count("api/auth/register-check"), 0) << c.what;
        EXPECT_EQ(f.PopupTitle(), "Registration") << c.what;
        EXPECT_EQ(f.PopupText(), c.text) << c.what;
    }
}

// Registration takes two requests, register-check and then register. Both must send the trimmed
// password: if one of them kept the spaces, the back-end would be given two different passwords
// for one player.
TEST(Registration, BothRequestsSendThePasswordTheSameWayAndTheSessionIsHandedOver) {
    AuthFixture f;
    f.h.http().Route("POST", "api/auth/register-check", Reply::Ok(R"({"status":true})"));
    f.h.http().Route("POST", "api/auth/register", Reply::Ok(testing_auth::SessionReply()));
    f.Load();
    f.screen->UserinfoPanel->SetActive(true);
    FillForm(f);
    f.Press("Register");
    // The second press comes while the first is still under way; the counts of one request per
    // path below show that it had no effect.
    f.Press("Register");  // one registration at a time
    ASSERT_TRUE(f.h.RunUntil([&] { return f.AtHome(); }, 30));
    auto check = f.h.http().RequestsTo("/api/auth/register-check");
    auto reg = f.h.http().RequestsTo("/api/auth/register");
    ASSERT_EQ(check.size(), 1u);
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(check[0].Field("playername"), "Asha K");
    // The typed "98765 43210" loses its space and gains the +91 prefix, giving "+919876543210".
    // The register request must send the same form.
    EXPECT_EQ(check[0].Field("mobilenumber"), "+919876543210");
    EXPECT_EQ(check[0].Field("password"), "secret-1");
    EXPECT_EQ(reg[0].Field("password"), "secret-1");
    EXPECT_EQ(reg[0].Field("confirm_password"), "secret-1");
    EXPECT_EQ(reg[0].Field("mobilenumber"), "+919876543210");
    EXPECT_EQ(reg[0].Field("email"), "asha@example.com");
    EXPECT_EQ(reg[0].Field("phone_token"), "");  // no code was verified
    EXPECT_EQ(reg[0].Field("device_token"), "test-device");
    EXPECT_EQ(reg[0].Field("country"), "India");
    EXPECT_EQ(reg[0].Field("country_code"), "IN");
    EXPECT_EQ(reg[0].Field("currency"), "INR");
    EXPECT_EQ(reg[0].Field("region_source"), "timezone");
    // The id comes from the reply to the register request, so the new player is signed in without
    // a separate login.
    EXPECT_EQ(Prefs::GetString("PID"), "7");
}

// Here the check passes and the registration itself is refused, so the refusal arrives after the
// first request has already succeeded.
TEST(Registration, OnlyTheGivenContactIsSentAndARefusalKeepsTheForm) {
    AuthFixture f;
    f.h.http().Route("POST", "api/auth/register-check", Reply::Ok(R"({"status":true})"));
    f.h.http().Route("POST", "api/auth/register", Reply::Ok(R"({"status":false,"message":"E-mail taken"})"));
    f.Load();
    f.screen->UserinfoPanel->SetActive(true);
    FillForm(f);
    f.Type("RegPhone", "");
    f.Press("Register");
    f.h.Frames(10);
    auto check = f.h.http().RequestsTo("/api/auth/register-check");
    auto reg = f.h.http().RequestsTo("/api/auth/register");
    ASSERT_EQ(reg.size(), 1u);
    // Field gives an optional, and false means the field is absent altogether. That differs from
    // phone_token in the test before, which is sent with an empty value.
    EXPECT_FALSE(check[0].Field("mobilenumber"));
    EXPECT_FALSE(reg[0].Field("mobilenumber"));
    EXPECT_EQ(f.PopupText(), "E-mail taken");
    // The panel stays open so the player can correct the entry; a refusal must not close it.
    EXPECT_TRUE(f.Shown("UserinfoPanel"));
    EXPECT_FALSE(f.AtHome());
}

// A leading + or 00 marks an international number: the country code and the separators are cut, so
// "+91 98765-43210" becomes "9876543210". A lone "+" leaves nothing. Without such a prefix the
// text is not touched, and even its space stays.
TEST(Registration, APastedInternationalNumberTurnsIntoNationalDigits) {
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"+91 98765-43210", "9876543210"},
        {"0091 98765 43210", "9876543210"},
        {"+", ""},
        {"98765 43210", "98765 43210"},  // national numbers stay as typed
    };
    // One form serves all rows, so a row also shows that nothing of the number typed before is
    // left over.
    AuthFixture f;
    f.Load();
    for (const auto& c : cases) {
        f.Type("RegPhone", c.typed);
        EXPECT_EQ(f.Object("RegPhone")->GetComponent<engine::InputField>()->text(), c.shown) << c.typed;
    }
}

}  // namespace
}  // namespace orvistar
