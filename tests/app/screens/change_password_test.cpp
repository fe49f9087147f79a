// The change-password dialog: the checks of the three entries, the request
// and its JSON, each way a reply can end, the submitting state, the eye
// buttons and the clearing of the entries.
#include "app/screens/profile_change_password_modal.h"

#include <string>

#include <gtest/gtest.h>

#include "app/scenes/profile_screen.h"
#include "app/uikit/builder_kit.h"
#include "engine/core/log.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"

namespace orvistar::ui::profile {
namespace {

using engine::Prefs;
using engine::http::Reply;
namespace json = engine::json;
using Modal = ProfileChangePasswordModal;

// Checks the change-password dialog at three levels: the entry rules, the request built from them,
// and the dialog itself against canned replies. The first two call the modal's static functions
// directly. The dialog tests build the profile screen on a bare page, fill the three entries,
// press the update button and let frames pass for the reply. They then compare the feedback line,
// the stored tokens and the state of the buttons. Stored tokens outlast a single reply, so the
// table-driven test restores them before each case.
constexpr const char* kPath = "api/auth/player/change-password";

TEST(ChangePasswordChecks, TheFirstFailingCheckWins) {
    const std::string threeBytes = "\xE2\x82\xAC";  // €
    // The limit counts bytes, not characters: 24 euro signs are 24 * 3 = 72 bytes and pass, while
    // 25 make 75 and are refused.
    std::string euros24, euros25;
    for (int i = 0; i < 24; ++i) euros24 += threeBytes;
    euros25 = euros24 + threeBytes;
    // An empty message means that the entries pass. The row with "samesame1" breaks two rules,
    // being equal to the current password and unlike its confirmation, and shows that the equality
    // check comes first.
    const struct {
        std::string current, next, confirmation, message;
    } cases[] = {
        {"", "", "", "Please enter your current password."},
        {"old", "", "", "Please enter a new password."},
        {"old", "1234567", "1234567", "New password must be between 8 and 72 bytes."},
        {"old", "12345678", "12345678", ""},
        {"old", std::string(72, 'a'), std::string(72, 'a'), ""},
        {"old", std::string(73, 'a'), std::string(73, 'a'), "New password must be between 8 and 72 bytes."},
        {"old", euros24, euros24, ""},
        {"old", euros25, euros25, "New password must be between 8 and 72 bytes."},
        {"samesame1", "samesame1", "different", "New password must differ from your current password."},
        {"old", "newpass12", "newpass13", "New password and confirmation do not match."},
    };
    for (const auto& k : cases) EXPECT_EQ(Modal::CheckEntries(k.current, k.next, k.confirmation), k.message) << k.next;
}

TEST(ChangePasswordRequest, EveryCharacterReachesTheBackEndUnchanged) {
    testsupport::Harness h;
    // The string with a NUL needs its length of 6 given, because construction from a plain literal
    // would stop at the zero byte and leave "nul".
    for (const std::string& pwd : {std::string("a\"b\\c"), std::string("tab\there\nnew\rline"),
                                   std::string("nul\0x\x1f", 6), std::string("\xC3\xA9t\xC3\xA9 2026")}) {
        const auto request = Modal::ChangePasswordRequest("jwt-1", "cur\"rent", pwd);
        ASSERT_TRUE(request.body);
        // Parsing the body back checks the meaning and not the spelling of the escapes, so every
        // valid way to escape a character passes.
        const auto parsed = json::Parse(*request.body);
        ASSERT_TRUE(parsed.ok) << *request.body;
        EXPECT_EQ(parsed.value["currentPassword"].AsString(), "cur\"rent");
        EXPECT_EQ(parsed.value["newPassword"].AsString(), pwd);
        // Exactly these two keys are sent, in this order; the confirmation stays in the dialog.
        EXPECT_EQ(parsed.value.keys(), (std::vector<std::string_view>{"currentPassword", "newPassword"}));
        // A space may occur in the body only if the password has one, so the JSON must be written
        // without padding.
        EXPECT_EQ(request.body->find(' ') == std::string::npos || pwd.find(' ') != std::string::npos, true);
        EXPECT_TRUE(request.url.ends_with(kPath));
        EXPECT_EQ(request.Header("Authorization"), "Bearer jwt-1");
        // Finding the text at position 0 is a prefix test, which leaves room for a charset after
        // the media type.
        EXPECT_EQ(request.contentType.rfind("application/json", 0), 0u);
        EXPECT_EQ(request.timeoutSeconds, 15);
    }
    EXPECT_EQ(Modal::EscapeJson(""), "");
    // The result carries no surrounding quotes, so the caller has to add them: a quote becomes \"
    // and a line break becomes the two characters \n.
    EXPECT_EQ(Modal::EscapeJson("a\\b\"c\nd\re\tf"), "a\\\\b\\\"c\\nd\\re\\tf");
}

class ChangePasswordDialog : public ::testing::Test {
protected:
    testsupport::Harness h;
    Modal* m = nullptr;

