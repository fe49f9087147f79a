// Hand cricket: the head-to-head contests, the entry charge of a match
// (settled by api/gameplay/handstatus in match.cpp), the leagues with their
// prize tables, members, points and the paid join. The lists and league
// views are read without a token, as the app asks for them; everything that
// moves money or points needs the player's bearer.
#include "sandbox/sandbox.h"

namespace sandbox {

namespace {

// Both SeedCricket and AddCricketRoutes run this text, so each statement has to stay IF NOT
// EXISTS. Fees and prizes are whole units here, while balances and the ledger are in cents, hence
// the * 100 where they meet. The member column is text because it holds either a player's id in
// digits or a bot's id such as 'bot-rohan'.
constexpr const char* kTables = R"sql(
CREATE TABLE IF NOT EXISTS leagues(
  id TEXT PRIMARY KEY, game INTEGER NOT NULL, status INTEGER NOT NULL, prizepool INTEGER NOT NULL,
  entry_fee INTEGER NOT NULL, firstprize INTEGER NOT NULL, total_spots INTEGER NOT NULL,
  total_chances INTEGER NOT NULL, start_time TEXT NOT NULL, end_time TEXT NOT NULL, result_time TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS league_pool(
  league_id TEXT NOT NULL, rank_from INTEGER NOT NULL, rank_to INTEGER NOT NULL, prize_amount INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS league_members(
  league_id TEXT NOT NULL, member TEXT NOT NULL, name TEXT NOT NULL, is_bot INTEGER NOT NULL,
  points INTEGER NOT NULL DEFAULT 0, chances_used INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(league_id, member));
)sql";

// Bots take no spot: the seeded HC1 has two of them and still counts 0 joined. JoinLeague measures
// this figure against total_spots.
std::int64_t JoinedCount(Store& store, const std::string& league) {
    auto row = store.QueryOne("SELECT COUNT(*) FROM league_members WHERE league_id = ? AND is_bot = 0", {league});
    return row ? Int((*row)[0]) : 0;
}

// The bearer's player, which a "playerid" field, when sent, must name.
std::optional<std::int64_t> OwnPlayer(Call& call) {
    auto player = call.RequirePlayer();
    if (!player) return std::nullopt;
    if (call.Has("playerid") && call.Field("playerid") != std::to_string(*player)) {
        call.Fail(403, "The playerid is not the signed-in player.");
        return std::nullopt;
    }
    return player;
}

// Entry charge of a match: a contest's fee, or a league game's fee when the
// status names a league the player has joined.
void ChargeMatch(Call& call) {
    auto player = OwnPlayer(call);
    if (!player) return;
    std::int64_t fee = 0;
    if (!Amount(call.Field("bidamount"), fee)) return call.Fail(422, "The bidamount must be an amount.");
    // The status does two jobs: its opening words decide whether a fee without a contest is
    // accepted, and the whole text is stored as the entry's matchkey. The words are matched letter
    // for letter, spelling included.
    const std::string status = call.Field("status");
    std::int64_t prize = 0;
    // The fee is in cents and the contest's in whole units: 2500 finds the 25 contest, whose prize
    // of 45 becomes 4500. If several contests share a fee, the lowest id decides.
    if (auto contest = call.store.QueryOne(
            "SELECT first_prize FROM contests WHERE game = 'cricket' AND entry_fee * 100 = ? ORDER BY id LIMIT 1",
            {fee})) {
        prize = Int((*contest)[0]) * 100;
    } else if (status.rfind("Played a Leage Match", 0) != 0) {
        return call.Fail(422, "There is no hand-cricket contest with this entry fee.");
    }
    // Check, debit, entry and ledger row share one transaction, so that no charge stands without
    // its entry. The reply is sent once the transaction has returned.
    Json reply = call.store.Transaction([&]() -> Json {
        if (Balance(call.store, *player) < fee)
            return {{"status", false},
                    {"notice", "Insufficient Balance"},
                    {"totalcoin", Call::Money(Balance(call.store, *player))}};
        const std::int64_t now = call.sandbox.NowMs();
        // Player 7 at millisecond 1700000000000 gets H1700000000000-7; the id at the end keeps
        // apart two players charged in the same millisecond.
        const std::string match = "H" + std::to_string(now) + "-" + std::to_string(*player);
        Debit(call.store, *player, fee);
        // The match id also serves as the ticket. Fee and prize are copied in cents, so a later
        // change to the contest does not alter this entry.
        call.store.Exec(
            "INSERT INTO entries(match_id, player_id, ticket, game, matchkey, variant, maxplayers, fee_cents, "
            "prize_cents, created_ms) VALUES(?, ?, ?, 'cricket', ?, 'hand', 2, ?, ?, ?)",
            {match, *player, match, status, fee, prize, now});
        call.store.Exec(
            "INSERT INTO transactions(player_id, kind, amount_cents, note, created_ms) VALUES(?, 'entry', ?, ?, ?)",
            {*player, -fee, match, now});
        return {{"status", true}, {"notice", "Coin Updated"}, {"totalcoin", Call::Money(Balance(call.store, *player))}};
    });
    call.Reply(reply);
}

// The row must come from kLeagueColumns, since its fields are picked by position. Amounts go out
// as strings, counts and flags as numbers.
Json LeagueRow(Store& store, const Row& r, const std::string& pid) {
    const std::string id = Text(r[0]);
    const bool joined =
        !pid.empty() && store.QueryOne("SELECT 1 FROM league_members WHERE league_id = ? AND member = ?", {id, pid});
    return {{"league_id", id},
            {"prizepool", std::to_string(Int(r[3]))},
            {"entry_fee", std::to_string(Int(r[4]))},
            {"firstprize", std::to_string(Int(r[5]))},
            {"total_spots", Int(r[6])},
            {"joined", JoinedCount(store, id)},
            {"is_joined", joined ? 1 : 0},
            {"status", Int(r[2])}};
}

// The column order is a contract: LeagueRow, JoinLeague and the details route read by index, such
// as 4 for entry_fee and 6 for total_spots, so a new column belongs at the end. Callers append
// their own WHERE, beginning with a space.
constexpr const char* kLeagueColumns =
    "SELECT id, game, status, prizepool, entry_fee, firstprize, total_spots, total_chances, start_time, end_time, "
    "result_time FROM leagues";

void JoinLeague(Call& call) {
    auto player = OwnPlayer(call);
    if (!player) return;
    const std::string id = call.Field("league_id");
    auto league = call.store.QueryOne(std::string(kLeagueColumns) + " WHERE id = ?", {id});
    if (!league) return call.Fail(404, "League not found.");
    std::int64_t fee = 0;
    // The league's fee is in whole units, so HC1's 20 has to arrive as 2000 cents. Amount must
    // succeed before fee can be compared.
    if (!Amount(call.Field("bidamount"), fee) || fee != Int((*league)[4]) * 100)
        return call.Fail(422, "The bidamount is not this league's entry fee.");
    const std::string member = std::to_string(*player);
    Json reply = call.store.Transaction([&]() -> Json {
        // Tested before the debit, so a repeated join costs nothing; the insert below would
        // otherwise run into the primary key. Coming before the full check, it also tells a member
        // of a full league Already Joined.
        if (call.store.QueryOne("SELECT 1 FROM league_members WHERE league_id = ? AND member = ?", {id, member}))
            return {{"status", false}, {"notice", "Already Joined"}};
        if (JoinedCount(call.store, id) >= Int((*league)[6])) return {{"status", false}, {"notice", "League Full"}};
        if (Balance(call.store, *player) < fee) return {{"status", false}, {"notice", "Insufficient Balance"}};
        Debit(call.store, *player, fee);
        // The username is copied into the member row and the leaderboard shows that copy, so a
        // later rename does not reach it.
        auto name = call.store.QueryOne("SELECT username FROM players WHERE id = ?", {*player});
        call.store.Exec("INSERT INTO league_members(league_id, member, name, is_bot) VALUES(?, ?, ?, 0)",
                        {id, member, Text((*name)[0])});
        call.store.Exec(
            "INSERT INTO transactions(player_id, kind, amount_cents, note, created_ms) VALUES(?, 'league', ?, ?, ?)",
            {*player, -fee, id, call.sandbox.NowMs()});
        return {{"status", true}, {"notice", "Coin Updated"}, {"totalcoin", Call::Money(Balance(call.store, *player))}};
    });
    call.Reply(reply);
}

// Points of a league game: the player's own row (one chance used), or a bot
// of a league the player is in.
void AddPoints(Call& call, bool bot) {
    auto player = call.RequirePlayer();
    if (!player) return;
    const std::string league = call.Field("league_id");
    std::int64_t points = 0;
    if (!WholeNumber(call.Field("points"), points)) return call.Fail(422, "The points must be a whole number.");
    const std::string self = std::to_string(*player);
    // Unlike OwnPlayer, this does not excuse a missing playerid. For a bot the same field carries
    // the bot's name, so the test is skipped.
    if (!bot && call.Field("playerid") != self) return call.Fail(403, "The playerid is not the signed-in player.");
    // The player's update further down does not look at Changes: without this test a non-member's
    // update would touch no row and still be answered with Points Updated.
    if (!call.store.QueryOne("SELECT 1 FROM league_members WHERE league_id = ? AND member = ?", {league, self}))
        return call.Fail(403, "The player is not in this league.");
    if (bot) {
        // Bots are found by display name, 'Rohan' and not 'bot-rohan', and is_bot = 1 keeps out a
        // player of the same name. Points are added to the total, so 40 plus 25 makes 65;
        // chances_used stays as it is.
        call.store.Exec("UPDATE league_members SET points = points + ? WHERE league_id = ? AND is_bot = 1 AND name = ?",
                        {points, league, call.Field("playerid")});
        if (call.store.Changes() == 0) return call.Fail(404, "No bot of that name in this league.");
    } else {
        call.store.Exec(
            "UPDATE league_members SET points = points + ?, chances_used = chances_used + 1 WHERE league_id = ? AND "
            "member = ?",
            {points, league, self});
    }
    call.Reply({{"status", true}, {"message", "Points Updated"}});
}

}  // namespace

// The contests table must exist already, as kTables does not create it, and the leagues must not:
// a second HC1 would break the primary key.
void SeedCricket(Store& store) {
    store.Exec(kTables);
    // The prize is 90 percent of two fees: 25 + 25 = 50 gives 45.
    for (const auto& [fee, prize] : {std::pair{10, 18}, std::pair{25, 45}, std::pair{50, 90}})
        store.Exec(
            "INSERT INTO contests(game, game_type, entry_fee, first_prize, second_prize) VALUES('cricket', '1', ?, ?, "
            "0)",
            {static_cast<std::int64_t>(fee), static_cast<std::int64_t>(prize)});
    store.Exec(
        std::string("INSERT INTO leagues VALUES('HC1', 2, 1, 5000, 20, 2000, 100, 3, '2026-01-01 10:00', "
                    "'2026-12-31 18:00', '2026-12-31 19:00')"));
    store.Exec(
        std::string("INSERT INTO leagues VALUES('HC2', 2, 0, 1000, 10, 400, 50, 2, '2027-01-01 10:00', "
                    "'2027-01-31 18:00', '2027-01-31 19:00')"));
    store.Exec("INSERT INTO league_pool VALUES('HC1', 1, 1, 2000), ('HC1', 2, 10, 300), ('HC2', 1, 3, 200)");
    store.Exec(
        "INSERT INTO league_members(league_id, member, name, is_bot, points, chances_used) VALUES"
        "('HC1', 'bot-rohan', 'Rohan', 1, 90, 3), ('HC1', 'bot-meera', 'Meera', 1, 40, 2)");
}

void AddCricketRoutes(Sandbox& s) {
    // Repeated here so that the league routes find their tables in a store that SeedCricket has
    // not filled; their lists are then empty.
    s.store().Exec(kTables);
    s.Add("POST", "/api/player/getcricketcontest", [](Call& call) {
        Json rows = Json::array();
        for (const auto& r :
             call.store.Query("SELECT first_prize, entry_fee FROM contests WHERE game = 'cricket' ORDER BY entry_fee"))
            rows.push_back({{"prize_pool", std::to_string(Int(r[0]))}, {"entry_fee", std::to_string(Int(r[1]))}});
        call.Reply({{"status", true}, {"cricketbidlist", rows}});
    });
    s.Add("POST", "/api/join/handgame", ChargeMatch);
    s.Add("POST", "/api/player/getleague", [](Call& call) {
        std::int64_t status = 0, game = 0;
        if (!WholeNumber(call.Field("status"), status) || !WholeNumber(call.Field("game"), game))
            return call.Fail(422, "The status and game must be whole numbers.");
        Json rows = Json::array();
        // Both filters must match: status 1 with game 2 lists HC1, while HC2 needs status 0. The
        // playerid does not filter, it just sets is_joined.
        for (const auto& r : call.store.Query(
                 std::string(kLeagueColumns) + " WHERE status = ? AND game = ? ORDER BY id", {status, game}))
            rows.push_back(LeagueRow(call.store, r, call.Field("playerid")));
        call.Reply({{"status", true}, {"leaguelist", rows}});
    });
    s.Add("POST", "/api/join/handleague", JoinLeague);
    s.Add("POST", "/api/player/getleaguedetails", [](Call& call) {
        Json rows = Json::array();
        // The league's id comes in the matchid field here and in the two routes below. An unknown
        // id gets status true and an empty list. entry_fee is a number here but a string in
        // LeagueRow.
        if (auto r = call.store.QueryOne(std::string(kLeagueColumns) + " WHERE id = ?", {call.Field("matchid")}))
            rows.push_back({{"start_time", Text((*r)[8])},
                            {"end_time", Text((*r)[9])},
                            {"result_time", Text((*r)[10])},
                            {"total_spots", std::to_string(Int((*r)[6]))},
                            {"joined", std::to_string(JoinedCount(call.store, Text((*r)[0])))},
                            {"entry_fee", Int((*r)[4])},
                            {"prizepool", std::to_string(Int((*r)[3]))},
                            {"total_chances", Int((*r)[7])},
                            {"status", Int((*r)[2])}});
        call.Reply({{"status", true}, {"leaguedetails", rows}});
    });
    s.Add("POST", "/api/player/getleaguepool", [](Call& call) {
        Json rows = Json::array();
        for (const auto& r : call.store.Query(
                 "SELECT rank_from, rank_to, prize_amount FROM league_pool WHERE league_id = ? ORDER BY rank_from",
                 {call.Field("matchid")}))
            rows.push_back({{"rank_from", std::to_string(Int(r[0]))},
                            {"rank_to", std::to_string(Int(r[1]))},
                            {"prize_amount", std::to_string(Int(r[2]))}});
        call.Reply({{"status", true}, {"leaguepool", rows}});
    });
    s.Add("POST", "/api/player/getleagueusers", [](Call& call) {
        Json rows = Json::array();
        // The is_bot test sits in the join condition: in the WHERE it would drop the bots, which
        // now stay with an empty photo. Players' ids are text in member, hence the cast. Equal
        // points are ordered by name.
        for (const auto& r : call.store.Query(
                 "SELECT m.member, m.name, m.points, m.chances_used, m.is_bot, COALESCE(p.photo, '') FROM "
                 "league_members m "
                 "LEFT JOIN players p ON m.is_bot = 0 AND p.id = CAST(m.member AS INTEGER) WHERE m.league_id = ? "
                 "ORDER BY m.points DESC, m.name",
                 {call.Field("matchid")})) {
            const std::string photo = Text(r[5]);
            rows.push_back({{"player_id", Text(r[0])},
                            {"player_name", Text(r[1])},
                            {"points", std::to_string(Int(r[2]))},
                            {"chances_used", Int(r[3])},
                            {"is_bot", Int(r[4])},
                            {"pic_url", photo == "null" ? std::string() : photo}});
        }
        call.Reply({{"status", true}, {"leagueleaderboard", rows}});
    });
    s.Add("POST", "/api/player/updateleaguepoint", [](Call& call) { AddPoints(call, false); });
    s.Add("POST", "/api/player/updateleaguepointbot", [](Call& call) { AddPoints(call, true); });
}

}  // namespace sandbox
