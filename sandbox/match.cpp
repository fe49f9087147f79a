// Matches: the entry charge (idempotent by Idempotency-Key, refused on a
// short balance) that issues a Ludo match's ticket or opens a Carrom entry,
// the room server's ticket check, the result report (credited once per paid
// entry) and the history.
#include <cmath>

#include "sandbox/crypto.h"
#include "sandbox/sandbox.h"

namespace sandbox {

namespace {

// Milliseconds from the entry charge to the searchDeadline sent with a Ludo ticket.
constexpr std::int64_t kSearchWindowMs = 60000;

// The player a result or history form is for. Bots (ids "bot<n>") have no
// wallet: nullopt and `bot` set.
std::optional<std::int64_t> ResultPlayer(Call& call, bool& bot) {
    // rfind with position 0 is a prefix test, so "bot3" counts as a bot. The flag lets callers
    // tell a bot, which they still have to answer, from a failed player lookup, after which they
    // just return.
    bot = call.Field("playerid").rfind("bot", 0) == 0;
    if (bot) return std::nullopt;
    return call.FormPlayer();
}

// The entries game of a history's game_name.
std::string HistoryGame(const std::string& gameName) {
    // Any name that starts with "Ludo" counts as ludo, but "Carrom" must match exactly; everything
    // else, an empty name included, falls to cricket. The results must equal the values in the
    // game column of entries.
    if (gameName.rfind("Ludo", 0) == 0) return "ludo";
    if (gameName == "Carrom") return "carrom";
    return "cricket";
}

// Settles the latest open entry of `game` or `otherGame`.
void Result(Call& call, const char* game, const char* otherGame) {
    // Bots are answered first, before any field is checked. For a player, all fields are checked
    // before the transaction opens, so a malformed report changes nothing.
    bool bot = false;
    auto player = ResultPlayer(call, bot);
    if (bot) return call.Reply({{"status", true}, {"message", "Bot result recorded"}});
    if (!player) return;
    const std::string status = call.Field("status");
    std::int64_t fee = 0, win = 0;
    if (status != "win" && status != "loss") return call.Fail(422, "The status must be win or loss.");
    if (!Amount(call.Field("entrycoin"), fee)) return call.Fail(422, "The entrycoin must be an amount.");
    // The reported winamount is checked for its form only; the credit below uses the prize stored
    // with the entry.
    if (!Amount(call.Field("winamount"), win)) return call.Fail(422, "The winamount must be an amount.");
    // A result settles the player's latest open entry of that fee: a second
    // report of the same match finds none and credits nothing.
    Json reply = call.store.Transaction([&]() -> Json {
        // Only an entry still 'open' can match, and the newest is taken if several share the fee.
        // The fee is compared in cents: an entrycoin of "10.5" looks for 1050.
        auto entry = call.store.QueryOne(
            "SELECT match_id, prize_cents FROM entries WHERE player_id = ? AND fee_cents = ? AND status = 'open' AND "
            "(game = ? OR game = ?) ORDER BY created_ms DESC LIMIT 1",
            {*player, fee, std::string(game), std::string(otherGame)});
        // A null Json stands for "no entry" and becomes the 409 reply after the transaction.
        if (!entry) return nullptr;
        const std::string match = Text((*entry)[0]);
        if (status == "loss") {
            // A loss moves no money, since the fee was already taken when the entry was charged.
            call.store.Exec("UPDATE entries SET status = 'lost' WHERE match_id = ?", {match});
            return {{"status", true},
                    {"message", "Loss recorded"},
                    {"totalcoin", Call::Money(Balance(call.store, *player))}};
        }
        const std::int64_t prize = Int((*entry)[1]);
        // Closing the entry and paying the prize share one transaction: a close without the credit
        // would lose the prize, and a credit without the close could be repeated.
        call.store.Exec("UPDATE entries SET status = 'won' WHERE match_id = ?", {match});
        // win_cents is the part of the wallet that Debit can spend, while won_cents is a running
        // total that Debit leaves alone and the leaderboard ranks by. Both rise by the same prize.
        call.store.Exec("UPDATE players SET win_cents = win_cents + ?, won_cents = won_cents + ? WHERE id = ?",
                        {prize, prize, *player});
        // The leaderboard sums rows of kind 'prize' for the recent winnings, so the kind must stay
        // in step with its query. The note holds the match id.
        call.store.Exec(
            "INSERT INTO transactions(player_id, kind, amount_cents, note, created_ms) VALUES(?, 'prize', ?, ?, ?)",
            {*player, prize, match, call.sandbox.NowMs()});
        return {{"status", true},
                {"notice", "User Win Status Update"},
                {"message", "Win credited"},
                {"totalcoin", Call::Money(Balance(call.store, *player))},
                {"wincoin", Call::Money(WinCents(call.store, *player))}};
    });
    // The refusal still carries the current balance, which this report has not changed.
    if (reply.is_null())
        return call.Reply({{"status", false},
                           {"message", "No open match entry for this result."},
                           {"totalcoin", Call::Money(Balance(call.store, *player))}},
                          409);
    call.Reply(reply);
}

}  // namespace

// Leaves the store as it is; the match routes write their rows as requests arrive.
void SeedMatch(Store&) {}

// The handlers capture nothing and reach the request, store and clock through Call, so what must
// last between requests lives in the database.
void AddMatchRoutes(Sandbox& s) {
    s.Add("POST", "/api/join/game", [](Call& call) {
        auto player = call.RequirePlayer();
        if (!player) return;
        // The ids are compared as text, so the form must give the plain decimal id: "07" does not
        // match player 7.
        if (call.Field("playerid") != std::to_string(*player))
            return call.Fail(403, "The playerid is not the signed-in player.");
        std::int64_t fee = 0, seats = 0;
        const std::string variant = call.Field("variant");
        const std::string matchKey = call.Field("matchkey");
        const std::string gameName = call.Field("game_name");
        if (!Amount(call.Field("bidamount"), fee)) return call.Fail(422, "The bidamount must be an amount.");
        if (gameName.empty()) return call.Fail(422, "The game_name field is required.");
        // A Carrom match is played in a relay room, not on the room server:
        // one against one, no match key, variant or ticket.
        const bool carrom = gameName == "Carrom";
        // Carrom skips the seat, variant and match key checks, but still needs seats set to 2,
        // because the contest lookup and the entry row use it.
        if (carrom) {
            seats = 2;
        } else {
            if (!WholeNumber(call.Field("maxplayers"), seats) || (seats != 2 && seats != 4))
                return call.Fail(422, "The maxplayers must be 2 or 4.");
            if (variant != "classic" && variant != "skill" && variant != "quick")
                return call.Fail(422, "The variant must be classic, skill or quick.");
            if (matchKey.empty() || matchKey.size() > 64) return call.Fail(422, "The matchkey field is required.");
        }
        const std::string game = carrom ? "carrom" : "ludo";

        const std::string key = call.req.get_header_value("Idempotency-Key");
        if (key.size() > 128) return call.Fail(422, "The Idempotency-Key is too long.");
        if (!key.empty()) {
            // A repeated request gets the first reply word for word, with the balance of that
            // time, and is not charged again. The key is looked up per player, so two players may
            // use the same one. This has to come before the balance check, or a retry could be
            // refused after its own charge had emptied the wallet.
            if (auto done = call.store.QueryOne("SELECT reply FROM charges WHERE player_id = ? AND idem_key = ?",
                                                {*player, key}))
                return call.Reply(Json::parse(Text((*done)[0])));
        }
        // Contests hold fees in whole units and the form's fee is in cents, so an entry_fee of 10
        // matches 1000. Two seats map to game_type "1" and four to "3"; if several contests fit,
        // the lowest id wins.
        auto contest = call.store.QueryOne(
            "SELECT first_prize FROM contests WHERE game = ? AND entry_fee * 100 = ? AND game_type = ? ORDER BY id "
            "LIMIT 1",
            {game, fee, std::string(seats == 2 ? "1" : "3")});
        if (!contest) return call.Fail(422, "There is no contest with this entry fee and seat count.");
        // The prize is turned from whole units into cents here and copied into the entry, so a
        // later change to the contest does not alter what this match pays.
        const std::int64_t prize = Int((*contest)[0]) * 100;

        Json reply = call.store.Transaction([&]() -> Json {
            // The check shares the transaction with the debit, so the balance it reads is the one
            // that is charged. A refusal writes nothing and is not stored under the key: the same
            // key can still succeed after a deposit.
            if (Balance(call.store, *player) < fee)
                return {{"status", false},
                        {"notice", "Insufficient Balance"},
                        {"message", "Your balance is too low for this entry fee."},
                        {"totalcoin", Call::Money(Balance(call.store, *player))}};
            const std::int64_t now = call.sandbox.NowMs();
            const std::string match = "M" + RandomHex(8);
            // Carrom entries get a ticket in their row too, although their reply leaves it out.
            const std::string ticket = RandomHex(24);
            Debit(call.store, *player, fee);
            // No status is named here, so the new row depends on the table's default; Result and
            // the ticket check look for 'open'. Carrom stores its game name as the variant and no
            // match key.
            call.store.Exec(
                "INSERT INTO entries(match_id, player_id, ticket, game, matchkey, variant, maxplayers, fee_cents, "
                "prize_cents, created_ms) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {match, *player, ticket, game, carrom ? std::string() : matchKey, carrom ? game : variant, seats, fee,
                 prize, now});
            // Entry fees are logged as negative amounts and prizes as positive ones: a fee of 1000
            // cents gives a row of -1000.
            call.store.Exec(
                "INSERT INTO transactions(player_id, kind, amount_cents, note, created_ms) VALUES(?, 'entry', ?, ?, ?)",
                {*player, -fee, match, now});
            Json ok = {{"status", true},
                       {"notice", "Coins Updated"},
                       {"message", "Entry fee charged"},
                       {"totalcoin", Call::Money(Balance(call.store, *player))},
                       {"wincoin", Call::Money(WinCents(call.store, *player))},
                       {"matchId", match}};
            // serverTime and searchDeadline come from the same clock reading, so their difference
            // is the full 60000 ms whatever the clock of the device shows.
            if (!carrom) {
                ok["matchTicket"] = ticket;
                ok["serverTime"] = now;
                ok["searchDeadline"] = now + kSearchWindowMs;
            }
            // The reply is saved in the transaction that takes the fee, so a committed charge with
            // a key has its reply on record. Without a key nothing is stored, and each accepted
            // request charges again.
            if (!key.empty())
                call.store.Exec("INSERT INTO charges(player_id, idem_key, path, reply) VALUES(?, ?, ?, ?)",
                                {*player, key, call.req.path, ok.dump()});
            return ok;
        });
        call.Reply(reply);
    });

