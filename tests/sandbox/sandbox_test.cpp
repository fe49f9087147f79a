// The sandbox back-end over real HTTP on loopback: sign-in and sessions,
// Home's figures, the entry charge, the ticket check, results and bad input.
#include "tests/sandbox/fixture.h"

namespace {

using sandbox::Json;
using sandboxtest::Reply;
using sandboxtest::SandboxTest;

// Covers the calls a client can make before signing in; none of these requests carries a bearer.
// The endpoint list has to name the address this server instance is listening on, so it is
// compared with BaseUrl() rather than with a fixed text.
TEST_F(SandboxTest, StartUpCallsDescribeThisSandbox) {
    auto endpoints = Get("/api/endpoints");
    ASSERT_EQ(endpoints.status, 200);
    EXPECT_EQ(endpoints.body["endpoints"][0]["url"], server_->BaseUrl());

    auto version = Get("/api/check/app/version");
    EXPECT_EQ(version.body["gameconfig"]["app_version"], "1.0.0");
    EXPECT_EQ(version.body["apk_url"], "");

    auto settings = Get("/api/game-settings");
    for (const char* key : {"ludoClassic", "ludoSkill", "ludoTimer", "carrom", "oneVsOne", "oneVsThree"})
        EXPECT_EQ(settings.body["games"][key], true) << key;

    // An empty version stands for a client with no content yet, so the reply says it is out of
    // date and brings the config. Sending back the version from that reply must turn upToDate to
    // true, which ties the two calls together: the version text has to stay the same between
    // requests while the content is unchanged.
    auto fresh = Get("/api/content/manifest?platform=standalone&version=");
    EXPECT_EQ(fresh.body["upToDate"], false);
    EXPECT_EQ(fresh.body["config"]["turnSeconds"], 15);
    const std::string v = fresh.body["version"].get<std::string>();
    EXPECT_EQ(Get("/api/content/manifest?platform=standalone&version=" + v).body["upToDate"], true);
}

// Follows the phone route from the number lookup to the session. The lookup takes the bare
// national number, while the identity token carries the digits with the country code in its middle
// part, and both must lead to player 1001.
TEST_F(SandboxTest, PhoneSignInChecksTheNumberAndTheStandInsIdentityToken) {
    auto known =
        Post("/api/mobile/checkuser", {{"mobilenumber", "9876543210"}, {"country", "India"}, {"country_code", "IN"}});
    EXPECT_EQ(known.body["message"], "User Already Exist !");
    EXPECT_EQ(known.body["playerid"], "1001");
    EXPECT_EQ(Post("/api/mobile/checkuser", {{"mobilenumber", "9000000001"}}).body["message"], "User Not Exist !");

    // The desktop phone service's identity token for the demo number.
    const std::string demoToken = "desktop.desktop-919876543210.0123456789abcdef0123456789abcdef";
    auto login = PostJson("/api/auth/google", Json{{"token", demoToken}}.dump());
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(login.body["status"], true);
    EXPECT_EQ(login.body["player"]["playerid"], "1001");
    EXPECT_EQ(login.body["player"]["currency"], "INR");
    EXPECT_FALSE(login.body["refresh_token"].get<std::string>().empty());

    // A number that is not one of the test numbers proves nothing.
    auto forged = PostJson("/api/auth/google",
                           Json{{"token", "desktop.desktop-15550001.0123456789abcdef0123456789abcdef"}}.dump());
    EXPECT_EQ(forged.status, 401);
    EXPECT_EQ(forged.body["status"], false);
}

// Walks one number through the whole registration: verified but unknown, form checked, registered,
// signed in, then refused a second time. The steps depend on each other, since the first sign-in
// must come before the account exists and the last one after it.
TEST_F(SandboxTest, ANewVerifiedNumberRegistersThenSignsIn) {
    // The row makes this number one of the test numbers. Without it the token below would be
    // refused with 401, as 15550001 is in the test before, instead of being answered with
    // registration_required. The table holds the number with its plus sign, the token without it.
    server_->store().Exec("INSERT INTO test_numbers(number, code) VALUES('+919000000002', '111111')");
    const std::string token = "desktop.desktop-919000000002.0123456789abcdef0123456789abcdef";
    auto first = PostJson("/api/auth/google", Json{{"token", token}}.dump());
    EXPECT_EQ(first.body["status"], false);
    EXPECT_EQ(first.body["registration_required"], true);

    httplib::Params form{{"playername", "Newcomer"}, {"password", "secret1"}, {"confirm_password", "secret1"},
                         {"country", "India"},       {"country_code", "IN"},  {"currency", "INR"}};
    EXPECT_EQ(Post("/api/auth/register-check", form).body["status"], true);
    auto mismatch = form;
    // Params is a multimap, so emplace would add a second confirm_password beside the right one.
    // Changing the value through find keeps one field and makes the mismatch real. The same holds
    // wherever a copied form is altered in these tests.
    mismatch.find("confirm_password")->second = "other";
    EXPECT_EQ(Post("/api/auth/register-check", mismatch).body["status"], false);

    // The form alone passed register-check, yet registering needs the phone token too. An empty
    // phone_token must be refused here, and because that attempt creates no account, the full form
    // below can still succeed with the same name.
    auto noProof = form;
    noProof.emplace("phone_token", "");
    EXPECT_EQ(Post("/api/auth/register", noProof).body["status"], false);
    auto reg = form;
    reg.emplace("phone_token", token);
    reg.emplace("mobilenumber", "+919000000002");
    auto registered = Post("/api/auth/register", reg);
    ASSERT_EQ(registered.body["status"], true) << registered.body.dump();
    EXPECT_EQ(registered.body["player"]["username"], "Newcomer");
    EXPECT_EQ(PostJson("/api/auth/google", Json{{"token", token}}.dump()).body["status"], true);
    // The same number cannot register twice.
    EXPECT_EQ(Post("/api/auth/register", reg).body["status"], false);
}

// Follows one session through its life: a wrong password gives no session, a refresh token buys
// one new pair, and the access token stops working with time. The renewed access token is the one
// tested, so the test also shows that a refreshed session is a working one.
TEST_F(SandboxTest, SessionsExpireAndRefreshTokensAreUsedOnce) {
    EXPECT_EQ(Post("/api/auth/login-email", {{"email", sandbox::Demo::Email}, {"password", "wrong"}}).status, 401);
    const Json session = SignIn();
    const std::string refresh = session["refresh_token"].get<std::string>();

    auto renewed = Post("/api/auth/refresh", {{"refresh_token", refresh}});
    ASSERT_EQ(renewed.body["status"], true);
    EXPECT_NE(renewed.body["refresh_token"], refresh);
    EXPECT_EQ(renewed.body["player"]["playerid"], "1001");
    // The first refresh has already spent this token, so a second use answers 401 even though no
    // time has passed. A client must therefore store the new refresh token from each renewal
    // before it drops the old one.
    EXPECT_EQ(Post("/api/auth/refresh", {{"refresh_token", refresh}}).status, 401);

    const std::string access = renewed.body["token"].get<std::string>();
    EXPECT_EQ(Post("/api/player/details", {{"playerid", "1001"}}, Bearer(access)).status, 200);
    // Moves the server's own clock, so the test needs no waiting. The same request with the same
    // token gave 200 just before, which leaves the two hours as the only difference.
    server_->AdvanceClock(std::chrono::hours(2));
    EXPECT_EQ(Post("/api/player/details", {{"playerid", "1001"}}, Bearer(access)).status, 401);
    // A token with a changed payload fails its signature.
    std::string forged = access;
    forged[forged.find('.') + 3] ^= 1;
    EXPECT_EQ(Post("/api/player/details", {{"playerid", "1001"}}, Bearer(forged)).status, 401);
}

TEST_F(SandboxTest, HomeShowsTheDemoWalletOnlyToItsOwner) {
    const std::string token = Token();
    auto details = Post("/api/player/details", {{"playerid", "1001"}}, Bearer(token));
    ASSERT_EQ(details.status, 200);
    EXPECT_EQ(details.body["message"], "All Details Fetched Successfully");
    const Json& p = details.body["playerdata"][0];
    // Amounts travel as text in whole coins. The playable balance is the sum of the three purses:
    // 500 + 120 + 25 = 645, so changing one of the demo figures means changing this one as well.
    EXPECT_EQ(p["playcoin"], "645");
    EXPECT_EQ(p["totalcoin"], "500");
    EXPECT_EQ(p["wincoin"], "120");
    EXPECT_EQ(p["refrelCoin"], "25");
    EXPECT_EQ(p["username"], sandbox::Demo::Name);
    EXPECT_EQ(details.body["gameconfig"]["min_withdraw"], "50");

    EXPECT_EQ(Post("/api/player/details", {{"playerid", "1001"}}).status, 401);
    // Another player's card: the name and picture only, never the wallet.
    auto unknown = Post("/api/player/details", {{"playerid", "999999"}}, Bearer(token));
    EXPECT_EQ(unknown.body["message"], "Player not found");
    EXPECT_FALSE(unknown.body.contains("playerdata"));
    // Bots have ids that are not numbers, and asking for one by a signed-in player succeeds with a
    // public card. The missing playcoin key matters as much as the name: the wallet fields must be
    // absent, not merely zero or empty.
    auto bot = Post("/api/player/details", {{"playerid", "bot1"}}, Bearer(token));
    EXPECT_EQ(bot.body["message"], "All Details Fetched Successfully");
    EXPECT_EQ(bot.body["playerdata"][0]["playerid"], "bot1");
    EXPECT_EQ(bot.body["playerdata"][0]["username"], "Aarav");
    EXPECT_FALSE(bot.body["playerdata"][0].contains("playcoin"));
    EXPECT_EQ(Post("/api/player/details", {{"playerid", "bot1"}}).status, 401) << "only for a signed-in player";

    EXPECT_FALSE(Post("/api/player/getbots", {}).body["bots"].empty());
    EXPECT_EQ(Get("/api/player/notices", Bearer(token)).body["notices"][0]["title"], "Welcome to the sandbox");
    EXPECT_EQ(Post("/api/player/fcm-token", {{"playerid", "1001"}, {"fcm_token", "abc"}}, Bearer(token)).body["status"],
              true);

    // Type 1 must return rows of that type alone, and ALL must return strictly more rows, which
    // proves that the filter really drops something. The check for an empty list comes first
    // because the loop over the rows would pass without testing anything.
    auto oneVsOne = Post("/api/player/getludocontest", {{"type", "1"}}, Bearer(token));
    ASSERT_FALSE(oneVsOne.body["ludobidlist"].empty());
    for (const auto& row : oneVsOne.body["ludobidlist"]) EXPECT_EQ(row["game_type"], "1");
    EXPECT_GT(Post("/api/player/getludocontest", {{"type", "ALL"}}, Bearer(token)).body["ludobidlist"].size(),
              oneVsOne.body["ludobidlist"].size());
}

// The second argument of Charge is the key that makes a charge repeatable. The default fee takes
// 10 coins, so 645 becomes 635; the retry returns the same ticket and leaves 635, while a new key
// is a new entry with its own ticket and brings the balance to 625.
TEST_F(SandboxTest, AChargeRetriedWithTheSameKeyChargesOnce) {
    const std::string token = Token();
    auto first = Charge(token, "key-1");
    ASSERT_EQ(first.body["notice"], "Coins Updated") << first.body.dump();
    EXPECT_EQ(first.body["totalcoin"], "635");
    // Both times are read as 64-bit integers so that they compare as numbers. The deadline is
    // measured against the server's time from the same reply, so the test does not depend on the
    // clock of the machine running the client side.
    EXPECT_GT(first.body["searchDeadline"].get<std::int64_t>(), first.body["serverTime"].get<std::int64_t>());
    auto again = Charge(token, "key-1");
    EXPECT_EQ(again.body["matchTicket"], first.body["matchTicket"]);
    EXPECT_EQ(Balance(token), "635");

    auto other = Charge(token, "key-2");
    EXPECT_NE(other.body["matchTicket"], first.body["matchTicket"]);
    EXPECT_EQ(Balance(token), "625");
}

TEST_F(SandboxTest, AShortBalanceIsRefusedAndNothingIsTaken) {
    const std::string token = Token();
    // The store keeps money in cents, and 100 cents make one coin: 500 here shows as a balance of
    // 5. Winnings and bonus are set to zero as well, because the 120 and 25 coins in them would
    // otherwise cover the fee of 10.
    server_->store().Exec("UPDATE players SET deposit_cents = 500, win_cents = 0, bonus_cents = 0 WHERE id = 1001");
    auto refused = Charge(token, "k", "10");
    EXPECT_EQ(refused.body["status"], false);
    EXPECT_NE(refused.body["notice"], "Coins Updated");
    EXPECT_FALSE(refused.body.contains("matchTicket"));
    EXPECT_EQ(Balance(token), "5");
    // The same key works once the balance allows it.
    server_->store().Exec("UPDATE players SET deposit_cents = 1000 WHERE id = 1001");
    // A refusal must not be remembered under its key. If it were, this retry would get the old
    // refusal back instead of a charge. The deposit is now 1000 cents, exactly the fee of 10
    // coins, so the balance may go down to 0 and equality is enough to pay.
    EXPECT_EQ(Charge(token, "k", "10").body["notice"], "Coins Updated");
    EXPECT_EQ(Balance(token), "0");
}

// A ticket is valid for the player who paid, for the match it was bought for, and as long as the
// entry is open. The test first gets one accepted check and then spoils one condition at a time.
TEST_F(SandboxTest, TheTicketCheckAcceptsOnlyThePaidOpenEntry) {
    const std::string token = Token();
    auto paid = Charge(token, "t1");
    const std::string ticket = paid.body["matchTicket"].get<std::string>();
    // These values have to agree with the charge above, which paid 10 coins for a two-player
    // classic match. Changing the defaults of Charge would mean changing this body too, since a
    // mismatch in variant or fee is refused.
    Json check = {{"ticket", ticket},
                  {"matchKey", "TwoPlayer10classicLudoMode"},
                  {"variant", "classic"},
                  {"maxPlayers", 2},
                  {"entryFee", 10}};
    auto ok = PostJson("/api/match/ticket", check.dump(), Bearer(token));
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body["valid"], true);
    EXPECT_EQ(ok.body["playerId"], "1001");
    EXPECT_EQ(ok.body["name"], sandbox::Demo::Name);

