// The sandbox's tournaments and challenges, and the player screens' calls.
#include <regex>

#include "tests/sandbox/fixture.h"

namespace {

using sandbox::Json;
using sandboxtest::SandboxTest;

// The join is sent twice with the same parameters and the balance is read after both, so a second
// charge would leave less than the expected 620. The second reply only has to differ from the
// success notice; its wording is not fixed here.
TEST_F(SandboxTest, ATournamentEnrolsOncePerPlayerWhileItIsUpcoming) {
    const std::string token = Token();
    auto list = Post("/api/player/get_tournaments", {{"playerid", "1001"}, {"status", "0"}});
    ASSERT_EQ(list.body["tournamentlist"].size(), 1u);
    const Json t = list.body["tournamentlist"][0];
    EXPECT_EQ(t["title"], "Sunday Ludo Cup");
    EXPECT_EQ(t["is_joined"], "0");
    const std::string id = t["id"].get<std::string>();
    // The bid is taken from the row's own bit_amount, so the request follows whatever fee the list
    // shows.
    const httplib::Params join{
        {"league_id", id}, {"playerid", "1001"}, {"bidamount", t["bit_amount"].get<std::string>()}, {"isbot", "0"}};
    EXPECT_EQ(Post("/api/join/tournament", join).body["notice"], "Coin Updated");
    EXPECT_NE(Post("/api/join/tournament", join).body["notice"], "Coin Updated");
    EXPECT_EQ(Balance(token), "620");
    EXPECT_EQ(Post("/api/player/get_tournaments", {{"playerid", "1001"}, {"status", "0"}})
                  .body["tournamentlist"][0]["is_joined"],
              "1");
    auto players =
        Post("/api/player/get_tournament_player", {{"playerid", "1001"}, {"league_id", id}}).body["playerlist"];
    // The list holds one bot before the join, so the player comes second. The size is asserted
    // first because both indexes are read next.
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[1]["player_name"], sandbox::Demo::Name);
    // is_bot is a JSON number here, while is_joined above is text; Json equality keeps 1 and "1"
    // apart.
    EXPECT_EQ(players[0]["is_bot"], 1);

    // A tournament from the status 1 list must not take the player in, unlike the status 0 one
    // joined above.
    const std::string live = Post("/api/player/get_tournaments", {{"playerid", "1001"}, {"status", "1"}})
                                 .body["tournamentlist"][0]["id"]
                                 .get<std::string>();
    EXPECT_NE(
        Post("/api/join/tournament", {{"league_id", live}, {"playerid", "1001"}, {"bidamount", "10"}, {"isbot", "0"}})
            .body["notice"],
        "Coin Updated");
}

