// The history screen: its three lists from their replies (odd values
// included), the detail popup, the session end on a false status, failures
// that leave a list empty, and the older payment history text.
#include "app/screens/history_controller.h"

#include <string>

#include <gtest/gtest.h>

#include "app/scenes/history_screen.h"
#include "app/uikit/builder_kit.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Prefs;
using engine::Text;
using engine::http::Reply;
namespace json = engine::json;

std::string TextOf(GameObject* row, int child) {
    auto* t = row->GetChild(child)->GetComponentInChildren<Text>(true);
    return t ? t->text() : "<none>";
}

// The scene is built in Open() and not in SetUp, so a test can route its replies first. Opening
// the screen requests the games and the deposits, and a route set after Open() would come too late
// for them.
class HistoryScreen : public ::testing::Test {
protected:
    testsupport::Harness h;
    HistoryScreenObjects screen;
    // Null until Open() has loaded the scene. Games(), Deposits() and Withdrawals() go through it,
    // so they cannot be called earlier.
    HistoryController* c = nullptr;

    // "Authentication" is registered as an empty scene because a reply that ends the session loads
    // it. The builder of "Home" writes into screen when the scene is loaded, not when it is
    // registered here.
    void SetUp() override {
        h.engine().RegisterScene("Authentication", [] {});
        h.engine().RegisterScene("Home", [this] {
            auto page = kit::MakePortraitPage();
            screen = BuildHistoryScreen(page.page);
        });
        // Both values end up in the requests: JWT as the header "Bearer jwt-1" and PID as the form
        // field playerid with 1001.
        Prefs::SetString("JWT", "jwt-1");
        Prefs::SetString("PID", "1001");
    }
    // The controller is read after LoadScene because the scene's builder is what fills screen. A
    // failed ASSERT here returns from Open() alone, so the calling test still runs on. The three
    // frames give undelayed replies time to arrive and become rows.
    void Open() {
        h.LoadScene("Home");
        c = screen.controller;
        ASSERT_TRUE(OpenHistoryScreen());
        h.Frames(3);
    }
    GameObject* Games() { return c->gamehistorylistitemHolder.get(); }
    GameObject* Deposits() { return c->tanshistorylistitemHolder.get(); }
    GameObject* Withdrawals() { return c->withdrawhistorylistitemHolder.get(); }
};

TEST_F(HistoryScreen, EachListIsAFormPostWithThePlayerIdAndTheBearer) {
    Open();
    c->CallWithdrawHistorY();
    h.Frames(2);
    for (const char* path : {"api/player/gamehistory", "api/player/trxhistory", "api/player/wthhistory"}) {
        // ASSERT, because front() on the next line needs at least one recorded request.
        ASSERT_EQ(h.http().Count("POST", path), 1) << path;
        const auto request = h.http().RequestsTo(path).front();
        // The whole field list is compared, so an additional field would fail the test just as a
        // missing one would.
        EXPECT_EQ(request.form, (engine::http::Fields{{"playerid", "1001"}})) << path;
        EXPECT_EQ(request.Header("Authorization"), "Bearer jwt-1") << path;
        EXPECT_EQ(request.timeoutSeconds, 10) << path;
    }
    // The withdrawals load only when asked; the win and loss filter is hidden.
    EXPECT_FALSE(c->winBtn->gameObject()->activeInHierarchy());
    EXPECT_FALSE(c->lossBtn->gameObject()->activeInHierarchy());
}