    struct Case {
        const char* what;
        Json body;
        bool bearer;
    };
    // Each copy differs from the accepted body in one field, and the case without a bearer keeps
    // the body unchanged. A 403 can then be put down to that single difference.
    Json otherVariant = check, otherFee = check, unknown = check;
    otherVariant["variant"] = "skill";
    otherFee["entryFee"] = 50;
    unknown["ticket"] = "nope";
    for (const Case& c : {Case{"no bearer", check, false}, Case{"variant", otherVariant, true},
                          Case{"fee", otherFee, true}, Case{"unknown", unknown, true}}) {
        auto r = PostJson("/api/match/ticket", c.body.dump(), c.bearer ? Bearer(token) : httplib::Headers{});
        EXPECT_EQ(r.status, 403) << c.what;
        EXPECT_EQ(r.body["valid"], false) << c.what;
    }
    // Reporting the win settles the entry. The same ticket, body and bearer that were accepted at
    // the start are now refused, so a ticket cannot open another match after its result is in.
    Win("10", "8");
    EXPECT_EQ(PostJson("/api/match/ticket", check.dump(), Bearer(token)).status, 403);
}

// The player id comes from the bearer alone, as the body is an empty object. Unlike the ticket
// check, which answers 403, a failed sign-in here is a 401, and the reply must not name a player.
TEST_F(SandboxTest, TheRelaySignInCheckAnswersTheBearersPlayerOnly) {
    const std::string token = Token();
    auto ok = PostJson("/api/match/player", "{}", Bearer(token));
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body["valid"], true);
    EXPECT_EQ(ok.body["playerId"], "1001");

    std::string forged = token;
    // Flips the lowest bit of the third character after the first dot and leaves the rest of the
    // token, with its signature, as issued. The token has not expired at this point, so the change
    // itself is what gets it refused.
    forged[forged.find('.') + 3] ^= 1;
    for (const auto& [what, headers] :
         {std::pair{"no bearer", httplib::Headers{}}, std::pair{"forged", Bearer(forged)}}) {
        auto r = PostJson("/api/match/player", "{}", headers);
        EXPECT_EQ(r.status, 401) << what;
        EXPECT_EQ(r.body["valid"], false) << what;
        EXPECT_FALSE(r.body.contains("playerId")) << what;
    }
    server_->AdvanceClock(std::chrono::hours(2));
    EXPECT_EQ(PostJson("/api/match/player", "{}", Bearer(token)).status, 401) << "an expired sign-in";
}

