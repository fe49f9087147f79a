// The withdrawal screen: limits and fees per country, the checks of a press
// of Withdraw, the winnings as the back-end states them, one withdrawal per
// key across a retry after a time-out, the saved accounts with their
// dropdown and method slots, and the add-bank form.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/auth_session.h"
#include "app/ludo/game_manager.h"
#include "app/scenes/withdraw_screen.h"
#include "app/uikit/builder_kit.h"
#include "app/wallet/bank_withdraw.h"
#include "app/wallet/update_bank_details.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/selectable.h"
#include "tests/support/harness.h"
#include "tests/support/jwt.h"
#include "tests/support/reply_sequence.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

// The session clock stands still at this second, so the stored tokens, which expire at kNow +
// 3600, have an hour left throughout a test.
constexpr int64_t kNow = 1'700'000'000;
// The alert for the harness's own withdrawal reply, with its status "queued" and transaction T1.
// The tables also use it as a flag: a row that expects this text expects one request sent, and any
// other text expects none.
const char* kSubmitted = "Withdrawal request submitted. Status: queued\nTransaction ID: T1";
// The two accounts differ on purpose. The first has ten digits and is shown masked, the second has
// four and is shown whole. The default mark comes once as the number 0 and once as the text "1",
// and both forms must be read.
const char* kBanks =
    R"({"banks":[{"id":1,"bank_name":"City Bank","account_number":"1234567890","ifsc_code":"CITY0001","account_holder":"Asha Rao","is_default":0},)"
    R"({"id":2,"bank_name":"Dutch Bangla","account_number":"9876","ifsc_code":"","account_holder":"Asha Rao","is_default":"1"}]})";

// Both arguments are pasted in as raw JSON. The first is a comma-separated list of quoted method
// names, or nothing for an empty list. The second holds further top-level members, and its comma
// is added only when it isn't empty.
std::string Options(const std::string& withdrawal, const std::string& extra = "") {
    return R"({"success":true,"payment_systems":["x"],"withdrawal_systems":[)" + withdrawal + "]" +
           (extra.empty() ? "" : "," + extra) + "}";
}

// wincoin is raw JSON, so a caller picks text with R"("800")" or a number with 1000.00. The wallet
// total stays at 90000, above every amount the tests withdraw, so a check that read the wallet
// instead of the winnings would let too much through and fail the test.
std::string Winnings(const std::string& wincoin, const std::string& playerid = "1042") {
    return R"({"playerdata":[{"playerid":")" + playerid + R"(","totalcoin":"90000","wincoin":)" + wincoin + "}]}";
}

// A signed-in player with working answers for every call of a withdrawal. A test changes one
// condition by routing the same path again or overwriting a preference before the step that uses
// it. The tables build a new one per row, so no alert, choice or pending key carries over.
struct WithdrawApp {
    testsupport::Harness h;
    WithdrawScreenObjects s;
    Bankwithdraw* w = nullptr;
    GameObject* canvas = nullptr;

    WithdrawApp() {
        h.On([&] {
            AuthSession::SetUtcClock([] { return kNow; });
            // The session is stored under two keys, and the tests hold the calls to them
            // separately: the winnings check carries "JWT", while the bank list and the add-bank
            // call carry "token".
            Prefs::SetString("JWT", testsupport::JwtExpiringAt(kNow + 3600));
            Prefs::SetString("token", testsupport::JwtExpiringAt(kNow + 3600));
            Prefs::SetString("PID", "1042");
            Prefs::SetString("g_email", "asha@example.com");
        });
        h.http().Route("GET", "api/player/banks", Reply::Ok(kBanks));
        // Winnings of 50000 cover the largest amount the tables submit, 45678, so this check stops
        // a withdrawal only where a test replaces the answer.
        h.http().Route("POST", "api/player/details", Reply::Ok(Winnings(R"("50000")")));
        // The withdrawal request carries this token, not the player's own session token.
        h.http().Route("POST", "/api/auth/token", Reply::Ok(R"({"success":true,"access_token":"gw-token-3"})"));
        h.http().Route("POST", "/api/withdrawals/request",
                       Reply::Ok(R"({"success":true,"withdrawal":{"transaction_id":"T1","status":"queued"}})"));
    }
    // The country and the payment options are set before the panel is shown, because the 0.3
    // seconds afterwards are when the screen loads its accounts and methods. A second call builds
    // a second screen and points s, w and canvas at it, so the caller must destroy the old canvas
    // first.
    void Open(const std::string& country, const std::string& options) {
        Prefs::SetString("country_code", country);
        h.http().Route("GET", "api/payment-options", Reply::Ok(options));
        auto [root, page] = kit::MakePortraitPage();
        canvas = root;
        s = BuildWithdrawScreen(page);
        w = s.screen;
        s.panel->SetActive(true);
        h.RunFor(0.3);
    }
    // The first saved account, the method and the amount.
    void Choose(const std::string& method, const std::string& amount) {
        // Entry 0 of the dropdown is the prompt, so saved accounts count from 1.
        w->OnBankSelected(1);
        w->SelectPaymentSystem(method);
        w->amount->SetText(amount);
    }
    // The screen of a player in BD offered bKash alone.
    void OpenBD() { Open("BD", Options(R"("bkash_b")")); }
    // The first account, bKash and the amount, a press of Withdraw and the
    // clock run on for the answer (or its time-out).
    void Withdraw(const std::string& amount = "1000", double seconds = 1) {
        // The whole form is filled in anew on each call. A retry therefore works after the test
        // has changed the fields, and a next withdrawal works after a success has cleared them.
        Choose("bkash_b", amount);
        w->WithdrawNow();
        // One second is enough for routed answers. Tests in which an answer is lost pass 20 or 25
        // so that the time-out is reached.
        h.RunFor(seconds);
    }
    // A hidden alert reads as empty, so text left over from an earlier press can't pass for a new
    // one.
    std::string Alert() const { return s.alert->activeSelf() ? w->alerttext->text() : ""; }
    std::string Hint() const { return w->amountHintLabel->text(); }
    // The marker keeps a hidden fee line apart from one that is shown but empty.
    std::string Fee() const {
        return w->feeExampleLabel->gameObject()->activeSelf() ? w->feeExampleLabel->text() : "(hidden)";
    }
    int Sent() { return h.http().Count("POST", "/api/withdrawals/request"); }
};

