// Wallet and payments: payment options and limits per supported country,
// the gateway token, deposits through a local gateway page that redirects
// to the return pages, payment status, withdrawals within the limits, and
// saved bank accounts. Nothing here moves real money.
#include <cctype>
#include <cmath>

#include "sandbox/crypto.h"
#include "sandbox/sandbox.h"

namespace sandbox {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS gateway_tokens(token TEXT PRIMARY KEY, player_id INTEGER NOT NULL, expires_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS payments(
  transaction_id TEXT PRIMARY KEY, player_id INTEGER NOT NULL, amount_cents INTEGER NOT NULL, method TEXT NOT NULL,
  country TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', return_url TEXT NOT NULL,
  failed_return_url TEXT NOT NULL, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS withdrawals(
  transaction_id TEXT PRIMARY KEY, player_id INTEGER NOT NULL, request_key TEXT NOT NULL, amount_cents INTEGER NOT NULL,
  fee_cents INTEGER NOT NULL, method TEXT NOT NULL, account_holder TEXT NOT NULL, account_number TEXT NOT NULL,
  bank_name TEXT NOT NULL, ifsc_code TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', created_ms INTEGER NOT NULL,
  UNIQUE(player_id, request_key));
)sql";

constexpr std::int64_t kGatewayTokenMs = 3600 * 1000;

struct Method {
    const char* code;
    int min, max;
    double feePercent;  // withdrawals only
};

struct CountryPayments {
    const char* iso;
    std::vector<Method> deposit;
    std::vector<Method> withdrawal;
    int minDeposit, minWithdraw, maxWithdraw;
};

const std::vector<CountryPayments>& Countries() {
    static const std::vector<CountryPayments> table = {
        {"IN",
         {{"upi_p2p", 100, 50000, 0},
          {"upi_fast", 100, 25000, 0},
          {"paytm", 100, 10000, 0},
          {"phonepe", 100, 10000, 0}},
         {{"imps", 100, 20000, 2}, {"upi_p2p", 100, 10000, 1.5}},
         100,
         100,
         20000},
        {"BD",
         {{"bkash_p2p", 200, 25000, 0}, {"nagad_p2p", 200, 25000, 0}, {"upay", 200, 10000, 0}},
         {{"bkash_p2p", 500, 25000, 2}, {"nagad_p2p", 500, 25000, 2}},
         200,
         500,
         25000},
        {"PK",
         {{"easypaisa", 200, 50000, 0}, {"jazzcash_fast", 200, 50000, 0}},
         {{"easypaisa", 500, 50000, 2.5}, {"jazzcash_fast", 500, 50000, 2.5}},
         200,
         500,
         50000},
        {"NP", {{"khalti", 100, 20000, 0}, {"esewa", 100, 20000, 0}}, {{"khalti", 200, 20000, 2}}, 100, 200, 20000},
        {"LK", {{"ipay_1", 200, 50000, 0}}, {{"ipay_1", 500, 50000, 2}}, 200, 500, 50000},
        {"MU", {{"ipay_fast", 50, 20000, 0}}, {{"ipay_fast", 100, 20000, 2}}, 50, 100, 20000},
        {"MY", {{"ipay_fast", 10, 5000, 0}}, {{"ipay_fast", 20, 5000, 2}}, 10, 20, 5000},
        {"KE", {{"ipay_1", 100, 50000, 0}}, {{"ipay_1", 200, 50000, 2}}, 100, 200, 50000},
        {"JM", {{"ipay_1", 500, 100000, 0}}, {{"ipay_1", 1000, 100000, 2}}, 500, 1000, 100000},
    };
    return table;
}

const CountryPayments* FindCountry(std::string iso) {
    for (char& c : iso) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& c : Countries())
        if (iso == c.iso) return &c;
    return nullptr;
}

const Method* FindMethod(const std::vector<Method>& methods, const std::string& code) {
    for (const auto& m : methods)
        if (code == m.code) return &m;
    return nullptr;
}

void PaymentFail(Call& call, int status, std::string_view message) {
    call.Reply({{"success", false}, {"message", message}}, status);
}

// The player of a gateway token in the bearer header.
std::optional<std::int64_t> GatewayPlayer(Call& call) {
    const std::string header = call.req.get_header_value("Authorization");
    if (header.rfind("Bearer ", 0) == 0) {
        if (auto row = call.store.QueryOne("SELECT player_id FROM gateway_tokens WHERE token = ? AND expires_ms > ?",
                                           {header.substr(7), call.sandbox.NowMs()}))
            return Int((*row)[0]);
    }
    PaymentFail(call, 401, "Unauthenticated.");
    return std::nullopt;
}

std::string Str(const Json& body, const char* key);

// A JSON request under a gateway token, for that token's own player.
struct GatewayCall {
    std::int64_t player;
    Json body;
};

std::optional<GatewayCall> GatewayRequest(Call& call) {
    auto body = call.JsonBody();
    if (!body) return std::nullopt;
    auto player = GatewayPlayer(call);
    if (!player) return std::nullopt;
    if (Str(*body, "playerid") != std::to_string(*player)) {
        PaymentFail(call, 403, "The playerid is not the signed-in player.");
        return std::nullopt;
    }
    return GatewayCall{*player, std::move(*body)};
}

std::string Str(const Json& body, const char* key) {
    if (!body.contains(key)) return {};
    const Json& v = body[key];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    return {};
}

// A JSON number (or numeric text) as cents; false when it is neither or negative.
bool Cents(const Json& body, const char* key, std::int64_t& cents) {
    if (!body.contains(key)) return false;
    double v = 0;
    if (body[key].is_number())
        v = body[key].get<double>();
    else if (body[key].is_string()) {
        try {
            std::size_t used = 0;
            v = std::stod(body[key].get<std::string>(), &used);
            if (used != body[key].get<std::string>().size()) return false;
        } catch (...) {
            return false;
        }
    } else {
        return false;
    }
    if (!std::isfinite(v) || v <= 0 || v > 1e9) return false;
    cents = std::llround(v * 100);
    return true;
}

// Return pages are the sandbox's own or the app's deep links, never
// another site (no open redirect).
bool AcceptableReturn(Call& call, const std::string& url) {
    const std::string base = call.sandbox.BaseUrl();
    const std::string local = "http://localhost:" + std::to_string(call.sandbox.port()) + "/";
    return url.rfind(base, 0) == 0 || url.rfind(local, 0) == 0 || url.rfind("orvistar4u://", 0) == 0;
}

std::string EscapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

void Page(Call& call, const std::string& title, const std::string& body) {
    call.res.status = 200;
    call.res.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>" + EscapeHtml(title) +
                             "</title></head><body><h1>" + EscapeHtml(title) + "</h1>" + body + "</body></html>",
                         "text/html; charset=utf-8");
}