// Follows one paid entry to its result and on into the player's statistics. Charging must come
// before the win, because a credit needs an open paid entry of the same fee.
TEST_F(SandboxTest, AResultReportedTwiceCreditsOnce) {
    const std::string token = Token();
    Charge(token, "r1");
    auto credited = Win("10", "8");
    ASSERT_EQ(credited.body["notice"], "User Win Status Update") << credited.body.dump();
    EXPECT_EQ(credited.body["totalcoin"], "653");  // 645 - 10 + 18
    auto twice = Win("10", "8");
    // The first report closed the entry, so the repeat finds no open one and is answered with 409.
    // The unchanged balance of 653 is the real guard: a second credit of 18 would show as 671.
    EXPECT_EQ(twice.status, 409);
    EXPECT_NE(twice.body["notice"], "User Win Status Update");
    EXPECT_EQ(Balance(token), "653");

    // A win without a paid entry credits nothing; a bot's win is only noted.
    EXPECT_EQ(Win("50", "40").status, 409);
    // The bot's win is accepted with 200, though no entry was charged for it. The reply carries no
    // totalcoin, since there is no wallet to credit or to show.
    auto bot = Post("/api/gameplay/status", {{"playerid", "bot3"},
                                             {"entrycoin", "10"},
                                             {"winamount", "8"},
                                             {"status", "win"},
                                             {"wintype", "twoplayerwin"}});
    EXPECT_EQ(bot.status, 200);
    EXPECT_FALSE(bot.body.contains("totalcoin"));

    // The money was settled by the win report; this call feeds the statistics. The seat limit
    // picks the counter, so 2 seats with a win raises twoPlayWin, and the later loss with 4 seats
    // raises FourPlayloss while twoPlayloss stays at 0. GamePlayed counts both.
    auto history = Post("/api/player/playerhistory", {{"playerid", "1001"},
                                                      {"status", "win"},
                                                      {"bid_amount", "10"},
                                                      {"Win_amount", "18"},
                                                      {"loss_amount", "10"},
                                                      {"seat_limit", "2"},
                                                      {"oppo1", "Diya"},
                                                      {"oppo2", ""},
                                                      {"oppo3", ""},
                                                      {"game_name", "Ludo Classic"}});
    EXPECT_EQ(history.body["status"], true);
    auto details = Post("/api/player/details", {{"playerid", "1001"}}, Bearer(token));
    EXPECT_EQ(details.body["playerdata"][0]["GamePlayed"], "1");
    EXPECT_EQ(details.body["playerdata"][0]["twoPlayWin"], "1");
    Post("/api/player/playerhistory", {{"playerid", "1001"},
                                       {"status", "loss"},
                                       {"bid_amount", "10"},
                                       {"Win_amount", "0"},
                                       {"loss_amount", "10"},
                                       {"seat_limit", "4"},
                                       {"game_name", "Ludo Classic"}});
    // The form is empty this time, so the player is taken from the bearer and the reply must still
    // be that player's own details with the statistics.
    details = Post("/api/player/details", {}, Bearer(token));
    EXPECT_EQ(details.body["playerdata"][0]["GamePlayed"], "2");
    EXPECT_EQ(details.body["playerdata"][0]["twoPlayloss"], "0");
    EXPECT_EQ(details.body["playerdata"][0]["FourPlayloss"], "1");
}

