/*
 * Runs real programs as child processes on loopback ports for the integration tests: the node
 * server, a redis-server and a node TLS proxy. Each fixture takes a port from FreeLoopbackPort,
 * hands it to its child through Spawn, and is ready once WaitForPort gets a connection; its
 * destructor passes the pid to Stop. The server fixture also owns a TicketCheck, an HTTP server
 * inside the test process. That one has to listen first, because its port goes into the child's
 * environment. PumpUntil then steps the test's devices while the children work in real time.
 */
#include "tests/integration/server_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <httplib.h>

#include "engine/json/json.h"

extern char** environ;

namespace orvistar::integration {

namespace {

// Starts a program with these extra environment variables; it is killed
// when this process ends, even by a crash. `quiet` drops its errors too.
int Spawn(std::vector<std::string> args, const std::map<std::string, std::string>& extra, bool quiet = false) {
    // Inherited variables named in `extra` are left out, so an override never stands beside the
    // old value, where a lookup could find the wrong one.
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string var(*e);
        if (!extra.count(var.substr(0, var.find('=')))) vars.push_back(var);
    }
    for (const auto& [k, v] : extra) vars.push_back(k + "=" + v);
    // These arrays point into the strings of `vars` and `args`, so neither vector may change
    // before execve. All of it is built before the fork, since the child of a threaded process
    // must not allocate: another thread may have held the heap's lock.
    std::vector<char*> envp, argv;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The kernel ties this signal to the thread that forked, so a fixture belongs on a thread
        // that outlives its use.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, no signal would ever come; a changed parent
        // pid gives that away.
        if (getppid() != parent) _exit(1);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);  // the program's chatter
        if (quiet) dup2(devnull, 2);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and buffered output copied
        // from the parent.
        _exit(127);
    }
    return pid;
}