Json PaymentOptions(const CountryPayments& c) {
    Json deposit = Json::object(), withdrawal = Json::object(), fees = Json::object();
    Json depositCodes = Json::array(), withdrawalCodes = Json::array();
    for (const auto& m : c.deposit) {
        depositCodes.push_back(m.code);
        deposit[m.code] = {{"min", m.min}, {"max", m.max}};
    }
    for (const auto& m : c.withdrawal) {
        withdrawalCodes.push_back(m.code);
        withdrawal[m.code] = {{"min", m.min}, {"max", m.max}};
        fees[m.code] = {{"withdrawal_fee_percent", m.feePercent}};
    }
    return {{"success", true},
            {"country", c.iso},
            {"payment_systems", depositCodes},
            {"withdrawal_systems", withdrawalCodes},
            {"limits", {{"deposit", deposit}, {"withdrawal", withdrawal}}},
            {"country_limits",
             {{"min_deposit", c.minDeposit}, {"min_withdraw", c.minWithdraw}, {"max_withdraw", c.maxWithdraw}}},
            {"gateway_fees", fees}};
}

std::string PlayerCountry(Store& store, std::int64_t player) {
    auto row = store.QueryOne("SELECT country_code FROM players WHERE id = ?", {player});
    return row ? Text((*row)[0]) : std::string("IN");
}

}  // namespace

