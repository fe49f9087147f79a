/*
 * Runs the splash scene as a chain of coroutines. Start and every regained focus enter
 * ResumePendingInstallOrBoot, which reads from the preferences how far an earlier update got, then
 * either deals with that package or runs BootFlow. BootFlow compares versions and goes on to a
 * download or straight to push start-up, the session check and the next scene. The routines return
 * no value, so a result comes back through a shared_ptr that the caller passes in or a callback
 * writes. The UPDATE_ keys carry the install state between passes and must be saved before the
 * installer opens.
 */
#include "app/backend/splash_update_gate.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/app_settings.h"
#include "app/backend/app_version.h"
#include "app/backend/auth_session.h"
#include "app/backend/firebase_initializer.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "platform/apk_installer.h"

namespace orvistar {

using engine::Prefs;
namespace json = engine::json;
namespace http = engine::http;

namespace {

// Text of a key that must hold text (a number's text is taken as well).
bool ReadText(const json::Value& object, std::string_view key, std::string& field, std::string* error) {
    // Absent and null count as success and leave `field` as it was, so the caller's default stays.
    // A boolean, array or object fails; `error` may be null.
    const auto& v = object[key];
    if (v.IsAbsent() || v.IsNull()) return true;
    if (!v.IsString() && !v.IsNumber()) {
        if (error) *error = "\"" + std::string(key) + "\" is not a text";
        return false;
    }
    field = v.AsString();
    return true;
}

// to_chars writes the shortest text that reads back as the same float and adds no terminator,
// hence the range constructor: 20.0f gives "20", 52.5f gives "52.5".
std::string Number(float value) {
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    return ec == std::errc() ? std::string(digits, end) : "0";
}

std::filesystem::path DataDir() { return engine::Runtime::Current().dataDir(); }

}  // namespace

std::optional<VersionApiResponse> VersionApiResponse::FromJson(std::string_view text, std::string* error) {
    auto parsed = json::Parse(text);
    if (!parsed.ok) {
        if (error) *error = parsed.error;
        return std::nullopt;
    }
    const json::Value& root = parsed.value;
    if (!root.IsObject()) {
        if (error) *error = "the reply is not a JSON object";
        return std::nullopt;
    }
    VersionApiResponse out;
    out.status = root["status"].AsBool(false);
    out.force_update = root["force_update"].AsBool(false);
    if (!ReadText(root, "message", out.message, error) || !ReadText(root, "apk_url", out.apk_url, error))
        return std::nullopt;
    // An absent or null "gameconfig" leaves the optional empty and the reply valid; a value of
    // another kind rejects the whole reply. BootFlow treats an empty optional and an empty
    // app_version alike.
    const auto& config = root["gameconfig"];
    if (config.IsObject()) {
        VersionGameConfig game;
        if (!ReadText(config, "app_version", game.app_version, error)) return std::nullopt;
        out.gameconfig = std::move(game);
    } else if (config.Exists() && !config.IsNull()) {
        if (error) *error = "\"gameconfig\" is not an object";
        return std::nullopt;
    }
    if (!ReadText(root, "apk_sha256", out.package.sha256, error)) return std::nullopt;
    if (const auto& size = root["apk_size"]; size.Exists() && !size.IsNull()) {
        // A size that is no whole number of bytes matches no file.
        const std::int64_t bytes = size.IsNumber() ? size.AsInt64(-1) : -1;
        // -1 is stored rather than no size, because an empty size would switch off the comparison
        // in UpdatePackage::Check. A number written "12.5" or "1e6" ends up as -1, just like a
        // negative one or a value that is no number.
        out.package.size = bytes >= 0 && size.AsString().find_first_of(".eE") == std::string::npos ? bytes : -1;
    }
    return out;
}

std::string SplashUpdateGate::DefaultVersionApiUrl() { return api::JoinUrl(AppSettings::PrimaryUrl(), VersionPath); }

std::string SplashUpdateGate::DefaultApkPath() { return (DataDir() / std::string(ApkFileName)).string(); }

bool SplashUpdateGate::IsServerNewer(std::string_view server, std::string_view current) {
    if (server.empty() || current.empty() || server == current) return false;
    auto order = AppVersion::Compare(server, current);
    // A pair that Compare cannot order has no value and counts as not newer, so it starts no
    // download.
    return order && *order > 0;
}

void SplashUpdateGate::Start() { StartCoroutine(ResumePendingInstallOrBoot()); }

void SplashUpdateGate::OnApplicationFocus(bool focused) {
    // Returning from the installer or the permission setting is seen as a regained focus. If a
    // pass is still running, the new one returns at once through flowRunning.
    if (focused) StartCoroutine(ResumePendingInstallOrBoot());
}

// A missing bar costs a warning but does not stop the flow; the progress still reaches the log,
// for example as "Checking Version : 15%".
void SplashUpdateGate::SetProgress(float value, std::string_view title) {
    const std::string line = std::string(title) + " : " + Number(value) + "%";
    if (auto* bar = progressBar.get()) {
        bar->Title = std::string(title);
        bar->SetBarValue(value);
        engine::Log("Progress UI updated -> " + line);
    } else {
        engine::LogWarning("ProgressBar reference is NULL in SplashUpdateGate");
    }
    engine::Log(line);
}

engine::Routine SplashUpdateGate::ResumePendingInstallOrBoot() {
    // Tested and set with no wait in between, so on the main thread two passes cannot both get
    // through. From here on every branch must reach the reset at the end: an early co_return would
    // leave the flag set and block later passes.
    if (flowRunning) co_return;
    flowRunning = true;

    const std::string path = Prefs::GetString(KEY_APK_PATH, DefaultApkPath());
    const int ready = Prefs::GetInt(KEY_APK_READY, 0);
    std::error_code ec;

    // This branch ignores bootStarted: after an installer launch, in this process or an earlier
    // one, the boot runs anew. The version check then decides again, and since the stored package
    // is deleted here, another update means another download.
    if (Prefs::GetInt(KEY_INSTALL_STARTED, 0) == 1) {
        engine::Log("Previous APK install was already started. Clearing pending update state and continuing boot.");
        ClearPendingUpdateState();
        bootStarted = true;
        co_await BootFlow();
    } else if (ready == 1 && std::filesystem::exists(path, ec)) {
        auto& installer = platform::CurrentApkInstaller();
        // The expected size and digest are not kept in the preferences, so this repeats the checks
        // that need the file alone: it is not empty and its archive directory lists the manifest.
        if (auto fault = UpdatePackage::Check(path, {}, {})) {
            // The file changed since it was checked; it is not installed.
            engine::LogError("Pending update package refused: " + *fault);
            ClearPendingUpdateState();
            if (!bootStarted) {
                bootStarted = true;
                co_await BootFlow();
            }
        } else if (installer.CanRequestPackageInstalls()) {
            // lastInstallAttemptTime starts at -10, so the first attempt passes even at time 0: 0
            // - (-10) = 10, above the 2 s cooldown.
            if (engine::Time::unscaledTime() - lastInstallAttemptTime < INSTALL_RETRY_COOLDOWN) {
                engine::Log("Skipping duplicate installer launch");
            } else {
                lastInstallAttemptTime = engine::Time::unscaledTime();
                SetProgress(100, "Installing Update");
                // Saved before the installer opens, as the app may be stopped while it runs. The
                // next pass then finds KEY_INSTALL_STARTED at 1 and clears up instead of offering
                // the package again.
                Prefs::SetInt(KEY_WAIT_PERMISSION, 0);
                Prefs::SetInt(KEY_INSTALL_STARTED, 1);
                Prefs::Save();
                engine::Log("Reusing downloaded APK: " + path);
                // flowRunning stays true during this wait. Otherwise a focus change in that second
                // could start a pass that finds KEY_INSTALL_STARTED set and deletes the package
                // before Install gets it.
                co_await engine::WaitForSecondsRealtime(INSTALL_RETRY_DELAY);
                platform::CurrentApkInstaller().Install(path);
            }
        } else {
            SetProgress(100, "Allow Install Permission");
            // KEY_INSTALL_STARTED is 0 and KEY_APK_READY stays 1, so the next focus comes back to
            // this package: with the permission granted it takes the branch above, without it this
            // one again.
            Prefs::SetInt(KEY_WAIT_PERMISSION, 1);
            Prefs::SetInt(KEY_INSTALL_STARTED, 0);
            Prefs::Save();
            engine::Log("Waiting for install unknown apps permission.");
            installer.Install(path);
        }
    } else if (!bootStarted) {
        // With nothing pending, a focus event after the boot finds bootStarted true and does
        // nothing.
        bootStarted = true;
        co_await BootFlow();
    }
    flowRunning = false;
}

// Leaves `out` empty on failure. A failed request gets one more try, while a reply that arrived
// but cannot be parsed does not. With 10 s per request and a 2 s pause, two time-outs take about
// 22 s.
engine::Routine SplashUpdateGate::ReadVersion(std::shared_ptr<std::optional<VersionApiResponse>> out) {
    for (int attempt = 1;; ++attempt) {
        auto request = api::WithTimeout(http::Request::Get(versionApiUrl), VersionTimeoutSeconds);
        http::Response reply = co_await http::Send(std::move(request));
        if (!api::Succeeded(reply)) {
            engine::LogWarning("Version check failed: " + reply.error);
            if (attempt == 2) co_return;
            co_await engine::WaitForSecondsRealtime(RetryDelaySeconds);
            continue;
        }
        std::string error;
        *out = VersionApiResponse::FromJson(reply.body, &error);
        if (!*out) engine::LogWarning("Version parse failed: " + error);
        co_return;
    }
}

engine::Routine SplashUpdateGate::BootFlow() {
    SetProgress(5, "Starting");
    co_await engine::WaitForSeconds(0.2);

    // Shows the version stored by an earlier boot until the check has answered, and keeps it if
    // the check fails. On a first run nothing is stored and the label reads "Version:".
    if (auto* label = version.get()) label->SetText("Version:" + Prefs::GetString(KEY_APP_VERSION, ""));
    SetProgress(15, "Checking Version");
    auto reply = std::make_shared<std::optional<VersionApiResponse>>();
    co_await ReadVersion(reply);

    // A failed or unreadable check still starts push messaging.
    if (!*reply || !(*reply)->gameconfig || (*reply)->gameconfig->app_version.empty()) {
        co_await InitFirebaseAndLoadAuth("Loading");
        co_return;
    }

    // Both sides are trimmed so that a stray space or line end in the reply does not make equal
    // versions differ.
    const std::string current(engine::Trim(AppVersion::BuildVersionName));
    const std::string server(engine::Trim((*reply)->gameconfig->app_version));
    if (auto* label = version.get()) label->SetText("Version:" + current);
    Prefs::SetString(KEY_APP_VERSION, current);
    engine::Log("Current Version: " + current);
    engine::Log("Server Version: " + server);

    if (IsServerNewer(server, current)) {
        // The reply is moved out of the shared optional and must not be read through `reply`
        // afterwards; `server` and `current` are copies of their own.
        co_await UpdateToServerVersion(std::move(**reply));
        co_return;
    }
    // IsServerNewer answers false both for an older version and for one it cannot place. Compare
    // is asked again so that just the second case is logged.
    if (server != current && !AppVersion::Compare(server, current))
        engine::LogWarning("Server version '" + server + "' cannot be compared with '" + current +
                           "'; no update is installed.");

    // A package and keys left from an earlier run are dropped here; otherwise a later pass could
    // still offer the old package.
    ClearPendingUpdateState();
    SetProgress(40, "Loading Data");
    co_await engine::WaitForSeconds(0.3);
    SetProgress(70, "Preparing");
    co_await engine::WaitForSeconds(0.3);
    co_await InitFirebaseAndLoadAuth("Loading");
}

// Takes the reply by value, so it lives in the coroutine's frame across the waits. Both address
// refusals skip the download without a retry and fall through to the common way on at the end.
engine::Routine SplashUpdateGate::UpdateToServerVersion(VersionApiResponse reply) {
    if (reply.apk_url.empty()) {
        SetProgress(100, "Update URL Missing");
        engine::LogError("Update found but apk_url is missing in backend response.");
    } else if (!UpdatePackage::IsAllowedAddress(reply.apk_url)) {
        SetProgress(100, "Download Failed");
        engine::LogError("APK download failed: the package address is not an https address: " + reply.apk_url);
    } else {
        auto handedOver = std::make_shared<bool>(false);
        // A refused package, just like a broken transfer, leaves the flag false and gets the
        // second try, which fetches the whole file again.
        for (int attempt = 1; attempt <= 2 && !*handedOver; ++attempt) {
            if (attempt == 2) co_await engine::WaitForSecondsRealtime(RetryDelaySeconds);
            co_await DownloadAndInstallApk(reply.apk_url, reply.package, handedOver);
        }
        // The installer (or its permission setting) takes over from here.
        if (*handedOver) co_return;
    }
    // No usable package: the player goes on with this version.
    co_await engine::WaitForSecondsRealtime(WayOnDelaySeconds);
    engine::LogWarning("Update could not be installed; continuing with version " +
                       std::string(AppVersion::BuildVersionName) + ".");
    ClearPendingUpdateState();
    co_await InitFirebaseAndLoadAuth("Loading");
}

engine::Routine SplashUpdateGate::DownloadAndInstallApk(std::string apkUrl, UpdatePackage::Expected expected,
                                                        std::shared_ptr<bool> handedOver) {
    SetProgress(20, "Downloading Update");
    const std::filesystem::path path = DataDir() / std::string(ApkFileName);
    std::error_code ec;
    // A leftover file goes first, so that what is later found at this path comes from this
    // transfer. A missing file is no error here.
    std::filesystem::remove(path, ec);

    // -1 stands for no progress reported yet. The callback holds its own share of the value, so a
    // report arriving after this routine has ended still writes to live memory.
    auto progress = std::make_shared<double>(-1.0);
    auto request = api::WithTimeout(http::Request::Get(apkUrl), DownloadTimeoutSeconds);
    request.downloadPath = path;
    // A package is far larger than an API reply; a stated size is also its cap.
    request.maxReplyBytes =
        expected.size && *expected.size >= 0 ? std::min(*expected.size, MaxPackageBytes) : MaxPackageBytes;
    request.onProgress = [progress](double p) { *progress = p; };
    http::Operation download = http::Send(std::move(request));
    while (!download.Ready()) {
        const double p = *progress;
        // Maps the transfer's 0 to 1 onto 20 to 84 on the bar: 0.5 gives 20 + 64 * 0.5 = 52. A
        // fraction above 1 is held at 84, which keeps 100 for the final message.
        SetProgress(p < 0 ? 20.0f : static_cast<float>(20 + 64 * std::min(p, 1.0)), "Downloading Update");
        co_await engine::NextFrame();
    }
    const http::Response reply = download.Result();
    if (!api::Succeeded(reply)) {
        SetProgress(100, "Download Failed");
        engine::LogError("APK download failed: " + reply.error);
        std::filesystem::remove(path, ec);
        co_return;
    }

    const std::string contentType = reply.Header("Content-Type");
    // Serves the log alone; Check reads the size itself. On an error file_size returns the largest
    // value of its type, so the log line prints 0 when ec is set.
    const auto size = std::filesystem::exists(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    engine::Log("Downloaded APK path: " + path.string());
    engine::Log("Downloaded APK size: " + std::to_string(ec ? 0 : size) + " bytes");
    engine::Log("APK URL used: " + apkUrl);
    engine::Log("Content-Type: " + contentType);
    if (auto fault = UpdatePackage::Check(path, contentType, expected)) {
        SetProgress(100, "Download Failed");
        engine::LogError("APK download failed: " + *fault);
        // No key has been written yet, so a refused package is not recorded as ready.
        std::filesystem::remove(path, ec);
        co_return;
    }

    auto& installer = platform::CurrentApkInstaller();
    const bool can = installer.CanRequestPackageInstalls();
    // Saved before Install for the same reason as in the resume pass. With the permission, waiting
    // and started are 0 and 1, and the next focus clears up and boots; without it they are 1 and
    // 0, and the next focus returns to the stored package.
    Prefs::SetString(KEY_APK_PATH, path.string());
    Prefs::SetInt(KEY_APK_READY, 1);
    Prefs::SetInt(KEY_WAIT_PERMISSION, can ? 0 : 1);
    Prefs::SetInt(KEY_INSTALL_STARTED, can ? 1 : 0);
    Prefs::Save();
    SetProgress(100, can ? "Installing Update" : "Waiting For Permission");
    *handedOver = true;
    installer.Install(path.string());
}

void SplashUpdateGate::ClearPendingUpdateState() {
    // The path must be read before its key is deleted. With no stored path no file is touched,
    // even if one lies at DefaultApkPath.
    const std::string path = Prefs::GetString(KEY_APK_PATH, "");
    for (auto key : {KEY_APK_PATH, KEY_APK_READY, KEY_WAIT_PERMISSION, KEY_INSTALL_STARTED}) Prefs::DeleteKey(key);
    Prefs::Save();
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec)) {
        if (std::filesystem::remove(path, ec))
            engine::Log("Deleted old update APK: " + path);
        else
            engine::LogWarning("Could not delete update APK: " + ec.message());
    }
    engine::Log("Pending update state cleared.");
}