// Each refusal must be JSON with a false status and a message text, whatever stage turned the
// request down. In these cases 400 means the body could not be read as a JSON object, 422 that a
// value in it is not acceptable, 404 that the path or player is unknown, and 405 that the path
// exists for another method.
TEST_F(SandboxTest, BadInputGetsTheErrorShapeNeverACrash) {
    const std::string token = Token();
    struct Case {
        const char* what;
        Reply reply;
        int status;
    };
    // The requests are sent while the array is being filled, in the order written, and the loop
    // below looks only at stored replies. A case that needs some state must therefore come after
    // the one that creates it.
    const Case cases[] = {
        {"unknown path", Get("/api/nothing"), 404},
        {"wrong method", Get("/api/join/game"), 405},
        {"body not JSON", PostJson("/api/auth/google", "{not json"), 400},
        {"JSON not an object", PostJson("/api/auth/google", "[1,2]"), 400},
        {"token not text", PostJson("/api/auth/google", R"({"token": 5})"), 422},
        {"no refresh token", Post("/api/auth/refresh", {}), 422},
        {"checkuser letters", Post("/api/mobile/checkuser", {{"mobilenumber", "12ab' OR 1=1"}}), 422},
        {"fee not a number", Charge(token, "b1", "ten"), 422},
        {"three seats", Charge(token, "b2", "10", "3"), 422},
        {"no such contest", Charge(token, "b3", "7"), 422},
        {"status not win/loss", Post("/api/gameplay/status", {{"playerid", "1001"}, {"status", "draw"}}), 422},
        {"unknown player", Post("/api/gameplay/status", {{"playerid", "99999"}, {"status", "win"}}), 404},
        {"contest type", Post("/api/player/getludocontest", {{"type", "2"}}, Bearer(token)), 422},
        {"notices unsigned", Get("/api/player/notices"), 401},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reply.status, c.status) << c.what;
        EXPECT_EQ(c.reply.body["status"], false) << c.what;
        EXPECT_TRUE(c.reply.body["message"].is_string()) << c.what;
    }
    // Three of the cases tried to charge. The full 645 shows that a bad fee, a bad seat count and
    // an unknown contest were all refused before money moved.
    EXPECT_EQ(Balance(token), "645");
}

// Restart(false) keeps the stored data, so the token from before still opens the wallet with its
// charge of 10. Restart(true) starts over: the old token is refused, and a new sign-in finds the
// demo wallet back at 645.
TEST_F(SandboxTest, StateOutlivesARestartAndResetStartsFresh) {
    const std::string token = Token();
    Charge(token, "p1");
    Restart(false);
    EXPECT_EQ(Balance(token), "635");  // the same signing key, the same wallet
    Restart(true);
    EXPECT_EQ(Post("/api/player/details", {{"playerid", "1001"}}, Bearer(token)).status, 401);
    EXPECT_EQ(Balance(Token()), "645");
}

}  // namespace