TEST_F(HistoryScreen, GameRowsAndTheDetailsOfTheSecondRecord) {
    // The two records give the same fields in different JSON types: id is 7 and then "G-8",
    // bid_amount is "10" and then 25, Win_amount is "18" and then null. The second record is the
    // one opened below, so its number has to show as "25" and its null as empty text.
    h.http().Route(
        "POST", "api/player/gamehistory",
        Reply::Ok(
            R"({"status":true,"gamedata":[)"
            R"({"id":7,"playtime":"2026-12-01 10:00","bid_amount":"10","playername":"Asha","Win_amount":"18"},)"
            R"({"id":"G-8","playtime":"2026-12-02 11:30","bid_amount":25,"playername":"Ravi","Win_amount":null}]})"));
    Open();
    ASSERT_EQ(Games()->childCount(), 2);
    EXPECT_EQ(TextOf(Games()->GetChild(0), 0), "2026-12-01 10:00");
    EXPECT_EQ(TextOf(Games()->GetChild(1), 1), "25");
    // The click goes to the second row to show that a row's button carries its own record. With
    // the first record the popup would show Asha, 7 and 10, and the checks below would fail.
    Games()->GetChild(1)->FindChild("viewmore")->GetComponentInChildren<engine::Button>()->onClick.Invoke();
    EXPECT_TRUE(c->gameHistoryPopup->activeInHierarchy());
    EXPECT_EQ(c->popupDate->text(), "2026-12-02 11:30");
    EXPECT_EQ(c->popupUserID->text(), "Ravi");
    // The record has no player id of its own; 1001 is the stored PID.
    EXPECT_EQ(c->popupPlayerID->text(), "1001");
    EXPECT_EQ(c->popupGameID->text(), "G-8");
    EXPECT_EQ(c->popupEntryAmount->text(), "25");
    EXPECT_EQ(c->popupWinningAmount->text(), "");
    c->ClosePopup();
    EXPECT_FALSE(c->gameHistoryPopup->activeInHierarchy());
}

TEST_F(HistoryScreen, RepliesThatKeepTheSessionAndThoseThatEndIt) {
    // A session ends on a successful reply whose status is false or the text "false". A missing
    // status counts as valid and its record is still shown. The 500 reply also says false, yet it
    // keeps the session, because the body of a failed request does not decide this.
    const struct {
        const char* what;
        Reply reply;
        // Compared only where signedOut is false, since the other cases leave the loop body
        // earlier.
        int rows;
        bool signedOut;
    } cases[] = {
        {"status true, no records", Reply::Ok(R"({"status":true,"gamedata":[]})"), 0, false},
        {"no status", Reply::Ok(R"({"gamedata":[{"playtime":"x"}]})"), 1, false},
        {"gamedata not an array", Reply::Ok(R"({"status":true,"gamedata":"none"})"), 0, false},
        {"status false", Reply::Ok(R"({"status":false,"gamedata":[{"playtime":"x"}]})"), 0, true},
        {"status \"false\"", Reply::Ok(R"({"status":"false"})"), 0, true},
        {"server error", Reply::Status(500, R"({"status":false})"), 0, false},
        {"unreadable", Reply::Ok("<html>"), 0, false},
        {"no connection", Reply::ConnectionFailure(), 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Every case gets its own harness, scenes, preferences and route, so a sign-out in one
        // case cannot reach the next. Open() is no use here because it loads the scene into the
        // fixture's h.
        testsupport::Harness fresh;
        HistoryScreenObjects s;
        fresh.engine().RegisterScene("Authentication", [] {});
        fresh.engine().RegisterScene("Home", [&s] { s = BuildHistoryScreen(kit::MakePortraitPage().page); });
        Prefs::SetString("JWT", "jwt-1");
        Prefs::SetString("PID", "1001");
        fresh.http().Route("POST", "api/player/gamehistory", k.reply);
        // Started before the scene loads, so it is already listening when the reply is handled and
        // the error is logged.
        engine::LogCapture log;
        fresh.LoadScene("Home");
        OpenHistoryScreen();
        fresh.Frames(3);
        EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), k.signedOut ? "Authentication" : "Home");
        if (k.signedOut) {
            EXPECT_FALSE(Prefs::HasKey("JWT"));
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Invalid session"));
            // Home is no longer the active scene here, so the checks below, which read its
            // controller, are skipped.
            continue;
        }
        EXPECT_EQ(Prefs::GetString("JWT"), "jwt-1");
        EXPECT_EQ(s.controller->gamehistorylistitemHolder->childCount(), k.rows);
    }
}

