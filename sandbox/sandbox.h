#pragma once
// orvistar-sandbox: a loopback stand-in for the app's HTTP back-end, for
// trying and testing the app on one machine. Not a production back-end.
//
// Each area of the back-end lives in a file of its own (auth.cpp,
// startup.cpp, home.cpp, match.cpp, ...) with one function that adds its
// routes to the table: `AddAuthRoutes(Sandbox&)` and so on, listed once in
// sandbox.cpp. A route is a method, an exact path and a handler taking a
// Call; handlers run one at a time under the sandbox's lock, so the store
// needs no locking of its own.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sandbox/store.h"

namespace sandbox {

using Json = nlohmann::json;

struct Options {
    std::filesystem::path dataDir;
    bool reset = false;
    std::string host = "127.0.0.1";
    int port = 0;  // 0: a free port
    // Life of an access token; refresh tokens live 30 days.
    int accessSeconds = 3600;
    // The demo player's e-mail password (phone sign-in needs none).
    std::string demoPassword = "demo1234";
};

// The seeded demo player.
struct Demo {
    static constexpr const char* Phone = "+919876543210";
    static constexpr const char* Code = "123456";
    static constexpr const char* Email = "demo@orvistar.test";
    static constexpr const char* Name = "Demo Player";
    // The second demo player, for a second window (same code and password).
    static constexpr const char* SecondPhone = "+919876543211";
    static constexpr const char* SecondEmail = "demo2@orvistar.test";
    static constexpr const char* SecondName = "Demo Player 2";
};

// One logged request: what the tests and the log file show. The bearer's
// token itself is never kept, only whether one came and whether it held.
struct LoggedRequest {
    std::string method;
    std::string path;
    bool bearer = false;
    bool bearerValid = false;
    int status = 0;
};

class Sandbox;

// One request being answered.
class Call {
public:
    Call(Sandbox& sandbox, const httplib::Request& req, httplib::Response& res);

    Sandbox& sandbox;
    Store& store;
    const httplib::Request& req;
    httplib::Response& res;

    // A form field (URL-encoded or a multipart text part) or query
    // parameter; empty when absent.
    std::string Field(const std::string& name) const;
    bool Has(const std::string& name) const;
    // The body as a JSON object; nullopt (and a 400 reply) when it is not one.
    std::optional<Json> JsonBody();
    // The player the bearer token stands for, when it is a valid one.
    std::optional<std::int64_t> BearerPlayer() const;
    bool HasBearer() const;
    // Requires a valid bearer: otherwise answers 401 and gives nullopt.
    std::optional<std::int64_t> RequirePlayer();

    // The player of the form's "playerid" (404 when there is none), for the
    // calls the app sends without a bearer; a bearer, when sent, must be
    // that player's (401, 403).
    std::optional<std::int64_t> FormPlayer();

    void Reply(const Json& body, int status = 200);
    // The back-end's error shape: {"status": false, "message": ...}.
    void Fail(int status, std::string_view message);
    // A money amount in the reply's text form ("150", "150.50").
    static std::string Money(std::int64_t cents);
};

class Sandbox {
public:
    using Handler = std::function<void(Call&)>;
    struct Route {
        std::string method;  // "GET" or "POST"
        std::string path;  // exact, with its leading "/"; a final "*" matches a prefix
        Handler handler;
    };

    explicit Sandbox(Options options);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    void Add(std::string method, std::string path, Handler handler);

    // Binds the port; false when it cannot. Then Run() serves until Stop().
    bool Bind();
    void Run();
    // Bind and serve on a thread of its own (tests).
    bool Start();
    void Stop();
    int port() const { return port_; }
    std::string BaseUrl() const;

    std::vector<LoggedRequest> Requests() const;
    const Options& options() const { return options_; }
    Store& store() { return store_; }
    const std::vector<Route>& routes() const { return routes_; }

    // Tokens (auth.cpp).
    std::string IssueAccessToken(std::int64_t player);
    std::optional<std::int64_t> VerifyAccessToken(std::string_view token);
    std::string IssueRefreshToken(std::int64_t player);

    // Milliseconds since the epoch; tests may move it.
    std::int64_t NowMs() const;
    void AdvanceClock(std::chrono::milliseconds by) { clockOffsetMs_ += by.count(); }

private:
    void Seed();
    void Handle(const httplib::Request& req, httplib::Response& res);

    Options options_;
    Store store_;
    httplib::Server server_;
    std::vector<Route> routes_;
    mutable std::mutex mutex_;
    std::vector<LoggedRequest> log_;
    std::filesystem::path logFile_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<std::int64_t> clockOffsetMs_{0};
};

// The areas; each adds its routes (and seeds its tables).
void AddStartupRoutes(Sandbox&);
void AddAuthRoutes(Sandbox&);
void AddHomeRoutes(Sandbox&);
void AddMatchRoutes(Sandbox&);
void AddWalletRoutes(Sandbox&);
void AddCricketRoutes(Sandbox&);
void AddTournamentRoutes(Sandbox&);
void AddPlayerRoutes(Sandbox&);

// The schema and the seed of each area, run once on a new data folder.
void SeedPlayers(Store&, const Options&);
void SeedMatch(Store&);
void SeedHome(Store&);
void SeedCricket(Store&);

// Shared by the areas: the player record of sign-in replies (home.cpp) and
// money (money.cpp). Amounts are cents.
Json PlayerRecord(Store&, std::int64_t player);
std::int64_t Balance(Store&, std::int64_t player);  // deposit + winnings + bonus
std::int64_t WinCents(Store&, std::int64_t player);
bool WholeNumber(const std::string& text, std::int64_t& out);
// A non-negative amount with at most two decimals ("10", "10.5"), in cents.
bool Amount(const std::string& text, std::int64_t& cents);
// Takes `fee` from the deposit first, then the winnings, then the bonus;
// the caller has checked the balance.
void Debit(Store&, std::int64_t player, std::int64_t fee);
// "2026-12-26 21:00:00" in local time.
std::string LocalTime(std::int64_t ms);

}  // namespace sandbox