namespace {

using sandboxtest::Reply;
using sandboxtest::SandboxTest;

// Adds the request bodies for deposits and withdrawals and the second sign-in that these calls
// need. Player 1001 and the demo address are written into each body, so the tokens passed along
// must belong to that player.
class SandboxWalletTest : public SandboxTest {
protected:
    // Trades an access token for the gateway token that the payment and withdrawal calls take as
    // their bearer. A failed trade is reported with EXPECT, because ASSERT cannot be used in a
    // function that returns a value; the caller then goes on with an empty token if the reply has
    // none.
    std::string GatewayToken(const std::string& access) {
        auto r = PostJson("/api/auth/token",
                          Json{{"playerid", "1001"}, {"useremail", sandbox::Demo::Email}, {"country", "IN"}}.dump(),
                          Bearer(access));
        EXPECT_EQ(r.body["success"], true) << r.body.dump();
        return r.body.value("access_token", "");
    }
    // The defaults make a deposit that is accepted for a sufficient amount, so a test overrides
    // just the part it wants refused. BaseUrl() ends in a slash, which is why the page paths are
    // added without one. An empty returnUrl means the server's own success page.
    Json Deposit(double amount, const std::string& method = "upi_p2p", const std::string& returnUrl = {}) {
        const std::string base = server_->BaseUrl();
        return {{"playerid", "1001"},
                {"useremail", sandbox::Demo::Email},
                {"user_id", "1001"},
                {"amount", amount},
                {"language", "EN"},
                {"return_url", returnUrl.empty() ? base + "pay/success.html" : returnUrl},
                {"failed_return_url", base + "pay/failed.html"},
                {"payment_system", method},
                {"country", "IN"}};
    }
    // The request id identifies the withdrawal across retries. The tests pass the same text as the
    // key in the headers, so a retry repeats both and a new request changes both.
    Json Withdrawal(int amount, const std::string& requestId) {
        return {{"playerid", "1001"},
                {"useremail", sandbox::Demo::Email},
                {"user_id", "1001"},
                {"request_id", requestId},
                {"amount", amount},
                {"payment_method", "imps"},
                {"account_holder", "Demo Player"},
                {"account_number", "123456789"},
                {"bank_name", "Sandbox Bank"},
                {"ifsc_code", "SBIN0000001"}};
    }
};

TEST_F(SandboxWalletTest, PaymentOptionsCoverTheSupportedCountries) {
    auto india = Get("/api/payment-options?country=IN");
    ASSERT_EQ(india.body["success"], true);
    EXPECT_FALSE(india.body["payment_systems"].empty());
    EXPECT_EQ(india.body["withdrawal_systems"][0], "imps");
    EXPECT_EQ(india.body["limits"]["deposit"]["upi_p2p"]["min"], 100);
    EXPECT_EQ(india.body["country_limits"]["max_withdraw"], 20000);
    EXPECT_EQ(india.body["gateway_fees"]["imps"]["withdrawal_fee_percent"], 2);
    // The lower-case "in" is in the list on purpose: the country code must be found whatever its
    // case. An unknown code is a 404 and not an empty list of options.
    for (const char* iso : {"BD", "PK", "NP", "LK", "MU", "MY", "KE", "JM", "in"})
        EXPECT_EQ(Get(std::string("/api/payment-options?country=") + iso).body["success"], true) << iso;
    auto unknown = Get("/api/payment-options?country=ZZ");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body["success"], false);
}

TEST_F(SandboxWalletTest, ADepositThroughTheGatewayPageCreditsOnceAndReturns) {
    const std::string access = Token();
    EXPECT_EQ(PostJson("/api/auth/token", Json{{"playerid", "1001"}}.dump()).status, 401);
    const std::string gateway = GatewayToken(access);
    // The access token is not a gateway token.
    EXPECT_EQ(PostJson("/api/payments/request", Deposit(200).dump(), Bearer(access)).status, 401);
    // Each refused deposit breaks one rule while the rest of the body stays valid: 50 is under the
    // least amount of 100 for this method, bkash_p2p is not a method for India, and the last
    // return address lies outside this server.
    EXPECT_EQ(PostJson("/api/payments/request", Deposit(50).dump(), Bearer(gateway)).status, 422);
    EXPECT_EQ(PostJson("/api/payments/request", Deposit(200, "bkash_p2p").dump(), Bearer(gateway)).status, 422);
    EXPECT_EQ(
        PostJson("/api/payments/request", Deposit(200, "upi_p2p", "https://elsewhere.example/").dump(), Bearer(gateway))
            .status,
        422);

    auto created = PostJson("/api/payments/request", Deposit(200).dump(), Bearer(gateway));
    ASSERT_EQ(created.body["success"], true) << created.body.dump();
    const std::string id = created.body["transaction_id"].get<std::string>();
    const std::string page = created.body["redirect_url"].get<std::string>();
    // rfind with position 0 looks for the base address only at the very start, so this is a prefix
    // test. It has to hold before the next step cuts that prefix off by its length.
    ASSERT_EQ(page.rfind(server_->BaseUrl(), 0), 0u);
    // The client wants a path, not a full address. Cutting one character less than the base's
    // length keeps its final slash: with a base of 23 characters, the path starts at index 22, on
    // the slash.
    auto shown = client_->Get(page.substr(server_->BaseUrl().size() - 1).c_str());
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->body.find("/pay/complete?transaction_id=" + id + "&result=success"), std::string::npos);
    EXPECT_EQ(Get("/api/payments/status?transaction_id=" + id, Bearer(gateway)).body["transaction"]["status"],
              "pending");

    // Completing the same payment twice must give the same redirect both times but one credit. The
    // balance below shows it: 645 + 200 = 845, where a second credit would make 1045. The 302 is
    // visible because the client does not follow redirects by itself.
    for (int i = 0; i < 2; ++i) {
        auto paid = client_->Get(("/pay/complete?transaction_id=" + id + "&result=success").c_str());
        ASSERT_TRUE(paid);
        EXPECT_EQ(paid->status, 302);
        EXPECT_EQ(paid->get_header_value("Location"),
                  server_->BaseUrl() + "pay/success.html?transaction_id=" + id + "&status=success");
    }
    EXPECT_EQ(Get("/api/payments/status?transaction_id=" + id, Bearer(gateway)).body["transaction"]["status"],
              "success");
    EXPECT_EQ(Balance(access), "845");
    EXPECT_EQ(Get("/api/payments/status?transaction_id=nope", Bearer(gateway)).status, 404);
}

