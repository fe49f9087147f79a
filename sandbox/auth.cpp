// Sign-in and sessions: access tokens (JWT, HS256, with an expiry), refresh
// tokens that are rotated on use, the phone user check, the identity-token
// exchange for the phone service's desktop stand-in, registration, e-mail
// sign-in and log-out.
#include <cctype>

#include "sandbox/crypto.h"
#include "sandbox/sandbox.h"

namespace sandbox {

namespace {

// Thirty days are 2,592,000,000 ms, more than a 32-bit int holds, so the product starts as a long
// long.
constexpr std::int64_t kRefreshMs = 30LL * 24 * 3600 * 1000;

// Text of nothing but whitespace becomes empty, which the routes treat as a field left out. The
// casts are needed because isspace is undefined for negative char values.
std::string Trim(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return text.substr(i);
}

// Empty text is not a number, so callers get a refusal for it without a test of their own.
bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The phone service's desktop stand-in issues identity tokens of the form
// "desktop.desktop-<digits>.<32 hex digits>"; the number must be one of the
// sandbox's test numbers. Gives the number in E.164 form, or "".
std::string PhoneOfIdentityToken(Store& store, std::string_view token) {
    constexpr std::string_view prefix = "desktop.desktop-";
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test.
    if (token.rfind(prefix, 0) != 0) return {};
    const auto rest = token.substr(prefix.size());
    // The prefix has a dot of its own, so the search for the separator starts after it.
    // "desktop.desktop-4412345." with 32 hex digits gives "+4412345", provided that number is in
    // test_numbers.
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos) return {};
    const auto digits = rest.substr(0, dot);
    const auto nonce = rest.substr(dot + 1);
    if (!AllDigits(digits) || digits.size() > 15 || nonce.size() != 32) return {};
    for (char c : nonce)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    const std::string number = "+" + std::string(digits);
    if (!store.QueryOne("SELECT 1 FROM test_numbers WHERE number = ?", {number})) return {};
    return number;
}

// Every sign-in route and the token refresh end here. Issuing the refresh token inserts a sessions
// row, so each grant adds a session and leaves the player's other sessions as they are.
Json SessionGrant(Sandbox& sandbox, std::int64_t player, std::string_view message) {
    Json reply = {{"status", true},
                  {"message", message},
                  {"token", sandbox.IssueAccessToken(player)},
                  {"refresh_token", sandbox.IssueRefreshToken(player)},
                  {"player", PlayerRecord(sandbox.store(), player)}};
    return reply;
}

// Checks the registration fields; "" when they are acceptable.
std::string RegistrationProblem(Call& call, const std::string& phone) {
    // The first problem found is the one reported, and the checks on the text alone come before
    // those that query the players. The phone is a parameter because register passes the number
    // proved by its token, while register-check passes the one typed.
    const std::string name = Trim(call.Field("playername"));
    const std::string email = Trim(call.Field("email"));
    const std::string password = call.Field("password");
    if (name.empty()) return "The playername field is required.";
    if (name.size() > 40) return "The playername may not be greater than 40 characters.";
    // Blanks at the ends do not count towards the six, so "  abc  " fails. The comparison below
    // and the stored hash use the password untrimmed, as login-email does.
    if (Trim(password).size() < 6) return "The password must be at least 6 characters.";
    if (password != call.Field("confirm_password")) return "The password confirmation does not match.";
    // The e-mail is optional; CreatePlayer stores an empty one as NULL.
    if (!email.empty()) {
        if (email.find('@') == std::string::npos || email.size() > 120)
            return "The email must be a valid email address.";
        // Letter case is ignored here as in login-email; otherwise one address typed two ways
        // could belong to two players and the login would be ambiguous.
        if (call.store.QueryOne("SELECT 1 FROM players WHERE lower(email) = lower(?)", {email}))
            return "The email has already been taken.";
    }
    if (!phone.empty() && call.store.QueryOne("SELECT 1 FROM players WHERE phone = ?", {phone}))
        return "The mobilenumber has already been taken.";
    if (call.store.QueryOne("SELECT 1 FROM players WHERE username = ?", {name}))
        return "The playername has already been taken.";
    return {};
}

std::int64_t CreatePlayer(Store& store, std::int64_t nowMs, const std::string& name, const std::string& email,
                          const std::string& phone, const std::string& password, const std::string& countryCode,
                          const std::string& country, const std::string& currency) {
    // The setting is in whole currency units and the balance in cents: "10" becomes 1000. The
    // setting must be a number, since stoll throws on other text.
    const std::int64_t bonus = std::stoll(store.Setting("signup_bonus", "10")) * 100;
    // Empty e-mail and phone become NULL, so players without them do not share an empty value, and
    // checkuser skips rows without a phone. The refer code has six digits, from 100000 to 999999:
    // a clock of 1700000123456 leaves 23456 and gives 123456.
    store.Exec(
        "INSERT INTO players(username, email, phone, password_hash, country_code, country, currency, bonus_cents, "
        "refer_code, created_ms) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {name, email.empty() ? Value(nullptr) : Value(email), phone.empty() ? Value(nullptr) : Value(phone),
         HashPassword(password), countryCode.empty() ? std::string("IN") : countryCode,
         country.empty() ? std::string("India") : country, currency.empty() ? std::string("INR") : currency, bonus,
         static_cast<std::int64_t>(100000 + (nowMs % 900000)), nowMs});
    // Read before the bonus entry is inserted, since that insert would change the last id.
    const std::int64_t id = store.LastInsertId();
    // The entry matches the bonus_cents set above, so the history explains the opening balance.
    // With a bonus of zero there is no entry.
    if (bonus > 0)
        store.Exec(
            "INSERT INTO transactions(player_id, kind, amount_cents, note, created_ms) VALUES(?, 'bonus', ?, ?, ?)",
            {id, bonus, std::string("Signup bonus"), nowMs});
    return id;
}

}  // namespace

