// Scene "Home" with the back-end behind it: the player details as a table of
// replies, the session handling of the details, the bots list, the picture
// request's bearer, the referral code, and a log-out followed by another
// player's sign-in on the same device.
#include "app/lobby/init_home.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_manager.h"
#include "app/scenes/home_scene.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "platform/clipboard.h"
#include "tests/support/harness.h"
#include "tests/support/reply_sequence.h"

namespace orvistar {
namespace {

using engine::Prefs;
using engine::http::Reply;

// Loads Home against scripted back-end replies and checks what the details request does to the
// labels, the preferences, the shared GameManager and the session. A reply is built as JSON text,
// routed, and only then is the scene loaded, because Home asks for the details as it starts. Two
// tables drive the parameterized tests: one for the content of a reply, one for replies that
// refresh or end the session. The remaining tests follow single flows, ending with a log-out and
// the sign-in of another player. Keys and objects are checked for what must be gone as well as for
// what must be there.
constexpr const char* kDetails = "api/player/details";

// Puts the given members inside the single player object, so passing "playcoin":"5" yields a list
// with one object holding just that, and an empty text yields an empty object. The second argument
// lands after the closing brace of the game settings, so it has to begin with a comma. The
// settings mix numbers, numeric texts and an empty text on purpose, and the tests below check how
// each is read.
std::string DetailsReply(const std::string& player, const std::string& extra = "") {
    return R"({"status":true,"message":"All Details Fetched Successfully","playerdata":[{)" + player +
           R"(}],"gameconfig":{"signup_bonus":25.7,"game_time":"300","website_name":"Orvistar","min_withdraw":"",)"
           R"("bot_win_per":"40","commission":"12.5"})" +
           extra + "}";
}

class InitHomeTest : public ::testing::Test {
protected:
    testsupport::Harness h;
    // Begins capturing before the scene is loaded, so messages written while Home starts are
    // included.
    engine::LogCapture logs;

    void SetUp() override {
        RegisterHomeScene(h.engine());
        // An empty scene is enough: it gives a log-out or an ended session somewhere to go, and
        // tests look only at its name.
        h.engine().RegisterScene("Authentication", [] {});
        Prefs::SetString("JWT", "jwt-abc");
        Prefs::SetString("PID", "p1");
        h.http().Route("POST", "api/player/getludocontest", Reply::Ok(R"({"ludobidlist":[]})"));
    }
    // Routes the reply before loading, then runs three frames so that the request can be sent and
    // answered. A later request in the same test gets the same reply unless the route is set
    // again.
    InitHome* Load(Reply details) {
        h.http().Route("POST", kDetails, std::move(details));
        h.LoadScene(kHomeScene);
        h.Frames(3);
        return engine::FindObjectOfType<InitHome>();
    }
    static std::string TextOf(const engine::Ref<engine::Text>& t) { return t ? t->text() : "<none>"; }
    // Asks about the whole chain of parents: an object that is itself active under a hidden parent
    // counts as not shown.
    static bool Shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }
    static std::string Scene() { return engine::SceneManager::GetActiveScene().name(); }
};

// The balance is held in three forms because Home keeps them apart: a number in the GameManager,
// the text of the coins label and its preference, and the wallet label. The two texts are not
// compared when the reply is refused.
struct DetailsCase {
    std::string name;
    std::string body;
    bool applied;
    double balance;
    std::string coinsText;
    std::string wallet;
};

// "150.50" shows why text and number are separate: the number is 150.5, while the labels keep the
// final zero. With the balance missing or of the wrong type, the coins read "0" but the wallet
// label stays empty. The last row has "status" true and a balance of 99, yet is refused for its
// message, so the balance has to remain 0.
std::vector<DetailsCase> DetailsCases() {
    return {
        {"integer balance", DetailsReply(R"("playerid":"p1","username":"Ravi","playcoin":"150","totalcoin":"90")"),
         true, 150, "150", "150"},
        {"decimal balance", DetailsReply(R"("username":"Ravi","playcoin":"150.50")"), true, 150.5, "150.50", "150.50"},
        {"number balance", DetailsReply(R"("username":"Ravi","playcoin":75)"), true, 75, "75", "75"},
        {"missing fields", DetailsReply(""), true, 0, "0", ""},
        {"wrong types", DetailsReply(R"("username":7,"playcoin":{"a":1},"GamePlayed":[1],"twoPlayWin":true)"), true, 0,
         "0", ""},
        {"not the success text", R"({"status":true,"message":"Player blocked","playerdata":[{"playcoin":"99"}]})",
         false, 0, "", ""},
    };
}

class DetailsReplies : public InitHomeTest, public ::testing::WithParamInterface<DetailsCase> {};

TEST_P(DetailsReplies, AreAppliedOrRefused) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.name);
    auto* home = Load(Reply::Ok(c.body));
    ASSERT_NE(home, nullptr);
    auto& gm = GameManager::Instance();
    EXPECT_EQ(home->IsWalletReady(), c.applied);
    EXPECT_DOUBLE_EQ(gm.TotalCoins, c.balance);
    EXPECT_FALSE(Shown(home->LoadingScreen));
    // A reply that could not be used says so, and keeps saying it.
    EXPECT_EQ(Shown(home->DetailsError), !c.applied);
    if (!c.applied) {
        // Five seconds on, the notice must still be there, so it is not one that hides itself
        // after a moment.
        h.RunFor(5.0);
        EXPECT_TRUE(Shown(home->DetailsError));
        EXPECT_EQ(home->DetailsError->GetComponentInChildren<engine::Text>(true)->text(), "Player blocked");
        EXPECT_FALSE(Prefs::HasKey("Coins"));
        return;
    }
    EXPECT_EQ(TextOf(home->Coins), c.coinsText);
    EXPECT_EQ(Prefs::GetString("Coins"), c.coinsText);
    EXPECT_EQ(TextOf(home->WalletBalance), c.wallet);
    // The settings carry an empty "min_withdraw", and 50 is what is stored in its place. The
    // default of -1 in these reads tells a key that was never written from one that holds zero.
    EXPECT_EQ(Prefs::GetInt("MW", -1), 50);
    // The reply says 25.7: the fraction is cut off, where rounding would give 26.
    EXPECT_EQ(Prefs::GetInt("SignupBonus", -1), 25);
    EXPECT_EQ(Prefs::GetInt("GameTimer", -1), 300);
    EXPECT_EQ(Prefs::GetInt("bot_win_per", -1), 40);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("Comm", -1), 12.5f);
    // None of the applied rows names a bank account, so the answer is "NO". The test with account
    // details expects "YES".
    EXPECT_EQ(Prefs::GetString("Bank"), "NO");
    EXPECT_EQ(Prefs::GetInt("GamePlayed", -1), 0);
}

