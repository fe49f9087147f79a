// Tournaments and peer challenges.
#include "sandbox/sandbox.h"

namespace sandbox {

namespace {

// Amounts in these tables are whole currency units, unlike the cents of the players table, so code
// comparing the two multiplies by 100. member is text because it holds either a player's id, as in
// "1002", or "bot" followed by a bot's id, as in "bot1"; its primary key allows each member once
// per tournament.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS tournaments(
  id INTEGER PRIMARY KEY, title TEXT NOT NULL, prize1 INTEGER NOT NULL, prize2 INTEGER NOT NULL, prize3 INTEGER NOT NULL,
  bit_amount INTEGER NOT NULL, total_rounds INTEGER NOT NULL, start_time TEXT NOT NULL, no_of_player INTEGER NOT NULL,
  status INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tournament_members(
  tournament_id INTEGER NOT NULL, member TEXT NOT NULL, name TEXT NOT NULL, is_bot INTEGER NOT NULL,
  PRIMARY KEY(tournament_id, member));
CREATE TABLE IF NOT EXISTS challenges(
  id INTEGER PRIMARY KEY, owner INTEGER NOT NULL, opponent TEXT NOT NULL DEFAULT '', entry_fee INTEGER NOT NULL,
  win_amount INTEGER NOT NULL, room_id TEXT NOT NULL DEFAULT '', game_mode TEXT NOT NULL, staus TEXT NOT NULL DEFAULT '0');
)sql";

void Seed(Sandbox& s) {
    Store& st = s.store();
    // This area has its own mark, separate from "seeded", so a data folder that was seeded without
    // these tables still gets their rows.
    if (!st.Setting("lobby_seeded").empty()) return;
    const std::int64_t now = s.NowMs(), hour = 3600 * 1000;
    st.Transaction([&] {
        struct Tournament {
            const char* title;
            int p1, p2, p3, fee, rounds, players, status;
            std::int64_t start;
        };
        // The last number is the start in hours from now: 30 lies ahead, -1 was an hour ago and
        // -72 three days ago. The one before it is the status, and only 0 accepts entries.
        for (const Tournament& t : {Tournament{"Sunday Ludo Cup", 500, 250, 100, 25, 3, 16, 0, 30},
                                    Tournament{"Night Sprint", 200, 100, 50, 10, 2, 8, 1, -1},
                                    Tournament{"New Year Classic", 1000, 500, 250, 50, 4, 32, 2, -72}}) {
            st.Exec(
                "INSERT INTO tournaments(title, prize1, prize2, prize3, bit_amount, total_rounds, start_time, "
                "no_of_player, status) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {std::string(t.title), static_cast<std::int64_t>(t.p1), static_cast<std::int64_t>(t.p2),
                 static_cast<std::int64_t>(t.p3), static_cast<std::int64_t>(t.fee), static_cast<std::int64_t>(t.rounds),
                 LocalTime(now + t.start * hour), static_cast<std::int64_t>(t.players),
                 static_cast<std::int64_t>(t.status)});
            // "bot1" is matched to the bots row with id 1 when the player list looks up a photo.
            // LastInsertId() is read before this insert runs, so it is still the tournament's id.
            st.Exec("INSERT INTO tournament_members(tournament_id, member, name, is_bot) VALUES(?, 'bot1', 'Meera', 1)",
                    {st.LastInsertId()});
        }
        // The amounts obey the rule of the create route: 36 lies between the fee of 20 and twice
        // that, 40.
        st.Exec("INSERT INTO challenges(owner, entry_fee, win_amount, game_mode) VALUES(1002, 20, 36, 'Ludo Classic')");
        st.SetSetting("lobby_seeded", "1");
    });
}

// The "Coin Updated" charge of the older entry requests; a short balance
// takes nothing.
Json Charge(Call& call, std::int64_t player, std::int64_t fee, const std::string& note) {
    // Debit relies on this check having been made. There is no transaction in here, so the caller
    // must open one to keep the debit and its ledger row together. With a balance of 2000 cents
    // and a fee of 2500, nothing is written and totalcoin is "20".
    if (Balance(call.store, player) < fee)
        return {{"status", false},
                {"notice", "Insufficient Balance"},
                {"message", "Your balance is too low for this entry fee."},
                {"totalcoin", Call::Money(Balance(call.store, player))}};
    Debit(call.store, player, fee);
    // Entry fees are recorded as negative amounts, so a fee of 2500 cents is stored as -2500.
    call.store.Exec(
        "INSERT INTO transactions(player_id, kind, amount_cents, note, created_ms) VALUES(?, 'entry', ?, ?, ?)",
        {player, -fee, note, call.sandbox.NowMs()});
    return {{"status", true},
            {"notice", "Coin Updated"},
            {"message", "Entry fee charged"},
            {"totalcoin", Call::Money(Balance(call.store, player))},
            {"wincoin", Call::Money(WinCents(call.store, player))}};
}

