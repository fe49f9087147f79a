// The app itself, in process, with the real libcurl client against the
// sandbox back-end and the network room client against the multiplayer
// server: sign-in with the demo number on "Authentication", Home's wallet
// from the sandbox, a Timer Ludo contest joined (the fee charged once), the
// match played against a bot to the server's finish, the history recorded
// and a win credited no more than once.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/backend/app_settings.h"
#include "app/lobby/init_home.h"
#include "app/lobby/ludo_contest.h"
#include "app/ludo/game_manager.h"
#include "app/roomserver/colyseus_mode.h"
#include "app/roomserver/ludo_colyseus_adapter.h"
#include "app/scenes/authentication_scene.h"
#include "app/scenes/home_scene.h"
#include "app/scenes/ludo_game_scene.h"
#include "app/wallet/bank_withdraw.h"
#include "app/wallet/update_bank_details.h"
#include "engine/core/engine.h"
#include "engine/core/runtime.h"
#include "engine/http/curl_client.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/event_data.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "platform/device_facts.h"
#include "platform/net/network_room_client.h"
#include "sandbox/sandbox.h"
#include "tests/integration/server_fixture.h"
#include "tests/support/temp_dir.h"

namespace orvistar::integration {
namespace {

using sandbox::Json;

// Scene, Object, Type and Press work on the current runtime, so the tests call them inside a
// device's On, or in a predicate that Until runs there.
std::string Scene() { return engine::SceneManager::GetActiveScene().name(); }

engine::GameObject* Object(std::string_view name) { return engine::GameObject::FindIncludingInactive(name); }
// The field must already exist and carry an InputField, so callers first wait for the scene or
// window that holds it.
void Type(std::string_view field, const std::string& text) {
    Object(field)->GetComponent<engine::InputField>()->SetText(text);
}
// Fires the button's handlers directly, without a pointer event. JoinFirstContest goes through
// OnPointerClick instead.
void Press(std::string_view button) { Object(button)->GetComponent<engine::Button>()->onClick.Invoke(); }

class AppAgainstSandbox : public ::testing::Test {
protected:
    // The back-end has to run before StartServer, which puts its address into the server's
    // environment and the app's settings. Its data lives in this test's own directory, so balances
    // and history never carry over from another test.
    void SetUp() override {
        sandbox::Options options;
        options.dataDir = dir_.path();
        backend_ = std::make_unique<sandbox::Sandbox>(options);
        ASSERT_TRUE(backend_->Start());
    }

    // Bots fill a room after `searchSeconds`; a Timer match lasts 4 s.
    void StartServer(const std::string& searchSeconds) {
        // The first map, the fixture's own tickets, stays empty: TICKET_CHECK_URL sends the ticket
        // checks to the sandbox, which issued the tickets when the fee was paid.
        server_ = std::make_unique<ServerProcess>(
            std::map<std::string, std::string>{},
            std::map<std::string, std::string>{{"TICKET_CHECK_URL", backend_->BaseUrl() + "api/match/ticket"},
                                               {"MATCH_SECONDS", "4"},
                                               {"TURN_SECONDS", "5"},
                                               {"SEARCH_SECONDS", searchSeconds},
                                               {"BOT_DELAY_MS", "20"},
                                               {"NO_MOVE_DELAY_MS", "20"}});
        ASSERT_TRUE(server_->ok()) << "the server did not start";
        // The set-up runs inside On for each device because the client, room service, settings and
        // prefs belong to the runtime that is current there.
        for (int i = 0; i < d.size(); ++i)
            d[i].On([&] {
                engine::http::SetClient(std::make_unique<engine::http::CurlClient>());
                platform::net::NetworkRoomService::Install();
                // Inside a lambda ASSERT_TRUE returns from the lambda alone: a failure skips the
                // rest of this device's set-up and is recorded against the test.
                ASSERT_TRUE(AppSettings::SetPrimaryUrl(backend_->BaseUrl()));
                ASSERT_TRUE(ColyseusMode::SetServerUrl(server_->endpoint()));
                // The facts are filled in before they are handed over, and the fixed time zone
                // keeps the run independent of the host's.
                auto facts = std::make_unique<platform::FixedDeviceFacts>();
                facts->timeZone = "Asia/Kolkata";
                platform::SetDeviceFacts(std::move(facts));
                // The desktop phone service signs in the sandbox's test numbers.
                std::ofstream(engine::Runtime::Current().dataDir() / "phone-test-numbers.json")
                    << R"({"numbers": {"+919876543210": "123456", "+919876543211": "123456"}})";
                // Both flags are cleared before any scene loads, as these tests join the Timer
                // contest and count on its short match.
                engine::Prefs::SetInt("IS_LUDO_CLASSIC", 0);
                engine::Prefs::SetInt("IS_LUDO_SKILL", 0);
                // Scenes are registered with each engine under the names that LoadScene is later
                // given, so this comes before SignIn.
                RegisterAuthenticationScene(d[i].engine());
                RegisterHomeScene(d[i].engine());
                RegisterLudoGameScene(d[i].engine());
            });
    }