INSTANTIATE_TEST_SUITE_P(InitHomeTest, DetailsReplies, ::testing::ValuesIn(DetailsCases()));

TEST_F(InitHomeTest, ProfileBankAndStatisticsGoWhereOtherScreensReadThem) {
    // Absent values come in two spellings here. The JSON null for the phone becomes an empty text.
    // The word "null" becomes "0" for the referral coins, and for the photo it leaves no stored
    // address at all.
    auto* home = Load(Reply::Ok(DetailsReply(
        R"("username":"Ravi","useremail":"r@x.in","userphone":null,"playcoin":"20","game_played_amount":"300",)"
        R"("accountHolder":"Ravi K","accountNumber":"1234","ifsc":"SBIN1","bankname":"SBI","refer_code":"777",)"
        R"("wincoin":"12.25","GamePlayed":"9","twoPlayWin":"3","FourPlayWin":"2","refrelCoin":"null",)"
        R"("photo":"null")")));
    auto& gm = GameManager::Instance();
    EXPECT_EQ(gm.nameMy, "Ravi");
    EXPECT_EQ(TextOf(home->Name), "Ravi");
    EXPECT_EQ(Prefs::GetString("PlayerName"), "Ravi");
    EXPECT_EQ(Prefs::GetString("g_email"), "r@x.in");
    EXPECT_EQ(Prefs::GetString("PlayerPhone"), "");
    EXPECT_EQ(gm.playertotalplayedamount, 300);
    EXPECT_EQ(gm.bankname, "SBI");
    EXPECT_EQ(Prefs::GetString("Bank"), "YES");
    EXPECT_EQ(Prefs::GetString("AN"), "1234");
    EXPECT_EQ(Prefs::GetInt("ReferCode", -1), 777);
    EXPECT_EQ(TextOf(home->ReferrelCode), "777");
    EXPECT_EQ(TextOf(home->WinBalance), "12.25");
    EXPECT_EQ(TextOf(home->totalGames), "9");
    // The total is not in the reply: it is the sum of 3 two-player and 2 four-player wins.
    EXPECT_EQ(Prefs::GetInt("total_win", -1), 5);
    EXPECT_EQ(Prefs::GetString("refrelCoin"), "0");
    EXPECT_FALSE(Prefs::HasKey("pic_url"));

    home->CopyReferrelCode();
    EXPECT_EQ(platform::CurrentClipboard().Text(), "777");
    EXPECT_TRUE(Shown(home->CopiedBtn));
    // The copied mark hides by itself, and this run goes just past two seconds to see it gone.
    h.RunFor(2.1);
    EXPECT_FALSE(Shown(home->CopiedBtn));
    EXPECT_NE(InitHome::ReferralMessage("777").find("কোড: 777\n\n"), std::string::npos);
}