TEST_F(SandboxWalletTest, AWithdrawalStaysWithinTheWinningsAndTheLimits) {
    const std::string access = Token();
    const std::string gateway = GatewayToken(access);
    // 30000 cents are 300 coins of winnings, enough for the first withdrawal. The demo wallet's
    // 120 would not cover it, and the deposit does not count towards it.
    server_->store().Exec("UPDATE players SET win_cents = 30000 WHERE id = 1001");
    auto first = PostJson("/api/withdrawals/request", Withdrawal(150, "r1").dump(), Bearer(gateway, "r1"));
    ASSERT_EQ(first.body["success"], true) << first.body.dump();
    EXPECT_EQ(first.body["withdrawal"]["status"], "pending");
    // The fee is 2 percent of the amount: 150 * 2 / 100 = 3. The winnings fall from 300 to 150 and
    // not to 147, so the fee is not taken from them on top of the amount.
    EXPECT_EQ(first.body["withdrawal"]["fee"], "3");
    // A retry with the same request id and key returns the first transaction. Had it counted as a
    // new withdrawal, the winnings would be down to 0 instead of 150.
    auto again = PostJson("/api/withdrawals/request", Withdrawal(150, "r1").dump(), Bearer(gateway, "r1"));
    EXPECT_EQ(again.body["transaction_id"], first.body["transaction_id"]);
    EXPECT_EQ(Post("/api/player/details", {{"playerid", "1001"}}, Bearer(access)).body["playerdata"][0]["wincoin"],
              "150");

    struct Case {
        const char* what;
        int amount;
    };
    for (const Case& c :
         {Case{"below the least", 50}, Case{"more than the winnings", 200}, Case{"over the limit", 25000}}) {
        // The case name doubles as request id and key. Each attempt is therefore a new request;
        // reusing "r1" would risk getting the stored answer of the accepted withdrawal instead of
        // a refusal. By now 150 coins of winnings are left, so 200 is too much.
        auto r = PostJson("/api/withdrawals/request", Withdrawal(c.amount, c.what).dump(), Bearer(gateway, c.what));
        EXPECT_EQ(r.status, 422) << c.what;
        EXPECT_EQ(r.body["success"], false) << c.what;
    }
}

TEST_F(SandboxWalletTest, BankAccountsAreSavedAndListed) {
    const std::string access = Token();
    EXPECT_TRUE(Get("/api/player/banks", Bearer(access)).body["banks"].empty());
    httplib::Params form{{"playerid", "1001"},
                         {"bankname", "Sandbox Bank"},
                         {"ac_no", "123456789"},
                         {"ifsc", "SBIN0000001"},
                         {"holder", "Demo Player"}};
    EXPECT_EQ(Post("/api/player/banks/add", form, Bearer(access)).body["status"], true);
    EXPECT_EQ(Post("/api/player/banks/add", form, Bearer(access)).status, 422);  // saved already
    auto bad = form;
    bad.find("ac_no")->second = "12ab";
    EXPECT_EQ(Post("/api/player/banks/add", bad, Bearer(access)).status, 422);
    // The list is copied out on purpose. The reply is a temporary that is gone at the end of this
    // statement, so a reference into its body would dangle. Exactly one row must remain after the
    // duplicate and the account number with letters were refused.
    auto banks = Get("/api/player/banks", Bearer(access)).body["banks"];
    ASSERT_EQ(banks.size(), 1u);
    EXPECT_EQ(banks[0]["account_number"], "123456789");
    // The first account saved becomes the default without being asked for, and its holder then
    // shows up in the player's details.
    EXPECT_EQ(banks[0]["is_default"], 1);
    EXPECT_EQ(
        Post("/api/player/details", {{"playerid", "1001"}}, Bearer(access)).body["playerdata"][0]["accountHolder"],
        "Demo Player");
}

TEST_F(SandboxWalletTest, TheInfoPagesAreServed) {
    for (const char* path : {"/terms-condition", "/privacy-policy", "/about-us"}) {
        // These pages are HTML, so the test uses the raw HTTP client and looks at the headers and
        // text directly, not through the JSON helpers.
        auto r = client_->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8") << path;
        EXPECT_NE(r->body.find("<h1>"), std::string::npos) << path;
    }
}

// ---- hand cricket ----