    // The predicate runs on device `i`, but both devices are pumped while it waits, so the other
    // player's app keeps up with its own messages. False means the time ran out.
    template <class F>
    bool Until(int i, F done, double seconds = 30) {
        return PumpUntil(
            d, [&] { return d[i].On(done); }, seconds);
    }

    // From "Authentication" to Home with its wallet loaded.
    void SignIn(int i, const std::string& number) {
        // Each step waits for what the next one touches: the number field, the code panel, Home,
        // then the wallet. The requests are real HTTP calls, so their answers arrive some frames
        // later.
        d[i].On([] { engine::SceneManager::LoadScene(kAuthenticationScene); });
        ASSERT_TRUE(Until(i, [] { return Scene() == kAuthenticationScene && Object("MobileNumber") != nullptr; }));
        // Finding the object says only that the scene has been built. A few more frames pass
        // before its fields are used.
        d.Frames(3);
        // The number is typed without a country code, while the test-number file lists it with +91
        // in front.
        d[i].On([&] {
            Type("MobileNumber", number);
            Press("GetOtp");
        });
        ASSERT_TRUE(Until(i, [] { return Object("OTPPannel")->activeInHierarchy(); })) << "no code panel";
        d[i].On([] {
            // The code has to match the one set for this number in phone-test-numbers.json.
            Type("Otp", "123456");
            Press("VerifyOtp");
        });
        ASSERT_TRUE(Until(i, [] { return Scene() == kHomeScene; })) << "not signed in";
        // Home is the active scene before its wallet has arrived. Waiting for the wallet as well
        // lets the tests read balances and join contests straight away.
        ASSERT_TRUE(Until(i, [] {
            auto* home = engine::FindObjectOfType<InitHome>();
            return home && home->IsWalletReady();
        }));
    }

    // Joins the first one-against-one row: fee 10, first prize 18.
    void JoinFirstContest(int i) {
        // The predicate leaves its last find here for the tap below. The rows come from a request,
        // so a holder without children means the list is still loading.
        LudoContest* list = nullptr;
        ASSERT_TRUE(Until(i, [&] {
            list = engine::FindObjectOfType<LudoContest>();
            return list && list->ludolistitemHolder && list->ludolistitemHolder->childCount() > 0;
        }));
        d[i].On([&] {
            // The tap depends on the row's layout: the third child of the first row must be the
            // one carrying the Button.
            engine::PointerEventData tap;
            list->ludolistitemHolder->GetChild(0)->GetChild(2)->GetComponent<engine::Button>()->OnPointerClick(tap);
        });
    }

    // The game scene can be active before its adapter is attached to the room, so all three
    // conditions are needed before play starts.
    bool InMatch(int i) {
        return d[i].On([] {
            return Scene() == kLudoGameScene && LudoColyseusAdapter::Instance() &&
                   LudoColyseusAdapter::Instance()->attached;
        });
    }

    // Every device rolls whenever the server lets it, until `done`.
    bool PlayUntil(const std::function<bool()>& done, double seconds) {
        // The rolls are requested from within the predicate, so each poll gives both devices a
        // chance. CanRollNow keeps a device from asking out of turn. `done` runs after the rolls
        // and outside On, which suits checks that ask the back-end.
        return PumpUntil(
            d,
            [&] {
                for (int i = 0; i < d.size(); ++i)
                    d[i].On([] {
                        auto* adapter = LudoColyseusAdapter::Instance();
                        if (adapter && adapter->attached && adapter->CanRollNow()) adapter->RequestRoll();
                    });
                return done();
            },
            seconds);
    }

