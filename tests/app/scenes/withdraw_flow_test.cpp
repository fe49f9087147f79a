// A whole withdrawal from Home: the winnings tapped, the withdrawal screen
// with the saved accounts and the country's methods, an account picked from
// the dropdown, a method, an amount and Withdraw; its refusal, its failure
// and its time-out with the retry that the back-end pays once. Also the
// withdrawal screen and the add-bank form drawn headless.
#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/backend/auth_session.h"
#include "app/scenes/home_scene.h"
#include "app/uikit/palette.h"
#include "app/wallet/bank_withdraw.h"
#include "app/wallet/update_bank_details.h"
#include "engine/core/engine.h"
#include "engine/frame/frame.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/ui/selectable.h"
#include "platform/web_view.h"
#include "tests/support/harness.h"
#include "tests/support/jwt.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

// Walks a withdrawal from the home screen to the back-end request and checks the form after
// success, refusal, failure and time-out. This fixed time is the clock the session code sees, and
// the stored tokens expire relative to it. SetUp prepares the player, banks, limits and gateway
// token; OpenFromHome must come next, because it loads the scene and finds the screen that the
// other helpers use. WithdrawAmount fills and sends the form, and Alert reads the outcome. A
// second fixture renders the screen and the add-bank form.
constexpr int64_t kNow = 1'700'000'000;

class WithdrawFromHome : public ::testing::Test {
protected:
    testsupport::Harness h;
    // Null until OpenFromHome has found the screen; WithdrawAmount and Alert read through it, so
    // they may be called only after that.
    Bankwithdraw* w = nullptr;

    void SetUp() override {
        AuthSession::SetUtcClock([] { return kNow; });
        platform::RecordingWebView::InstallForScreens();
        // Both tokens expire an hour after the pinned clock, at 1,700,003,600, so they count as
        // unexpired whatever the real date is.
        Prefs::SetString("JWT", testsupport::JwtExpiringAt(kNow + 3600));
        Prefs::SetString("token", testsupport::JwtExpiringAt(kNow + 3600));
        Prefs::SetString("PID", "1042");
        Prefs::SetString("g_email", "asha@example.com");
        Prefs::SetString("country_code", "BD");
        h.http().Route(
            "POST", "api/player/details",
            Reply::Ok(
                R"({"message":"All Details Fetched Successfully","playerdata":[{"playerid":"1042","username":"Asha","useremail":"asha@example.com",)"
                R"("playcoin":"5250","totalcoin":"1000","wincoin":"4200"}]})"));
        h.http().Route("GET", "api/player/banks",
                       Reply::Ok(R"({"banks":[{"id":2,"bank_name":"Dutch Bangla","account_number":"2345678901",)"
                                 R"("ifsc_code":"","account_holder":"Asha Rao","is_default":1}]})"));
        // The method allows up to 25,000 but the country up to 20,000, and the amount hint is
        // expected to show the smaller one. The other two methods have no limits of their own.
        h.http().Route(
            "GET", "api/payment-options",
            Reply::Ok(
                R"({"success":true,"withdrawal_systems":["bkash_b","nagad_b","rocket_p2p"],)"
                R"("limits":{"withdrawal":{"bkash_b":{"min":500,"max":25000}}},"country_limits":{"max_withdraw":20000}})"));
        // The withdrawal is expected to carry this token in its Authorization header, not the
        // stored JWT.
        h.http().Route("POST", "/api/auth/token", Reply::Ok(R"({"success":true,"access_token":"gw-token-5"})"));
    }

    // Returns void because the ASSERT_ macros leave a function with a plain return. The handle is
    // stored in `w` instead of being returned.
    void OpenFromHome() {
        RegisterHomeScene(h.engine());
        h.LoadScene(kHomeScene);
        h.RunFor(0.5);
        // The screen must be absent before the tap, or finding it afterwards would prove nothing.
        EXPECT_FALSE(GameObject::Find("Withdraw"));
        // The winnings on the wallet card open the withdrawal screen.
        GameObject::Find("WinBalance")->GetComponent<engine::Button>()->onClick.Invoke();
        h.RunFor(0.5);
        w = engine::FindObjectOfType<Bankwithdraw>();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(GameObject::Find("Withdraw"));
    }
    // What a player does: the account from the dropdown, a method button,
    // the amount typed, Withdraw.
    void WithdrawAmount(const std::string& amount) {
        // With one saved account, entry 0 is the resting choice, entry 1 that account and entry 2
        // opens the add-bank form.
        w->bankDropdown->SetValue(1);
        GameObject::Find("Method_bkash_b")->GetComponent<engine::Button>()->onClick.Invoke();
        w->amount->SetText(amount);
        GameObject::Find("WithdrawButton")->GetComponent<engine::Button>()->onClick.Invoke();
    }
    // Gives an empty string while no alert window is found, so a missing alert fails the
    // comparison and an old text is not mistaken for a new one.
    std::string Alert() {
        auto* alert = GameObject::Find("AlertWindow");
        return alert ? w->alerttext->text() : "";
    }
};