// The replies are used up in order by successive details requests, and the last field is how many
// such requests there may be. It catches both a missing retry and one retry too many.
struct SessionCase {
    std::string name;
    std::vector<Reply> replies;
    bool hasRefresh;
    std::string scene;
    bool everyKeyGone;  // status false deletes all; a rejection only the session
    int requests;
};

// A rejected request is repeated once if a refresh token exists, so 401 followed by a good reply
// makes two requests and stays on Home. A second rejection ends the session, also after two.
// Without a refresh token there is no second attempt.
std::vector<SessionCase> SessionCases() {
    return {
        {"status false",
         {Reply::Ok(R"({"status":false,"message":"All Details Fetched Successfully"})")},
         true,
         "Authentication",
         true,
         1},
        {"401 then refreshed",
         {Reply::Status(401), Reply::Ok(DetailsReply(R"("playcoin":"5")"))},
         true,
         "Home",
         false,
         2},
        {"401 without refresh token", {Reply::Status(401)}, false, "Authentication", false, 1},
        {"403 twice", {Reply::Status(403), Reply::Status(403)}, true, "Authentication", false, 2},
    };
}

class DetailsSession : public InitHomeTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(DetailsSession, IsKeptRefreshedOrEnded) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.name);
    // Stands for a setting that has nothing to do with the session. It is what tells deleting
    // everything from deleting only the session's keys.
    Prefs::SetString("SOUND", "on");
    if (c.hasRefresh) Prefs::SetString("REFRESH", "r1");
    h.http().Route("POST", kDetails, testsupport::ReplySequence(c.replies));
    h.http().Route("POST", "api/auth/refresh", Reply::Ok(R"({"status":true,"token":"jwt-2"})"));
    // Loads the scene directly and not through the helper, which would replace the sequence with a
    // single reply.
    h.LoadScene(kHomeScene);
    h.RunFor(1.5);
    EXPECT_EQ(Scene(), c.scene);
    EXPECT_EQ(static_cast<int>(h.http().RequestsTo(kDetails).size()), c.requests);
    if (c.scene == "Authentication") {
        EXPECT_FALSE(Prefs::HasKey("PID"));
        // The player id goes in both kinds of ending, so only this key shows which of them took
        // place.
        EXPECT_EQ(Prefs::HasKey("SOUND"), !c.everyKeyGone);
    } else {
        // The last request is the repeated one, and it has to carry the new token from the
        // refresh, not the one stored at the start.
        EXPECT_EQ(h.http().RequestsTo(kDetails).back().Header("Authorization"), "Bearer jwt-2");
        EXPECT_DOUBLE_EQ(GameManager::Instance().TotalCoins, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(InitHomeTest, DetailsSession, ::testing::ValuesIn(SessionCases()));

TEST_F(InitHomeTest, BotsListKeepsTheRepliesLengthAndPictureBearerStaysHome) {
    h.http().Route("POST", "api/player/getbots",
                   Reply::Ok(R"({"bots":[{"username":"Asha","photo":"a.png"},{"username":"Bina"}]})"));
    h.http().Route("GET", "http://127.0.0.1:8080/pics/me.png", Reply::Status(404));
    h.http().Route("GET", "https://cdn.example.org/pics/me.png", Reply::Status(404));
    // An address from an earlier session, on the same host as the back-end. The reply below names
    // another host for the same picture.
    Prefs::SetString("pic_url", "http://127.0.0.1:8080/pics/me.png");
    Load(Reply::Ok(DetailsReply(R"("photo":"https://cdn.example.org/pics/me.png")")));
    h.Frames(3);
    auto& gm = GameManager::Instance();
    // The second bot has no photo, but its place is kept, so the name and image lists stay the
    // same length and share their indexes. Its name is blanked too, even though the reply gave
    // one.
    ASSERT_EQ(gm.botsName.size(), 2u);
    EXPECT_EQ(gm.botsName[0], "Asha");
    EXPECT_EQ(gm.botsImage[0], "a.png");
    EXPECT_EQ(gm.botsName[1], "");
    EXPECT_EQ(gm.botsImage[1], "");
    EXPECT_TRUE(logs.Contains("Bot at index 1 is missing username or photo."));

    // The reply moved the picture to another host: no session token goes there.
    const auto foreign = h.http().RequestsTo("https://cdn.example.org/pics/me.png");
    ASSERT_EQ(foreign.size(), 1u);
    EXPECT_EQ(foreign[0].Header("Authorization"), "");
    InitHome* home = engine::FindObjectOfType<InitHome>();
    // Calls the loader directly with an address on the back-end's own host, to compare with the
    // foreign one above.
    home->StartCoroutine(home->LoadPro_pic("http://127.0.0.1:8080/pics/me.png"));
    h.Frames(3);
    const auto own = h.http().RequestsTo("http://127.0.0.1:8080/pics/me.png");
    // Requests have not been cleared since the scene loaded, so a count of one also shows that
    // Home did not fetch the old stored address at its start.
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].Header("Authorization"), "Bearer jwt-abc");
}

TEST_F(InitHomeTest, LogOutThenAnotherPlayerSignsIn) {
    auto* home = Load(Reply::Ok(DetailsReply(
        R"("username":"Ravi","useremail":"r@x.in","userphone":"+91999","playcoin":"500","accountHolder":"Ravi K",)"
        R"("accountNumber":"1234","ifsc":"SBIN1","bankname":"SBI","photo":"http://127.0.0.1:8080/p.png")")));
    // These keys are not written by the details reply, so they are set by hand to give the log-out
    // something to remove. The last one is a setting that has to survive.
    Prefs::SetString("token", "jwt-abc");
    Prefs::SetString("WIN_COINS", "40");
    Prefs::SetString("VANTRIX_ACCESS_TOKEN", "gw-1");
    Prefs::SetInt("IS_LUDO_CLASSIC", 1);
    // The log-out call never answers: the log-out still completes.
    h.http().Route("POST", "http://127.0.0.1:8080/api/logout", Reply::Never());
    // Drops the requests from loading Home, so what is recorded from here on belongs to the
    // log-out and the next sign-in.
    h.http().ClearRequests();

    home->Logout();
    // The reply never comes, so this run has to be longer than the log-out waits for it. The
    // positive time-out checked below is what lets the call end at all.
    h.RunFor(12.0);
    const auto logout = h.http().RequestsTo("http://127.0.0.1:8080/api/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].Header("Authorization"), "Bearer jwt-abc");
    EXPECT_GT(logout[0].timeoutSeconds, 0);
    EXPECT_EQ(Scene(), "Authentication");
    for (const char* key : {"JWT", "token", "PID", "PlayerName", "PlayerEmail", "PlayerPhone", "phone", "HN", "AN",
                            "IFSC", "Bank", "pic_url", "pic_name", "WIN_COINS", "VANTRIX_ACCESS_TOKEN", "Coins"})
        EXPECT_FALSE(Prefs::HasKey(key)) << key;
    EXPECT_EQ(Prefs::GetInt("IS_LUDO_CLASSIC", 0), 1);  // settings and choices stay
    auto& gm = GameManager::Instance();
    // The fields must hold no value at all, which is different from holding an empty text.
    EXPECT_FALSE(gm.nameMy.has_value());
    EXPECT_FALSE(gm.bankname.has_value());
    EXPECT_FALSE(gm.ac_no.has_value());
    EXPECT_EQ(gm.avatarMy, nullptr);
    EXPECT_DOUBLE_EQ(gm.TotalCoins, 0);

    // The second player's Home shows nothing of the first before its details arrive.
    Prefs::SetString("JWT", "jwt-second");
    Prefs::SetString("PID", "p2");
    // The delay opens a gap in which Home is on screen without its details. The two frames below
    // fall inside it, and the later second goes past it.
    h.http().Route("POST", kDetails, Reply::Ok(DetailsReply(R"("username":"Meera","playcoin":"0")")).After(0.5));
    h.LoadScene(kHomeScene);
    h.Frames(2);
    // Looked up again because the earlier pointer belonged to the Home that was left at log-out.
    home = engine::FindObjectOfType<InitHome>();
    EXPECT_EQ(TextOf(home->Name), "");
    EXPECT_EQ(TextOf(home->Coins), "0");
    h.RunFor(1.0);
    EXPECT_EQ(TextOf(home->Name), "Meera");
    // The request has to name the new player, so the id is taken from the current preference and
    // not kept from the first session.
    EXPECT_EQ(h.http().RequestsTo(kDetails).back().Field("playerid"), "p2");
}

}  // namespace
}  // namespace orvistar
