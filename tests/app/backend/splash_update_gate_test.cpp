// The start-up gate on the first scene: where a start leads, what it shows
// on the way, the self-update with its checks, and the resume of an update
// an earlier run downloaded.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/auth_session.h"
#include "app/backend/progress_bar.h"
#include "app/backend/splash_update_gate.h"
#include "app/backend/update_package.h"
#include "app/scenes/splash_scene.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "platform/apk_installer.h"
#include "platform/scripted_phone_push_service.h"
#include "tests/app/backend/apk_bytes.h"
#include "tests/support/harness.h"
#include "tests/support/jwt.h"

namespace orvistar {
namespace {

using engine::Prefs;
using engine::http::Reply;
using platform::DependencyOutcome;

// The clock of every start in this file. The sign-in code reads it through SetUtcClock and
// SetSession builds token expiry from it, so the life left in a token is exact, whatever the real
// time is.
constexpr int64_t kNow = 1'700'000'000;
constexpr const char* kVersionPath = "/api/check/app/version";
constexpr const char* kRefreshPath = "/api/auth/refresh";
// Goes into the version reply and is also the address the downloads are counted under, so both
// sides of a check use the same text.
const std::string kApkUrl = "https://cdn.example.test/orvistar-1.0.1.apk";

// The arguments are pasted into the JSON unescaped, so they must hold no quotes or backslashes. An
// empty apkUrl gives an empty "apk_url" field, not a missing one.
std::string VersionReply(const std::string& version, const std::string& apkUrl = kApkUrl) {
    return R"({"status":true,"message":"ok","gameconfig":{"app_version":")" + version + R"("},"apk_url":")" + apkUrl +
           R"(","force_update":false})";
}

// The content type is the one the package check expects. The case with the error page differs from
// this in both body and type.
Reply Apk() {
    return Reply::Ok(testing_apk::Apk()).WithHeader("Content-Type", "application/vnd.android.package-archive");
}

// Expiring leaves 20 seconds of life and Valid an hour. BlankToken has spaces under "token" beside
// a good "JWT".
enum class Session { None, Valid, Expiring, ExpiringRefreshRefused, BlankToken };
// Ready and InstallStarted leave the same file and ready flag. They differ in the install-started
// flag alone, which decides whether the start resumes the install or cleans up and checks the
// version again.
enum class Pending { None, Ready, InstallStarted };

// One start of the app on the first scene, with a fresh runtime, the
// scripted push service and installer, and stand-ins for the scenes the
// gate leads to.
class StartUp {
public:
    // The fakes, the clock and the scenes must be in place before Boot, as the gate starts working
    // once its scene loads. The harness is a member and so already exists when this body runs.
    StartUp() {
        push = platform::ScriptedPhonePushService::Install();
        platform::ScriptedNotificationBridge::Install();
        installer = platform::RecordingApkInstaller::Install();
        AuthSession::SetUtcClock([] { return kNow; });
        // The builder runs when the scene is loaded, not here, so the scene member stays empty
        // until Boot. It captures this, so a StartUp must stay where it was made.
        h.engine().RegisterScene(kFirstScene, [this] { scene = BuildSplashScene(); });
        // Empty builders are enough for the scenes the gate leads to: the tests read the name of
        // the active scene, not its contents.
        h.engine().RegisterScene("Authentication", [] {});
        h.engine().RegisterScene("Home", [] {});
        // By default a refresh succeeds. SetSession replaces this route for the refused case.
        h.http().Route("POST", kRefreshPath,
                       Reply::Ok(R"({"status":true,"token":"new-access","refresh_token":"new-refresh"})"));
        // A match of an earlier run, which a start into Home forgets.
        Prefs::SetString("LAST_ROOM", "room-7");
        Prefs::SetInt("IN_MATCH", 1);
    }

    // Replies in turn; the last one repeats.
    void RouteInTurn(const std::string& pathOrUrl, std::vector<Reply> replies) {
        // The count is shared so that copies of the handler go on with the same turn instead of
        // each starting at the first reply.
        auto count = std::make_shared<size_t>(0);
        h.http().Route("GET", pathOrUrl, [replies, count](const engine::http::Request&) {
            // With two replies the indexes run 0, 1, 1 and so on. An empty list would make size()
            // - 1 wrap around and the index run past the end, so callers pass at least one reply.
            return replies[std::min((*count)++, replies.size() - 1)];
        });
    }