    // The room server asks here whether a join's ticket is a paid, open
    // entry of the bearer's player for the room's contest.
    s.Add("POST", "/api/match/ticket", [](Call& call) {
        auto body = call.JsonBody();
        if (!body) return;
        // Each refusal past the body check has the same shape, valid false with status 403, and
        // only the message tells the cause.
        auto refuse = [&](const char* why) { call.Reply({{"valid", false}, {"message", why}}, 403); };
        auto player = call.BearerPlayer();
        if (!player) return refuse("The player's access token is not valid.");
        // The type is tested before get, which throws on a value of another type; a field that is
        // absent or not a string reads as empty.
        auto text = [&](const char* k) {
            return body->contains(k) && (*body)[k].is_string() ? (*body)[k].get<std::string>() : std::string();
        };
        // An absent or non-numeric value becomes -1, which equals no seat count and, as -100
        // cents, no stored fee, so the comparison below refuses it.
        auto number = [&](const char* k) {
            return body->contains(k) && (*body)[k].is_number() ? (*body)[k].get<double>() : -1.0;
        };
        // The ticket alone finds the entry and the owner is compared afterwards, which lets an
        // unknown ticket and another player's ticket give different messages.
        auto entry = call.store.QueryOne(
            "SELECT player_id, matchkey, variant, maxplayers, fee_cents, status FROM entries WHERE ticket = ?",
            {text("ticket")});
        if (!entry) return refuse("Unknown match ticket.");
        const auto& e = *entry;
        if (Int(e[0]) != *player) return refuse("The ticket belongs to another player.");
        if (Text(e[5]) != "open") return refuse("The ticket's match is over.");
        // The room's fee is a floating-point amount in whole units, so it is rounded to cents
        // before comparing: 0.29 * 100 comes out just below 29, and without the rounding a valid
        // ticket would be refused.
        if (Text(e[1]) != text("matchKey") || Text(e[2]) != text("variant") ||
            static_cast<double>(Int(e[3])) != number("maxPlayers") ||
            static_cast<double>(Int(e[4])) != std::round(number("entryFee") * 100))
            return refuse("The ticket is for another contest.");
        auto row = call.store.QueryOne("SELECT username, photo FROM players WHERE id = ?", {*player});
        // A photo stored as the text "null" means no picture and is sent as an empty avatar. The
        // row can be read unchecked because BearerPlayer has just given this id.
        const std::string photo = Text((*row)[1]);
        call.Reply({{"valid", true},
                    {"playerId", std::to_string(*player)},
                    {"name", Text((*row)[0])},
                    {"avatar", photo == "null" ? std::string() : photo}});
    });

