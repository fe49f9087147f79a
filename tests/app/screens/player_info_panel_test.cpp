// The own-profile panel of the player-info controller: statistics from odd
// data strings, the bank line, the profile update; and the legal pages.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_manager.h"
#include "app/screens/legal_pages.h"
#include "app/screens/player_info_controller.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

// Wraps the controller under test. The statistic fields refer to whole objects instead of Text
// components, so Value fetches the Text from the holder before a check can read it.
struct Panel {
    PlayerInfoController* info = nullptr;
    engine::Text* Value(const engine::Ref<GameObject>& holder) { return holder->GetComponent<engine::Text>(); }
};

// Wires a complete panel while its root is inactive, then activates it. The controller fills the
// bank line and the inputs from stored data at start-up, so a test must set Prefs or the account
// number before calling this, and step once before reading the result.
Panel MakePanel() {
    auto* root = engine::CreateUiObject("Profile");
    root->SetActive(false);
    Panel p;
    p.info = root->AddComponent<PlayerInfoController>();
    // Two helpers for two kinds of field: text returns the Text component, while value returns the
    // object that carries one.
    auto text = [root](const char* name) { return engine::CreateUiObject(name, root)->AddComponent<engine::Text>(); };
    auto value = [root](const char* name) {
        auto* go = engine::CreateUiObject(name, root);
        go->AddComponent<engine::Text>();
        return go;
    };
    auto& i = *p.info;
    i.window = engine::CreateUiObject("Window", root);
    i.AlertDialog = engine::CreateUiObject("Alert", root);
    i.AlertDialog->SetActive(false);
    i.alertdialogtext = text("AlertText");
    i.avatar = engine::CreateUiObject("Avatar", root);
    i.avatar->AddComponent<engine::Image>();
    i.playername = text("Name");
    i.playername2 = text("Name2");
    i.bank_ac_no = text("Account");
    i.bankstatustext = text("BankStatus");
    i.username = engine::CreateUiObject("UserName", root)->AddComponent<engine::InputField>();
    i.useremail = engine::CreateUiObject("UserEmail", root)->AddComponent<engine::InputField>();
    i.userphone = engine::CreateUiObject("UserPhone", root)->AddComponent<engine::InputField>();
    i.GamesPlayedValue = value("Played");
    i.GamesWonValue = value("Won");
    i.WinRateValue = value("Rate");
    i.TwoPlayerWinsValue = value("Two");
    i.FourPlayerWinsValue = value("Four");
    root->SetActive(true);
    return p;
}

// In the data list, entry 1 is the games played as shown, entries 3 and 4 are the two- and
// four-player wins, and entry 5 is the divisor of the win rate. The shown strings pass through as
// received; only the won total and the rate are computed from parsed numbers.
TEST(PlayerInfoPanel, StatisticsFromOddDataStringsNeverCrash) {
    struct Case {
        const char* what;
        std::vector<std::string> data;
        std::string played, two, four, won, rate;
    };
    // Halves round to the even neighbour: 1 of 8 is 12.5 and gives 12%, 3 of 8 is 37.5 and gives
    // 38%. An entry that does not parse as a whole number, or is too large, counts as 0, so
    // "99999999999" and "1" make 1 win, and 1 of 2 is 50%. Missing entries show "0", and zero
    // games gives 0% instead of a division by zero.
    const Case cases[] = {
        {"1 win in 8 games: 12.5 rounds to even", {"x", "8", "", "1", "0", "8"}, "8", "1", "0", "1", "12%"},
        {"3 wins in 8 games", {"x", "8", "", "2", "1", "8"}, "8", "2", "1", "3", "38%"},
        {"no games", {"x", "0", "", "0", "0", "0"}, "0", "0", "0", "0", "0%"},
        {"\"null\" counts as 0 but shows as received",
         {"x", "null", "", "null", "2", "4"},
         "null",
         "null",
         "2",
         "2",
         "50%"},
        {"text that is not a number", {"x", "ten", "", "abc", "1.5", "4"}, "ten", "abc", "1.5", "0", "0%"},
        {"too short", {"x", "5"}, "5", "0", "0", "0", "0%"},
        {"empty", {}, "0", "0", "0", "0", "0%"},
        {"out of range", {"x", "9", "", "99999999999", "1", "2"}, "9", "99999999999", "1", "1", "50%"},
    };
    for (const auto& c : cases) {
        // A new harness and panel for each case, so text left by one case cannot satisfy the next.
        testsupport::Harness h;
        auto p = MakePanel();
        // Lets the start-up fill finish first, so it cannot overwrite what FillProfileData writes.
        h.Step();
        p.info->FillProfileData(nullptr, "Asha Rao", c.data);
        EXPECT_EQ(p.Value(p.info->GamesPlayedValue)->text(), c.played) << c.what;
        EXPECT_EQ(p.Value(p.info->TwoPlayerWinsValue)->text(), c.two) << c.what;
        EXPECT_EQ(p.Value(p.info->FourPlayerWinsValue)->text(), c.four) << c.what;
        EXPECT_EQ(p.Value(p.info->GamesWonValue)->text(), c.won) << c.what;
        EXPECT_EQ(p.Value(p.info->WinRateValue)->text(), c.rate) << c.what;
        EXPECT_EQ(p.info->playername->text(), "Asha") << c.what;  // the first word only
    }
}