    // Must run before Boot, so that the start finds the stored session. None writes nothing, which
    // leaves the keys missing rather than empty.
    void SetSession(Session session) {
        if (session == Session::None) return;
        Prefs::SetString("PID", "42");
        Prefs::SetString("REFRESH", "refresh-1");
        const bool expiring = session == Session::Expiring || session == Session::ExpiringRefreshRefused;
        // The expiry is 1'700'000'020 for an expiring token and 1'700'003'600 for the others.
        const std::string token = testsupport::JwtExpiringAt(kNow + (expiring ? 20 : 3600));
        // The constructor has already routed this path to a success, so the case relies on the
        // later route taking its place.
        if (session == Session::ExpiringRefreshRefused)
            h.http().Route("POST", kRefreshPath, Reply::Status(401, R"({"status":false})"));
        Prefs::SetString("JWT", token);
        // Three spaces make the key present but useless. Reaching Home in that case shows that the
        // token was taken from "JWT" instead.
        Prefs::SetString("token", session == Session::BlankToken ? "   " : token);
    }

    // The gate has to use this same path: the tests compare it with what the installer was given
    // and look here for leftovers.
    std::string ApkPath() { return (h.runtime().dataDir() / "update.apk").string(); }

    // What an earlier run left: a checked package waiting for the installer.
    void SetPending(Pending pending) {
        // Without a pending update no key is written, so the gate meets missing keys, as on a
        // first run.
        if (pending == Pending::None) return;
        // The temporary stream closes at the end of the statement, so the whole package is on disk
        // before the gate can look at it.
        std::ofstream(ApkPath(), std::ios::binary) << testing_apk::Apk();
        Prefs::SetString(SplashUpdateGate::KEY_APK_PATH, ApkPath());
        Prefs::SetInt(SplashUpdateGate::KEY_APK_READY, 1);
        // Ready stores an explicit 0 here rather than leaving the key out.
        Prefs::SetInt(SplashUpdateGate::KEY_INSTALL_STARTED, pending == Pending::InstallStarted ? 1 : 0);
    }

    // Loading runs the builder registered above, which fills scene. Prepare session, pending
    // package and installer permission before this call.
    void Boot() { h.LoadScene(kFirstScene); }
    std::string SceneName() { return h.engine().activeScene().name(); }
    int VersionRequests() { return h.http().Count("GET", kVersionPath); }
    // The lines the gate reported, in order ("Starting : 5%", ...).
    std::vector<std::string> Steps() const {
        std::vector<std::string> out;
        // Keeps entries ending in a percent sign, such as "Loading : 100%", and drops those
        // starting with "Progress UI", which would otherwise mix with the gate's steps.
        for (const auto& e : log.entries())
            if (e.text.ends_with("%") && !e.text.starts_with("Progress UI")) out.push_back(e.text);
        return out;
    }

    // Declared first, so it is built before the members below and destroyed after them.
    testsupport::Harness h;
    engine::LogCapture log;
    // Both pointers come from Install() in the constructor. This class uses them but does not
    // delete them.
    platform::ScriptedPhonePushService* push = nullptr;
    platform::RecordingApkInstaller* installer = nullptr;
    SplashSceneObjects scene;
};