// Every value the tournament and challenge screens read, in the form they read it.
TEST_F(SandboxTest, TheLobbyListsCarryEveryFieldTheScreensRead) {
    // Accepts a JSON integer or a non-empty string of digits alone: 25 and "25" pass, while "",
    // "2.5", "-1" and null fail. The check for an empty string is needed because find_first_not_of
    // returns npos for that too.
    auto whole = [](const Json& v) {
        if (v.is_number_integer()) return true;
        if (!v.is_string()) return false;
        const std::string t = v.get<std::string>();
        return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
    };
    // regex_match has to cover the whole string, so a T between date and time or a zone suffix
    // fails. Only the shape is checked: a month of 99 would pass.
    const std::regex localTime(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    for (const char* status : {"0", "1", "2"}) {
        auto rows =
            Post("/api/player/get_tournaments", {{"playerid", "1001"}, {"status", status}}).body["tournamentlist"];
        // Each status needs at least one row, or the loop below would pass without checking
        // anything.
        ASSERT_FALSE(rows.empty()) << status;
        for (const auto& t : rows) {
            for (const char* key :
                 {"id", "prize1", "prize2", "prize3", "bit_amount", "joined", "no_of_player", "is_joined"})
                EXPECT_TRUE(whole(t[key])) << status << " " << key << ": " << t.dump();
            EXPECT_FALSE(t["title"].get<std::string>().empty()) << t.dump();
            // total_rounds only has to be non-empty text and is not held to digits like the keys
            // above. A JSON number would make get throw and fail the test.
            EXPECT_FALSE(t["total_rounds"].get<std::string>().empty()) << t.dump();
            EXPECT_TRUE(std::regex_match(t["start_time"].get<std::string>(), localTime)) << t.dump();
        }
    }
    const Json challenges = Post("/api/player/getchallanges", {}).body["contest"];
    ASSERT_FALSE(challenges.empty());
    for (const auto& c : challenges) {
        for (const char* key : {"id", "entry_fee", "win_amount", "room_owner_id"})
            EXPECT_TRUE(whole(c[key])) << key << ": " << c.dump();
        // These have to be strings but may be empty. The odd spellings are the keys of the reply
        // itself, so correcting them here would look up other fields.
        for (const char* key : {"staus", "opoonent_id", "room_id", "game_mode"})
            EXPECT_TRUE(c[key].is_string()) << key << ": " << c.dump();
    }
}

// Photos are written straight into the store, first for a bot and later for the player, and each
// is then looked for in the tournament's player list.
TEST_F(SandboxTest, TournamentPlayersCarryTheirPictures) {
    server_->store().Exec("UPDATE bots SET photo = 'http://cdn.test/bot1.png' WHERE id = 1");
    const std::string id = Post("/api/player/get_tournaments", {{"playerid", "1001"}, {"status", "0"}})
                               .body["tournamentlist"][0]["id"]
                               .get<std::string>();
    auto players =
        Post("/api/player/get_tournament_player", {{"playerid", "1001"}, {"league_id", id}}).body["playerlist"];
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0]["pic_url"], "http://cdn.test/bot1.png");

    Post("/api/join/tournament", {{"league_id", id}, {"playerid", "1001"}, {"bidamount", "25"}, {"isbot", "0"}});
    // Asks again on each call, so the checks below see the list as it stands after the join and
    // once more after the photo is set.
    auto withMe = [&] {
        return Post("/api/player/get_tournament_player", {{"playerid", "1001"}, {"league_id", id}}).body["playerlist"];
    };
    ASSERT_EQ(withMe().size(), 2u);
    EXPECT_EQ(withMe()[1]["pic_url"], "") << "a player without a photo has no address, not the text null";
    // The photo is set after the player joined, so the next check passes only if the list takes
    // the picture at request time and not from a copy made on joining.
    server_->store().Exec("UPDATE players SET photo = 'http://cdn.test/me.png' WHERE id = 1001");
    EXPECT_EQ(withMe()[1]["pic_url"], "http://cdn.test/me.png");
}

TEST_F(SandboxTest, TheDetailsCarryTheOlderMenusFiguresAndEntryFees) {
    const std::string token = Token();
    // Only the status and the game name vary. The seat limit stays 2, so the figures below can
    // differ only by game and result.
    auto record = [&](const char* status, const char* game) {
        Post("/api/player/playerhistory", {{"playerid", "1001"},
                                           {"status", status},
                                           {"bid_amount", "0"},
                                           {"Win_amount", "0"},
                                           {"loss_amount", "0"},
                                           {"seat_limit", "2"},
                                           {"oppo1", "Diya"},
                                           {"oppo2", ""},
                                           {"oppo3", ""},
                                           {"game_name", game}});
    };
    record("win", "Hand Cricket");
    record("loss", "Hand Cricket");
    record("win", "Ludo Classic");
    record("win", "Carrom");
    auto details = Post("/api/player/details", {{"playerid", "1001"}}, Bearer(token)).body;
    // p refers into details, so details has to stay a named object for as long as p is used.
    const Json& p = details["playerdata"][0];
    // Of the four records two are Hand Cricket, one of them won. The Ludo Classic and Carrom wins
    // make twoPlayWin 2; counting every two-seat win would give 3.
    EXPECT_EQ(p["GamePlayed"], "4");
    EXPECT_EQ(p["HandGamePlayed"], "2");
    EXPECT_EQ(p["hg_win"], "1");
    EXPECT_EQ(p["twoPlayWin"], "2") << "a Hand Cricket win is not a board game's";
    // The one loss was at Hand Cricket, so the board games' count stays at 0.
    EXPECT_EQ(p["twoPlayloss"], "0");
    ASSERT_TRUE(details["bidvalues"].is_array());
    ASSERT_FALSE(details["bidvalues"].empty());
    for (const auto& bid : details["bidvalues"])
        EXPECT_FALSE(bid["entry_fee"].get<std::string>().empty()) << bid.dump();
}

