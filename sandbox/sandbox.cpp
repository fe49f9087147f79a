/*
 * Serves HTTP on a loopback address and answers requests from a SQLite store. The constructor
 * creates and seeds the tables, lets the areas add their routes and points httplib at Handle; Bind
 * followed by Run, or Start alone, then begins serving. Handle takes the lock, picks a route, runs
 * its handler on a Call and logs the outcome. Call gives handlers their shared means of reading
 * fields, identifying the player and writing JSON replies. When JsonBody, RequirePlayer or
 * FormPlayer gives nullopt, the error reply is already written and the handler just returns.
 */
#include "sandbox/sandbox.h"

#include <fstream>
#include <stdexcept>

namespace sandbox {

namespace {

// Every table, created on a new data folder. Money is kept in cents.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS players(
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL,
  email TEXT UNIQUE,
  phone TEXT UNIQUE,
  password_hash TEXT NOT NULL DEFAULT '',
  country_code TEXT NOT NULL DEFAULT 'IN',
  country TEXT NOT NULL DEFAULT 'India',
  currency TEXT NOT NULL DEFAULT 'INR',
  deposit_cents INTEGER NOT NULL DEFAULT 0,
  win_cents INTEGER NOT NULL DEFAULT 0,
  bonus_cents INTEGER NOT NULL DEFAULT 0,
  played_cents INTEGER NOT NULL DEFAULT 0,
  won_cents INTEGER NOT NULL DEFAULT 0,
  refer_code INTEGER NOT NULL DEFAULT 0,
  photo TEXT NOT NULL DEFAULT 'null',
  fcm_token TEXT NOT NULL DEFAULT '',
  device_token TEXT NOT NULL DEFAULT '',
  banned INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS test_numbers(number TEXT PRIMARY KEY, code TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  refresh_token TEXT PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id),
  expires_ms INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS bots(id INTEGER PRIMARY KEY, username TEXT NOT NULL, photo TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS notices(
  id INTEGER PRIMARY KEY, title TEXT NOT NULL, message TEXT NOT NULL, icon_url TEXT NOT NULL DEFAULT '',
  image_url TEXT NOT NULL DEFAULT '', end_date TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS contests(
  id INTEGER PRIMARY KEY, game TEXT NOT NULL, game_type TEXT NOT NULL,
  entry_fee INTEGER NOT NULL, first_prize INTEGER NOT NULL, second_prize INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS charges(
  player_id INTEGER NOT NULL, idem_key TEXT NOT NULL, path TEXT NOT NULL, reply TEXT NOT NULL,
  PRIMARY KEY(player_id, idem_key));
CREATE TABLE IF NOT EXISTS entries(
  match_id TEXT PRIMARY KEY, player_id INTEGER NOT NULL, ticket TEXT NOT NULL UNIQUE, game TEXT NOT NULL,
  matchkey TEXT NOT NULL, variant TEXT NOT NULL, maxplayers INTEGER NOT NULL, fee_cents INTEGER NOT NULL,
  prize_cents INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'open', created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS history(
  id INTEGER PRIMARY KEY, player_id INTEGER NOT NULL, status TEXT NOT NULL, bid_amount TEXT NOT NULL,
  win_amount TEXT NOT NULL, loss_amount TEXT NOT NULL, seat_limit TEXT NOT NULL, oppo1 TEXT NOT NULL,
  oppo2 TEXT NOT NULL, oppo3 TEXT NOT NULL, game_name TEXT NOT NULL, opponent_bot TEXT NOT NULL DEFAULT '',
  created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS bank_accounts(
  id INTEGER PRIMARY KEY, player_id INTEGER NOT NULL, holder TEXT NOT NULL, account_number TEXT NOT NULL,
  ifsc TEXT NOT NULL, bank_name TEXT NOT NULL, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS transactions(
  id INTEGER PRIMARY KEY, player_id INTEGER NOT NULL, kind TEXT NOT NULL, amount_cents INTEGER NOT NULL,
  note TEXT NOT NULL DEFAULT '', created_ms INTEGER NOT NULL);
)sql";

bool IsLoopbackHost(const std::string& host) { return host == "127.0.0.1" || host == "localhost" || host == "::1"; }

}  // namespace

// ------------------------------------------------------------------ Call

Call::Call(Sandbox& s, const httplib::Request& r, httplib::Response& out)
    : sandbox(s), store(s.store()), req(r), res(out) {}

// Parameters win over a multipart part of the same name. A part that carries a filename is an
// upload and reads as empty here, although Has() reports it as present.
std::string Call::Field(const std::string& name) const {
    if (req.has_param(name.c_str())) return req.get_param_value(name.c_str());
    // A text part of a multipart form.
    if (req.has_file(name.c_str())) {
        const auto part = req.get_file_value(name.c_str());
        if (part.filename.empty()) return part.content;
    }
    return {};
}

bool Call::Has(const std::string& name) const { return req.has_param(name.c_str()) || req.has_file(name.c_str()); }

std::optional<Json> Call::JsonBody() {
    // With exceptions turned off, a syntax error gives a discarded value, so bad input ends in the
    // 400 below and not in Handle's 500.
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        Fail(400, "The request body must be a JSON object.");
        return std::nullopt;
    }
    return body;
}

bool Call::HasBearer() const { return req.get_header_value("Authorization").rfind("Bearer ", 0) == 0; }

std::optional<std::int64_t> Call::BearerPlayer() const {
    const std::string header = req.get_header_value("Authorization");
    if (header.rfind("Bearer ", 0) != 0) return std::nullopt;
    // "Bearer " is 7 characters long. The view points into header, which must therefore outlive
    // this call.
    return sandbox.VerifyAccessToken(std::string_view(header).substr(7));
}

std::optional<std::int64_t> Call::RequirePlayer() {
    auto player = BearerPlayer();
    if (!player) Fail(401, "Unauthenticated.");
    return player;
}

std::optional<std::int64_t> Call::FormPlayer() {
    std::int64_t id = 0;
    // The id is checked before the bearer, so an unknown playerid answers 404 whatever token came
    // with it.
    if (!WholeNumber(Field("playerid"), id) || !store.QueryOne("SELECT 1 FROM players WHERE id = ?", {id})) {
        Fail(404, "Player not found.");
        return std::nullopt;
    }
    if (HasBearer()) {
        auto bearer = BearerPlayer();
        if (!bearer) {
            Fail(401, "Unauthenticated.");
            return std::nullopt;
        }
        if (*bearer != id) {
            Fail(403, "The playerid is not the signed-in player.");
            return std::nullopt;
        }
    }
    return id;
}

void Call::Reply(const Json& body, int status) {
    res.status = status;
    // dump() throws on text that is not valid UTF-8; inside a handler, Handle catches that and
    // replaces the reply with a 500.
    res.set_content(body.dump(), "application/json");
}

void Call::Fail(int status, std::string_view message) { Reply(Json{{"status", false}, {"message", message}}, status); }

// Whole amounts lose their decimals and others get exactly two: 15000 gives "150", 15050 gives
// "150.50", 5 gives "0.05" and -250 gives "-2.50". The sign is taken off first because / and % on
// a negative number would put a minus in both parts.
std::string Call::Money(std::int64_t cents) {
    const bool negative = cents < 0;
    const std::int64_t a = negative ? -cents : cents;
    std::string out = (negative ? "-" : "") + std::to_string(a / 100);
    if (a % 100) {
        const auto c = a % 100;
        out += "." + std::string(c < 10 ? "0" : "") + std::to_string(c);
    }
    return out;
}

// --------------------------------------------------------------- Sandbox

Sandbox::Sandbox(Options options) : options_(std::move(options)), store_(options_.dataDir, options_.reset) {
    if (!IsLoopbackHost(options_.host))
        throw std::runtime_error("the sandbox listens on loopback only, not on " + options_.host);
    // Runs at each start, which IF NOT EXISTS makes harmless. It has to come before the next line,
    // which reads the settings table.
    store_.Exec(kSchema);
    if (store_.Setting("seeded").empty()) Seed();
    logFile_ = options_.dataDir / "requests.log";

    AddStartupRoutes(*this);
    AddAuthRoutes(*this);
    AddHomeRoutes(*this);
    AddMatchRoutes(*this);
    AddWalletRoutes(*this);
    AddCricketRoutes(*this);
    AddTournamentRoutes(*this);
    AddPlayerRoutes(*this);

    // httplib gets one catch-all pattern per method, so the choice of route, and the 404 and 405
    // replies, are made in Handle from routes_.
    auto handle = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    server_.Put(".*", handle);
    server_.Delete(".*", handle);
    server_.Patch(".*", handle);
    // Request bodies are limited to 1 << 20 = 1048576 bytes, and a read may stall for 10 seconds.
    server_.set_payload_max_length(1 << 20);
    server_.set_read_timeout(10, 0);
}

// The serving thread uses the members, so it must be joined before they are destroyed; destroying
// a joinable std::thread would also end the process.
Sandbox::~Sandbox() { Stop(); }

void Sandbox::Seed() {
    // The "seeded" mark commits together with the rows, so a seed that throws leaves nothing
    // behind and the next start tries again. SQLite does not nest BEGIN, so the seed functions
    // called here must not open a Transaction themselves.
    store_.Transaction([&] {
        SeedPlayers(store_, options_);
        SeedHome(store_);
        SeedMatch(store_);
        SeedCricket(store_);
        store_.SetSetting("seeded", "1");
    });
}

void Sandbox::Add(std::string method, std::string path, Handler handler) {
    routes_.push_back({std::move(method), std::move(path), std::move(handler)});
}

void Sandbox::Handle(const httplib::Request& req, httplib::Response& res) {
    // Held until the log entry is written. The mutex is not recursive, so a handler that called
    // Requests() would deadlock.
    std::lock_guard lock(mutex_);
    Call call(*this, req, res);
    const Route* match = nullptr;
    bool pathKnown = false;
    // The loop runs to the end without a break: a path may be listed once per method, and
    // pathKnown tells a wrong method (405) from an unknown path (404). If two routes fit both path
    // and method, the later one wins.
    for (const auto& route : routes_) {
        const bool prefix = !route.path.empty() && route.path.back() == '*';
        if (prefix ? req.path.rfind(route.path.substr(0, route.path.size() - 1), 0) != 0 : route.path != req.path)
            continue;
        pathKnown = true;
        if (route.method == req.method) match = &route;
    }
    try {
        if (match)
            match->handler(call);
        else if (pathKnown)
            call.Fail(405, "The " + req.method + " method is not supported for this route.");
        else
            call.Fail(404, "Not found.");
    } catch (const std::exception& e) {
        // The client sees only a general message, which overwrites whatever the handler had
        // replied; the cause goes to stderr.
        call.Fail(500, "Server Error");
        std::fprintf(stderr, "orvistar-sandbox: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
    }
    // The token is verified here as well, since a handler need not have looked at it. This happens
    // after the handler, so the entry shows whether the token holds at that point.
    LoggedRequest entry{req.method, req.path, call.HasBearer(), call.BearerPlayer().has_value(), res.status};
    log_.push_back(entry);
    // Opened for each request, so the line is on file once the request is done, for example "GET
    // /api/endpoints bearer=none status=200". If the file cannot be opened, the entry stays in
    // log_ alone.
    if (std::ofstream out(logFile_, std::ios::app); out)
        out << entry.method << ' ' << entry.path
            << " bearer=" << (entry.bearer ? (entry.bearerValid ? "valid" : "invalid") : "none")
            << " status=" << entry.status << '\n';
}

bool Sandbox::Bind() {
    // Port 0 lets the system choose, and bind_to_any_port returns the chosen port. A failed bind
    // leaves port_ negative.
    if (options_.port == 0)
        port_ = server_.bind_to_any_port(options_.host.c_str());
    else
        port_ = server_.bind_to_port(options_.host.c_str(), options_.port) ? options_.port : -1;
    return port_ > 0;
}

void Sandbox::Run() { server_.listen_after_bind(); }

bool Sandbox::Start() {
    if (!Bind()) return false;
    // Waiting until the server is running lets the caller send requests, or call Stop(), as soon
    // as Start() returns.
    thread_ = std::thread([this] { Run(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void Sandbox::Stop() {
    server_.stop();
    // After the join the thread is no longer joinable, so a second Stop(), such as the
    // destructor's, passes through.
    if (thread_.joinable()) thread_.join();
}

// The port is known only after Bind(). The trailing slash is part of the result, so callers append
// paths without a leading one.
std::string Sandbox::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<LoggedRequest> Sandbox::Requests() const {
    // Copies the log under the lock, because the server's threads may be adding to it.
    std::lock_guard lock(mutex_);
    return log_;
}

std::int64_t Sandbox::NowMs() const {
    using namespace std::chrono;
    // The offset is atomic because AdvanceClock() changes it without taking the lock.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + clockOffsetMs_.load();
}

}  // namespace sandbox