// A long number keeps its first 3 and last 4 characters with one X for each hidden one, so its
// length stays the same: 14 characters give 7 X, 12 give 5. The 6-character number is too short
// for that split and is shown whole.
TEST(PlayerInfoPanel, BankLineMasksLongNumbersAndAsksForMissingOnes) {
    struct Case {
        const char* what;
        std::optional<std::string> account;
        std::string shown, status;
    };
    // The literal text "null", an empty string and an absent value are three ways of having no
    // account, and all must lead to the same prompt and the Unverified status.
    const Case cases[] = {
        {"14 characters", "12345678901234", "123XXXXXXX1234", "Verified"},
        {"12 digits", "123456789012", "123XXXXX9012", "Verified"},
        {"6 characters: unmasked", "123456", "123456", "Verified"},
        {"the text null", "null", "Please fill your bank details", "Unverified"},
        {"empty", "", "Please fill your bank details", "Unverified"},
        {"none", std::nullopt, "Please fill your bank details", "Unverified"},
    };
    for (const auto& c : cases) {
        testsupport::Harness h;
        // Set before the panel is built, because the bank line is filled at start-up without any
        // further call from the test.
        GameManager::Instance().ac_no = c.account;
        auto p = MakePanel();
        h.Step();
        EXPECT_EQ(p.info->bank_ac_no->text(), c.shown) << c.what;
        EXPECT_EQ(p.info->bankstatustext->text(), c.status) << c.what;
        EXPECT_EQ(p.info->bankstatustext->color,
                  c.status == "Verified" ? PlayerInfoController::Verified : PlayerInfoController::Unverified)
            << c.what;
    }
}

// Runs one panel through three attempts in order: refused for an empty field, accepted, then
// failed on the connection. The id and the token come from Prefs, the other fields from the
// inputs.
TEST(PlayerInfoPanel, TheUpdateNeedsEveryFieldAndCarriesTheBearer) {
    testsupport::Harness h;
    Prefs::SetString("PID", "1042");
    Prefs::SetString("JWT", "jwt-abc");
    Prefs::SetString("PlayerName", "Asha");
    // The one empty value. It leaves the email input blank, which makes the first update attempt
    // fail its check.
    Prefs::SetString("PlayerEmail", "");
    Prefs::SetString("PlayerPhone", "+919876543210");
    auto p = MakePanel();
    h.Step();
    EXPECT_EQ(p.info->username->text(), "Asha");
    EXPECT_EQ(p.info->playername2->text(), "Asha");

    p.info->UpdateProfile();
    EXPECT_TRUE(p.info->AlertDialog->activeSelf());
    EXPECT_EQ(p.info->alertdialogtext->text(), "Please fill all details");
    // The check has to stop the update before anything is sent, not merely show the alert.
    EXPECT_TRUE(h.http().requests().empty());

    // Closed by hand, so that finding it open later proves that the reply opened it again.
    p.info->AlertDialog->SetActive(false);
    h.http().Route("POST", "api/player/updateprofile", Reply::Ok(R"({"message":"Profile Updated Successfully"})"));
    p.info->useremail->SetText("asha@example.com");
    p.info->UpdateProfile();
    h.RunFor(0.2);
    const auto sent = h.http().Last();
    EXPECT_EQ(sent.Field("playerid"), "1042");
    EXPECT_EQ(sent.Field("username"), "Asha");
    EXPECT_EQ(sent.Field("useremail"), "asha@example.com");
    EXPECT_EQ(sent.Field("userphone"), "+919876543210");
    EXPECT_EQ(sent.Header("Authorization"), "Bearer jwt-abc");
    // A request without a time limit could wait forever on a silent server.
    EXPECT_GT(sent.timeoutSeconds, 0);
    EXPECT_TRUE(p.info->AlertDialog->activeSelf());
    EXPECT_EQ(p.info->alertdialogtext->text(), "Profile Updated Successfully");

    // A failed update is only logged; the inputs keep what was typed.
    p.info->AlertDialog->SetActive(false);
    // The same path now fails, so this route has to take the place of the successful one above.
    h.http().Route("POST", "api/player/updateprofile", Reply::ConnectionFailure());
    p.info->UpdateProfile();
    h.RunFor(0.2);
    EXPECT_FALSE(p.info->AlertDialog->activeSelf());
    EXPECT_EQ(p.info->useremail->text(), "asha@example.com");
}