void AddWalletRoutes(Sandbox& s) {
    s.store().Exec(kSchema);

    s.Add("GET", "/api/payment-options", [](Call& call) {
        const std::string iso = call.Has("country") ? call.Field("country") : std::string("IN");
        const auto* country = FindCountry(iso);
        if (!country) return PaymentFail(call, 404, "Payments are not offered in this country.");
        call.Reply(PaymentOptions(*country));
    });

    s.Add("POST", "/api/auth/token", [](Call& call) {
        auto body = call.JsonBody();
        if (!body) return;
        auto player = call.BearerPlayer();
        if (!player) return PaymentFail(call, 401, "Unauthenticated.");
        if (Str(*body, "playerid") != std::to_string(*player))
            return PaymentFail(call, 403, "The playerid is not the signed-in player.");
        const std::string token = RandomHex(32);
        call.store.Exec("INSERT INTO gateway_tokens(token, player_id, expires_ms) VALUES(?, ?, ?)",
                        {token, *player, call.sandbox.NowMs() + kGatewayTokenMs});
        call.Reply({{"success", true}, {"access_token", token}, {"expires_in", kGatewayTokenMs / 1000}});
    });

    s.Add("POST", "/api/payments/request", [](Call& call) {
        auto request = GatewayRequest(call);
        if (!request) return;
        const std::int64_t* player = &request->player;
        const Json* body = &request->body;
        const std::string iso =
            Str(*body, "country").empty() ? PlayerCountry(call.store, *player) : Str(*body, "country");
        const auto* country = FindCountry(iso);
        if (!country) return PaymentFail(call, 422, "Payments are not offered in this country.");
        const std::string code = Str(*body, "payment_system");
        const Method* method = FindMethod(country->deposit, code);
        if (!method) return PaymentFail(call, 422, "This payment method is not offered in this country.");
        std::int64_t cents = 0;
        if (!Cents(*body, "amount", cents)) return PaymentFail(call, 422, "The amount must be a positive number.");
        const std::int64_t least = std::max(method->min, country->minDeposit) * 100LL;
        if (cents < least || cents > method->max * 100LL)
            return PaymentFail(
                call, 422,
                "The amount must be from " + Call::Money(least) + " to " + Call::Money(method->max * 100LL) + ".");
        const std::string success = Str(*body, "return_url"), failed = Str(*body, "failed_return_url");
        if (!AcceptableReturn(call, success) || !AcceptableReturn(call, failed))
            return PaymentFail(call, 422, "The return pages must be this back-end's or the app's.");
        const std::string id = "DP" + RandomHex(8);
        call.store.Exec(
            "INSERT INTO payments(transaction_id, player_id, amount_cents, method, country, return_url, "
            "failed_return_url, "
            "created_ms) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
            {id, *player, cents, code, std::string(country->iso), success, failed, call.sandbox.NowMs()});
        call.Reply({{"success", true},
                    {"transaction_id", id},
                    {"redirect_url", call.sandbox.BaseUrl() + "pay/gateway?transaction_id=" + id},
                    {"message", "Payment created"}});
    });

    // The gateway's payment page: pay or cancel, then back to the return page.
    s.Add("GET", "/pay/gateway", [](Call& call) {
        const std::string id = call.Field("transaction_id");
        auto row =
            call.store.QueryOne("SELECT amount_cents, method, status FROM payments WHERE transaction_id = ?", {id});
        if (!row) {
            call.res.status = 404;
            return Page(call, "Unknown payment", "<p>No payment has this transaction id.</p>");
        }
        const std::string link = "/pay/complete?transaction_id=" + id + "&result=";
        Page(call, "Sandbox payment",
             "<p>Amount " + Call::Money(Int((*row)[0])) + " by " + EscapeHtml(Text((*row)[1])) +
                 " (no real money moves).</p><p><a href=\"" + link + "success\">Pay</a> &middot; <a href=\"" + link +
                 "failed\">Cancel</a></p>");
    });

    s.Add("GET", "/pay/complete", [](Call& call) {
        const std::string id = call.Field("transaction_id");
        const std::string result = call.Field("result");
        if (result != "success" && result != "failed") {
            call.res.status = 422;
            return Page(call, "Bad request", "<p>The result must be success or failed.</p>");
        }
        auto row = call.store.QueryOne(
            "SELECT player_id, amount_cents, status, return_url, failed_return_url FROM payments WHERE transaction_id "
            "= ?",
            {id});
        if (!row) {
            call.res.status = 404;
            return Page(call, "Unknown payment", "<p>No payment has this transaction id.</p>");
        }
        std::string status = Text((*row)[2]);
        if (status == "pending") {
            status = result;
            call.store.Transaction([&] {
                call.store.Exec("UPDATE payments SET status = ? WHERE transaction_id = ?", {status, id});
                if (status == "success") {
                    call.store.Exec("UPDATE players SET deposit_cents = deposit_cents + ? WHERE id = ?",
                                    {Int((*row)[1]), Int((*row)[0])});
                    call.store.Exec(
                        "INSERT INTO transactions(player_id, kind, amount_cents, note, created_ms) VALUES(?, "
                        "'deposit', ?, ?, ?)",
                        {Int((*row)[0]), Int((*row)[1]), id, call.sandbox.NowMs()});
                }
            });
        }
        const std::string target = Text((*row)[status == "success" ? 3 : 4]);
        const char* join = target.find('?') == std::string::npos ? "?" : "&";
        call.res.set_redirect(target + join + "transaction_id=" + id + "&status=" + status);
    });

    s.Add("GET", "/pay/success.html",
          [](Call& call) { Page(call, "Payment successful", "<p>You can return to the app.</p>"); });
    s.Add("GET", "/pay/failed.html",
          [](Call& call) { Page(call, "Payment failed", "<p>You can return to the app.</p>"); });
    // The info pages the older pay-now screen opens in the in-app browser.
    s.Add("GET", "/terms-condition", [](Call& call) {
        Page(call, "Terms and conditions", "<p>The sandbox's terms: nothing here is real money.</p>");
    });
    s.Add("GET", "/privacy-policy", [](Call& call) {
        Page(call, "Privacy policy", "<p>The sandbox keeps what it is sent in its data folder only.</p>");
    });
    s.Add("GET", "/about-us", [](Call& call) { Page(call, "About us", "<p>A local stand-in for the back-end.</p>"); });

    s.Add("GET", "/api/payments/status", [](Call& call) {
        auto player = GatewayPlayer(call);
        if (!player) return;
        const std::string id = call.Field("transaction_id");
        auto row = call.store.QueryOne(
            "SELECT amount_cents, status FROM payments WHERE transaction_id = ? AND player_id = ?", {id, *player});
        if (!row) return PaymentFail(call, 404, "No payment has this transaction id.");
        call.Reply({{"success", true},
                    {"transaction",
                     {{"transaction_id", id}, {"status", Text((*row)[1])}, {"amount", Call::Money(Int((*row)[0]))}}}});
    });

    s.Add("POST", "/api/withdrawals/request", [](Call& call) {
        auto request = GatewayRequest(call);
        if (!request) return;
        const std::int64_t* player = &request->player;
        const Json* body = &request->body;
        std::string key = call.req.get_header_value("Idempotency-Key");
        if (key.empty()) key = Str(*body, "request_id");
        if (key.empty() || key.size() > 128) return PaymentFail(call, 422, "An Idempotency-Key is required.");
        if (auto done = call.store.QueryOne("SELECT transaction_id, status, amount_cents, fee_cents FROM withdrawals "
                                            "WHERE player_id = ? AND request_key = ?",
                                            {*player, key})) {
            const std::string id = Text((*done)[0]);
            return call.Reply({{"success", true},
                               {"transaction_id", id},
                               {"database_status", Text((*done)[1])},
                               {"withdrawal",
                                {{"transaction_id", id},
                                 {"status", Text((*done)[1])},
                                 {"amount", Call::Money(Int((*done)[2]))},
                                 {"fee", Call::Money(Int((*done)[3]))}}},
                               {"message", "Withdrawal requested"}});
        }
        const auto* country = FindCountry(PlayerCountry(call.store, *player));
        if (!country) return PaymentFail(call, 422, "Withdrawals are not offered in this country.");
        const std::string code = Str(*body, "payment_method");
        const Method* method = FindMethod(country->withdrawal, code);
        if (!method) return PaymentFail(call, 422, "This withdrawal method is not offered in this country.");
        std::int64_t cents = 0;
        if (!Cents(*body, "amount", cents) || cents % 100 != 0)
            return PaymentFail(call, 422, "The amount must be a positive whole number.");
        const std::int64_t least = std::max(method->min, country->minWithdraw) * 100LL;
        const std::int64_t most = std::min(method->max, country->maxWithdraw) * 100LL;
        if (cents < least || cents > most)
            return PaymentFail(call, 422,
                               "The amount must be from " + Call::Money(least) + " to " + Call::Money(most) + ".");
        const std::string holder = Str(*body, "account_holder"), number = Str(*body, "account_number");
        const std::string bank = Str(*body, "bank_name"), ifsc = Str(*body, "ifsc_code");
        if (holder.empty() || number.empty() || holder.size() > 100 || number.size() > 40 || bank.size() > 100 ||
            ifsc.size() > 20)
            return PaymentFail(call, 422, "The account holder and number are required.");
        const std::int64_t fee = std::llround(static_cast<double>(cents) * method->feePercent / 100.0);
        const std::string id = "WD" + RandomHex(8);
        const bool ok = call.store.Transaction([&] {
            auto row = call.store.QueryOne("SELECT win_cents FROM players WHERE id = ?", {*player});
            if (Int((*row)[0]) < cents) return false;
            call.store.Exec("UPDATE players SET win_cents = win_cents - ? WHERE id = ?", {cents, *player});
            call.store.Exec(
                "INSERT INTO withdrawals(transaction_id, player_id, request_key, amount_cents, fee_cents, method, "
                "account_holder, account_number, bank_name, ifsc_code, created_ms) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?)",
                {id, *player, key, cents, fee, code, holder, number, bank, ifsc, call.sandbox.NowMs()});
            call.store.Exec(
                "INSERT INTO transactions(player_id, kind, amount_cents, note, created_ms) VALUES(?, 'withdrawal', ?, "
                "?, ?)",
                {*player, -cents, id, call.sandbox.NowMs()});
            return true;
        });
        if (!ok) return PaymentFail(call, 422, "Your winnings are less than this amount.");
        call.Reply({{"success", true},
                    {"transaction_id", id},
                    {"database_status", "pending"},
                    {"withdrawal",
                     {{"transaction_id", id},
                      {"status", "pending"},
                      {"amount", Call::Money(cents)},
                      {"fee", Call::Money(fee)}}},
                    {"message", "Withdrawal requested"}});
    });

    s.Add("GET", "/api/player/banks", [](Call& call) {
        auto player = call.RequirePlayer();
        if (!player) return;
        Json banks = Json::array();
        bool first = true;
        for (const auto& row : call.store.Query("SELECT id, bank_name, account_number, ifsc, holder FROM bank_accounts "
                                                "WHERE player_id = ? ORDER BY id",
                                                {*player})) {
            banks.push_back({{"id", Int(row[0])},
                             {"bank_name", Text(row[1])},
                             {"account_number", Text(row[2])},
                             {"ifsc_code", Text(row[3])},
                             {"account_holder", Text(row[4])},
                             {"is_default", first ? 1 : 0}});
            first = false;
        }
        call.Reply({{"status", true}, {"banks", banks}});
    });

    s.Add("POST", "/api/player/banks/add", [](Call& call) {
        auto player = call.RequirePlayer();
        if (!player) return;
        if (call.Field("playerid") != std::to_string(*player))
            return call.Fail(403, "The playerid is not the signed-in player.");
        const std::string bank = call.Field("bankname"), number = call.Field("ac_no"), ifsc = call.Field("ifsc"),
                          holder = call.Field("holder");
        if (bank.empty() || holder.empty()) return call.Fail(422, "The bankname and holder fields are required.");
        if (number.size() < 6 || number.size() > 20 || number.find_first_not_of("0123456789") != std::string::npos)
            return call.Fail(422, "The ac_no must be 6 to 20 digits.");
        if (bank.size() > 100 || holder.size() > 100 || ifsc.size() > 20) return call.Fail(422, "A field is too long.");
        if (call.store.QueryOne("SELECT 1 FROM bank_accounts WHERE player_id = ? AND account_number = ?",
                                {*player, number}))
            return call.Fail(422, "This account is already saved.");
        call.store.Exec(
            "INSERT INTO bank_accounts(player_id, holder, account_number, ifsc, bank_name, created_ms) VALUES(?, ?, ?, "
            "?, ?, ?)",
            {*player, holder, number, ifsc, bank, call.sandbox.NowMs()});
        call.Reply({{"status", true}, {"message", "Bank account added"}});
    });
}

}  // namespace sandbox