TEST_F(WithdrawFromHome, AWithdrawalToASavedAccount) {
    h.http().Route("POST", "/api/withdrawals/request",
                   Reply::Ok(R"({"success":true,"transaction_id":"WD77","database_status":"pending"})"));
    OpenFromHome();
    // The lower bound is the method's 500 and the upper bound is the country's 20,000, since it is
    // below the method's 25,000.
    EXPECT_EQ(w->amountHintLabel->text(), "Enter Amount ( 500 BDT - 20,000 BDT )");
    EXPECT_EQ(w->bankname->text(), "Dutch Bangla");
    WithdrawAmount("2000");
    // No time has passed since the press, so the loading sign has to appear within the click
    // itself.
    EXPECT_TRUE(GameObject::Find("WithdrawLoading"));
    h.RunFor(1);
    EXPECT_FALSE(GameObject::Find("WithdrawLoading"));
    EXPECT_EQ(Alert(), "Withdrawal request submitted. Status: pending\nTransaction ID: WD77");
    const auto sent = h.http().RequestsTo("/api/withdrawals/request");
    ASSERT_EQ(sent.size(), 1u);
    // The body is compared as text, so field order and the unquoted amount matter. The request_id
    // must equal the Idempotency-Key header, and the stored player id appears both as playerid and
    // as user_id.
    EXPECT_EQ(*sent[0].body, R"({"playerid":"1042","useremail":"asha@example.com","user_id":"1042","request_id":")" +
                                 sent[0].Header("Idempotency-Key") +
                                 R"(","amount":2000,"payment_method":"bkash_b","account_holder":"Asha Rao",)"
                                 R"("account_number":"2345678901","bank_name":"Dutch Bangla","ifsc_code":""})");
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer gw-token-5");
    EXPECT_EQ(sent[0].contentType, "application/json");
    EXPECT_EQ(sent[0].timeoutSeconds, 20);
    // Success empties the form, which also disables the button, so the same withdrawal cannot be
    // sent again by another press.
    EXPECT_EQ(w->amount->text(), "");
    EXPECT_EQ(w->bankDropdown->value(), 0);
    EXPECT_FALSE(w->withdrawButton->interactable());
}

TEST_F(WithdrawFromHome, ARefusalAndAFailureKeepTheFormForAnotherTry) {
    struct Case {
        const char* what;
        Reply reply;
        const char* alert;
    } cases[] = {
        {"refused", Reply::Ok(R"({"success":false,"message":"Daily withdrawal limit reached"})"),
         "Daily withdrawal limit reached"},
        {"failed", Reply::Status(503, "Service Unavailable"), "Withdrawal request failed. Please try again."},
    };
    OpenFromHome();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Registers the reply for this round in place of the one from the round before.
        h.http().Route("POST", "/api/withdrawals/request", c.reply);
        WithdrawAmount("2000");
        h.RunFor(1);
        EXPECT_EQ(Alert(), c.alert);
        // Unlike after a success, the amount stays and the button remains usable, so the player
        // can try again without typing.
        EXPECT_EQ(w->amount->text(), "2000");
        EXPECT_TRUE(w->withdrawButton->interactable());
        // Hides the alert so that the next round passes only if the screen raises it again.
        GameObject::Find("AlertWindow")->SetActive(false);
    }
    const auto sent = h.http().RequestsTo("/api/withdrawals/request");
    ASSERT_EQ(sent.size(), 2u);
    // An answered request settles its key: the next press is a new withdrawal.
    EXPECT_NE(sent[0].Header("Idempotency-Key"), sent[1].Header("Idempotency-Key"));
}