TEST_F(SandboxTest, AHandCricketMatchIsChargedByContestFeeAndItsWinCreditedOnce) {
    const std::string token = Token();
    auto contests = Post("/api/player/getcricketcontest", {});
    ASSERT_EQ(contests.body["cricketbidlist"].size(), 3u);
    EXPECT_EQ(contests.body["cricketbidlist"][0]["entry_fee"], "10");
    EXPECT_EQ(contests.body["cricketbidlist"][0]["prize_pool"], "18");
    EXPECT_EQ(Post("/api/join/handgame", {{"playerid", "1001"}, {"bidamount", "10"}, {"status", "Played Head to Head"}})
                  .status,
              401);
    // No cricket contest has a fee of 11, so the charge is refused even with a valid sign-in. The
    // fee is what selects the contest here; the request carries no contest id.
    EXPECT_EQ(Post("/api/join/handgame", {{"playerid", "1001"}, {"bidamount", "11"}, {"status", "Played Head to Head"}},
                   Bearer(token))
                  .status,
              422);
    const std::string before = Balance(token);
    auto charged = Post("/api/join/handgame",
                        {{"playerid", "1001"}, {"bidamount", "10"}, {"status", "Played Head to Head"}}, Bearer(token));
    EXPECT_EQ(charged.body["notice"], "Coin Updated");
    EXPECT_EQ(std::stod(Balance(token)), std::stod(before) - 10);
    const httplib::Params win = {
        {"playerid", "1001"}, {"entrycoin", "10"}, {"winamount", "8"}, {"status", "win"}, {"wintype", "twoplayerwin"}};
    EXPECT_EQ(Post("/api/gameplay/handstatus", win, Bearer(token)).body["notice"], "User Win Status Update");
    // Compared with the balance before the charge, a win gains 8: the fee of 10 went out and the
    // prize pool of 18 came in. Balances are text, so stod turns them into numbers first.
    EXPECT_EQ(std::stod(Balance(token)), std::stod(before) + 8);
    EXPECT_EQ(Post("/api/gameplay/handstatus", win, Bearer(token)).status, 409) << "one credit per paid entry";
}

// ---- carrom ----

TEST_F(SandboxTest, ACarromMatchIsChargedOnceCreditedOnceAndRecorded) {
    const std::string token = Token();
    // Sends a Carrom charge with the given fee and headers. The headers decide whether there is a
    // sign-in and a retry key, and the player id can be changed to try charging somebody else.
    auto carrom = [&](const std::string& fee, const httplib::Headers& headers, const std::string& pid = "1001") {
        return Post("/api/join/game", {{"playerid", pid}, {"bidamount", fee}, {"game_name", "Carrom"}}, headers);
    };
    auto charged = carrom("20", Bearer(token, "c1"));
    ASSERT_EQ(charged.body["notice"], "Coins Updated") << charged.body.dump();
    EXPECT_EQ(charged.body["totalcoin"], "625");
    // The fee of 20 came out of the other purses, leaving the 120 coins of winnings whole. The
    // Carrom reply has no match ticket, and a retry is recognised by its matchId instead.
    EXPECT_EQ(charged.body["wincoin"], "120");
    EXPECT_FALSE(charged.body.contains("matchTicket"));
    EXPECT_EQ(carrom("20", Bearer(token, "c1")).body["matchId"], charged.body["matchId"]);
    EXPECT_EQ(Balance(token), "625");

    struct Refusal {
        const char* what;
        Reply reply;
        int status;
    };
    // Two of these keep games apart by their fees: 50 belongs to Ludo alone and 20 to Carrom, so
    // each game refuses the other's. The unchanged 625 afterwards covers all four attempts.
    for (const Refusal& r : {Refusal{"no bearer", carrom("20", {}), 401},
                             Refusal{"another player", carrom("20", Bearer(token), "1002"), 403},
                             Refusal{"a Ludo-only fee", carrom("50", Bearer(token)), 422},
                             Refusal{"a Ludo charge of a Carrom fee", Charge(token, "l20", "20"), 422}}) {
        EXPECT_EQ(r.reply.status, r.status) << r.what;
        EXPECT_EQ(r.reply.body["status"], false) << r.what;
    }
    EXPECT_EQ(Balance(token), "625");

    // The winner's report, then the relay client's second one of the same match.
    auto won = Win("20", "36");
    EXPECT_EQ(won.body["notice"], "User Win Status Update") << won.body.dump();
    EXPECT_EQ(won.body["totalcoin"], "661");
    EXPECT_EQ(Win("20", "16").status, 409);
    EXPECT_EQ(Balance(token), "661");

    const httplib::Params history = {
        {"playerid", "1001"}, {"status", "loss"}, {"bid_amount", "10"}, {"Win_amount", "0"}, {"loss_amount", "10"},
        {"seat_limit", "2"},  {"oppo1", "Diya"},  {"oppo2", ""},        {"oppo3", ""},       {"game_name", "Carrom"}};
    // A lost Carrom match settles its own entry, not a Hand Cricket one of the same fee.
    Post("/api/join/handgame", {{"playerid", "1001"}, {"bidamount", "10"}, {"status", "Played Head to Head"}},
         Bearer(token));
    // Two entries of 10 coins are now open, one for Hand Cricket and one for Carrom. Fee and
    // player are the same, so only the game name in the history can tell which of them the loss
    // settles.
    ASSERT_EQ(carrom("10", Bearer(token, "c2")).body["notice"], "Coins Updated");
    EXPECT_EQ(Post("/api/player/playerhistory", history, Bearer(token)).body["status"], true);
    // The Carrom entry was closed by the loss, so a win can no longer be claimed on it. The Hand
    // Cricket win that follows must still be credited, which shows that its entry stayed open.
    EXPECT_EQ(Win("10", "8").status, 409);
    EXPECT_EQ(Post("/api/gameplay/handstatus",
                   {{"playerid", "1001"},
                    {"entrycoin", "10"},
                    {"winamount", "8"},
                    {"status", "win"},
                    {"wintype", "twoplayerwin"}},
                   Bearer(token))
                  .body["notice"],
              "User Win Status Update");

    auto rows = Post("/api/player/gamehistory", {{"playerid", "1001"}}, Bearer(token)).body["gamedata"];
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0]["game_name"], "Carrom");
    EXPECT_EQ(rows[0]["status"], "loss");
    EXPECT_EQ(rows[0]["bid_amount"], "10");

    // The Ludo list leaves the Carrom contests out.
    auto carromIds = server_->store().Query("SELECT id FROM contests WHERE game = 'carrom'");
    // Both lists must have rows, or the nested loops below would compare nothing and pass. The ids
    // are read from the store and turned into integers to match the JSON numbers.
    ASSERT_FALSE(carromIds.empty());
    auto ludo = Post("/api/player/getludocontest", {{"type", "ALL"}}, Bearer(token));
    ASSERT_FALSE(ludo.body["ludobidlist"].empty());
    for (const auto& row : ludo.body["ludobidlist"])
        for (const auto& id : carromIds) EXPECT_NE(row["id"], sandbox::Int(id[0]));
    // The Carrom list gets exactly the Carrom contests of its seat type.
    auto carromList = Post("/api/player/getludocontest", {{"type", "1"}, {"game_name", "Carrom"}}, Bearer(token));
    ASSERT_EQ(carromList.body["ludobidlist"].size(), carromIds.size());
    for (const auto& row : carromList.body["ludobidlist"]) EXPECT_EQ(row["game_type"], "1");
    // Seat type 3 is a valid question with no Carrom contests behind it, so the answer is an empty
    // list. An unknown game name, by contrast, is an error and gives 422.
    EXPECT_TRUE(Post("/api/player/getludocontest", {{"type", "3"}, {"game_name", "Carrom"}}, Bearer(token))
                    .body["ludobidlist"]
                    .empty());
    EXPECT_EQ(Post("/api/player/getludocontest", {{"type", "ALL"}, {"game_name", "Pool"}}, Bearer(token)).status, 422);
}