// ---------------------------------------------------------------- tokens

std::string Sandbox::IssueAccessToken(std::int64_t player) {
    // Token times are in seconds, while NowMs counts milliseconds.
    const std::int64_t now = NowMs() / 1000;
    const std::string header = Base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const std::string payload =
        Base64Url(Json{{"sub", std::to_string(player)}, {"iat", now}, {"exp", now + options_.accessSeconds}}.dump());
    // The signature covers header and payload with the dot between them, exactly the text that
    // VerifyAccessToken cuts out before the second dot.
    const std::string signing = header + "." + payload;
    return signing + "." + Base64Url(HmacSha256(store_.Setting("jwt_secret"), signing));
}

// Gives the player's id, or nothing when any check fails; the caller does not learn which one. The
// signature is checked before the payload is decoded, so unsigned text is never parsed. The
// header's content is not read: HMAC-SHA256 is used whatever it says.
std::optional<std::int64_t> Sandbox::VerifyAccessToken(std::string_view token) {
    const auto first = token.find('.');
    // Without a first dot the search starts at npos and finds nothing; npos + 1 would wrap round
    // to 0.
    const auto second = token.find('.', first == std::string_view::npos ? first : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
    const auto signing = token.substr(0, second);
    const std::string expected = Base64Url(HmacSha256(store_.Setting("jwt_secret"), signing));
    if (!SameText(expected, token.substr(second + 1))) return std::nullopt;
    std::string payloadText;
    if (!FromBase64Url(token.substr(first + 1, second - first - 1), payloadText)) return std::nullopt;
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and
    // fails the next test.
    const Json payload = Json::parse(payloadText, nullptr, false);
    // sub must be a string, the way IssueAccessToken writes it; a numeric one is refused.
    if (!payload.is_object() || !payload.contains("exp") || !payload["exp"].is_number_integer() ||
        !payload.contains("sub") || !payload["sub"].is_string())
        return std::nullopt;
    // The token is already invalid in the second named by exp.
    if (payload["exp"].get<std::int64_t>() <= NowMs() / 1000) return std::nullopt;
    const std::int64_t player = Int(payload["sub"].get<std::string>());
    // Looked up on every check, so a ban or a removed player takes effect before the token
    // expires.
    if (!store_.QueryOne("SELECT 1 FROM players WHERE id = ? AND banned = 0", {player})) return std::nullopt;
    return player;
}

// The session row is what makes the token usable: refresh looks it up there. Its expiry is in
// milliseconds, unlike the access token's.
std::string Sandbox::IssueRefreshToken(std::int64_t player) {
    const std::string token = RandomHex(32);
    store_.Exec("INSERT INTO sessions(refresh_token, player_id, expires_ms) VALUES(?, ?, ?)",
                {token, player, NowMs() + kRefreshMs});
    return token;
}

// ------------------------------------------------------------------ seed

void SeedPlayers(Store& store, const Options& options) {
    // Access tokens signed with a different secret no longer verify, so players holding them must
    // refresh or sign in again.
    store.SetSetting("jwt_secret", RandomHex(32));
    store.SetSetting("signup_bonus", "10");
    // Two demo players, so two windows on one machine can play each other.
    struct Seeded {
        std::int64_t id;
        const char *name, *email, *phone;
    };
    // Ids are fixed at 1001 and 1002, and the refer codes derived from them are 481001 and 481002.
    // The balances are in cents: 50000 is 500.00 in deposits.
    for (const Seeded& p : {Seeded{1001, Demo::Name, Demo::Email, Demo::Phone},
                            Seeded{1002, Demo::SecondName, Demo::SecondEmail, Demo::SecondPhone}}) {
        // Without this row PhoneOfIdentityToken would turn the player's own number away.
        store.Exec("INSERT INTO test_numbers(number, code) VALUES(?, ?)",
                   {std::string(p.phone), std::string(Demo::Code)});
        store.Exec(
            "INSERT INTO players(id, username, email, phone, password_hash, deposit_cents, win_cents, bonus_cents, "
            "refer_code, created_ms) VALUES(?, ?, ?, ?, ?, 50000, 12000, 2500, ?, 0)",
            {p.id, std::string(p.name), std::string(p.email), std::string(p.phone), HashPassword(options.demoPassword),
             480000 + p.id});
    }
}

// ---------------------------------------------------------------- routes

void AddAuthRoutes(Sandbox& s) {
    s.Add("POST", "/api/auth/refresh", [](Call& call) {
        const std::string token = call.Field("refresh_token");
        if (token.empty()) return call.Fail(422, "The refresh_token field is required.");
        // A token that is unknown, revoked or expired gives no row, and all three get the same
        // answer.
        auto row = call.store.QueryOne(
            "SELECT player_id FROM sessions WHERE refresh_token = ? AND revoked = 0 AND expires_ms > ?",
            {token, call.sandbox.NowMs()});
        if (!row) return call.Fail(401, "Invalid or expired refresh token.");
        const std::int64_t player = Int((*row)[0]);
        // The old token is revoked in the same transaction that stores the new one, so a failure
        // between the two does not leave the player without a session. Using the old token again
        // then gets 401.
        Json reply = call.store.Transaction([&] {
            call.store.Exec("UPDATE sessions SET revoked = 1 WHERE refresh_token = ?", {token});
            return SessionGrant(call.sandbox, player, "Token refreshed");
        });
        call.Reply(reply);
    });

    s.Add("GET", "/api/auth/geo", [](Call& call) {
        // The country comes from the geo_country setting, "IN" when unset, and source is a fixed
        // text.
        call.Reply({{"country_code", call.store.Setting("geo_country", "IN")}, {"source", "ip"}});
    });

    s.Add("POST", "/api/mobile/checkuser", [](Call& call) {
        const std::string digits = Trim(call.Field("mobilenumber"));
        // At least four digits, because the search below compares endings and a very short number
        // would match many players.
        if (!AllDigits(digits) || digits.size() < 4 || digits.size() > 15)
            return call.Fail(422, "The mobilenumber must be the phone number's digits.");
        // The number is sent without its dial code: a player matches when
        // the stored E.164 number is "+", one to three digits, then these.
        for (const auto& row :
             call.store.Query("SELECT id, username, phone, banned FROM players WHERE phone IS NOT NULL")) {
            const std::string phone = Text(row[2]);
            // Skips numbers with no room for a dial code, which also keeps the subtraction in
            // compare from wrapping below zero.
            if (phone.size() <= digits.size() + 1 ||
                phone.compare(phone.size() - digits.size(), digits.size(), digits) != 0)
                continue;
            // What is left after the plus sign is the dial code. A stored "+911234567890" has 13
            // characters, so for "1234567890" it is 13 - 10 - 1 = 2 digits and matches; for
            // "4567890" it would be 5, so that row is skipped.
            if (phone.size() - digits.size() - 1 > 3) continue;
            if (Int(row[3]) != 0) return call.Reply({{"status", false}, {"message", "User Banned"}});
            return call.Reply({{"status", true},
                               {"message", "User Already Exist !"},
                               {"playerid", std::to_string(Int(row[0]))},
                               {"playername", Text(row[1])}});
        }
        call.Reply({{"status", false}, {"message", "User Not Exist !"}});
    });

    s.Add("POST", "/api/auth/google", [](Call& call) {
        auto body = call.JsonBody();
        if (!body) return;
        if (!body->contains("token") || !(*body)["token"].is_string())
            return call.Fail(422, "The token field is required.");
        const std::string phone = PhoneOfIdentityToken(call.store, (*body)["token"].get<std::string>());
        if (phone.empty()) return call.Fail(401, "Invalid phone verification token.");
        auto row = call.store.QueryOne("SELECT id, banned FROM players WHERE phone = ?", {phone});
        // An unknown number is not an error: the app is told to register, and register accepts the
        // same kind of identity token as phone_token.
        if (!row)
            return call.Reply(
                {{"status", false}, {"registration_required", true}, {"message", "Registration required"}});
        if (Int((*row)[1]) != 0) return call.Reply({{"status", false}, {"message", "User Banned"}});
        call.Reply(SessionGrant(call.sandbox, Int((*row)[0]), "Login successful"));
    });

    // A trial run of the registration checks that writes nothing. The phone may be left out, but a
    // lone "+" is refused because AllDigits rejects empty text. Problems come back as status
    // false, not as a failed request.
    s.Add("POST", "/api/auth/register-check", [](Call& call) {
        const std::string phone = Trim(call.Field("mobilenumber"));
        if (!phone.empty() && (phone.front() != '+' || !AllDigits(phone.substr(1))))
            return call.Reply({{"status", false}, {"message", "The mobilenumber must be in international form."}});
        const std::string problem = RegistrationProblem(call, phone);
        if (!problem.empty()) return call.Reply({{"status", false}, {"message", problem}});
        call.Reply({{"status", true}, {"message", "Details are valid"}});
    });

    s.Add("POST", "/api/auth/register", [](Call& call) {
        // The number stored comes from the token. The mobilenumber field may be left out, but if
        // sent it has to agree.
        const std::string verified = PhoneOfIdentityToken(call.store, call.Field("phone_token"));
        if (verified.empty()) return call.Reply({{"status", false}, {"message", "Verify your phone number first."}});
        const std::string phone = Trim(call.Field("mobilenumber"));
        if (!phone.empty() && phone != verified)
            return call.Reply({{"status", false}, {"message", "The mobilenumber is not the verified number."}});
        // Checked again even after register-check, since the name, e-mail or number may have been
        // taken in the meantime.
        const std::string problem = RegistrationProblem(call, verified);
        if (!problem.empty()) return call.Reply({{"status", false}, {"message", problem}});
        // Player, bonus entry and device token are written together, so a failure leaves no
        // half-made account. The session is granted afterwards, when the player's row exists.
        const std::int64_t player = call.store.Transaction([&] {
            const std::int64_t id = CreatePlayer(call.store, call.sandbox.NowMs(), Trim(call.Field("playername")),
                                                 Trim(call.Field("email")), verified, call.Field("password"),
                                                 Trim(call.Field("country_code")), Trim(call.Field("country")),
                                                 Trim(call.Field("currency")));
            call.store.Exec("UPDATE players SET device_token = ? WHERE id = ?", {call.Field("device_token"), id});
            return id;
        });
        call.Reply(SessionGrant(call.sandbox, player, "Registration successful"));
    });

    s.Add("POST", "/api/auth/login-email", [](Call& call) {
        const std::string email = Trim(call.Field("email"));
        const std::string password = call.Field("password");
        if (email.empty() || password.empty()) return call.Fail(422, "The email and password fields are required.");
        auto row =
            call.store.QueryOne("SELECT id, password_hash, banned FROM players WHERE lower(email) = lower(?)", {email});
        // An unknown e-mail and a wrong password get the same answer. The row is tested first,
        // since without one there is no hash to read.
        if (!row || !CheckPassword(password, Text((*row)[1]))) return call.Fail(401, "Invalid email or password.");
        // Comes after the password check, so a ban is revealed only to someone who knows the
        // password.
        if (Int((*row)[2]) != 0) return call.Fail(403, "User Banned");
        call.Reply(SessionGrant(call.sandbox, Int((*row)[0]), "Login successful"));
    });

    s.Add("POST", "/api/logout", [](Call& call) {
        auto player = call.RequirePlayer();
        if (!player) return;
        // Revokes all of the player's sessions, not just the one in use, so refresh tokens on
        // other devices stop working too.
        call.store.Exec("UPDATE sessions SET revoked = 1 WHERE player_id = ?", {*player});
        call.Reply({{"status", true}, {"message", "Logged out"}});
    });
}

}  // namespace sandbox