// Each row is one complete start, checked at its end for the scene, the bar's title, the requests,
// the installs and what is left in storage.
TEST(SplashGate, EveryStartEndsWhereItsCaseLeads) {
    // Rows are filled in field order, so a row can leave out only trailing fields. That is why
    // rows that stop at an install spell out the downloads and installs before they can set
    // pushStarted to false.
    struct Case {
        const char* what;
        // Replies in turn with the last repeating: a single Status(500) fails both tries and gives
        // 2 requests, while a failure followed by a good reply gives 2 requests and a normal
        // start.
        std::vector<Reply> version;
        // Empty means the package address gets no route. One 503 reply serves both tries, so that
        // row expects 2 downloads and 0 installs; a failure followed by a package gives 2
        // downloads and 1 install.
        std::vector<Reply> apk;
        Session session = Session::Valid;
        // Left empty, nothing is queued and the fake answers with its default. The two rows that
        // set it still expect Home, with a title that says push was skipped.
        std::optional<DependencyOutcome> pushOutcome;
        bool permission = true;
        Pending pending = Pending::None;
        // where the player is in the end, what the bar says, what was asked
        const char* scene;
        // Tells apart ends that share a scene: Splash can mean installing, waiting for the
        // permission after a download, or a resumed install still without it.
        const char* title;
        // An unreadable reply that did arrive is not asked for again and counts 1. A failed or
        // unanswered request is tried once more and counts 2. A resumed install asks nothing and
        // counts 0.
        int versionRequests;
        int downloads = 0;
        // Counts hand-overs to the installer, including those made while the permission is
        // missing.
        int installs = 0;
        // False in the rows that stay on Splash, as the start stops at the installer before it
        // gets to push.
        bool pushStarted = true;
    } cases[] = {
        {"no update and a valid session",
         {Reply::Ok(VersionReply("1.0.0"))},
         {},
         Session::Valid,
         {},
         true,
         Pending::None,
         "Home",
         "Loading",
         1},
        {"no session",
         {Reply::Ok(VersionReply("1.0.0"))},
         {},
         Session::None,
         {},
         true,
         Pending::None,
         "Authentication",
         "Loading",
         1},
        {"a blank token falls back to the JWT",
         {Reply::Ok(VersionReply("0.9.9"))},
         {},
         Session::BlankToken,
         {},
         true,
         Pending::None,
         "Home",
         "Loading",
         1},
        {"an expiring token refreshed",
         {Reply::Ok(VersionReply("1.0.0"))},
         {},
         Session::Expiring,
         {},
         true,
         Pending::None,
         "Home",
         "Loading",
         1},
        {"a refused refresh signs the player out",
         {Reply::Ok(VersionReply("1.0.0"))},
         {},
         Session::ExpiringRefreshRefused,
         {},
         true,
         Pending::None,
         "Authentication",
         "Loading",
         1},
        {"a newer version downloaded and installed",
         {Reply::Ok(VersionReply("1.0.1"))},
         {Apk()},
         Session::Valid,
         {},
         true,
         Pending::None,
         "Splash",
         "Installing Update",
         1,
         1,
         1,
         false},
        {"a newer version waits for the install permission",
         {Reply::Ok(VersionReply("1.10"))},
         {Apk()},
         Session::Valid,
         {},
         false,
         Pending::None,
         "Splash",
         "Waiting For Permission",
         1,
         1,
         1,
         false},
        {"a failed download retried",
         {Reply::Ok(VersionReply("1.0.1"))},
         {Reply::ConnectionFailure(), Apk()},
         Session::Valid,
         {},
         true,
         Pending::None,
         "Splash",
         "Installing Update",
         1,
         2,
         1,
         false},
        {"a download failing twice goes on",
         {Reply::Ok(VersionReply("1.0.1"))},
         {Reply::Status(503)},
         Session::Valid,
         {},
         true,
         Pending::None,
         "Home",
         "Loading",
         1,
         2,
         0},
        {"an error page served with 200 is never installed",
         {Reply::Ok(VersionReply("1.0.1"))},
         {Reply::Ok("<html>Not Found</html>").WithHeader("Content-Type", "text/html")},
         Session::Valid,
         {},
         true,
         Pending::None,
         "Home",
         "Loading",
         1,
         2,
         0},
        {"a package address that is not https",
         {Reply::Ok(VersionReply("1.0.1", "http://cdn.example.test/orvistar-1.0.1.apk"))},
         {Apk()},
         Session::None,
         {},
         true,
         Pending::None,
         "Authentication",
         "Loading",
         1,
         0,
         0},
        {"a package unlike the digest of the reply",
         {Reply::Ok(R"({"gameconfig":{"app_version":"1.0.1"},"apk_url":")" + kApkUrl + R"(","apk_sha256":")" +
                    std::string(64, '0') + R"("})")},
         {Apk()},
         Session::Valid,
         {},
         true,
         Pending::None,
         "Home",
         "Loading",
         1,
         2,
         0},
        {"a newer version without a package address",
         {Reply::Ok(VersionReply("1.0.1", ""))},
         {},
         Session::Valid,
         {},
         true,
         Pending::None,
         "Home",
         "Loading",
         1},
        {"a pre-release never replaces the release",
         {Reply::Ok(VersionReply("1.0.0-beta"))},
         {Apk()},
         Session::Valid,
         {},
         true,
         Pending::None,
         "Home",
         "Loading",
         1},
        {"a failed version check retried",
         {Reply::ConnectionFailure(), Reply::Ok(VersionReply("1.0.0"))},
         {},
         Session::Valid,
         {},
         true,
         Pending::None,
         "Home",
         "Loading",
         2},
        {"a version check failing twice still starts push",
         {Reply::Status(500)},
         {},
         Session::Valid,
         {},
         true,
         Pending::None,
         "Home",
         "Loading",
         2},
        {"an unanswered version check times out",
         {Reply::Never()},
         {},
         Session::None,
         {},
         true,
         Pending::None,
         "Authentication",
         "Loading",
         2},
        {"an unreadable version reply",
         {Reply::Ok("<html>oops</html>")},
         {},
         Session::Valid,
         {},
         true,
         Pending::None,
         "Home",
         "Loading",
         1},
        {"a version reply without gameconfig",
         {Reply::Ok(R"({"status":true})")},
         {},
         Session::Valid,
         {},
         true,
         Pending::None,
         "Home",
         "Loading",
         1},
        {"push start failed",
         {Reply::Ok(VersionReply("1.0.0"))},
         {},
         Session::Valid,
         DependencyOutcome::Unavailable(platform::DependencyStatus::UnavailableOther),
         true,
         Pending::None,
         "Home",
         "Loading (Firebase Skipped)",
         1},
        {"push start never answers",
         {Reply::Ok(VersionReply("1.0.0"))},
         {},
         Session::Valid,
         DependencyOutcome::Never(),
         true,
         Pending::None,
         "Home",
         "Loading (Firebase Skipped)",
         1},
        {"a pending install resumed",
         {Reply::Ok(VersionReply("1.0.1"))},
         {},
         Session::Valid,
         {},
         true,
         Pending::Ready,
         "Splash",
         "Installing Update",
         0,
         0,
         1,
         false},
        {"a pending install still without permission",
         {Reply::Ok(VersionReply("1.0.1"))},
         {},
         Session::Valid,
         {},
         false,
         Pending::Ready,
         "Splash",
         "Allow Install Permission",
         0,
         0,
         1,
         false},
        {"a launched install checks the version again",
         {Reply::Ok(VersionReply("1.0.0"))},
         {},
         Session::Valid,
         {},
         true,
         Pending::InstallStarted,
         "Home",
         "Loading",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartUp app;
        app.installer->permissionGranted = c.permission;
        // An outcome is used by the start itself, so it is queued before Boot.
        if (c.pushOutcome) app.push->QueueDependency(*c.pushOutcome);
        app.RouteInTurn(kVersionPath, c.version);
        if (!c.apk.empty()) app.RouteInTurn(kApkUrl, c.apk);
        // The plain http address serves a good package too. If the gate accepted that address, the
        // row would end in an install; its zero then comes from the refusal and not from a missing
        // route.
        if (!c.apk.empty()) app.RouteInTurn("http://cdn.example.test/orvistar-1.0.1.apk", c.apk);
        app.SetSession(c.session);
        app.SetPending(c.pending);

        app.Boot();
        // Taken after Boot, since the scene and its bar do not exist earlier, and before the run,
        // which may leave the scene.
        engine::Ref<ProgressBar> bar = app.scene.progressBar;
        // Sixty simulated seconds in steps of 0.05. This has to outlast the slowest rows, where
        // two version requests or the push start are left to time out.
        app.h.RunFor(60, 0.05);

        EXPECT_EQ(app.SceneName(), c.scene);
        // The title can be read only while the reference still points to a bar; otherwise the row
        // is judged by the other checks.
        if (bar) {
            EXPECT_EQ(bar->Title, c.title);
        }
        EXPECT_EQ(app.VersionRequests(), c.versionRequests);
        EXPECT_EQ(int(app.h.http().RequestsTo(kApkUrl).size()), c.downloads);
        EXPECT_EQ(int(app.installer->installs.size()), c.installs);
        // Asks whether push was tried, not whether it worked: the rows where it fails or stays
        // silent expect true.
        EXPECT_EQ(app.push->dependencyChecks > 0, c.pushStarted);
        // Arriving at Authentication is not enough here. The refused token must be gone as well,
        // or a later start would find it again.
        if (c.session == Session::ExpiringRefreshRefused) {
            EXPECT_FALSE(engine::Prefs::HasKey("JWT"));
        }
        // The constructor stored "room-7" and 1. The room key must be removed but the match flag
        // written as 0; the default of -1 tells a written 0 from a missing key.
        if (std::string(c.scene) == "Home") {
            EXPECT_FALSE(engine::Prefs::HasKey("LAST_ROOM"));
            EXPECT_EQ(engine::Prefs::GetInt("IN_MATCH", -1), 0);
        }
        // After a hand-over the package must stay known by its path. In the other rows file and
        // flag must be gone, even in the row for a launched install, where SetPending had put both
        // there.
        if (c.installs > 0) {
            EXPECT_EQ(app.installer->installs.back(), app.ApkPath());
        } else {
            // Nothing refused or stale stays behind.
            EXPECT_FALSE(std::filesystem::exists(app.ApkPath()));
            EXPECT_FALSE(engine::Prefs::HasKey(SplashUpdateGate::KEY_APK_READY));
        }
    }
}