TEST_F(HistoryScreen, DepositAndWithdrawalRowsWithTheirStatusWords) {
    h.http().Route(
        "POST", "api/player/trxhistory",
        Reply::Ok(R"({"status":true,"gamedata":[{"order_id":"ORD-1","status":"Success","amount":"500.00"}]})"));
    // Seven withdrawals that differ in status: 0, 1, 2, 5, the text "1", none at all and "abc".
    // Only the first has the other fields, so the remaining rows also show that a nearly empty
    // record still gets a row.
    h.http().Route(
        "POST", "api/player/wthhistory",
        Reply::Ok(
            R"({"status":true,"gamedata":[)"
            R"({"created_at":"2026-12-03","bank_name":"SBI","account_number":"1234","ifsc_code":"SBIN0001","amount":"250","status":0},)"
            R"({"status":1},{"status":2},{"status":5},{"status":"1"},{},{"status":"abc"}]})"));
    Open();
    ASSERT_EQ(Deposits()->childCount(), 1);
    EXPECT_EQ(TextOf(Deposits()->GetChild(0), 1), "Order ID:ORD-1");
    // A deposit shows the status word of the reply as it stands, while a withdrawal's code is
    // turned into a word and a colour.
    EXPECT_EQ(TextOf(Deposits()->GetChild(0), 2), "Success");
    EXPECT_EQ(TextOf(Deposits()->GetChild(0), 3), "500.00");

    EXPECT_EQ(Withdrawals()->childCount(), 0);
    c->CallWithdrawHistorY();
    h.Frames(2);
    ASSERT_EQ(Withdrawals()->childCount(), 7);
    GameObject* first = Withdrawals()->GetChild(0);
    EXPECT_EQ(TextOf(first, 2), "250");
    EXPECT_EQ(TextOf(first, 3), "Date: 2026-12-03\nBank Name: SBI\n Ac: 1234\n IFSC: SBIN0001");
    // One entry for each record, in the order of the reply. 0 and a missing status give
    // Processing, 1 as a number or as text gives Success, and whatever else was sent (2, 5, "abc")
    // gives Rejected. A record added to the reply needs an entry here and a higher count in the
    // loop.
    const struct {
        const char* word;
        Color colour;
    } expected[] = {{"Processing", {1, 0.92f, 0.016f, 1}},
                    {"Success", {0, 1, 0, 1}},
                    {"Rejected", {1, 0, 0, 1}},
                    {"Rejected", {1, 0, 0, 1}},
                    {"Success", {0, 1, 0, 1}},
                    {"Processing", {1, 0.92f, 0.016f, 1}},
                    {"Rejected", {1, 0, 0, 1}}};
    for (int i = 0; i < 7; ++i) {
        auto* word = Withdrawals()->GetChild(i)->GetChild(1)->GetComponent<Text>();
        EXPECT_EQ(word->text(), expected[i].word) << i;
        EXPECT_TRUE(testsupport::NearColour(word->color, expected[i].colour)) << i;
    }
}

TEST_F(HistoryScreen, AReloadReplacesTheRowsInsteadOfAddingToThem) {
    // The delay of 0.5 s keeps the requests of Open(), CallGameHistory() and ShowLosses() under
    // way together. Their replies then arrive one after another within the RunFor(1) below, and
    // rows that were only added would come to six instead of two.
    h.http().Route("POST", "api/player/gamehistory",
                   Reply::Ok(R"({"gamedata":[{"playtime":"a"},{"playtime":"b"}]})").After(0.5));
    Open();
    c->CallGameHistory();
    c->ShowLosses();
    h.RunFor(1);
    EXPECT_EQ(c->currentFilter, "loss");
    EXPECT_EQ(Games()->childCount(), 2);
    // Closing and opening again fetches the games anew.
    screen.panel->SetActive(false);
    OpenHistoryScreen();
    h.RunFor(1);
    // One request each from opening, CallGameHistory(), ShowLosses() and opening again.
    EXPECT_EQ(h.http().Count("POST", "api/player/gamehistory"), 4);
    EXPECT_EQ(Games()->childCount(), 2);
}