// The list starts with one challenge. One accepted and one refused request must bring it to two,
// which shows that the refused one leaves no row behind.
TEST_F(SandboxTest, ChallengesAreListedAndCreated) {
    EXPECT_EQ(Post("/api/player/getchallanges", {}).body["contest"].size(), 1u);
    const httplib::Params create{
        {"game_mode", "Ludo Classic"}, {"playerid", "1001"}, {"bidamount", "20"}, {"win_amount", "36"}, {"roomid", ""}};
    EXPECT_EQ(Post("/api/player/createchallange", create).body["message"], "Success");
    auto greedy = create;
    // Params is a multimap, so emplacing win_amount would add a second value beside the first; the
    // entry is changed in place instead. The two requests then differ only in asking 36 or 100 for
    // a bid of 20.
    greedy.find("win_amount")->second = "100";
    EXPECT_NE(Post("/api/player/createchallange", greedy).body["message"], "Success");
    auto list = Post("/api/player/getchallanges", {}).body["contest"];
    ASSERT_EQ(list.size(), 2u);
    // The challenge just created is expected ahead of the one that was there from the start.
    EXPECT_EQ(list[0]["room_owner_id"], "1001");
    EXPECT_EQ(list[0]["staus"], "0");
}

// A finished game has to show up in the game history and on the leaderboard, while the trx, wth
// and payment histories stay empty.
TEST_F(SandboxTest, HistoriesShowWhatHappenedToThePlayer) {
    const std::string token = Token();
    Charge(token, "h1");
    Win("10", "8");
    Post("/api/player/playerhistory", {{"playerid", "1001"},
                                       {"status", "win"},
                                       {"bid_amount", "10"},
                                       {"Win_amount", "18"},
                                       {"loss_amount", "10"},
                                       {"seat_limit", "2"},
                                       {"oppo1", "Diya"},
                                       {"oppo2", ""},
                                       {"oppo3", ""},
                                       {"game_name", "Ludo Classic"}});
    auto games = Post("/api/player/gamehistory", {{"playerid", "1001"}}, Bearer(token));
    ASSERT_EQ(games.body["gamedata"].size(), 1u);
    EXPECT_EQ(games.body["gamedata"][0]["Win_amount"], "18");
    // playername is the opponent sent as oppo1, not the name of the player who asks.
    EXPECT_EQ(games.body["gamedata"][0]["playername"], "Diya");
    // The same request without the bearer header must be refused, so the player id alone does not
    // open the history.
    EXPECT_EQ(Post("/api/player/gamehistory", {{"playerid", "1001"}}).status, 401);
    EXPECT_TRUE(Post("/api/player/trxhistory", {{"playerid", "1001"}}, Bearer(token)).body["gamedata"].empty());
    EXPECT_TRUE(Post("/api/player/wthhistory", {{"playerid", "1001"}}, Bearer(token)).body["gamedata"].empty());
    // With nothing to show, this call answers with a notice, where the two above return an empty
    // gamedata array.
    EXPECT_EQ(Post("/api/payment/history", {{"playerid", "1001"}}).body["notice"], "No Any History Found");

    auto board = Get("/api/player/leaderboard?country_code=IN", Bearer(token));
    EXPECT_EQ(board.body["country"], "IN");
    EXPECT_EQ(board.body["leaderboard"][0]["playerid"], "1001");
    // The rank is compared as a number and the winnings as text, the form each has in the reply.
    EXPECT_EQ(board.body["me"]["rank"], 1);
    EXPECT_EQ(board.body["me"]["todayWinnings"], "18");
    EXPECT_EQ(board.body["podium"].size(), 2u);
}