std::string PlayerName(Store& store, std::int64_t player) {
    auto row = store.QueryOne("SELECT username FROM players WHERE id = ?", {player});
    return row ? Text((*row)[0]) : std::string();
}

// On false the 422 reply is already written, so the caller must return without replying again.
bool IdField(Call& call, const char* name, std::int64_t& id) {
    if (WholeNumber(call.Field(name), id)) return true;
    call.Fail(422, std::string("The ") + name + " must be a number.");
    return false;
}

}  // namespace

void AddTournamentRoutes(Sandbox& s) {
    // The tables must exist before Seed fills them. Both steps run at each start and do nothing
    // when the work is already done.
    s.store().Exec(kSchema);
    Seed(s);

    // ---- tournaments

    s.Add("POST", "/api/player/get_tournaments", [](Call& call) {
        std::int64_t status = 0, player = 0;
        if (!IdField(call, "status", status)) return;
        if (status > 2) return call.Fail(422, "The status must be 0, 1 or 2.");
        // The result is ignored on purpose: the list can be read without a playerid, and player
        // starts at 0 for that case.
        WholeNumber(call.Field("playerid"), player);
        Json rows = Json::array();
        // Parameters bind in the order they appear in the text, so the member in the subquery
        // comes before the status. The player's id is passed as text to match the member column.
        // Its count is 0 or 1 because of the primary key, and so serves as is_joined, while the
        // other count includes bots. start_time is text with the year first, so sorting it as text
        // gives time order.
        for (const auto& r : call.store.Query(
                 "SELECT id, title, prize1, prize2, prize3, bit_amount, total_rounds, start_time, no_of_player, "
                 "(SELECT "
                 "count(*) FROM tournament_members WHERE tournament_id = tournaments.id), (SELECT count(*) FROM "
                 "tournament_members WHERE tournament_id = tournaments.id AND member = ?) FROM tournaments WHERE "
                 "status = ? "
                 "ORDER BY start_time",
                 {std::to_string(player), status}))
            rows.push_back({{"id", Text(r[0])},
                            {"title", Text(r[1])},
                            {"prize1", Text(r[2])},
                            {"prize2", Text(r[3])},
                            {"prize3", Text(r[4])},
                            {"bit_amount", Text(r[5])},
                            {"total_rounds", Text(r[6])},
                            {"start_time", Text(r[7])},
                            {"no_of_player", Text(r[8])},
                            {"joined", Text(r[9])},
                            {"is_joined", Text(r[10])}});
        call.Reply({{"status", true}, {"tournamentlist", rows}});
    });

    s.Add("POST", "/api/player/get_tournament_player", [](Call& call) {
        std::int64_t id = 0;
        if (!IdField(call, "league_id", id)) return;
        Json rows = Json::array();
        // The photo comes from players if the member is a player's id, otherwise from bots,
        // otherwise it is empty. The text 'null' is the column's default for a player without a
        // photo and is skipped. Ordering by rowid lists members in the order they were added. An
        // unknown league_id gives an empty list, not a 404.
        for (const auto& r : call.store.Query(
                 "SELECT m.name, m.is_bot, COALESCE((SELECT photo FROM players WHERE CAST(id AS TEXT) = m.member AND "
                 "photo <> 'null'), (SELECT photo FROM bots WHERE 'bot' || id = m.member), '') FROM tournament_members "
                 "m WHERE tournament_id = ? ORDER BY m.rowid",
                 {id}))
            rows.push_back({{"player_name", Text(r[0])}, {"pic_url", Text(r[2])}, {"is_bot", Int(r[1])}});
        call.Reply({{"status", true}, {"playerlist", rows}});
    });

    s.Add("POST", "/api/join/tournament", [](Call& call) {
        auto player = call.FormPlayer();
        if (!player) return;
        std::int64_t id = 0, fee = 0;
        if (!IdField(call, "league_id", id)) return;
        if (!Amount(call.Field("bidamount"), fee)) return call.Fail(422, "The bidamount must be an amount.");
        auto row = call.store.QueryOne(
            "SELECT bit_amount, no_of_player, status, (SELECT count(*) FROM tournament_members WHERE tournament_id = "
            "?) "
            "FROM tournaments WHERE id = ?",
            {id, id});
        if (!row) return call.Fail(404, "Tournament not found.");
        // The app must send the fee it showed, so a mismatch is refused rather than charged. The
        // stored 25 becomes 2500 cents, which both "25" and "25.00" match.
        if (Int((*row)[0]) * 100 != fee) return call.Fail(422, "The bidamount is not this tournament's entry fee.");
        // From here on, refusals are ordinary outcomes and go out as status 200 with a notice,
        // while the malformed or unknown input above gets a 4xx.
        if (Int((*row)[2]) != 0)
            return call.Reply(
                {{"status", false}, {"notice", "Entries Closed"}, {"message", "This tournament has started."}});
        // Nothing can join between these checks and the insert, because handlers run one at a
        // time. Without this check a second join would break the primary key and end as a 500.
        if (call.store.QueryOne("SELECT 1 FROM tournament_members WHERE tournament_id = ? AND member = ?",
                                {id, std::to_string(*player)}))
            return call.Reply(
                {{"status", false}, {"notice", "Already Joined"}, {"message", "You have joined this tournament."}});
        // Bots take up places too: a tournament for 16 with one seeded bot has room for 15
        // players.
        if (Int((*row)[3]) >= Int((*row)[1]))
            return call.Reply(
                {{"status", false}, {"notice", "Tournament Full"}, {"message", "This tournament is full."}});
        // The charge and the membership commit together, so if the insert throws, the fee is given
        // back by the rollback. A refused charge returns normally and commits an empty
        // transaction. The reply is sent only after the commit.
        Json reply = call.store.Transaction([&] {
            Json r = Charge(call, *player, fee, "tournament " + std::to_string(id));
            if (r["status"] == true)
                call.store.Exec(
                    "INSERT INTO tournament_members(tournament_id, member, name, is_bot) VALUES(?, ?, ?, 0)",
                    {id, std::to_string(*player), PlayerName(call.store, *player)});
            return r;
        });
        call.Reply(reply);
    });

    // ---- challenges

    s.Add("POST", "/api/player/getchallanges", [](Call& call) {
        Json rows = Json::array();
        // Lists the challenges of all owners, newest first. The id goes out as a number and the
        // other columns as text; opoonent_id is empty until an opponent is stored.
        for (const auto& r : call.store.Query("SELECT id, staus, entry_fee, win_amount, owner, opponent, room_id, "
                                              "game_mode FROM challenges ORDER BY id DESC"))
            rows.push_back({{"id", Int(r[0])},
                            {"staus", Text(r[1])},
                            {"entry_fee", Text(r[2])},
                            {"win_amount", Text(r[3])},
                            {"room_owner_id", Text(r[4])},
                            {"opoonent_id", Text(r[5])},
                            {"room_id", Text(r[6])},
                            {"game_mode", Text(r[7])}});
        call.Reply({{"status", true}, {"contest", rows}});
    });

    s.Add("POST", "/api/player/createchallange", [](Call& call) {
        auto player = call.FormPlayer();
        if (!player) return;
        std::int64_t fee = 0, win = 0;
        // Unlike bidamount in the join route, this one takes whole units only, so "10.5" is
        // refused.
        if (!WholeNumber(call.Field("bidamount"), fee) || fee == 0)
            return call.Reply({{"status", false}, {"message", "The entry fee must be a whole number above 0."}}, 422);
        // The prize may not be below one entry fee or above the two fees together: a fee of 20
        // allows 20 to 40.
        if (!WholeNumber(call.Field("win_amount"), win) || win < fee || win > 2 * fee)
            return call.Reply({{"status", false}, {"message", "The win amount must be from the fee to twice the fee."}},
                              422);
        const std::string mode = call.Field("game_mode");
        if (mode.empty() || mode.size() > 40) return call.Fail(422, "The game_mode field is required.");
        // Only checks that the owner could pay, with the fee turned into cents; nothing is debited
        // when a challenge is created.
        if (Balance(call.store, *player) < fee * 100)
            return call.Reply({{"status", false}, {"message", "Insufficient Balance"}});
        // opponent and staus are left to their column defaults, '' and '0'. The room id is cut to
        // 64 bytes, and a missing one is stored as empty text.
        call.store.Exec(
            "INSERT INTO challenges(owner, entry_fee, win_amount, room_id, game_mode) VALUES(?, ?, ?, ?, ?)",
            {*player, fee, win, call.Field("roomid").substr(0, 64), mode});
        call.Reply({{"status", true}, {"message", "Success"}});
    });
}

}  // namespace sandbox