    // The room server asks here whose sign-in a relay connection's bearer is.
    s.Add("POST", "/api/match/player", [](Call& call) {
        // An invalid token gives 401 here, but 403 on the ticket route above.
        auto player = call.BearerPlayer();
        if (!player) return call.Reply({{"valid", false}, {"message", "The player's access token is not valid."}}, 401);
        call.Reply({{"valid", true}, {"playerId", std::to_string(*player)}});
    });

    // Ludo and Carrom report their wins here alike.
    s.Add("POST", "/api/gameplay/status", [](Call& call) { Result(call, "ludo", "carrom"); });
    // Cricket has no second game, so its name is passed twice and both halves of the query's OR
    // test the same value.
    s.Add("POST", "/api/gameplay/handstatus", [](Call& call) { Result(call, "cricket", "cricket"); });

    s.Add("POST", "/api/player/playerhistory", [](Call& call) {
        bool bot = false;
        auto player = ResultPlayer(call, bot);
        // Result accepts a bot's report, but here a bot is refused, because a history row needs a
        // player id.
        if (bot) return call.Fail(422, "A bot has no history.");
        if (!player) return;
        const std::string status = call.Field("status");
        if (status != "win" && status != "loss") return call.Fail(422, "The status must be win or loss.");
        // Overlong values are cut to 100 bytes rather than refused.
        auto field = [&](const char* name) {
            std::string v = call.Field(name);
            return v.size() > 100 ? v.substr(0, 100) : v;
        };
        // The amounts are kept as the text the app sent, not as cents, and gamehistory returns
        // them unchanged. No earlier row is looked for, so each accepted post adds one, and the
        // leaderboard counts these rows as played games.
        call.store.Exec(
            "INSERT INTO history(player_id, status, bid_amount, win_amount, loss_amount, seat_limit, oppo1, oppo2, "
            "oppo3, game_name, opponent_bot, created_ms) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {*player, status, field("bid_amount"), field("Win_amount"), field("loss_amount"), field("seat_limit"),
             field("oppo1"), field("oppo2"), field("oppo3"), field("game_name"), field("isOpponentBot"),
             call.sandbox.NowMs()});
        // A lost match sends no result report: its history settles the entry.
        std::int64_t fee = 0;
        // A bid_amount that is zero or not an amount settles no entry, but the history row above
        // stays and the reply is still a success.
        if (status == "loss" && Amount(call.Field("bid_amount"), fee) && fee > 0) {
            const std::string game = HistoryGame(call.Field("game_name"));
            // The inner query picks one entry, the newest open one of this game and fee. If there
            // is none it yields NULL, which equals no match_id, so the update changes nothing.
            call.store.Exec(
                "UPDATE entries SET status = 'lost' WHERE match_id = (SELECT match_id FROM entries WHERE player_id = ? "
                "AND "
                "fee_cents = ? AND game = ? AND status = 'open' ORDER BY created_ms DESC LIMIT 1)",
                {*player, fee, game});
        }
        call.Reply({{"status", true}, {"message", "History Added"}});
    });
}

}  // namespace sandbox