TEST(SplashGate, APlainStartReportsEveryStepAndTheVersion) {
    StartUp app;
    // The reply is held back half a second, so the look at 0.3 seconds falls before the answer.
    app.RouteInTurn(kVersionPath, {Reply::Ok(VersionReply("1.0.0")).After(0.5)});
    app.SetSession(Session::Valid);
    app.Boot();
    app.h.RunFor(0.3);
    EXPECT_EQ(app.scene.version->text(), "Version:");  // nothing stored on a first run
    app.h.RunFor(5);
    // Compared as a whole list, so a step that is missing, repeated, extra or out of order fails
    // the test.
    const std::vector<std::string> expected = {"Starting : 5%",   "Checking Version : 15%",      "Loading Data : 40%",
                                               "Preparing : 70%", "Initializing Firebase : 85%", "Loading : 100%"};
    EXPECT_EQ(app.Steps(), expected);
    EXPECT_TRUE(app.log.Contains("Current Version: 1.0.0"));
    EXPECT_TRUE(app.log.Contains("Server Version: 1.0.0"));
    EXPECT_TRUE(app.log.Contains("PID: 42"));
    // The label showed no version before the reply; by the end of the start the version is stored.
    EXPECT_EQ(engine::Prefs::GetString("AppVersion"), "1.0.0");
    EXPECT_EQ(app.SceneName(), "Home");
}