TEST_F(WithdrawFromHome, ATimedOutWithdrawalRetriedIsPaidOnce) {
    std::set<std::string> paid;
    int calls = 0;
    // Leaves the first request unanswered and accepts later ones. The set keeps distinct keys, so
    // two calls with one key show that the retry reused the key of the lost request.
    h.http().Route("POST", "/api/withdrawals/request", [&](const engine::http::Request& r) {
        paid.insert(r.Header("Idempotency-Key"));
        return ++calls == 1 ? Reply::Never() : Reply::Ok(R"({"success":true,"transaction_id":"WD78"})");
    });
    OpenFromHome();
    WithdrawAmount("2000");
    // Ten seconds are still inside the request's 20-second limit, so the screen must go on waiting
    // with its button disabled. The 15 seconds added below bring the total to 25 and pass the
    // limit.
    h.RunFor(10);
    EXPECT_TRUE(GameObject::Find("WithdrawLoading"));
    EXPECT_FALSE(w->withdrawButton->interactable());
    h.RunFor(15);
    EXPECT_FALSE(GameObject::Find("WithdrawLoading"));
    EXPECT_NE(Alert().find("will not be paid twice"), std::string::npos) << Alert();
    GameObject::Find("AlertWindow")->SetActive(false);
    EXPECT_TRUE(w->withdrawButton->interactable());
    // The button is pressed without filling the form again, so the retry sends what the time-out
    // left in place.
    GameObject::Find("WithdrawButton")->GetComponent<engine::Button>()->onClick.Invoke();
    h.RunFor(1);
    // This reply carries no database_status, and the alert then says "Pending" with a capital; the
    // first test's "pending" came from the reply.
    EXPECT_EQ(Alert(), "Withdrawal request submitted. Status: Pending\nTransaction ID: WD78");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(paid.size(), 1u);
}

class WithdrawScreenshots : public WithdrawFromHome {
protected:
    void SetUp() override {
        WithdrawFromHome::SetUp();
        // The base SetUp only prepares data, and the scene loads later in OpenFromHome, so
        // rendering is still enabled before anything is built.
        engine::render::EnableFrameRendering(1080, 1920);
    }
    void TearDown() override { engine::render::DisableFrameRendering(); }

    // Lets the screen settle for 0.3 s, renders it, checks one pixel of the probe object against
    // the expected colour and saves the picture.
    void Save(const char* file, GameObject* probe, Color expected) {
        h.RunFor(0.3);
        auto frame = engine::render::RenderNow();
        ASSERT_TRUE(frame);
        ASSERT_NE(probe, nullptr);
        // The rectangle is measured with y upwards and pixel rows count downwards, hence the
        // subtraction from 1920. A box at y 100 with height 120 has its middle at 160, which is
        // row 1760.
        const auto r = engine::GetRectTransform(probe)->worldRect();
        // Beside the caption, inside the rounded corners.
        const Color c = frame->GetPixelColor(static_cast<int>(r.x + 24), static_cast<int>(1920 - (r.y + r.height / 2)));
        // Colour channels run from 0 to 1, so 0.08 allows a difference of about 20 steps out of
        // 255.
        EXPECT_NEAR(c.r, expected.r, 0.08f) << file;
        EXPECT_NEAR(c.g, expected.g, 0.08f) << file;
        EXPECT_NEAR(c.b, expected.b, 0.08f) << file;
        std::string error;
        EXPECT_TRUE(engine::SavePNG(*frame, testsupport::ScreenshotDir() / file, &error)) << error;
    }
};

TEST_F(WithdrawScreenshots, TheWithdrawalScreen) {
    OpenFromHome();
    w->bankDropdown->SetValue(1);
    w->SelectPaymentSystem("bkash_b");
    w->amount->SetText("2000");
    // 3 percent of 2000 is 60, which leaves 1940 for the player.
    EXPECT_EQ(w->feeExampleLabel->text(), "Fee 3% (60 BDT) \u00b7 You receive 1,940 BDT");
    EXPECT_TRUE(w->withdrawButton->interactable());
    ASSERT_TRUE(GameObject::Find("Method_rocket_p2p"));
    auto* tick = w->bkashBSelectedMark.get();
    ASSERT_TRUE(tick && tick->activeInHierarchy());
    Save("withdraw.png", GameObject::Find("WithdrawButton"), palette::kConfirm);
}

TEST_F(WithdrawScreenshots, TheAddBankForm) {
    OpenFromHome();
    // One account is saved, so the entry after it is the one that opens the form for a new bank.
    w->bankDropdown->SetValue(2);
    h.Frames(2);
    auto* form = engine::FindObjectOfType<UpdateBankDetails>();
    ASSERT_NE(form, nullptr);
    form->bankname->SetText("State Bank");
    form->accountnumber->SetText("301245678");
    form->reaccountnumber->SetText("301245678");
    form->holdername->SetText("Asha Rao");
    Save("add_bank_form.png", GameObject::Find("Submit"), palette::kConfirm);
}

}  // namespace
}  // namespace orvistar