// Of two bounds the tighter one holds: a method range of 500 to 25,000 with a country maximum of
// 20,000 gives 500 to 20,000, and with a country minimum of 1,000 gives 1,000 to 25,000. Fees drop
// the fraction: 3% of 999 is 29.97, charged as 29, which leaves 970. A fee stated as 2.3% must
// still give 23 on 1000; arithmetic that landed a hair below would be cut to 22.
TEST(Withdraw, LimitsAndFeesPerCountry) {
    struct Case {
        const char* what;
        const char* country;
        const char* methods;
        // Raw JSON members for the limits and the stated fees. When empty, the amount has no
        // bounds and the fee is the country's own, as with 4% for PK.
        const char* extra;
        const char* method;
        const char* amount;
        const char* hint;
        // With a whole amount this is the fee and the remainder. Without one, including "12.5", it
        // is an example worked on the minimum, or on 1000 when there is none: 500 at 4% leaves
        // 480.
        const char* fee;
        const char* alert;  // after Withdraw; null: not pressed
    } cases[] = {
        {"PK's fixed fee", "PK", R"("easypaisa")", "", "easypaisa", "1000", "Enter Amount (PKR)",
         "Fee 4% (40 PKR) \u00b7 You receive 960 PKR", kSubmitted},
        {"no amount: the example at 1000", "PK", R"("easypaisa")", "", "easypaisa", "", "Enter Amount (PKR)",
         "Example: On a 1,000 PKR withdraw, 960 PKR will be credited to your game.", "Please enter withdrawal amount."},
        {"no amount: the example at the least amount", "IN", R"("imps")",
         R"("limits":{"withdrawal":{"imps":{"min":500,"max":25000}}})", "imps", "",
         "Enter Amount ( 500 INR - 25,000 INR )",
         "Example: On a 500 INR withdraw, 480 INR will be credited to your game.", nullptr},
        {"BD nagad_b", "BD", R"("nagad_b","bkash_b")", "", "nagad_b", "1000", "Enter Amount (BDT)",
         "Fee 4% (40 BDT) \u00b7 You receive 960 BDT", nullptr},
        {"BD bkash_b, remainder dropped", "BD", R"("nagad_b","bkash_b")", "", "bkash_b", "999", "Enter Amount (BDT)",
         "Fee 3% (29 BDT) \u00b7 You receive 970 BDT", nullptr},
        {"country maximum below the method's", "IN", R"("imps")",
         R"("limits":{"withdrawal":{"imps":{"min":500,"max":25000}}},"country_limits":{"max_withdraw":20000},"gateway_fees":{"imps":{"withdrawal_fee_percent":2.5}})",
         "imps", "21000", "Enter Amount ( 500 INR - 20,000 INR )", "Fee 2.5% (525 INR) \u00b7 You receive 20,475 INR",
         "Maximum withdrawal amount is 20000"},
        {"country minimum above the method's", "IN", R"("imps")",
         R"("limits":{"withdrawal":{"imps":{"min":500,"max":25000}}},"country_limits":{"min_withdraw":1000})", "imps",
         "800", "Enter Amount ( 1,000 INR - 25,000 INR )", "Fee 4% (32 INR) \u00b7 You receive 768 INR",
         "Minimum withdrawal amount is 1000"},
        {"a stated fee of 2.3 % on 1000 is 23", "IN", R"("imps")",
         R"("gateway_fees":{"imps":{"withdrawal_fee_percent":"2.3"}})", "imps", "1000", "Enter Amount (INR)",
         "Fee 2.3% (23 INR) \u00b7 You receive 977 INR", kSubmitted},
        {"no bounds: any amount passes", "IN", R"("imps")", "", "imps", "45678", "Enter Amount (INR)",
         "Fee 4% (1,827 INR) \u00b7 You receive 43,851 INR", kSubmitted},
        {"decimals are not a whole amount", "IN", R"("imps")", "", "imps", "12.5", "Enter Amount (INR)",
         "Example: On a 1,000 INR withdraw, 960 INR will be credited to your game.",
         "Please enter a valid withdrawal amount."},
        {"no fee for the country", "US", R"("wire")", "", "wire", "100", "Enter Amount (INR)", "(hidden)", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WithdrawApp app;
        app.h.On([&] {
            app.Open(c.country, Options(c.methods, c.extra));
            app.Choose(c.method, c.amount);
            // The hint and the fee are read before the press, because a successful withdrawal
            // clears the form they are computed from.
            EXPECT_EQ(app.Hint(), c.hint);
            EXPECT_EQ(app.Fee(), c.fee);
            // This leaves only the lambda; the loop goes on with the next row.
            if (!c.alert) return;
            app.w->WithdrawNow();
            app.h.RunFor(1);
            EXPECT_EQ(app.Alert(), c.alert);
            EXPECT_EQ(app.Sent(), std::string(c.alert) == kSubmitted ? 1 : 0);
        });
    }
}

// Each step supplies just what the previous alert asked for, so the alerts show the order of the
// checks: amount present, amount valid, account, method. WithdrawNow is called directly, so the
// checks must hold even while the button is disabled.
TEST(Withdraw, ThePressChecksComeInOrderAndTheButtonFollowsThem) {
    WithdrawApp app;
    app.h.On([&] {
        app.Open("IN", Options(R"("imps")", R"("limits":{"withdrawal":{"imps":{"min":500,"max":25000}}})"));
        auto* w = app.w;
        // The old alert is hidden first, so the returned text belongs to this press. The clock
        // isn't run, which means these checks must answer at once, before any reply could arrive.
        auto press = [&] {
            app.s.alert->SetActive(false);
            w->WithdrawNow();
            return app.Alert();
        };
        EXPECT_EQ(press(), "Please enter withdrawal amount.");
        w->amount->SetText("abc");
        EXPECT_EQ(press(), "Please enter a valid withdrawal amount.");
        // Eleven digits are too many for a 32-bit integer. The amount must be refused as invalid,
        // not wrapped round into some other number.
        w->amount->SetText("99999999999");
        EXPECT_EQ(press(), "Please enter a valid withdrawal amount.");
        w->amount->SetText("1000");
        EXPECT_EQ(press(), "Please select bank account.");
        EXPECT_FALSE(w->withdrawButton->interactable());
        w->OnBankSelected(1);
        EXPECT_EQ(press(), "Please select withdrawal method.");
        // A missing method is reported twice, in the alert and beside the method list. The second
        // text stays until a method is chosen.
        EXPECT_EQ(w->paymentMethodErrorText->text(), "Select withdrawal method.");
        EXPECT_FALSE(w->withdrawButton->interactable());
        w->SelectPaymentSystem("imps");
        EXPECT_EQ(w->paymentMethodErrorText->text(), "");
        EXPECT_TRUE(w->withdrawButton->interactable());
        // An amount under the minimum of 500 disables the button as it is typed, without a press.
        w->amount->SetText("400");
        EXPECT_FALSE(w->withdrawButton->interactable());
        EXPECT_EQ(app.Sent(), 0);
    });
}

// Every row asks for 1000. Winnings of 999.99 must not be rounded up to reach it, while 1000.00 is
// exactly enough. A reply that lacks the figure, names another player or doesn't arrive is a
// failed check, not a pass, and the player is told to try again.
TEST(Withdraw, TheWinningsAreTheBackEndsFigureAndTheCheckIsNeverSkipped) {
    struct Case {
        const char* what;
        Reply details;
        const char* alert;
    } cases[] = {
        {"winnings below the amount, wallet above it", Reply::Ok(Winnings(R"("800")")),
         "You don't have enough win balance."},
        {"winnings as a number with decimals", Reply::Ok(Winnings("1000.00")), kSubmitted},
        {"winnings just short", Reply::Ok(Winnings(R"("999.99")")), "You don't have enough win balance."},
        {"no winnings in the reply", Reply::Ok(R"({"playerdata":[{"playerid":"1042"}]})"),
         "Could not check your win balance. Please try again."},
        {"another player's card", Reply::Ok(Winnings(R"("50000")", "77")),
         "Could not check your win balance. Please try again."},
        {"the check fails", Reply::ConnectionFailure(), "Could not check your win balance. Please try again."},
        {"the check never answers", Reply::Never(), "Could not check your win balance. Please try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WithdrawApp app;
        app.h.On([&] {
            // Both cached figures would cover the 1000 asked for, so falling back on either after
            // a failed check would send a request and break the row.
            Prefs::SetString("wincoin", "99999");  // a stale figure cached earlier
            Prefs::SetInt("WIN_COINS", 99999);  // perhaps another account's
            app.h.http().Route("POST", "api/player/details", c.details);
            app.OpenBD();
            // Twenty seconds take the row whose check gets no answer past its time-out; the other
            // rows are finished long before.
            app.Withdraw("1000", 20);
            EXPECT_EQ(app.Alert(), c.alert);
            EXPECT_EQ(app.Sent(), std::string(c.alert) == kSubmitted ? 1 : 0);
            // This must be reset on every way out, failures included, because a press is ignored
            // while a submission is under way.
            EXPECT_FALSE(app.w->isSubmitting);
            EXPECT_FALSE(app.w->loadingPopup->activeSelf());
            const auto check = app.h.http().RequestsTo("api/player/details");
            // Exactly one check per press, without silent repeats. The assertion also guards the
            // indexing below.
            ASSERT_EQ(check.size(), 1u);
            EXPECT_EQ(check[0].Field("playerid").value_or(""), "1042");
            EXPECT_EQ(check[0].Header("Authorization"), "Bearer " + Prefs::GetString("JWT"));
        });
    }
}

// The back-end pays once per key: a key it has seen answers the first reply.
struct Gateway {
    std::map<std::string, std::string> paid;  // key -> body sent
    // How many requests go unanswered before replies begin. Those requests are still recorded as
    // paid, which is the case a retry has to survive.
    int answersLost = 1;

    engine::http::FakeClient::Handler Handler() {
        // The handler keeps a pointer to this object, so the Gateway must exist for as long as
        // requests are made.
        return [this](const engine::http::Request& r) {
            const std::string key = r.Header("Idempotency-Key");
            // Recorded before the answer is dropped, and only the first body for a key is kept. A
            // retry with a changed body would not alter what was paid.
            if (!paid.count(key)) paid[key] = r.body.value_or("");
            if (answersLost > 0) {
                --answersLost;
                return Reply::Never();
            }
            // Here the transaction and status sit at the top level, the status as database_status,
            // while the harness's reply nests both under "withdrawal". The screen has to read
            // either form.
            return Reply::Ok(R"({"success":true,"transaction_id":"T9","database_status":"pending"})");
        };
    }
};

// A time-out leaves it unknown whether the money was paid, so the key is kept and the same figures
// are sent under it again. Two requests then arrive but one withdrawal is recorded. The key is
// dropped only once an answer has come.
TEST(Withdraw, ARetryAfterATimeOutIsOneWithdrawalOfTheAmountChecked) {
    WithdrawApp app;
    Gateway gateway;
    app.h.On([&] {
        app.h.http().Route("POST", "/api/withdrawals/request", gateway.Handler());
        app.Open("BD", Options(R"("bkash_b","nagad_b")"));
        app.Choose("bkash_b", "1000");
        app.w->WithdrawNow();
        // Two frames get the submission going but stay far short of the time-out, so the changes
        // below fall in the middle of it.
        app.h.Frames(2);
        // Typed and picked while the request runs: not what is sent.
        app.w->amount->SetText("5000");
        app.w->SelectPaymentSystem("nagad_b");
        app.w->WithdrawNow();  // ignored while under way
        app.h.RunFor(25);
        EXPECT_EQ(app.Alert(),
                  "No answer came in time. Press Withdraw again to retry this withdrawal; it will not be paid twice.");
        // The time-out leaves the key pending; without it the next press would count as a new
        // withdrawal.
        EXPECT_FALSE(app.w->pendingRequestId().empty());

        // This puts bkash_b and 1000 back in place of the 5000 and nagad_b entered above, so the
        // figures match the pending withdrawal again.
        app.Withdraw();
        EXPECT_EQ(app.Alert(), "Withdrawal request submitted. Status: pending\nTransaction ID: T9");
        const auto sent = app.h.http().RequestsTo("/api/withdrawals/request");
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(gateway.paid.size(), 1u);
        const std::string key = sent[0].Header("Idempotency-Key");
        EXPECT_EQ(sent[1].Header("Idempotency-Key"), key);
        EXPECT_EQ(key.size(), 32u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(sent[0].Header("Authorization"), "Bearer gw-token-3");
        // This is the body of the first request, which must still say 1000 and bkash_b, the values
        // at the moment of the press.
        const auto body = engine::json::Parse(gateway.paid[key]).value;
        EXPECT_EQ(body["amount"].AsDecimalText(), "1000");
        EXPECT_EQ(body["payment_method"].AsString(), "bkash_b");
        // The key travels twice, in the header and in the body, and the two must agree.
        EXPECT_EQ(body["request_id"].AsString(), key);
        // The full number is sent; masking is for display only.
        EXPECT_EQ(body["account_number"].AsString(), "1234567890");
        EXPECT_EQ(body["ifsc_code"].AsString(), "CITY0001");
        EXPECT_EQ(app.w->pendingRequestId(), "");

        // A success clears the form; the next withdrawal has a key of its own.
        EXPECT_EQ(app.w->amount->text(), "");
        EXPECT_TRUE(app.w->selectedAccountNumber.empty());
        EXPECT_TRUE(app.w->selectedPaymentSystem.empty());
        EXPECT_EQ(app.w->bankDropdown->value(), 0);
        // The figures are the same as before, yet this is a new withdrawal, because the success
        // ended the pending one. Matching figures alone don't reuse a key.
        app.Withdraw();
        EXPECT_EQ(gateway.paid.size(), 2u);
        EXPECT_NE(app.h.http().RequestsTo("/api/withdrawals/request").back().Header("Idempotency-Key"), key);
    });
}

// The pending key belongs to the figures it was made for. Sending 1200 under the key of the 1000
// would get the first withdrawal's answer back and the 1200 would not be paid.
TEST(Withdraw, AnotherAmountAfterATimeOutIsAnotherWithdrawal) {
    WithdrawApp app;
    Gateway gateway;
    app.h.On([&] {
        app.h.http().Route("POST", "/api/withdrawals/request", gateway.Handler());
        app.OpenBD();
        app.Withdraw("1000", 25);
        app.Withdraw("1200");
        const auto sent = app.h.http().RequestsTo("/api/withdrawals/request");
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_NE(sent[0].Header("Idempotency-Key"), sent[1].Header("Idempotency-Key"));
    });
}

TEST(Withdraw, TheRetryKeepsItsKeyWhenTheScreenIsBuiltAnewButNotForAnotherPlayer) {
    WithdrawApp app;
    Gateway gateway;
    // Two answers are lost, one for the first screen and one for the rebuilt screen, so the
    // withdrawal is still pending when the player changes.
    gateway.answersLost = 2;
    app.h.On([&] {
        app.h.http().Route("POST", "/api/withdrawals/request", gateway.Handler());
        app.OpenBD();
        app.Withdraw("1000", 25);
        // Home is rebuilt after a match: a new screen, the same withdrawal.
        engine::Destroy(app.canvas);
        app.h.Frames(1);
        // The key has to be kept outside the screen object, since the one that made it has been
        // destroyed.
        app.OpenBD();
        app.Withdraw("1000", 25);
        // Another player signs in on the device: the same figures are another withdrawal.
        Prefs::SetString("PID", "2077");
        // The winnings reply must name the new player. Otherwise the check would refuse it as
        // another player's card and no third request would be sent.
        app.h.http().Route("POST", "api/player/details", Reply::Ok(Winnings(R"("50000")", "2077")));
        app.Withdraw();
        const auto sent = app.h.http().RequestsTo("/api/withdrawals/request");
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].Header("Idempotency-Key"), sent[1].Header("Idempotency-Key"));
        EXPECT_NE(sent[1].Header("Idempotency-Key"), sent[2].Header("Idempotency-Key"));
        // Three requests make two withdrawals: the first player's, sent twice, and the second
        // player's.
        EXPECT_EQ(gateway.paid.size(), 2u);
    });
}

// A message in the reply is shown to the player, whether nested or at the top level. Without one
// the text depends on the failure: an HTTP error gives "failed", an unreadable 200 gives
// "unsuccessful". A bare success shows the status "Pending" and no transaction line.
TEST(Withdraw, RefusalsAndFailures) {
    struct Case {
        const char* what;
        Reply reply;
        const char* alert;
    } cases[] = {
        {"gateway message", Reply::Status(422, R"({"vantrix_response":{"message":"Limit exceeded"}})"),
         "Limit exceeded"},
        {"back-end message",
         Reply::Status(422, R"({"status":false,"message":"Your winnings are less than this amount."})"),
         "Your winnings are less than this amount."},
        {"error page", Reply::Status(500, "<html>"), "Withdrawal request failed. Please try again."},
        {"refused with a message", Reply::Ok(R"({"success":false,"message":"Account blocked"})"), "Account blocked"},
        {"not JSON", Reply::Ok("not json"), "Withdrawal request unsuccessful."},
        {"success alone", Reply::Ok(R"({"success":true})"), "Withdrawal request submitted. Status: Pending"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WithdrawApp app;
        app.h.On([&] {
            app.h.http().Route("POST", "/api/withdrawals/request", c.reply);
            app.OpenBD();
            app.Withdraw();
            EXPECT_EQ(app.Alert(), c.alert);
            EXPECT_FALSE(app.w->isSubmitting);
            // Any answer ends the withdrawal, even a refusal or an error page, so the next press
            // gets a new key. Only a missing answer keeps the old one.
            EXPECT_EQ(app.w->pendingRequestId(), "");
        });
    }
}

// An e-mail of blanks counts as missing. An HTTP refusal, a success of false and an empty token
// all end in the same alert, so an empty token is not sent on to the gateway.
TEST(Withdraw, NothingIsSentWithoutThePlayerOrTheGatewayToken) {
    struct Case {
        const char* what;
        const char* pid;
        const char* email;
        Reply token;
        const char* alert;
    } cases[] = {
        {"no player id", "", "asha@example.com", Reply::Ok(R"({"success":true,"access_token":"t"})"),
         "Missing player ID."},
        {"no e-mail", "1042", " ", Reply::Ok(R"({"success":true,"access_token":"t"})"), "Missing user email."},
        {"token refused", "1042", "asha@example.com", Reply::Status(401, "{}"), "Vantrix token missing."},
        {"token not granted", "1042", "asha@example.com", Reply::Ok(R"({"success":false})"), "Vantrix token missing."},
        {"token empty", "1042", "asha@example.com", Reply::Ok(R"({"success":true,"access_token":""})"),
         "Vantrix token missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WithdrawApp app;
        app.h.On([&] {
            Prefs::SetString("PID", c.pid);
            Prefs::SetString("g_email", c.email);
            app.h.http().Route("POST", "/api/auth/token", c.token);
            app.OpenBD();
            app.Withdraw();
            EXPECT_EQ(app.Alert(), c.alert);
            EXPECT_EQ(app.Sent(), 0);
            EXPECT_FALSE(app.w->isSubmitting);
            // The form is still filled in, so the player can press again once the cause is gone.
            EXPECT_TRUE(app.w->withdrawButton->interactable());
        });
    }
}

// The default account is shown on the card but isn't chosen for the withdrawal; the player still
// has to pick one. Picking the prompt or the add entry clears an earlier pick, so no account stays
// selected behind a dropdown that doesn't show it.
TEST(Withdraw, SavedAccountsMethodsAndTheirSlots) {
    WithdrawApp app;
    app.h.On([&] {
        app.Open("BD", Options(R"("bkash_b","rocket_p2p")"));
        auto* dropdown = app.w->bankDropdown.get();
        // The prompt, two accounts and the add entry.
        ASSERT_EQ(dropdown->options.size(), 4u);
        EXPECT_EQ(dropdown->options[0].text, "Select bank account");
        EXPECT_EQ(dropdown->options[1].text, "City Bank - XXXX7890");
        EXPECT_EQ(dropdown->options[2].text, "Dutch Bangla - 9876  Default");
        EXPECT_EQ(dropdown->options[3].text, "+ Add Bank Account");
        EXPECT_EQ(app.w->bankname->text(), "Dutch Bangla");
        EXPECT_EQ(app.w->ac_no->text(), "9876");
        // Showing the default on the card must not fill in the withdrawal.
        EXPECT_TRUE(app.w->selectedAccountNumber.empty());
        EXPECT_TRUE(app.w->VerifiedWindow->activeSelf());
        EXPECT_FALSE(app.w->BankVerifyBtn->activeSelf());
        EXPECT_EQ(app.h.http().RequestsTo("api/player/banks").at(0).Header("Authorization"),
                  "Bearer " + Prefs::GetString("token"));

        app.w->OnBankSelected(2);
        EXPECT_EQ(app.w->selectedBankName, "Dutch Bangla");
        EXPECT_EQ(app.w->selectedAccountHolder, "Asha Rao");
        app.w->OnBankSelected(0);
        EXPECT_TRUE(app.w->selectedBankName.empty());
        // The last entry opens the add-bank window on the next frame.
        app.w->OnBankSelected(2);
        app.w->OnBankSelected(3);
        EXPECT_TRUE(app.w->selectedBankName.empty());
        EXPECT_FALSE(app.s.addBankWindow->activeSelf());
        app.h.Frames(2);
        EXPECT_TRUE(app.s.addBankWindow->activeSelf());
        // The dropdown is back on the prompt, as the add entry isn't an account.
        EXPECT_EQ(dropdown->value(), 0);

        // bkash_b stays, the other five hide, rocket_p2p takes nagad_b's slot.
        EXPECT_TRUE(app.w->bkashBSelectedMark->parent()->activeSelf());
        EXPECT_FALSE(app.w->nagadBSelectedMark->parent()->activeSelf());
        EXPECT_FALSE(app.w->upaySelectedMark->parent()->activeSelf());
        // A method without a slot of its own gets a row named "Method_" plus its system name. The
        // position of the hidden slot can still be read for the comparison.
        auto* row = GameObject::FindIncludingInactive("Method_rocket_p2p");
        ASSERT_NE(row, nullptr);
        const auto* slot = engine::GetRectTransform(app.w->nagadBSelectedMark->parent());
        EXPECT_EQ(engine::GetRectTransform(row)->anchoredPosition().x, slot->anchoredPosition().x);
        EXPECT_EQ(engine::GetRectTransform(row)->anchoredPosition().y, slot->anchoredPosition().y);
        EXPECT_EQ(row->GetComponentInChildren<engine::Text>(true)->text(), "Rocket P2P");
        row->GetComponent<engine::Button>()->onClick.Invoke();
        EXPECT_EQ(app.w->selectedPaymentSystem, "rocket_p2p");
        EXPECT_TRUE(row->FindChild("SelectedMark")->activeSelf());
        EXPECT_FALSE(app.w->bkashBSelectedMark->activeSelf());
    });
}

// An empty method list is an answer: the slots hide and a message says so. A failed call is not,
// and the built-in slots stay. For accounts, a failed list leaves just the prompt and the add
// entry, and the verify button replaces the verified window.
TEST(Withdraw, MethodListsAndAccountListsThatFailOrAreEmpty) {
    WithdrawApp empty;
    empty.h.On([&] {
        empty.Open("BD", Options(""));
        EXPECT_EQ(empty.w->paymentMethodErrorText->text(), Bankwithdraw::NoWithdrawMethodsMessage);
        for (auto* mark : {empty.w->bkashBSelectedMark.get(), empty.w->upaySelectedMark.get()})
            EXPECT_FALSE(mark->parent()->activeSelf());
    });
    WithdrawApp failed;
    failed.h.On([&] {
        failed.h.http().Route("GET", "api/player/banks", Reply::Status(500));
        failed.Open("BD", R"({"success":false})");
        for (auto* mark : {failed.w->bkashBSelectedMark.get(), failed.w->upaySelectedMark.get()})
            EXPECT_TRUE(mark->parent()->activeSelf());
        const auto& options = failed.w->bankDropdown->options;
        ASSERT_EQ(options.size(), 2u);
        EXPECT_EQ(options[1].text, "+ Add Bank Account");
        EXPECT_TRUE(failed.w->BankVerifyBtn->activeSelf());
        EXPECT_FALSE(failed.w->VerifiedWindow->activeSelf());
    });
    // Neither JSON true nor the text "yes" counts as a default mark, unlike 1 and "1". The HBL
    // entry therefore has no "Default" label, and the card falls back to the first account instead
    // of taking MCB.
    WithdrawApp noDefault;
    noDefault.h.On([&] {
        noDefault.h.http().Route(
            "GET", "api/player/banks",
            Reply::Ok(R"({"banks":[{"id":4,"bank_name":"HBL","account_number":"55550001","is_default":true},)"
                      R"({"id":5,"bank_name":"MCB","account_number":"66660002","is_default":"yes"}]})"));
        noDefault.Open("PK", Options(R"("jazzcash")"));
        EXPECT_EQ(noDefault.w->bankname->text(), "HBL");
        EXPECT_EQ(noDefault.w->ac_no->text(), "XXXX0001");
        EXPECT_EQ(noDefault.w->bankDropdown->options[1].text, "HBL - XXXX0001");
    });
}

// The bank code is required in IN, but BD accepts an empty one and PK a code of two characters
// that IN refuses. Spaces round the repeated number are ignored, so " 1234567 " matches while "
// 1234568" doesn't. A number of four digits is too short.
TEST(Withdraw, TheAddBankFormChecksWhatIsTyped) {
    struct Case {
        const char* country;
        const char* bank;
        const char* number;
        const char* again;
        const char* code;
        const char* holder;
        const char* alert;
    } cases[] = {
        {"IN", "SBI", "1234567", "1234567", "", "Asha", "Please fill all details..!"},
        {"IN", "SBI", "1234567", "1234567", "SBIN01", "  ", "Please fill all details..!"},
        {"BD", "", "1234567", "1234567", "", "Asha", "Please fill all details..!"},
        {"IN", "SBI", "1234567", " 1234568", "SBIN01", "Asha", "Account numbers not matched..!"},
        {"IN", "SBI", "1234", "1234", "SBIN01", "Asha", "Please enter valid Account Number..!"},
        {"IN", "SBI", "1234567", "1234567", "SB", "Asha", "Please enter valid Bank Code / Branch Code..!"},
        {"IN", "SBI", "1234567", " 1234567 ", "SBIN01", "Asha", "Bank account added"},
        {"BD", "City", "1234567", "1234567", "", "Asha", "Bank account added"},
        {"PK", "HBL", "1234567", "1234567", "HB", "Asha", "Bank account added"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.country) + " " + c.alert);
        WithdrawApp app;
        app.h.On([&] {
            app.h.http().Route("POST", "api/player/banks/add",
                               Reply::Ok(R"({"status":true,"message":"Bank account added"})"));
            app.Open(c.country, Options(R"("bkash_b")"));
            app.w->OpenAddBankWindow();
            auto* f = app.s.addBank;
            f->bankname->SetText(c.bank);
            f->accountnumber->SetText(c.number);
            f->reaccountnumber->SetText(c.again);
            f->ifsc->SetText(c.code);
            f->holdername->SetText(c.holder);
            f->UpdateBank();
            app.h.RunFor(0.5);
            EXPECT_EQ(f->AlertText->text(), c.alert);
            const bool sent = std::string(c.alert) == "Bank account added";
            EXPECT_EQ(app.h.http().Count("POST", "api/player/banks/add"), sent ? 1 : 0);
            if (!sent) return;
            const auto r = app.h.http().RequestsTo("api/player/banks/add").at(0);
            EXPECT_EQ(r.Field("playerid").value_or("?"), "1042");
            EXPECT_EQ(r.Field("ac_no").value_or("?"), "1234567");
            // The "?" stands for a field that wasn't sent. The BD row expects an empty code, and
            // with "" as the fallback a missing field would go unnoticed.
            EXPECT_EQ(r.Field("ifsc").value_or("?"), c.code);
            EXPECT_EQ(r.Header("Authorization"), "Bearer " + Prefs::GetString("token"));
            // A successful add leaves its traces in three places: this preference, the account
            // number in GameManager and the closed window. The refusals in the next test check
            // that none of them changes.
            EXPECT_EQ(Prefs::GetString("Bank2"), "1");
            EXPECT_EQ(GameManager::Instance().ac_no.value_or(""), "1234567");
            EXPECT_FALSE(app.s.addBankWindow->activeSelf());
        });
    }
}

// After an add the screen fetches the list again, which is how the new account gets into the
// dropdown. A refused add fetches nothing and leaves the window open with what was typed.
TEST(Withdraw, AnAddedAccountCanBePickedAndARefusedAddIsAFailure) {
    WithdrawApp app;
    app.h.On([&] {
        app.h.http().Route(
            "GET", "api/player/banks",
            testsupport::ReplySequence(
                {Reply::Ok(R"({"banks":[]})"),
                 Reply::Ok(
                     R"({"banks":[{"id":9,"bank_name":"City Bank","account_number":"1234567","is_default":1}]})")}));
        // A reply with neither "status" nor "success" counts as success and gets the stock text;
        // only an explicit false refuses.
        app.h.http().Route("POST", "api/player/banks/add", Reply::Ok("{}"));
        app.OpenBD();
        EXPECT_TRUE(app.w->BankVerifyBtn->activeSelf());
        app.w->OpenAddBankWindow();
        auto* f = app.s.addBank;
        // One value serves all four fields: it is long enough for an account number and makes the
        // two numbers match. The code stays empty, which BD allows.
        for (auto* field : {f->bankname.get(), f->accountnumber.get(), f->reaccountnumber.get(), f->holdername.get()})
            field->SetText("1234567");
        f->UpdateBank();
        app.h.RunFor(0.5);
        EXPECT_EQ(f->AlertText->text(), "Bank details updated.");
        EXPECT_EQ(app.h.http().Count("GET", "api/player/banks"), 2);
        ASSERT_EQ(app.w->bankDropdown->options.size(), 3u);
        EXPECT_EQ(app.w->bankDropdown->options[1].text, "City Bank - XXXX4567  Default");
        EXPECT_TRUE(app.w->VerifiedWindow->activeSelf());
    });
    struct Case {
        const char* what;
        Reply reply;
        const char* alert;
    } refusals[] = {
        {"status false", Reply::Ok(R"({"status":false,"message":"Duplicate account"})"), "Duplicate account"},
        {"success false", Reply::Ok(R"({"success":false})"), "Bank update failed. Please try again."},
        {"HTTP error", Reply::Status(422, R"({"status":false,"message":"This account is already saved."})"),
         "Bank update failed. Please try again."},
        {"no token", Reply::Ok("{}"), "Login token missing. Please login again."},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        WithdrawApp refused;
        refused.h.On([&] {
            refused.h.http().Route("POST", "api/player/banks/add", c.reply);
            refused.OpenBD();
            // The token is blanked after the screen has opened, so the first list load still has a
            // valid one and only the add is affected. A blank token counts as none.
            if (std::string(c.what) == "no token") Prefs::SetString("token", " ");
            refused.w->OpenAddBankWindow();
            auto* f = refused.s.addBank;
            for (auto* field :
                 {f->bankname.get(), f->accountnumber.get(), f->reaccountnumber.get(), f->holdername.get()})
                field->SetText("1234567");
            f->UpdateBank();
            refused.h.RunFor(0.5);
            EXPECT_EQ(f->AlertText->text(), c.alert);
            EXPECT_FALSE(Prefs::HasKey("Bank2"));
            EXPECT_FALSE(GameManager::Instance().ac_no.has_value());
            EXPECT_TRUE(refused.s.addBankWindow->activeSelf());
            // The one request is from opening the screen.
            EXPECT_EQ(refused.h.http().Count("GET", "api/player/banks"), 1);
        });
    }
}

// Up to four digits are shown as they are. Longer numbers become XXXX and the last four, so five
// digits and ten give text of the same length and the real length doesn't show.
TEST(Withdraw, MaskedNumbers) {
    EXPECT_EQ(Bankwithdraw::MaskAccountNumber(""), "");
    EXPECT_EQ(Bankwithdraw::MaskAccountNumber("1234"), "1234");
    EXPECT_EQ(Bankwithdraw::MaskAccountNumber("12345"), "XXXX2345");
    EXPECT_EQ(Bankwithdraw::MaskAccountNumber("1234567890"), "XXXX7890");
}

}  // namespace
}  // namespace orvistar