TEST(SplashGate, TheVersionCheckAsksTheFixedAddressWithATimeOut) {
    StartUp app;
    app.RouteInTurn(kVersionPath, {Reply::Ok(VersionReply("1.0.0"))});
    app.Boot();
    app.h.RunFor(1);
    auto requests = app.h.http().RequestsTo(kVersionPath);
    // Stops the test here if the count is off, as the next lines index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, SplashUpdateGate::DefaultVersionApiUrl());
    EXPECT_EQ(requests[0].timeoutSeconds, SplashUpdateGate::VersionTimeoutSeconds);
    EXPECT_TRUE(requests[0].Header("Authorization").empty());
}

TEST(SplashGate, TheDownloadShowsItsProgressAndIsTimedOut) {
    StartUp app;
    app.RouteInTurn(kVersionPath, {Reply::Ok(VersionReply("1.0.1"))});
    // The package takes three seconds, so the look at 1.5 seconds falls in the middle of the
    // download.
    app.RouteInTurn(kApkUrl, {Apk().After(3)});
    app.Boot();
    app.h.RunFor(1.5);
    EXPECT_EQ(app.scene.progressBar->Title, "Downloading Update");
    EXPECT_FLOAT_EQ(app.scene.progressBar->BarValue(), 20);  // the fake tells no progress before the end
    auto downloads = app.h.http().RequestsTo(kApkUrl);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].timeoutSeconds, SplashUpdateGate::DownloadTimeoutSeconds);
    // A package is no API reply: without a stated size it may be far larger.
    EXPECT_EQ(downloads[0].maxReplyBytes, SplashUpdateGate::MaxPackageBytes);
    EXPECT_GT(downloads[0].maxReplyBytes, engine::http::kDefaultMaxReplyBytes);
    // Brings the run to 5.5 seconds, past the end of the download and the delay before the
    // installer is launched.
    app.h.RunFor(4);
    ASSERT_EQ(app.installer->installs.size(), 1u);
    // A launched install is stored as started 1 and waiting 0. Without the permission the waiting
    // flag is 1 instead, as the test of the missing permission shows.
    EXPECT_EQ(engine::Prefs::GetInt(SplashUpdateGate::KEY_INSTALL_STARTED), 1);
    EXPECT_EQ(engine::Prefs::GetInt(SplashUpdateGate::KEY_WAIT_PERMISSION), 0);
}