    // Reads the player straight from the back-end with a token of its own, so it shows what is
    // stored and not what the app displays. A request without an answer gives a null value, whose
    // fields equal none of the expected strings, and a polling caller simply tries again.
    Json Details(std::int64_t player) {
        httplib::Client http("127.0.0.1", backend_->port());
        auto r = http.Post("/api/player/details",
                           httplib::Headers{{"Authorization", "Bearer " + backend_->IssueAccessToken(player)}},
                           httplib::Params{{"playerid", std::to_string(player)}});
        return r ? Json::parse(r->body, nullptr, false)["playerdata"][0] : Json();
    }
    // A win report for `player` now: 409 once the match is settled.
    int WinReport(std::int64_t player) {
        // This sends a real report, so the tests read the balances first. The amount of 8 is the
        // prize of 18 less the fee of 10. A request without an answer returns 0, which cannot pass
        // for 409.
        httplib::Client http("127.0.0.1", backend_->port());
        auto r = http.Post("/api/gameplay/status", httplib::Params{{"playerid", std::to_string(player)},
                                                                   {"entrycoin", "10"},
                                                                   {"winamount", "8"},
                                                                   {"status", "win"},
                                                                   {"wintype", "twoplayerwin"}});
        return r ? r->status : 0;
    }
    // Counts the requests that reached the back-end with exactly this path, which shows whether
    // the app sent something twice or not at all.
    int Calls(const std::string& path) {
        int n = 0;
        for (const auto& call : backend_->Requests()) n += call.path == path;
        return n;
    }