// Takes one league from listing to leaderboard. Joining has to come before scoring, because points
// are accepted from members only, and the second league, HC2, is never joined so that it can show
// the refusal.
TEST_F(SandboxTest, LeaguesAreListedJoinedForTheirOwnFeeAndScored) {
    const std::string token = Token();
    auto running = Post("/api/player/getleague", {{"status", "1"}, {"game", "2"}, {"playerid", "1001"}});
    ASSERT_EQ(running.body["leaguelist"].size(), 1u);
    const auto& league = running.body["leaguelist"][0];
    EXPECT_EQ(league["league_id"], "HC1");
    EXPECT_EQ(league["is_joined"], 0);
    EXPECT_TRUE(league["total_spots"].is_number());
    EXPECT_EQ(Post("/api/join/handleague", {{"league_id", "HC1"}, {"playerid", "1001"}, {"bidamount", "20"}}).status,
              401);
    // The fee must be the league's own: HC1 costs 20, so 10 is refused although another league
    // charges it. The refused attempts leave the player outside, which is why the next join still
    // succeeds and only the one after it reports "Already Joined".
    EXPECT_EQ(
        Post("/api/join/handleague", {{"league_id", "HC1"}, {"playerid", "1001"}, {"bidamount", "10"}}, Bearer(token))
            .status,
        422)
        << "the fee of another league";
    auto joined =
        Post("/api/join/handleague", {{"league_id", "HC1"}, {"playerid", "1001"}, {"bidamount", "20"}}, Bearer(token));
    EXPECT_EQ(joined.body["notice"], "Coin Updated");
    EXPECT_EQ(
        Post("/api/join/handleague", {{"league_id", "HC1"}, {"playerid", "1001"}, {"bidamount", "20"}}, Bearer(token))
            .body["notice"],
        "Already Joined");

    auto details = Post("/api/player/getleaguedetails", {{"matchid", "HC1"}, {"playerid", "1001"}});
    EXPECT_EQ(details.body["leaguedetails"][0]["entry_fee"], 20);
    EXPECT_EQ(details.body["leaguedetails"][0]["joined"], "1");
    auto pool = Post("/api/player/getleaguepool", {{"matchid", "HC1"}, {"playerid", "1001"}});
    EXPECT_EQ(pool.body["leaguepool"][1]["rank_to"], "10");

    EXPECT_EQ(Post("/api/player/updateleaguepoint", {{"playerid", "1001"}, {"points", "12"}, {"league_id", "HC1"}},
                   Bearer(token))
                  .status,
              200);
    EXPECT_EQ(Post("/api/player/updateleaguepointbot", {{"playerid", "Rohan"}, {"points", "7"}, {"league_id", "HC1"}},
                   Bearer(token))
                  .status,
              200);
    // Same bot, same points and same bearer as the accepted call, but for HC2. The right to score
    // a bot comes from the caller's membership in that league.
    EXPECT_EQ(Post("/api/player/updateleaguepointbot", {{"playerid", "Rohan"}, {"points", "7"}, {"league_id", "HC2"}},
                   Bearer(token))
                  .status,
              403)
        << "only a member scores a league's bots";
    auto users = Post("/api/player/getleagueusers", {{"matchid", "HC1"}, {"playerid", "1001"}});
    // A reference into users.body, so users has to outlive it. The size check protects the fixed
    // indexes below.
    const auto& rows = users.body["leagueleaderboard"];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["player_name"], "Rohan");
    // The 7 points just reported are added to what the bot already had, 90 + 7 = 97, and do not
    // replace it. The player's 12 points put them in the last row, with one chance used for the
    // one report.
    EXPECT_EQ(rows[0]["points"], "97");
    EXPECT_EQ(rows[0]["is_bot"], 1);
    EXPECT_EQ(rows[2]["player_id"], "1001");
    EXPECT_EQ(rows[2]["chances_used"], 1);
}

}  // namespace