engine::Routine SplashUpdateGate::InitFirebaseAndLoadAuth(std::string finalTitle) {
    SetProgress(85, "Initializing Firebase");
    // Empty means no answer yet, which lets the time-out be told from a reported failure.
    // value_or(false) below then treats both, and a missing initializer, as not started. The
    // callback shares ownership, so an answer after the deadline still has a place to go.
    auto outcome = std::make_shared<std::optional<bool>>();
    if (auto* initializer = FirebaseInitializer::Instance()) {
        initializer->BeginInitialize([outcome](bool ok) { *outcome = ok; });
        const double deadline = engine::Time::realtimeSinceStartup() + PushStartTimeoutSeconds;
        auto answeredOrLate = [outcome, deadline] {
            return outcome->has_value() || engine::Time::realtimeSinceStartup() >= deadline;
        };
        co_await engine::WaitUntil(answeredOrLate);
        if (!outcome->has_value())
            engine::LogWarning("Push service did not answer within " + Number(PushStartTimeoutSeconds) +
                               " s; continuing without it.");
    } else {
        engine::LogWarning("FirebaseInitializer not found in splash scene");
    }
    const bool started = outcome->value_or(false);
    // "Loading" becomes "Loading (Firebase Skipped)" when push did not start; the session check
    // follows either way.
    SetProgress(100, started ? finalTitle : finalTitle + " (Firebase Skipped)");
    co_await engine::WaitForSeconds(0.2);
    co_await CheckLoginAndContinue();
}