// The steps depend on their order: the picture is fetched after a refused upload, and the login at
// the end uses the password changed just before.
TEST_F(SandboxTest, ProfilePictureAndPasswords) {
    const std::string token = Token();
    EXPECT_EQ(Post("/api/player/updateprofile",
                   {{"playerid", "1001"}, {"username", "Demo"}, {"useremail", ""}, {"userphone", "1"}})
                  .status,
              422);
    EXPECT_EQ(Post("/api/player/updateprofile", {{"playerid", "1001"},
                                                 {"username", "Demo Renamed"},
                                                 {"useremail", "demo@orvistar.test"},
                                                 {"userphone", "+919876543210"}})
                  .body["message"],
              "Profile Updated Successfully");

    // The length counts the 8 bytes of the PNG signature and the 4 of "rest". It has to follow any
    // change to the literal: a smaller number cuts the data, a larger one reads past its end.
    const std::string png("\x89PNG\r\n\x1a\nrest", 12);
    httplib::MultipartFormDataItems upload{{"playerid", "1001", "", ""},
                                           {"profile_img", png, "pp1001.jpg", "image/jpg"}};
    auto up = client_->Post("/api/player/profile/image/update", upload);
    // The result is empty when the request itself fails, so it is asserted before the body is read
    // through it.
    ASSERT_TRUE(up);
    EXPECT_EQ(Json::parse(up->body)["notice"], "Image Updated");
    // This upload declares the same image type and also has a .jpg name, but its content is
    // markup, and it must get 422.
    httplib::MultipartFormDataItems script{{"playerid", "1001", "", ""},
                                           {"profile_img", "<script>", "x.jpg", "image/jpg"}};
    EXPECT_EQ(client_->Post("/api/player/profile/image/update", script)->status, 422);
    auto picture = client_->Get("/pictures/pp1001.jpg");
    ASSERT_TRUE(picture);
    // The bytes must come back unchanged, which also shows that the refused upload did not replace
    // them.
    EXPECT_EQ(picture->body, png);
    // %2F is an encoded slash, so the name decodes to ../sandbox.db, a path outside the pictures
    // folder, and must not be found.
    EXPECT_EQ(client_->Get("/pictures/..%2Fsandbox.db")->status, 404);
    EXPECT_EQ(client_->Get("/banners/1.png")->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(Post("/api/player/banners", {{"playerid", "1001"}}).body["banners"].size(), 2u);

    // The wrong current password comes first; the next call still succeeds with the right one, so
    // the failed try changed nothing.
    auto wrong = PostJson("/api/auth/player/change-password", R"({"currentPassword":"nope","newPassword":"newpass1"})",
                          Bearer(token));
    EXPECT_EQ(wrong.status, 401);
    auto changed = PostJson("/api/auth/player/change-password",
                            R"({"currentPassword":"demo1234","newPassword":"newpass1"})", Bearer(token));
    ASSERT_EQ(changed.status, 200);
    EXPECT_FALSE(changed.body["token"].get<std::string>().empty());
    EXPECT_EQ(Post("/api/auth/login-email", {{"email", sandbox::Demo::Email}, {"password", "newpass1"}}).body["status"],
              true);
    // An address that belongs to no account still gets 200, so the status does not give that away.
    EXPECT_EQ(PostJson("/api/auth/player/forgot-password", R"({"email":"nobody@example.test"})").status, 200);
    EXPECT_NE(client_->Get("/terms-conditions.php")->body.find("sandbox"), std::string::npos);
}

// Both updates are sent with the token of player 1001. The first names that same player and is
// accepted.
TEST_F(SandboxTest, TheProfileUpdateTakesOnlyTheBearerOfItsOwnPlayerAndTheContactPageIsServed) {
    const std::string token = Token();
    const httplib::Params update{{"playerid", "1001"},
                                 {"username", "Demo Bearer"},
                                 {"useremail", "demo@orvistar.test"},
                                 {"userphone", "+919876543210"}};
    EXPECT_EQ(Post("/api/player/updateprofile", update, Bearer(token)).body["message"], "Profile Updated Successfully");
    const httplib::Params other{{"playerid", "1002"},
                                {"username", "Not Mine"},
                                {"useremail", "demo2@orvistar.test"},
                                {"userphone", "+919876543211"}};
    // The body names player 1002 while the token belongs to 1001, so the answer must be 403, not
    // the 422 given for bad fields.
    EXPECT_EQ(Post("/api/player/updateprofile", other, Bearer(token)).status, 403);
    auto contact = client_->Get("/contact");
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->status, 200);
    EXPECT_NE(contact->body.find("Contact"), std::string::npos);
}

}  // namespace
