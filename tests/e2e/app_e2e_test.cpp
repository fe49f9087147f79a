// The real orvistar executable, headless, against the sandbox back-end on a
// free loopback port: the scene it reaches with and without a stored
// session, the start-up calls in their order, one app per data folder, and
// a back-end that stops while the app runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/prefs/prefs.h"
#include "sandbox/sandbox.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The app as a child process; its stdout (the scene lines) comes through a pipe.
class App {
public:
    App(const fs::path& data, const std::string& api, double seconds) {
        int out[2];
        if (pipe(out) != 0) return;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            dup2(out[1], 1);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);  // the app's log
            close(out[0]);
            const std::string secs = std::to_string(seconds);
            execl(ORVISTAR_APP, ORVISTAR_APP, "--headless", "--print-scenes", "--data", data.c_str(), "--api",
                  api.c_str(), "--seconds", secs.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        fd_ = out[0];
        fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~App() {
        Stop();
        if (fd_ >= 0) close(fd_);
    }

    // Reads output until `line` appears or the time is up.
    bool WaitForLine(const std::string& line, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (Contains(line)) return true;
            if (!Read(50)) break;
        }
        return Contains(line);
    }
    // The exit code, waiting up to `seconds`; -1 when it still runs.
    int Wait(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            Read(20);
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (Wait(5) < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    const std::string& output() const { return output_; }

private:
    bool Contains(const std::string& line) const { return output_.find(line + "\n") != std::string::npos; }
    // False at the end of the output.
    bool Read(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return true;
        char buffer[4096];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
        return n != 0;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string output_;
};

class AppEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox::Options options;
        options.dataDir = dir_ / "sandbox";
        server_ = std::make_unique<sandbox::Sandbox>(options);
        ASSERT_TRUE(server_->Start());
    }

    // Stores the session a sign-in would have left in the app's preferences.
    void StoreSession(const fs::path& data) {
        const std::string access = server_->IssueAccessToken(1001);
        const std::string refresh = server_->IssueRefreshToken(1001);
        engine::Runtime runtime(engine::RuntimeOptions{.dataDir = data});
        engine::Prefs::OpenFile(data / "prefs.db");
        engine::Prefs::SetString("JWT", access);
        engine::Prefs::SetString("token", access);
        engine::Prefs::SetString("REFRESH", refresh);
        engine::Prefs::SetString("PID", "1001");
        ASSERT_TRUE(engine::Prefs::Save());
    }

    std::string Stored(const fs::path& data, const std::string& key) {
        engine::Runtime runtime(engine::RuntimeOptions{.dataDir = data});
        engine::Prefs::OpenFile(data / "prefs.db");
        return engine::Prefs::GetString(key);
    }

    std::vector<sandbox::LoggedRequest> Calls() const { return server_->Requests(); }
    // Index of the first call to `path`, -1 when none.
    int First(const std::string& path) const {
        const auto log = Calls();
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].path == path) return static_cast<int>(i);
        return -1;
    }
    bool WaitForCall(const std::string& path, double seconds) const {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (First(path) >= 0) return true;
            usleep(20000);
        }
        return false;
    }

    testsupport::ScopedTempDir dir_{"orvistar-e2e"};
    std::unique_ptr<sandbox::Sandbox> server_;
};

TEST_F(AppEndToEnd, WithoutASessionTheAppReachesTheSignInScene) {
    App app(dir_ / "app", server_->BaseUrl(), 30);
    ASSERT_TRUE(app.WaitForLine("scene Authentication", 25)) << app.output();
    EXPECT_EQ(app.output().find("scene Home"), std::string::npos);
    EXPECT_GE(First("/api/check/app/version"), 0);
    EXPECT_LT(First("/api/player/details"), 0);
}

TEST_F(AppEndToEnd, AStoredSessionReachesHomeAfterTheStartUpCalls) {
    StoreSession(dir_ / "app");
    App app(dir_ / "app", server_->BaseUrl(), 30);
    ASSERT_TRUE(app.WaitForLine("scene Home", 25)) << app.output();
    EXPECT_EQ(app.output().find("scene Authentication"), std::string::npos);
    for (const char* path : {"/api/player/details", "/api/player/notices", "/api/game-settings"})
        EXPECT_TRUE(WaitForCall(path, 10)) << path;

    // The version check and the mirror list come before any player call.
    const int version = First("/api/check/app/version");
    ASSERT_GE(version, 0);
    EXPECT_GE(First("/api/endpoints"), 0);
    EXPECT_LT(version, First("/api/player/details"));
    EXPECT_LT(version, First("/api/player/notices"));
    for (const auto& call : Calls()) {
        SCOPED_TRACE(call.method + " " + call.path);
        // The banners are asked for without a session, as anyone may see them.
        const bool player = call.path.rfind("/api/player/", 0) == 0 && call.path != "/api/player/getbots" &&
                            call.path != "/api/player/banners";
        if (player) {
            EXPECT_TRUE(call.bearerValid);
            EXPECT_EQ(call.status, 200);
        }
        if (call.path == "/api/check/app/version" || call.path == "/api/endpoints" ||
            call.path == "/api/content/manifest" || call.path == "/api/game-settings") {
            EXPECT_FALSE(call.bearer);
        }
    }
}

TEST_F(AppEndToEnd, ASecondAppOnTheSameDataFolderIsRefused) {
    App first(dir_ / "app", server_->BaseUrl(), 30);
    ASSERT_TRUE(first.WaitForLine("scene Authentication", 25)) << first.output();
    App second(dir_ / "app", server_->BaseUrl(), 30);
    EXPECT_EQ(second.Wait(20), 1);
    // The first runs on undisturbed.
    EXPECT_EQ(first.Wait(0.5), -1);
}

TEST_F(AppEndToEnd, ABackEndThatStopsLosesNoStoredSession) {
    StoreSession(dir_ / "app");
    const std::string pid = "1001";
    {
        App app(dir_ / "app", server_->BaseUrl(), 6);
        ASSERT_TRUE(app.WaitForLine("scene Home", 25)) << app.output();
        ASSERT_TRUE(WaitForCall("/api/player/details", 10));
        server_->Stop();
        EXPECT_EQ(app.Wait(30), 0);  // it runs on to its end and quits cleanly
    }
    EXPECT_EQ(Stored(dir_ / "app", "PID"), pid);
    EXPECT_FALSE(Stored(dir_ / "app", "JWT").empty());
}

}  // namespace