TEST(SplashGate, AReturnOfFocusDuringTheInstallDelayLaunchesTheInstallerOnce) {
    StartUp app;
    // No version route is set yet: a pending package goes straight to the installer, and the zero
    // requests below confirm it.
    app.SetPending(Pending::Ready);
    app.Boot();
    // Half a second lies inside the delay before the launch, so the returning focus meets an
    // install that is already on its way and must not launch a second one.
    app.h.RunFor(0.5);
    app.h.engine().SetApplicationFocus(true);
    app.h.RunFor(2);
    EXPECT_EQ(app.installer->installs.size(), 1u);
    EXPECT_EQ(app.VersionRequests(), 0);

    // Back from the installer: the launched install is cleared and the
    // version checked again.
    app.RouteInTurn(kVersionPath, {Reply::Ok(VersionReply("1.0.0"))});
    // The same event now means something else, because the install has been recorded as started.
    // It clears the package and goes on as a normal start, which without a session ends at
    // Authentication.
    app.h.engine().SetApplicationFocus(true);
    app.h.RunFor(5);
    EXPECT_TRUE(app.log.Contains("Previous APK install was already started."));
    EXPECT_FALSE(std::filesystem::exists(app.ApkPath()));
    EXPECT_EQ(app.VersionRequests(), 1);
    EXPECT_EQ(app.SceneName(), "Authentication");
}

TEST(SplashGate, WhilePermissionIsMissingEachReturnSendsThePlayerToTheSettingAgain) {
    StartUp app;
    app.installer->permissionGranted = false;
    app.SetPending(Pending::Ready);
    app.Boot();
    app.h.RunFor(0.5);
    // The fake records the attempt although the permission is missing, so the count is 1 here and
    // 2 after the return.
    EXPECT_EQ(app.installer->installs.size(), 1u);
    EXPECT_EQ(engine::Prefs::GetInt(SplashUpdateGate::KEY_WAIT_PERMISSION), 1);
    app.installer->permissionGranted = true;  // granted in the setting
    // The return of focus is what makes the gate try again; granting the permission alone does not
    // launch anything.
    app.h.engine().SetApplicationFocus(true);
    app.h.RunFor(2);
    EXPECT_EQ(app.installer->installs.size(), 2u);
    EXPECT_EQ(app.scene.progressBar->Title, "Installing Update");
    EXPECT_EQ(engine::Prefs::GetInt(SplashUpdateGate::KEY_INSTALL_STARTED), 1);
}

TEST(SplashGate, APendingPackageThatIsNoLongerAPackageIsNotInstalled) {
    StartUp app;
    app.SetPending(Pending::Ready);
    // The ready flag and path stay as they were while the content changes, so the gate can notice
    // it only by checking the file again before the install.
    std::ofstream(app.ApkPath(), std::ios::binary | std::ios::trunc) << "<html>replaced</html>";
    // With the package refused, the start goes on to a normal version check, which needs this
    // route.
    app.RouteInTurn(kVersionPath, {Reply::Ok(VersionReply("1.0.0"))});
    app.Boot();
    app.h.RunFor(5);
    EXPECT_TRUE(app.installer->installs.empty());
    EXPECT_FALSE(std::filesystem::exists(app.ApkPath()));
    EXPECT_EQ(app.SceneName(), "Authentication");
}

}  // namespace
}  // namespace orvistar