    void SetUp() override {
        Prefs::SetString("JWT", "jwt-old");
        Prefs::SetString("token", "jwt-old");
        Prefs::SetString("REFRESH", "refresh-old");
        // Builds the real profile screen on an otherwise empty page and keeps just its password
        // dialog. The pointer is set during LoadScene, so Show has to come after it.
        h.engine().RegisterScene("Home", [this] {
            auto page = kit::MakePortraitPage();
            auto* home = kit::Fill("HomePanel", page.page);
            m = BuildProfileScreen(kit::Fill("Screens", page.page), page.page, home, nullptr).changePassword;
        });
        h.LoadScene("Home");
        m->Show();
        h.Frames(1);
    }
    void Enter(const std::string& current, const std::string& next, const std::string& confirmation) {
        m->currentPasswordInput->SetText(current);
        m->newPasswordInput->SetText(next);
        m->confirmPasswordInput->SetText(confirmation);
    }
    // Returns a marker for a hidden line, which tells it apart from a visible line with no text.
    std::string Feedback() {
        return m->feedbackText->gameObject()->activeSelf() ? m->feedbackText->text() : "<hidden>";
    }
};

// A 401 is read by its code: UNAUTHORIZED means that the session has ended, while another code
// shows the reply's own message. A 429 gets a fixed text whatever its message says, and a body
// that is not an object falls back to the general failure line.
TEST_F(ChangePasswordDialog, EachReplyEndsInOneFeedbackLine) {
    const struct {
        const char* what;
        Reply reply;
        const char* feedback;
        bool success;
        // The tokens expected in storage after the reply; they change only in the case whose reply
        // brings new ones.
        const char* jwt;
        const char* refresh;
    } cases[] = {
        {"200 without tokens", Reply::Ok("{}"), "Password updated successfully.", true, "jwt-old", "refresh-old"},
        {"200 with a message and tokens", Reply::Ok(R"({"message":"Done!","token":"jwt-new","refresh_token":"r-new"})"),
         "Done!", true, "jwt-new", "r-new"},
        {"401 unauthorised", Reply::Status(401, R"({"code":"UNAUTHORIZED","message":"x"})"),
         "Session expired. Please log in again.", false, "jwt-old", "refresh-old"},
        {"401 with another code",
         Reply::Status(401, R"({"code":"invalid_current_password","message":"Wrong password."})"), "Wrong password.",
         false, "jwt-old", "refresh-old"},
        {"429", Reply::Status(429, R"({"message":"slow down"})"), "Too many attempts. Please wait a few minutes.",
         false, "jwt-old", "refresh-old"},
        {"500 without a body", Reply::Status(500), "Unable to update password.", false, "jwt-old", "refresh-old"},
        {"a non-object reply", Reply::Status(422, R"(["message"])"), "Unable to update password.", false, "jwt-old",
         "refresh-old"},
        {"no connection", Reply::ConnectionFailure(), "Network error. Check your connection and try again.", false,
         "jwt-old", "refresh-old"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The case with new tokens overwrites both entries, so they are put back for the cases
        // after it.
        Prefs::SetString("JWT", "jwt-old");
        Prefs::SetString("REFRESH", "refresh-old");
        h.http().Route("POST", kPath, k.reply);
        m->Show();
        Enter("oldpass1", "newpass12", "newpass12");
        m->updateButton->onClick.Invoke();
        h.Frames(2);
        EXPECT_EQ(Feedback(), k.feedback);
        EXPECT_TRUE(
            testsupport::NearColour(m->feedbackText->color, k.success ? Modal::SuccessColor : Modal::ErrorColor));
        EXPECT_EQ(Prefs::GetString("JWT"), k.jwt);
        EXPECT_EQ(Prefs::GetString("REFRESH"), k.refresh);
        // Success clears the entries and a failure keeps them, so the player can correct one
        // without typing all three.
        EXPECT_EQ(m->newPasswordInput->text(), k.success ? "" : "newpass12");
        EXPECT_FALSE(m->isSubmitting);
        EXPECT_TRUE(m->gameObject()->activeSelf());  // stays open
    }
}

TEST_F(ChangePasswordDialog, WhileARequestRunsTheDialogCannotBeClosedOrSentTwice) {
    // The reply is due after 15.5 s, beyond the request's own limit of 15 s. The 16 s run below
    // pass both moments, and by then the dialog must be usable again.
    h.http().Route("POST", kPath, Reply::Ok("{}").After(15.5));
    Enter("oldpass1", "newpass12", "newpass12");
    // Starts recording before the click, so the check further down covers all that is logged while
    // the request runs: the new password must not appear there.
    engine::LogCapture log;
    m->updateButton->onClick.Invoke();
    // Calls the handler directly, which a disabled button would not prevent, so the dialog itself
    // must refuse a second request while one runs.
    m->OnUpdateClicked();
    h.Frames(2);
    EXPECT_EQ(h.http().Count("POST", kPath), 1);
    EXPECT_TRUE(m->isSubmitting);
    EXPECT_FALSE(m->updateButton->interactable());
    EXPECT_FALSE(m->cancelButton->interactable());
    EXPECT_EQ(m->updateButtonLabel->text(), "Updating...");
    // Both ways of closing are tried while the request is out, and neither may have an effect. The
    // same backdrop click closes the dialog once the request has ended.
    m->backdropButton->onClick.Invoke();
    m->cancelButton->onClick.Invoke();
    EXPECT_TRUE(m->gameObject()->activeSelf());
    h.RunFor(16);
    EXPECT_EQ(m->updateButtonLabel->text(), "Update Password");
    EXPECT_TRUE(m->updateButton->interactable());
    for (const auto& entry : log.entries()) EXPECT_EQ(entry.text.find("newpass12"), std::string::npos);
    m->backdropButton->onClick.Invoke();
    EXPECT_FALSE(m->gameObject()->activeSelf());
}

TEST_F(ChangePasswordDialog, ChecksAndAMissingTokenSendNothing) {
    Enter("oldpass1", "short", "short");
    m->OnUpdateClicked();
    EXPECT_EQ(Feedback(), "New password must be between 8 and 72 bytes.");
    // Both keys are removed because either one is enough to send the request.
    Prefs::DeleteKey("JWT");
    Prefs::DeleteKey("token");
    Enter("oldpass1", "newpass12", "newpass12");
    m->OnUpdateClicked();
    h.Frames(2);
    EXPECT_EQ(Feedback(), "Session expired. Please log in again.");
    // Covers both attempts above: the entry of five bytes and the valid entries without a token.
    EXPECT_EQ(h.http().Count("POST", kPath), 0);
    EXPECT_FALSE(m->isSubmitting);
    // The older "token" is used when "JWT" is empty.
    Prefs::SetString("token", "older");
    // The entries were kept after the refusal, so storing a token is all that is needed for this
    // press to send.
    m->OnUpdateClicked();
    h.Frames(1);
    EXPECT_EQ(h.http().Last().Header("Authorization"), "Bearer older");
}

TEST_F(ChangePasswordDialog, TheEyeShowsTheEntryAndShowingAgainMasksIt) {
    Enter("oldpass1", "newpass12", "newpass12");
    EXPECT_EQ(m->newPasswordInput->contentType(), engine::InputField::ContentType::Password);
    // Only the new-password entry is revealed; the icon of the current password must stay closed,
    // as each entry has its own switch.
    m->toggleNewButton->onClick.Invoke();
    EXPECT_TRUE(m->showNew);
    EXPECT_EQ(m->newPasswordInput->contentType(), engine::InputField::ContentType::Standard);
    EXPECT_EQ(m->toggleNewIcon->sprite(), m->eyeOpenSprite);
    EXPECT_EQ(m->toggleCurrentIcon->sprite(), m->eyeClosedSprite);
    // Hides the dialog with the eye still open, so that showing it again has a state to reset:
    // masked entry, closed eye, empty text and no feedback.
    m->Hide();
    EXPECT_FALSE(m->gameObject()->activeSelf());
    m->Show();
    EXPECT_FALSE(m->showNew);
    EXPECT_EQ(m->newPasswordInput->contentType(), engine::InputField::ContentType::Password);
    EXPECT_EQ(m->toggleNewIcon->sprite(), m->eyeClosedSprite);
    EXPECT_EQ(m->newPasswordInput->text(), "");
    EXPECT_EQ(Feedback(), "<hidden>");
}

}  // namespace
}  // namespace orvistar::ui::profile