// Both legal windows side by side, so that one run can cover a good answer for one and an error
// for the other.
struct Page {
    PrivacyPolicyWindowController* privacy = nullptr;
    TermsConditions* terms = nullptr;
};

// Unlike MakePanel, this creates the objects active and attaches each text afterwards, so it
// relies on no frame running in between. Routes have to be registered before the call, as the
// windows fetch on their own once time runs.
Page MakePages() {
    Page p;
    auto* privacy = engine::CreateUiObject("Privacy");
    p.privacy = privacy->AddComponent<PrivacyPolicyWindowController>();
    p.privacy->privacyText = privacy->AddComponent<engine::Text>();
    auto* terms = engine::CreateUiObject("Terms");
    p.terms = terms->AddComponent<TermsConditions>();
    p.terms->termsText = terms->AddComponent<engine::Text>();
    return p;
}

// Privacy gets a page and terms a 500, so both outcomes are seen together. The body "oops" must
// not reach the player, who gets the fixed error text instead.
TEST(LegalPages, EachWindowFetchesItsPageOnceWithTheFixedAccountId) {
    testsupport::Harness h;
    // Stored only to prove it is not used: the address must carry the fixed id and never this
    // player's own.
    Prefs::SetString("PID", "1042");
    h.http().Route("GET", "privacy-policy.php", Reply::Ok("Privacy <b>text</b>"));
    h.http().Route("GET", "terms-conditions.php", Reply::Status(500, "oops"));
    auto pages = MakePages();
    h.RunFor(0.3);
    ASSERT_EQ(h.http().requests().size(), 2u);
    for (const auto& r : h.http().requests()) {
        EXPECT_NE(r.url.find("?player_id=5D0F3E81B6C27A94"), std::string::npos) << r.url;
        EXPECT_EQ(r.url.find("1042"), std::string::npos);
        // The base address ends with a slash: the page follows it with one.
        EXPECT_EQ(r.url.find("//privacy"), std::string::npos);
        EXPECT_EQ(r.url.find("//terms"), std::string::npos);
        // An empty result stands for a header that was not sent: these pages are fetched without
        // the player's token.
        EXPECT_EQ(r.Header("Authorization"), "");
    }
    // The markup inside the page must arrive unchanged, neither stripped nor escaped.
    EXPECT_EQ(pages.privacy->privacyText->text(), "Privacy <b>text</b>");
    EXPECT_EQ(pages.terms->termsText->text(), "There is an error, please try again!");

    // Shown again: not fetched again.
    pages.privacy->gameObject()->SetActive(false);
    pages.privacy->gameObject()->SetActive(true);
    // Waits as long as for the first fetch, so a repeated request would have shown up in the
    // count.
    h.RunFor(0.3);
    EXPECT_EQ(h.http().requests().size(), 2u);
}

// With no reply ever coming, only the time limit can end the wait, so the run goes one second past
// TimeoutSeconds before reading the text.
TEST(LegalPages, APageThatNeverAnswersEndsInTheErrorText) {
    testsupport::Harness h;
    h.http().Route("GET", "privacy-policy.php", Reply::Never());
    h.http().Route("GET", "terms-conditions.php", Reply::Never());
    auto pages = MakePages();
    h.RunFor(LegalPageWindow::TimeoutSeconds + 1, 0.25);
    EXPECT_EQ(pages.privacy->privacyText->text(), "There is an error, please try again!");
}

}  // namespace
}  // namespace orvistar