// SIGTERM, then SIGKILL after a second.
void Stop(int& pid) {
    // For kill, 0 or a negative pid means a group of processes, so "no child" must stop here. It
    // also makes a second Stop harmless.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // 50 rounds of 20 ms make up the second of grace. A successful waitpid also reaps the child,
    // so no zombie stays behind.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

// The handlers run on the HTTP library's threads while the test reads checks(), so `checks_` is
// guarded by `mutex_`. `tickets_` is not changed after construction and needs no lock.
class TicketCheck {
public:
    explicit TicketCheck(std::map<std::string, std::string> tickets) : tickets_(std::move(tickets)) {
        server_.Post("/check", [this](const httplib::Request& req, httplib::Response& res) {
            auto body = engine::json::Parse(req.body).value;
            {
                // Recorded before the ticket is judged, so checks() lists refused requests too.
                std::lock_guard lock(mutex_);
                checks_.push_back(req.body);
            }
            auto it = tickets_.find(body["ticket"].AsString());
            if (it == tickets_.end() || req.get_header_value("Authorization").rfind("Bearer ", 0) != 0) {
                res.status = 403;
                res.set_content(R"({"valid":false})", "application/json");
                return;
            }
            engine::json::Object reply;
            reply.Set("valid", true).Set("playerId", it->second).Set("name", "Name of " + it->second);
            res.set_content(reply.Dump(), "application/json");
        });
        // The relay's sign-in check: BearerOf(id) is player id.
        server_.Post("/player", [](const httplib::Request& req, httplib::Response& res) {
            const std::string header = req.get_header_value("Authorization"), prefix = "Bearer " + BearerOf("");
            // Some id must follow the prefix: "Bearer bearer-of-p1" signs in p1, while "Bearer
            // bearer-of-" gets a 401.
            if (header.rfind(prefix, 0) != 0 || header.size() == prefix.size()) {
                res.status = 401;
                res.set_content(R"({"valid":false})", "application/json");
                return;
            }
            engine::json::Object reply;
            reply.Set("valid", true).Set("playerId", header.substr(prefix.size()));
            res.set_content(reply.Dump(), "application/json");
        });
        // Binding here, before the thread starts, makes the port known at once. The constructor
        // then returns only when the server is running, so a child started next can reach it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~TicketCheck() {
        // stop() makes listen_after_bind return; without it the join would wait forever.
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    std::vector<std::string> checks() const {
        std::lock_guard lock(mutex_);
        return checks_;
    }

private:
    std::map<std::string, std::string> tickets_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> checks_;
};

std::string BearerOf(const std::string& playerId) { return "bearer-of-" + playerId; }

platform::net::NetworkRelayOptions SignedInRelayOptions() {
    platform::net::NetworkRelayOptions options;
    // The user id is read each time a bearer is asked for, not when the options are made.
    options.bearer = [] { return BearerOf(platform::RelayClientOfRuntime().UserId()); };
    return options;
}

// The environment belongs to the whole process, and Spawn copies it, so programs started while a
// TrustOnly lives inherit the variable too.
TrustOnly::TrustOnly(const std::string& file) { setenv("SSL_CERT_FILE", file.c_str(), 1); }
TrustOnly::~TrustOnly() { unsetenv("SSL_CERT_FILE"); }

namespace {

// With `port` 0 the kernel chooses, and getsockname reads the choice back into `bound`. On failure
// `bound` keeps its old value.
bool BindsOnLoopback(int fd, int port, int& bound) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return false;
    bound = ntohs(addr.sin_port);
    return true;
}

// A port handed to one fixture is locked, machine-wide, until this process
// ends: the byte at offset `port` of one shared file, under an open file
// description lock, so parallel tests (in this process or any other) never
// pick the same port in the window before its server binds it.
bool ReservePort(int port) {
    // Every call opens the file anew, because two locks conflict only when they belong to
    // different open file descriptions. O_CLOEXEC keeps the descriptor out of spawned programs,
    // which could otherwise hold the lock after this process ends.
    const int fd = open("/tmp/orvistar-test-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return true;  // nothing to coordinate with
    // The braces also zero l_pid, which this kind of lock requires.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The byte need not exist: port 20500 locks offset 20500 even in an empty file.
    lock.l_start = port;
    lock.l_len = 1;
    // F_OFD_SETLK returns at once when the byte is taken, so the caller just tries another port.
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        close(fd);
        return false;
    }
    return true;  // the descriptor stays open, and the lock with it
}

}  // namespace

// Below the kernel's ephemeral range: a port the kernel hands out for
// bind(0) is also the kind every outgoing connection of a parallel test
// takes, so it is often gone before the server binds it.
int FreeLoopbackPort() {
    static std::mutex mutex;
    static std::mt19937 pick(std::random_device{}());
    std::lock_guard guard(mutex);
    std::uniform_int_distribution<int> range(20000, 32000);
    for (int tries = 0; tries < 400; ++tries) {
        const int candidate = range(pick);
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        int port = 0;
        // The bind shows that nobody uses the port now; the lock shows that no other fixture has
        // been given it. The probe is closed first so that the server can bind the port itself.
        const bool free = BindsOnLoopback(fd, candidate, port);
        close(fd);
        if (free && ReservePort(port)) return port;
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    BindsOnLoopback(fd, 0, port);
    close(fd);
    return port;
}

bool WaitForPort(int port, double seconds, int* pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // waitpid reaps the child, after which the kernel may reuse its pid. Setting it to -1
        // keeps a later Stop from signalling a stranger.
        if (pid && *pid > 0 && waitpid(*pid, nullptr, WNOHANG) == *pid) {
            *pid = -1;
            return false;
        }
        // A fresh socket for each try, as one whose connect failed cannot be relied on for
        // another.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

ServerProcess::ServerProcess(std::map<std::string, std::string> tickets, std::map<std::string, std::string> env)
    : check_(std::make_unique<TicketCheck>(std::move(tickets))) {
    env["HOST"] = "127.0.0.1";
    // A test may point the check at a back-end of its own (the sandbox).
    if (!env.count("TICKET_CHECK_URL"))
        env["TICKET_CHECK_URL"] = "http://127.0.0.1:" + std::to_string(check_->port()) + "/check";
    if (!env.count("PLAYER_CHECK_URL"))
        env["PLAYER_CHECK_URL"] = "http://127.0.0.1:" + std::to_string(check_->port()) + "/player";
    // Another process can still take the port first: the server then exits
    // at once, and a new port is tried. A server that is slow to start is
    // waited for, not restarted.
    for (int attempt = 0; attempt < 3 && !ready_ && pid_ <= 0; ++attempt) {
        port_ = FreeLoopbackPort();
        env["PORT"] = std::to_string(port_);
        if (env.count("REDIS_URL")) env["PUBLIC_ADDRESS"] = "127.0.0.1:" + std::to_string(port_);
        pid_ = Spawn({ORVISTAR_NODE, std::string(ORVISTAR_SERVER_DIR) + "/src/index.js"}, env);
        // A child that exits early leaves pid_ at -1, so the loop goes on with a new port. One
        // still silent after 20 seconds keeps its pid, which ends the loop with ready_ false and
        // leaves the child to the destructor.
        ready_ = pid_ > 0 && WaitForPort(port_, 20, &pid_);
    }
}

// The server is stopped in the body, before `check_` is destroyed, so its checks have an answer
// for as long as it runs.
ServerProcess::~ServerProcess() { Stop(pid_); }

RedisProcess::RedisProcess() {
    port_ = FreeLoopbackPort();
    pid_ = Spawn({"/usr/bin/redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                  "--appendonly", "no"},
                 {});
    ready_ = pid_ > 0 && WaitForPort(port_, 10);
}

RedisProcess::~RedisProcess() { Stop(pid_); }

TlsFront::TlsFront(int targetPort, const std::string& dir) : cert_(dir + "/cert.pem") {
    const std::string key = dir + "/key.pem";
    int made =
        Spawn({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
               "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", key, "-out", cert_},
              {}, /*quiet=*/true);
    int status = 0;
    // The proxy reads both files as it starts, so openssl must have finished with status 0 first.
    // Otherwise ready_ stays false and there is no child to stop.
    if (made <= 0 || waitpid(made, &status, 0) != made || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return;
    port_ = FreeLoopbackPort();
    // Each TLS connection gets a plain one of its own to the target, and an error on either side
    // destroys the other. The settings come through the environment, so no path has to be quoted
    // inside the script.
    const char* script =
        "const fs = require('fs'), tls = require('tls'), net = require('net');"
        "tls.createServer({ key: fs.readFileSync(process.env.KEY), cert: fs.readFileSync(process.env.CERT) }, (s) => {"
        "  const t = net.connect(Number(process.env.TARGET), '127.0.0.1');"
        "  s.pipe(t); t.pipe(s);"
        "  s.on('error', () => t.destroy()); t.on('error', () => s.destroy());"
        "}).on('tlsClientError', () => {}).listen(Number(process.env.PORT), '127.0.0.1');";
    pid_ =
        Spawn({ORVISTAR_NODE, "-e", script},
              {{"KEY", key}, {"CERT", cert_}, {"TARGET", std::to_string(targetPort)}, {"PORT", std::to_string(port_)}});
    // The probe is a bare TCP connect: ready means listening, with no handshake tried.
    ready_ = pid_ > 0 && WaitForPort(port_, 10);
}

TlsFront::~TlsFront() { Stop(pid_); }

std::vector<std::string> ServerProcess::checks() const { return check_->checks(); }

bool PumpUntil(testsupport::Devices& d, const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the clock, so one met by the last step still counts even if
    // the deadline has passed meanwhile.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        d.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace orvistar::integration