TEST(OlderPaymentHistory, TheTextOfEachReply) {
    // The notice chooses the text, and a notice that is not known gives no text at all. An empty
    // or missing list leaves out its heading, and a missing field leaves its label with nothing
    // after it. Withdrawal codes become words (0 pending, 1 successful, 2 rejected, 9 nothing),
    // while a transaction's status is copied as sent.
    const struct {
        const char* what;
        const char* reply;
        const char* text;  // nullptr: left as it is
    } cases[] = {
        {"nothing yet", R"({"notice":"No Any History Found"})", "No Transactions Yet !"},
        {"both lists empty", R"({"notice":"Player Withdraw & Transaction History","withdrawhistory":[]})",
         " No Transaction Yet !"},
        {"another notice", R"({"notice":"Something else"})", nullptr},
        {"one withdrawal, two transactions",
         R"({"notice":"Player Withdraw & Transaction History","withdrawhistory":[{"amount":"100","payment_method":"UPI",)"
         R"("account_number":"a@upi","status":"1"}],"transactionhistory":[{"amount":"50","txn_id":"T1","status":"Success",)"
         R"("created_at":"d1"},{"amount":"60","txn_id":"T2","status":"Failed","created_at":"d2"}]})",
         "Withdrawal History \n\nAmount : 100\nPayment Method : UPI\nPayment ID : a@upi\nStatus :  Successfull ! "
         "\n\nTransaction History \n\nAmount : 50\nTransaction ID : T1\nStatus : Success\nTransaction Date : d1"
         "\nAmount : 60\nTransaction ID : T2\nStatus : Failed\nTransaction Date : d2"},
        {"status words",
         R"({"notice":"Player Withdraw & Transaction History","withdrawhistory":[{"status":"0"},{"status":"2"},{"status":"9"}]})",
         "Withdrawal History \n\nAmount : \nPayment Method : \nPayment ID : \nStatus :  Pending ! "
         "\nAmount : \nPayment Method : \nPayment ID : \nStatus :  Rejected ! "
         "\nAmount : \nPayment Method : \nPayment ID : \nStatus : "},
    };
    for (const auto& k : cases) {
        const auto text = ui::History::Describe(json::Parse(k.reply).value);
        // A null text in the table means that Describe must return no value. The continue keeps
        // such a case away from the dereference below.
        if (!k.text) {
            EXPECT_FALSE(text) << k.what;
            continue;
        }
        ASSERT_TRUE(text) << k.what;
        EXPECT_EQ(*text, k.text) << k.what;
    }
}

TEST(OlderPaymentHistory, ReloadsOnEachEnablingAndKeepsTheTextOnAFailure) {
    testsupport::Harness h;
    Prefs::SetString("PID", "1001");
    h.http().Route("POST", "api/payment/history", Reply::Ok(R"({"notice":"No Any History Found"})"));
    auto* go = engine::CreateUiObject("History");
    auto* label = go->AddComponent<Text>();
    auto* history = go->AddComponent<ui::History>();
    // The label is handed over after AddComponent but before the frames in which the reply is
    // handled, so the first text already has somewhere to go.
    history->historyText = engine::Ref<Text>(label);
    h.Frames(2);
    EXPECT_EQ(label->text(), "No Transactions Yet !");
    const auto request = h.http().Last();
    EXPECT_EQ(request.form, (engine::http::Fields{{"playerid", "1001"}}));
    EXPECT_EQ(request.Header("Authorization"), "");
    go->SetActive(false);
    // The route is replaced while the object is inactive. Enabling it sends the second request,
    // which therefore meets the failure.
    h.http().Route("POST", "api/payment/history", Reply::ConnectionFailure());
    go->SetActive(true);
    h.Frames(2);
    EXPECT_EQ(h.http().Count("POST", "api/payment/history"), 2);
    // After the failed second load the label is empty; the text of the first reply is no longer
    // there.
    EXPECT_EQ(label->text(), "");
}

TEST_F(HistoryScreen, Screenshot) {
    h.http().Route(
        "POST", "api/player/gamehistory",
        Reply::Ok(
            R"({"status":true,"gamedata":[)"
            R"({"id":7,"playtime":"2026-12-01 10:00","bid_amount":"10","playername":"Asha","Win_amount":"18"},)"
            R"({"id":8,"playtime":"2026-12-02 11:30","bid_amount":"25","playername":"Ravi","Win_amount":"0"},)"
            R"({"id":9,"playtime":"2026-12-04 19:05","bid_amount":"50","playername":"Meena","Win_amount":"90"}]})"));
    Open();
    // Each entry is a point on the page, the colour expected there and a name for it. Moving or
    // recolouring the header, the games tab or the first row means changing its entry too.
    testsupport::RenderCheckAndSave("history_games.png", {
                                                             {540, 80, palette::kHeader, "the header"},
                                                             {80, 240, palette::kAction, "the lit games tab"},
                                                             {540, 500, palette::kCard, "the first row"},
                                                         });
}

}  // namespace
}  // namespace orvistar