    // Members are destroyed in reverse order: the devices go first, then the room server, then the
    // back-end, and the data directory last, so nothing outlives what it talks to.
    testsupport::ScopedTempDir dir_{"orvistar-app-sandbox"};
    std::unique_ptr<sandbox::Sandbox> backend_;
    std::unique_ptr<ServerProcess> server_;
    testsupport::Devices d{2};
};

TEST_F(AppAgainstSandbox, SignInJoinATimerContestAndPlayItAgainstABot) {
    // With a search of one second, a bot takes the second seat soon after the player joins.
    StartServer("1");
    SignIn(0, "9876543210");
    d[0].On([] {
        // The sandbox knows this number as player 1001, the id used for the direct requests below.
        EXPECT_EQ(engine::Prefs::GetString("PID"), "1001");
        EXPECT_FALSE(engine::Prefs::GetString("REFRESH").empty());
        EXPECT_DOUBLE_EQ(GameManager::Instance().TotalCoins, 645);  // Home's wallet is the sandbox's
    });
    JoinFirstContest(0);
    ASSERT_TRUE(Until(
        0, [&] { return InMatch(0); }, 60))
        << "the match did not start";
    // The fee is taken on joining: 645 - 10 = 635. No prize can be in yet.
    EXPECT_EQ(Details(1001)["playcoin"], "635");

    // The Timer clock ends the match; the finish window records it.
    ASSERT_TRUE(PlayUntil([&] { return Details(1001)["GamePlayed"] == "1"; }, 60)) << "no history was recorded";
    // One snapshot serves both comparisons. A loss leaves 635 and a win gives 635 + 18 = 653, and
    // both are accepted because the dice decide.
    const Json after = Details(1001);
    EXPECT_TRUE(after["playcoin"] == "653" || after["playcoin"] == "635") << after.dump();
    // The app has already reported its result, so a further win report must be refused whoever
    // won.
    EXPECT_EQ(WinReport(1001), 409);
    EXPECT_EQ(Calls("/api/join/game"), 1);
}

TEST_F(AppAgainstSandbox, TwoRuntimesPlayEachOtherAndOneWinIsCredited) {
    // The long search keeps bots out while the second player joins. Both sign in before either
    // joins, so sign-in time does not count against it.
    StartServer("60");
    SignIn(0, "9876543210");
    SignIn(1, "9876543211");
    JoinFirstContest(0);
    JoinFirstContest(1);
    ASSERT_TRUE(PumpUntil(
        d, [&] { return InMatch(0) && InMatch(1); }, 60))
        << "the match did not start";
    EXPECT_EQ(Details(1001)["playcoin"], "635");
    EXPECT_EQ(Details(1002)["playcoin"], "635");

    ASSERT_TRUE(PlayUntil([&] { return Details(1001)["GamePlayed"] == "1" && Details(1002)["GamePlayed"] == "1"; }, 60))
        << "the histories were not recorded";
    // Together the two must hold 1288: twice 645, less two fees of 10, plus one prize of 18. Two
    // credits or none would break the check below.
    const std::string a = Details(1001)["playcoin"], b = Details(1002)["playcoin"];
    // No bots: one of the two won and was credited the prize once.
    EXPECT_TRUE((a == "653" && b == "635") || (a == "635" && b == "653")) << a << " " << b;
    // Neither the winner nor the loser can claim a win afterwards.
    EXPECT_EQ(WinReport(1001), 409);
    EXPECT_EQ(WinReport(1002), 409);
    EXPECT_EQ(Calls("/api/join/game"), 2);
}

TEST_F(AppAgainstSandbox, ABackEndThatStopsGetsHomesMessageAndLosesNothingStored) {
    // No match is played here, but StartServer also sets up the devices that SignIn needs.
    StartServer("1");
    SignIn(0, "9876543210");
    std::string jwt, refresh;
    // The tokens are kept from before the failure so that they can be compared afterwards.
    d[0].On([&] {
        jwt = engine::Prefs::GetString("JWT");
        refresh = engine::Prefs::GetString("REFRESH");
    });
    // The back-end stops before Home is loaded again, so the new scene's own requests are the ones
    // that fail.
    backend_->Stop();
    d[0].On([] { engine::SceneManager::LoadScene(kHomeScene); });
    ASSERT_TRUE(Until(0, [] {
        auto* home = engine::FindObjectOfType<InitHome>();
        return home && home->DetailsError && home->DetailsError->activeInHierarchy();
    })) << "no message on Home";
    d[0].On([&] {
        auto* home = engine::FindObjectOfType<InitHome>();
        EXPECT_EQ(home->DetailsError->GetComponentInChildren<engine::Text>(true)->text(), InitHome::DetailsFailedText);
        EXPECT_TRUE(home->NointernetWindow->activeInHierarchy());
        EXPECT_EQ(Scene(), kHomeScene);  // a failed request is no reason to sign out
        // The stored sign-in must be unchanged, so the player can carry on once the back-end
        // answers again.
        EXPECT_EQ(engine::Prefs::GetString("JWT"), jwt);
        EXPECT_EQ(engine::Prefs::GetString("REFRESH"), refresh);
        EXPECT_EQ(engine::Prefs::GetString("PID"), "1001");
    });
}

TEST_F(AppAgainstSandbox, AWithdrawalToANewlySavedAccountIsPaidFromTheWinnings) {
    StartServer("1");
    SignIn(0, "9876543210");
    Bankwithdraw* w = nullptr;
    d[0].On([&] {
        Press("WinBalance");
        w = engine::FindObjectOfType<Bankwithdraw>();
    });
    // The predicates below dereference this pointer, so the test has to stop here when it is null.
    ASSERT_NE(w, nullptr);
    // No account yet: the add entry opens the form, which saves one.
    ASSERT_TRUE(Until(0, [&] { return w->bankDropdown->options.size() == 2 && Object("Method_imps"); }));
    // With no account saved the list has two options, and index 1 is the add entry. Once an
    // account is saved it takes index 1 and the list has three.
    d[0].On([&] { w->bankDropdown->SetValue(1); });
    ASSERT_TRUE(Until(0, [] { return Object("AddBankWindow")->activeInHierarchy(); }));
    d[0].On([] {
        Type("BankName", "State Bank");
        Type("AccountNumber", "301245678");
        Type("ReAccountNumber", "301245678");
        Type("Ifsc", "SBIN0001");
        Type("HolderName", "Demo Player");
        Press("Submit");
    });
    ASSERT_TRUE(Until(0, [&] { return w->bankDropdown->options.size() == 3; })) << "the new account is not listed";
    d[0].On([&] {
        // Only the last four digits are shown: 301245678 becomes XXXX5678.
        EXPECT_EQ(w->bankDropdown->options[1].text, "State Bank - XXXX5678  Default");
        w->bankDropdown->SetValue(1);
        Press("Method_imps");
        Type("Amount", "100");
        Press("WithdrawButton");
    });
    // An alert alone is not enough: the request must also have ended before its text is read.
    ASSERT_TRUE(Until(0, [&] { return !w->isSubmitting && Object("AlertWindow")->activeInHierarchy(); }));
    d[0].On([&] {
        EXPECT_TRUE(
            w->alerttext->text().starts_with("Withdrawal request submitted. Status: pending\nTransaction ID: WD"))
            << w->alerttext->text();
    });
    // The winnings were 120, and the 100 withdrawn leaves 20.
    EXPECT_EQ(Details(1001)["wincoin"], "20");
    // The winnings left are the back-end's: a second 100 is refused before it is sent.
    d[0].On([&] {
        // The first alert is hidden before the second attempt, otherwise the wait below would be
        // met at once by the old window.
        Object("AlertWindow")->SetActive(false);
        w->bankDropdown->SetValue(1);
        Press("Method_imps");
        Type("Amount", "100");
        Press("WithdrawButton");
    });
    ASSERT_TRUE(Until(0, [&] { return !w->isSubmitting && Object("AlertWindow")->activeInHierarchy(); }));
    d[0].On([&] { EXPECT_EQ(w->alerttext->text(), "You don't have enough win balance."); });
    // Still one request: the refusal came from the app, which compared 100 with the 20 left.
    EXPECT_EQ(Calls("/api/withdrawals/request"), 1);
}

}  // namespace
}  // namespace orvistar::integration