// Both ways into the home scene call this first, so that scene starts with no stored room or game
// scene and with both flags at 0.
void SplashUpdateGate::ClearRelayReconnectState() {
    Prefs::DeleteKey("LAST_ROOM");
    Prefs::DeleteKey("LAST_GAME_SCENE");
    Prefs::SetInt("IN_MATCH", 0);
    Prefs::SetInt("RECONNECT_REQUESTED", 0);
    Prefs::Save();
}

engine::Routine SplashUpdateGate::CheckLoginAndContinue() {
    // The legacy key wins when both hold a token. Trimming makes a blank value count as missing,
    // which leads to the sign-in scene.
    std::string token(engine::Trim(Prefs::GetString(AuthSession::LegacyAccessKey, "")));
    const std::string jwt(engine::Trim(Prefs::GetString(AuthSession::AccessKey, "")));
    if (token.empty()) token = jwt;
    const std::string pid(engine::Trim(Prefs::GetString(AuthSession::PidKey, "")));

    engine::Log("===== SPLASH LOGIN CHECK =====");
    engine::Log("token exists: " + engine::TrueFalse(!token.empty()));
    engine::Log("JWT exists: " + engine::TrueFalse(!Prefs::GetString(AuthSession::AccessKey, "").empty()));
    engine::Log("PID: " + pid);
    engine::Log("==============================");

    if (token.empty() || pid.empty()) {
        engine::SceneManager::LoadScene(authSceneName);
    } else if (AuthSession::IsExpired(token, SessionMarginSeconds)) {
        // A token with 20 s left already comes here because of the 30 s margin, so the home scene
        // is not entered with one about to lapse.
        engine::Log("Access token expired → trying silent refresh.");
        co_await TryRefreshAndContinue();
    } else {
        ClearRelayReconnectState();
        engine::SceneManager::LoadScene(homeSceneName);
    }
}

engine::Routine SplashUpdateGate::TryRefreshAndContinue() {
    // Starts false, so a refresh that ends without calling back counts as failed.
    auto outcome = std::make_shared<bool>(false);
    auto done = [outcome](bool ok) { *outcome = ok; };
    co_await AuthSession::RefreshNow(done);
    if (*outcome) {
        engine::Log("Silent refresh succeeded → continuing to Home.");
        ClearRelayReconnectState();
        engine::SceneManager::LoadScene(homeSceneName);
    } else {
        engine::Log("Silent refresh failed → clearing session and going to login.");
        AuthSession::ClearSession();
        engine::SceneManager::LoadScene(authSceneName);
    }
}

}  // namespace orvistar
