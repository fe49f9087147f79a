// Home: the player's details and wallet figures (an opponent's name and picture), the bots list, the push
// token, the notices and the contest lists.
#include "sandbox/sandbox.h"

namespace sandbox {

namespace {

// The player id of the form must be the bearer's own.
std::optional<std::int64_t> OwnPlayer(Call& call) {
    auto player = call.RequirePlayer();
    if (!player) return std::nullopt;
    const std::string pid = call.Field("playerid");
    // An absent playerid passes and stands for the bearer. The ids are compared as text, so "07"
    // does not name player 7.
    if (call.Has("playerid") && pid != std::to_string(*player)) {
        call.Fail(403, "The playerid is not the signed-in player.");
        return std::nullopt;
    }
    return player;
}

}  // namespace

// A player without a row gives an empty object, so a caller can't count on the keys being there.
Json PlayerRecord(Store& store, std::int64_t player) {
    auto row =
        store.QueryOne("SELECT username, email, country_code, country, currency FROM players WHERE id = ?", {player});
    if (!row) return Json::object();
    return {{"playerid", std::to_string(player)}, {"username", Text((*row)[0])}, {"useremail", Text((*row)[1])},
            {"country_code", Text((*row)[2])},    {"country", Text((*row)[3])},  {"currency", Text((*row)[4])}};
}

void SeedHome(Store& store) {
    for (const char* name : {"Aarav", "Diya", "Kabir", "Meera", "Rohan", "Saanvi", "Vivaan", "Anaya"})
        store.Exec("INSERT INTO bots(username, photo) VALUES(?, '')", {std::string(name)});
    store.Exec(
        "INSERT INTO notices(title, message, created_at) VALUES('Welcome to the sandbox', "
        "'This is a local stand-in back-end. Nothing here is real money.', '2026-01-01 00:00:00')");
    // Contests for every game: seat type "1" is one against one, "3" one against three.
    struct Contest {
        const char* game;
        const char* type;
        // Whole units, not the cents of the wallet columns.
        int fee, first, second;
    };
    // The prizes add up to 90 percent of the fees paid: two seats at 10 make 20 and pay 18, four
    // seats at 50 make 200 and pay 150 + 30 = 180. Keep to this when adding a contest.
    for (const Contest& c :
         {Contest{"ludo", "1", 10, 18, 0}, Contest{"ludo", "1", 50, 90, 0}, Contest{"ludo", "1", 100, 180, 0},
          Contest{"ludo", "3", 10, 30, 6}, Contest{"ludo", "3", 50, 150, 30}, Contest{"carrom", "1", 10, 18, 0},
          Contest{"carrom", "1", 20, 36, 0}})
        store.Exec("INSERT INTO contests(game, game_type, entry_fee, first_prize, second_prize) VALUES(?, ?, ?, ?, ?)",
                   {std::string(c.game), std::string(c.type), static_cast<std::int64_t>(c.fee),
                    static_cast<std::int64_t>(c.first), static_cast<std::int64_t>(c.second)});
}

void AddHomeRoutes(Sandbox& s) {
    s.Add("POST", "/api/player/details", [](Call& call) {
        auto signedIn = call.RequirePlayer();
        if (!signedIn) return;
        // Another player's or a bot's card (an opponent's name and picture): public fields only.
        if (const std::string asked = call.Field("playerid");
            call.Has("playerid") && asked != std::to_string(*signedIn)) {
            std::optional<Row> row;
            // Bot ids look like "bot12", the form getbots hands out, and the digits after the
            // prefix are the row id. The size test rejects a bare "bot", which would pass the
            // digit test and leave stoll an empty string to throw on.
            if (asked.starts_with("bot") && asked.size() > 3 &&
                asked.find_first_not_of("0123456789", 3) == std::string::npos)
                row =
                    call.store.QueryOne("SELECT username, photo FROM bots WHERE id = ?", {std::stoll(asked.substr(3))});
            else if (!asked.empty() && asked.size() < 19 && asked.find_first_not_of("0123456789") == std::string::npos)
                row = call.store.QueryOne("SELECT username, photo FROM players WHERE id = ?", {std::stoll(asked)});
            // Also reached when the id has neither form, as row then stays empty. It is an
            // ordinary reply with status false, not a Fail.
            if (!row) return call.Reply({{"status", false}, {"message", "Player not found"}});
            return call.Reply(
                {{"status", true},
                 {"message", "All Details Fetched Successfully"},
                 {"playerdata",
                  Json::array({{{"playerid", asked}, {"username", Text((*row)[0])}, {"photo", Text((*row)[1])}}})}});
        }
        // By now the playerid is absent or the bearer's own, since a different one was answered
        // above. The private fields below must stay after this point.
        auto player = OwnPlayer(call);
        if (!player) return;
        auto row = call.store.QueryOne(
            "SELECT username, email, phone, deposit_cents, win_cents, bonus_cents, played_cents, won_cents, "
            "refer_code, "
            "photo FROM players WHERE id = ?",
            {*player});
        if (!row) return call.Reply({{"status", false}, {"message", "Player not found"}});
        const auto& r = *row;
        // Hand Cricket's games are counted apart from the two- and four-seat board games.
        auto games = call.store.QueryOne(
            "SELECT count(*), sum(status = 'win' AND seat_limit = '2' AND NOT cricket), sum(status = 'win' AND "
            "seat_limit = '4' AND NOT cricket), sum(status = 'loss' AND seat_limit = '2' AND NOT cricket), "
            "sum(status = 'loss' AND seat_limit = '4' AND NOT cricket), sum(cricket), sum(status = 'win' AND cricket) "
            "FROM (SELECT status, seat_limit, substr(game_name, 1, 4) <> 'Ludo' AND game_name <> 'Carrom' AS cricket "
            "FROM history WHERE player_id = ?)",
            {*player});
        // The account with the lowest id is shown. A player without one gets the text "null" in
        // all four bank fields, not a JSON null.
        auto bank = call.store.QueryOne(
            "SELECT holder, account_number, ifsc, bank_name FROM bank_accounts WHERE player_id = ? ORDER BY id LIMIT 1",
            {*player});
        // The indexes follow the SELECT above, so a new column there belongs at the end. With
        // 1000, 500 and 200 cents, playcoin is the sum of 1700, while totalcoin is the deposit's
        // 1000 alone.
        const std::int64_t deposit = Int(r[3]), win = Int(r[4]), bonus = Int(r[5]);
        // GamePlayed counts the whole history, cricket included, while the win and loss figures
        // are split by seat limit and leave cricket out. The query takes as cricket any game whose
        // name is not Carrom and does not start with Ludo, so a new game would land in
        // HandGamePlayed until that test is changed.
        Json data = {{"playerid", std::to_string(*player)},
                     {"username", Text(r[0])},
                     {"useremail", Text(r[1])},
                     {"userphone", Text(r[2])},
                     {"playcoin", Call::Money(deposit + win + bonus)},
                     {"totalcoin", Call::Money(deposit)},
                     {"wincoin", Call::Money(win)},
                     {"refrelCoin", Call::Money(bonus)},
                     {"game_played_amount", Call::Money(Int(r[6]))},
                     {"game_win_amount", Call::Money(Int(r[7]))},
                     {"refer_code", std::to_string(Int(r[8]))},
                     {"photo", Text(r[9])},
                     {"GamePlayed", std::to_string(games ? Int((*games)[0]) : 0)},
                     {"twoPlayWin", std::to_string(games ? Int((*games)[1]) : 0)},
                     {"FourPlayWin", std::to_string(games ? Int((*games)[2]) : 0)},
                     {"twoPlayloss", std::to_string(games ? Int((*games)[3]) : 0)},
                     {"FourPlayloss", std::to_string(games ? Int((*games)[4]) : 0)},
                     {"HandGamePlayed", std::to_string(games ? Int((*games)[5]) : 0)},
                     {"hg_win", std::to_string(games ? Int((*games)[6]) : 0)},
                     {"accountHolder", bank ? Text((*bank)[0]) : "null"},
                     {"accountNumber", bank ? Text((*bank)[1]) : "null"},
                     {"ifsc", bank ? Text((*bank)[2]) : "null"},
                     {"bankname", bank ? Text((*bank)[3]) : "null"}};
        // signup_bonus is sent as a number, so its setting must begin with digits or stoi throws
        // and the whole reply is lost. min_withdraw is passed on as text.
        Json config = {{"signup_bonus", std::stoi(call.store.Setting("signup_bonus", "10"))},
                       {"game_time", "15"},
                       {"website_name", "Orvistar Sandbox"},
                       {"min_withdraw", call.store.Setting("min_withdraw", "50")},
                       {"bot_win_per", "50"},
                       {"commission", "10"},
                       {"notification", "Welcome to the Orvistar sandbox."}};
        // The entry fees of the older menu's table list.
        Json bids = Json::array();
        // A fixed list of strings, not read from the contests table, so changes to the contests
        // don't show here.
        for (const char* fee : {"5", "10", "15", "20"}) bids.push_back({{"entry_fee", fee}});
        call.Reply({{"status", true},
                    {"message", "All Details Fetched Successfully"},
                    {"playerdata", Json::array({data})},
                    {"gameconfig", config},
                    {"bidvalues", bids}});
    });

    s.Add("POST", "/api/player/getbots", [](Call& call) {
        Json bots = Json::array();
        // The "bot" prefix keeps these ids apart from players' ids, and the details route relies
        // on it to choose the table to search.
        for (const auto& row : call.store.Query("SELECT id, username, photo FROM bots ORDER BY id"))
            bots.push_back({{"playerid", "bot" + std::to_string(Int(row[0]))},
                            {"username", Text(row[1])},
                            {"photo", Text(row[2])}});
        call.Reply({{"status", true}, {"bots", bots}});
    });

    s.Add("POST", "/api/player/fcm-token", [](Call& call) {
        auto player = OwnPlayer(call);
        if (!player) return;
        const std::string token = call.Field("fcm_token");
        // Checked before the update, so a refused token leaves the stored one in place. An empty
        // token passes and overwrites it, which is how it is cleared.
        if (token.size() > 4096) return call.Fail(422, "The fcm_token is too long.");
        call.store.Exec("UPDATE players SET fcm_token = ? WHERE id = ?", {token, *player});
        call.Reply({{"status", true}, {"message", token.empty() ? "Token cleared" : "Token saved"}});
    });

    s.Add("GET", "/api/player/notices", [](Call& call) {
        // The id itself is not needed, as the notices are the same for each player; signing in is
        // the condition.
        if (!call.RequirePlayer()) return;
        Json notices = Json::array();
        // Notices come in id order, and end_date is sent along without filtering on it.
        for (const auto& row : call.store.Query(
                 "SELECT id, title, message, icon_url, image_url, end_date, created_at FROM notices ORDER BY id"))
            notices.push_back({{"id", std::to_string(Int(row[0]))},
                               {"title", Text(row[1])},
                               {"message", Text(row[2])},
                               {"iconUrl", Text(row[3])},
                               {"imageUrl", Text(row[4])},
                               {"endDate", Text(row[5])},
                               {"createdAt", Text(row[6])}});
        call.Reply({{"status", true}, {"notices", notices}});
    });

    // The Ludo and timer-Ludo lists post here, and the Carrom list with
    // "game_name" "Carrom"; `type` filters by seats ("1", "3") or takes
    // "ALL". Other games' contests are left out.
    s.Add("POST", "/api/player/getludocontest", [](Call& call) {
        if (!call.RequirePlayer()) return;
        const std::string type = call.Field("type");
        if (type != "1" && type != "3" && type != "ALL") return call.Fail(422, "The type must be 1, 3 or ALL.");
        const std::string gameName = call.Field("game_name");
        if (!gameName.empty() && gameName != "Carrom") return call.Fail(422, "The game_name must be Carrom or absent.");
        // The game is chosen by game_name alone: an empty one means Ludo, and the check above
        // leaves Carrom as the other case.
        const std::string game = gameName.empty() ? "ludo" : "carrom";
        Json rows = Json::array();
        // The type is bound twice: "ALL" makes the first test true for each row, while "1" or "3"
        // fails it and is compared with game_type. On the seeded rows, Ludo with "3" gives the
        // fees 10 and 50.
        for (const auto& row : call.store.Query(
                 "SELECT id, entry_fee, first_prize, second_prize, game_type FROM contests WHERE game = ? AND "
                 "(? = 'ALL' OR game_type = ?) ORDER BY game_type, entry_fee",
                 {game, type, type}))
            rows.push_back({{"id", Int(row[0])},
                            {"entry_fee", Text(row[1])},
                            {"first_prize", Text(row[2])},
                            {"second_prize", Text(row[3])},
                            {"game_type", Text(row[4])}});
        call.Reply({{"status", true}, {"ludobidlist", rows}});
    });
}

}  // namespace sandbox
