// Player screens: game, deposit and withdrawal histories (and the older
// payment history), the country leaderboard, Home banners, the profile
// update and picture, password change and reset, and the legal pages.
#include <fstream>
#include <sstream>

#include "sandbox/crypto.h"
#include "sandbox/sandbox.h"

namespace sandbox {

namespace {

// A small banner image (16 x 6, one colour).
constexpr char kBannerPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00\x00\x06\x08\x02\x00\x00"
    "\x00\x45\x1e\x89\xb0\x00\x00\x00\x11\x49\x44\x41\x54\x78\xda\x63\xd0\xab\x35\x22\x09\x31\x8c\x44\x0d\x00\x99\x07"
    "\x52\xe1\x95\x0d\x15\xcd\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

// Upper limit for an uploaded profile picture, in bytes; a file of exactly this size is still
// accepted.
constexpr std::size_t kMaxPicture = 512 * 1024;

// The history requests: the bearer's player, who must be the form's.
std::optional<std::int64_t> HistoryPlayer(Call& call) {
    // Callers return at once on nullopt and add no reply of their own, so a refusal has to be
    // answered in here. The id is compared as text, so it must be written as plain decimal digits.
    auto player = call.RequirePlayer();
    if (!player) return std::nullopt;
    if (call.Field("playerid") != std::to_string(*player)) {
        call.Fail(403, "The playerid is not the signed-in player.");
        return std::nullopt;
    }
    return player;
}

// Any status other than "pending" or "success" becomes 2. wthhistory sends the result as a number,
// payment/history as a string.
int WithdrawalStatus(const std::string& status) { return status == "pending" ? 0 : status == "success" ? 1 : 2; }

// Used both for writing and for serving pictures, so the two cannot drift apart. The folder lies
// inside the data directory, next to the rest of the state.
std::filesystem::path Pictures(Sandbox& s) { return s.options().dataDir / "pictures"; }

}  // namespace

// The first three history routes go through HistoryPlayer, while the older payment history and the
// profile forms use FormPlayer. Rows are read by position, so a changed SELECT list needs the r[n]
// indexes below it changed as well.
void AddPlayerRoutes(Sandbox& s) {
    s.Add("POST", "/api/player/gamehistory", [](Call& call) {
        auto player = HistoryPlayer(call);
        if (!player) return;
        Json rows = Json::array();
        // Ordering by id gives the newest row first, even when two rows share a millisecond. Only
        // the first opponent is sent, as playername, and the amounts are the app's own text, so
        // Call::Money is not applied.
        for (const auto& r : call.store.Query("SELECT id, created_ms, bid_amount, oppo1, win_amount, status, "
                                              "game_name, seat_limit FROM history WHERE "
                                              "player_id = ? ORDER BY id DESC",
                                              {*player}))
            rows.push_back({{"id", Text(r[0])},
                            {"playtime", LocalTime(Int(r[1]))},
                            {"bid_amount", Text(r[2])},
                            {"playername", Text(r[3])},
                            {"Win_amount", Text(r[4])},
                            {"status", Text(r[5])},
                            {"game_name", Text(r[6])},
                            {"seat_limit", Text(r[7])}});
        call.Reply({{"status", true}, {"gamedata", rows}});
    });

    s.Add("POST", "/api/player/trxhistory", [](Call& call) {
        auto player = HistoryPlayer(call);
        if (!player) return;
        Json rows = Json::array();
        // These amounts are stored in cents, unlike those of the game history, so they pass
        // through Call::Money.
        for (const auto& r : call.store.Query("SELECT transaction_id, status, amount_cents, created_ms FROM payments "
                                              "WHERE player_id = ? ORDER BY created_ms DESC",
                                              {*player}))
            rows.push_back({{"order_id", Text(r[0])},
                            {"status", Text(r[1])},
                            {"amount", Call::Money(Int(r[2]))},
                            {"created_at", LocalTime(Int(r[3]))}});
        call.Reply({{"status", true}, {"gamedata", rows}});
    });

    s.Add("POST", "/api/player/wthhistory", [](Call& call) {
        auto player = HistoryPlayer(call);
        if (!player) return;
        Json rows = Json::array();
        // The status goes out as a number from 0 to 2, not as the stored word.
        for (const auto& r : call.store.Query(
                 "SELECT created_ms, bank_name, account_number, ifsc_code, amount_cents, status FROM withdrawals WHERE "
                 "player_id = ? ORDER BY created_ms DESC",
                 {*player}))
            rows.push_back({{"created_at", LocalTime(Int(r[0]))},
                            {"bank_name", Text(r[1])},
                            {"account_number", Text(r[2])},
                            {"ifsc_code", Text(r[3])},
                            {"amount", Call::Money(Int(r[4]))},
                            {"status", WithdrawalStatus(Text(r[5]))}});
        call.Reply({{"status", true}, {"gamedata", rows}});
    });

    s.Add("POST", "/api/payment/history", [](Call& call) {
        auto player = call.FormPlayer();
        if (!player) return;
        Json withdrawals = Json::array(), payments = Json::array();
        // Both lists here run from oldest to newest, the reverse of trxhistory and wthhistory.
        for (const auto& r : call.store.Query("SELECT amount_cents, method, account_number, status FROM withdrawals "
                                              "WHERE player_id = ? ORDER BY created_ms",
                                              {*player}))
            withdrawals.push_back({{"amount", Call::Money(Int(r[0]))},
                                   {"payment_method", Text(r[1])},
                                   {"account_number", Text(r[2])},
                                   {"status", std::to_string(WithdrawalStatus(Text(r[3])))}});
        // Payments keep their status word, while the withdrawals above are sent as a digit in a
        // string.
        for (const auto& r : call.store.Query("SELECT amount_cents, transaction_id, status, created_ms FROM payments "
                                              "WHERE player_id = ? ORDER BY created_ms",
                                              {*player}))
            payments.push_back({{"amount", Call::Money(Int(r[0]))},
                                {"txn_id", Text(r[1])},
                                {"status", Text(r[2])},
                                {"created_at", LocalTime(Int(r[3]))}});
        // With nothing to show, the reply leaves out both list keys. With at least one row in
        // either list, both keys are present and one of them may be an empty array.
        if (withdrawals.empty() && payments.empty())
            return call.Reply({{"status", true}, {"notice", "No Any History Found"}});
        call.Reply({{"status", true},
                    {"notice", "Player Withdraw & Transaction History"},
                    {"withdrawhistory", withdrawals},
                    {"transactionhistory", payments}});
    });

    // The players of a country ranked by their winnings.
    s.Add("GET", "/api/player/leaderboard", [](Call& call) {
        // Signing in is optional here: without a valid bearer the list is still sent, and "me"
        // stays null. The country comes from the request first, then from the bearer's own row,
        // and last from the default "IN".
        auto me = call.BearerPlayer();
        std::string country = call.Field("country_code");
        if (country.empty() && me) {
            if (auto row = call.store.QueryOne("SELECT country_code FROM players WHERE id = ?", {*me}))
                country = Text((*row)[0]);
        }
        if (country.empty()) country = "IN";
        Json entries = Json::array(), podium = Json::array(), mine = nullptr;
        int rank = 0;
        // The start of a sliding window of 24 hours, not of a calendar day, so "todayWinnings" can
        // include prizes won yesterday evening.
        const std::int64_t dayStart = call.sandbox.NowMs() - 24 * 3600 * 1000;
        // Equal winnings are ordered by the lower id, which keeps the ranks stable between
        // requests. Country codes are compared without regard to case, and banned players are left
        // out before ranking, so they leave no gaps.
        for (const auto& r : call.store.Query(
                 "SELECT id, username, photo, won_cents, (SELECT count(*) FROM history h WHERE h.player_id = "
                 "players.id) "
                 "FROM players WHERE upper(country_code) = upper(?) AND banned = 0 ORDER BY won_cents DESC, id",
                 {country})) {
            const std::string photo = Text(r[2]) == "null" ? std::string() : Text(r[2]);
            // rank goes up once per row, so players with equal winnings still get different ranks,
            // and after the loop it doubles as totalPlayers.
            Json entry = {{"rank", ++rank},
                          {"playerid", Text(r[0])},
                          {"username", Text(r[1])},
                          {"photo", photo},
                          {"wincoin", Call::Money(Int(r[3]))},
                          {"playedGames", Int(r[4])}};
            // podium and mine take copies, so both must be filled before entry is moved into the
            // full list at the end of the loop.
            if (rank <= 3) podium.push_back(entry);
            if (me && Int(r[0]) == *me) {
                // Being a copy, mine can take the extra todayWinnings field without it showing in
                // the leaderboard or podium. It stays null if the bearer is banned or belongs to
                // another country than the one listed.
                mine = entry;
                auto today = call.store.QueryOne(
                    "SELECT coalesce(sum(amount_cents), 0) FROM transactions WHERE player_id = ? AND kind = 'prize' "
                    "AND "
                    "created_ms >= ?",
                    {*me, dayStart});
                // coalesce turns the NULL sum of no prizes into 0, so a player without recent wins
                // gets a zero amount.
                mine["todayWinnings"] = Call::Money(today ? Int((*today)[0]) : 0);
            }
            entries.push_back(std::move(entry));
        }
        call.Reply(
            {{"country", country}, {"totalPlayers", rank}, {"leaderboard", entries}, {"podium", podium}, {"me", mine}});
    });

    s.Add("POST", "/api/player/banners", [](Call& call) {
        // The paths are appended without a slash of their own, so this relies on BaseUrl ending in
        // one. The second banner opens the terms page registered below.
        const std::string base = call.sandbox.BaseUrl();
        call.Reply({{"status", true},
                    {"banners", Json::array({Json{{"url", base + "banners/1.png"}, {"target_url", ""}},
                                             Json{{"url", base + "banners/2.png"},
                                                  {"target_url", base + "terms-conditions.php"}}})}});
    });
    // Any name under /banners/ gives the same image. The length is passed explicitly because the
    // data contains zero bytes, at which a plain C string would end; the -1 drops the terminator
    // that the literal adds.
    s.Add("GET", "/banners/*",
          [](Call& call) { call.res.set_content(std::string(kBannerPng, sizeof kBannerPng - 1), "image/png"); });

    s.Add("POST", "/api/player/updateprofile", [](Call& call) {
        auto player = call.FormPlayer();
        if (!player) return;
        const std::string name = call.Field("username"), email = call.Field("useremail"),
                          phone = call.Field("userphone");
        // All three fields are required on each save, even if only one of them has changed.
        if (name.empty() || email.empty() || phone.empty()) return call.Fail(422, "Please fill all details");
        if (name.size() > 40 || email.size() > 120 || email.find('@') == std::string::npos || phone.size() > 16)
            return call.Fail(422, "The username, useremail or userphone is not valid.");
        if (call.store.QueryOne("SELECT 1 FROM players WHERE lower(email) = lower(?) AND id != ?", {email, *player}))
            return call.Fail(422, "The useremail has already been taken.");
        // The same exception for the player's own row applies to the username.
        if (call.store.QueryOne("SELECT 1 FROM players WHERE username = ? AND id != ?", {name, *player}))
            return call.Fail(422, "The username has already been taken.");
        call.store.Exec("UPDATE players SET username = ?, email = ? WHERE id = ?", {name, email, *player});
        call.Reply({{"status", true}, {"message", "Profile Updated Successfully"}});
    });

    // The picture is kept as pictures/pp<id>.jpg and served under /pictures/.
    s.Add("POST", "/api/player/profile/image/update", [](Call& call) {
        auto player = call.FormPlayer();
        if (!player) return;
        if (!call.req.has_file("profile_img")) return call.Fail(422, "The profile_img file is required.");
        const std::string bytes = call.req.get_file_value("profile_img").content;
        // The type is judged by the first bytes of the content, not by the file name or the type
        // the client declares. The size tests also refuse a file that holds nothing beyond its
        // signature.
        const bool jpeg = bytes.size() > 3 && bytes.compare(0, 3, "\xff\xd8\xff") == 0;
        const bool png = bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
        if (!jpeg && !png) return call.Fail(422, "The profile_img must be a JPEG or PNG picture.");
        if (bytes.size() > kMaxPicture) return call.Fail(422, "The profile_img may not be larger than 512 KiB.");
        // The name is built from the player's id and takes nothing from the uploaded file name.
        // Each player has one file, which a later upload overwrites.
        const std::string name = "pp" + std::to_string(*player) + ".jpg";
        std::error_code ec;
        // The error_code overload does not throw, and a folder that already exists is not an
        // error.
        std::filesystem::create_directories(Pictures(call.sandbox), ec);
        std::ofstream(Pictures(call.sandbox) / name, std::ios::binary | std::ios::trunc) << bytes;
        // The stored photo is a full address, so the leaderboard and the ticket reply can pass it
        // on as it is.
        call.store.Exec("UPDATE players SET photo = ? WHERE id = ?",
                        {call.sandbox.BaseUrl() + "pictures/" + name, *player});
        call.Reply({{"status", true}, {"notice", "Image Updated"}});
    });
    s.Add("GET", "/pictures/*", [](Call& call) {
        // The route matched on this prefix, so the substr stays in range. "pp12.jpg" has 8
        // characters: the check below cuts off "pp" and ".jpg" and tests the 2 left, "12", as a
        // whole number.
        const std::string name = call.req.path.substr(std::string("/pictures/").size());
        std::int64_t id = 0;
        // Only names the upload writes: no other file is ever read.
        const bool shaped = name.size() > 6 && name.rfind("pp", 0) == 0 && name.size() >= 4 &&
                            name.compare(name.size() - 4, 4, ".jpg") == 0 &&
                            WholeNumber(name.substr(2, name.size() - 6), id);
        std::ifstream in(Pictures(call.sandbox) / name, std::ios::binary);
        // A name of the wrong shape and a picture that does not exist get the same 404.
        if (!shaped || !in) return call.Fail(404, "Not found.");
        std::ostringstream bytes;
        bytes << in.rdbuf();
        call.res.set_content(bytes.str(), "image/jpeg");
    });

    s.Add("POST", "/api/auth/player/change-password", [](Call& call) {
        auto body = call.JsonBody();
        if (!body) return;
        auto player = call.RequirePlayer();
        if (!player) return;
        // A field that is absent or not a string reads as empty, so a request without newPassword
        // ends in the length check instead of an exception.
        auto text = [&](const char* k) {
            return body->contains(k) && (*body)[k].is_string() ? (*body)[k].get<std::string>() : std::string();
        };
        const std::string current = text("currentPassword"), next = text("newPassword");
        auto row = call.store.QueryOne("SELECT password_hash FROM players WHERE id = ?", {*player});
        // The current password is tested before the new one is looked at, so a caller who does not
        // know it gets 401 whatever the new password is.
        if (!row || !CheckPassword(current, Text((*row)[0])))
            return call.Reply({{"message", "The current password is incorrect."}, {"code", "invalid_current_password"}},
                              401);
        if (next.size() < 6 || next.size() > 100)
            return call.Reply({{"message", "The new password must be 6 to 100 characters."}, {"code", "weak_password"}},
                              422);
        // A new password ends every other session.
        Json reply = call.store.Transaction([&] {
            // The new hash and the ending of the sessions are committed together, so a failure
            // cannot leave the new password in place with the old sessions still open.
            call.store.Exec("UPDATE players SET password_hash = ? WHERE id = ?", {HashPassword(next), *player});
            // This marks every session the player has at this point, the caller's own included.
            // The new tokens must therefore be issued after it; issued before, they could be
            // revoked along with the rest. The reply hands them over so that the caller can stay
            // signed in.
            call.store.Exec("UPDATE sessions SET revoked = 1 WHERE player_id = ?", {*player});
            return Json{{"message", "Password updated successfully."},
                        {"token", call.sandbox.IssueAccessToken(*player)},
                        {"refresh_token", call.sandbox.IssueRefreshToken(*player)}};
        });
        call.Reply(reply);
    });

    // No mail leaves the sandbox; the reply does not tell whether the
    // address is registered.
    s.Add("POST", "/api/auth/player/forgot-password", [](Call& call) {
        auto body = call.JsonBody();
        if (!body) return;
        // Only the presence of an "@" is tested, and the store is not consulted, so registered and
        // unknown addresses take the same path. is_string comes before get, which would throw on
        // another type.
        if (!body->contains("email") || !(*body)["email"].is_string() ||
            (*body)["email"].get<std::string>().find('@') == std::string::npos)
            return call.Fail(422, "The email must be a valid email address.");
        call.Reply({{"status", true}, {"message", "If this address is registered, a reset link has been sent to it."}});
    });

    // This page, the contact page and the terms page need no sign-in and read no state. They are
    // sent as plain text, so the line breaks in the strings are the whole layout.
    s.Add("GET", "/privacy-policy.php", [](Call& call) {
        call.res.set_content(
            "Privacy policy of the Orvistar sandbox.\n\nThis local stand-in keeps what you enter in its "
            "data folder on this computer only.\n",
            "text/plain; charset=utf-8");
    });
    s.Add("GET", "/contact", [](Call& call) {
        call.res.set_content(
            "Contact the Orvistar sandbox\n\nThis local stand-in has no support desk; write to "
            "support@orvistar.test from a real installation.\n",
            "text/plain; charset=utf-8");
    });
    // The second banner links to this path, so a rename has to be made in both places.
    s.Add("GET", "/terms-conditions.php", [](Call& call) {
        call.res.set_content(
            "Terms and conditions of the Orvistar sandbox.\n\nThe sandbox is for trying and testing the "
            "app. Nothing in it is real money.\n",
            "text/plain; charset=utf-8");
    });
}

}  // namespace sandbox
