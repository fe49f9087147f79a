#pragma once
// The first scene's start-up gate: finishes an update an earlier run
// downloaded, asks the back-end which app version is current, downloads a
// newer package and hands it to the installer, starts push messaging, and
// sends the player to "Home" with a valid session or to "Authentication"
// without one. Every step shows on the scene's progress bar and in the log.
//
// The engine drives it: when it starts and whenever the app regains focus
// it runs one resume-or-boot pass (never two at once); the boot flow runs
// once per process, and again after an installer launch.
//
// Nothing holds the player on this scene except an installer hand-over: a
// version check or download that fails is tried once more, then the gate
// goes on to push messaging and the session check; every request and the
// push start have a time-out. A package reaches the installer only from an
// https address and only once UpdatePackage::Check accepts it. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/backend/progress_bar.h"
#include "app/backend/update_package.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/graphic.h"

namespace orvistar {

struct VersionGameConfig {
    std::string app_version;
};

// The version check's reply. Absent keys keep their defaults.
struct VersionApiResponse {
    bool status = false;  // not consulted
    std::string message;  // not consulted
    std::optional<VersionGameConfig> gameconfig;
    std::string apk_url;
    bool force_update = false;  // not consulted: a newer version is always installed
    // What the package must be, when the reply says ("apk_size", "apk_sha256").
    UpdatePackage::Expected package;

    // Empty, with the reason, when the text is not a JSON object or a key
    // holds a value of the wrong kind.
    static std::optional<VersionApiResponse> FromJson(std::string_view json, std::string* error);
};

class SplashUpdateGate : public engine::Component {
public:
    static constexpr std::string_view KEY_APK_PATH = "UPDATE_APK_PATH";
    static constexpr std::string_view KEY_APK_READY = "UPDATE_APK_READY";
    static constexpr std::string_view KEY_WAIT_PERMISSION = "UPDATE_WAIT_PERMISSION";
    static constexpr std::string_view KEY_INSTALL_STARTED = "UPDATE_INSTALL_STARTED";
    static constexpr std::string_view KEY_APP_VERSION = "AppVersion";
    static constexpr double INSTALL_RETRY_DELAY = 1.0;
    static constexpr double INSTALL_RETRY_COOLDOWN = 2.0;

    static constexpr std::string_view ApkFileName = "update.apk";
    static constexpr std::string_view VersionPath = "api/check/app/version";
    static constexpr int VersionTimeoutSeconds = 10;
    // The whole package transfer; a stalled one ends here.
    static constexpr int DownloadTimeoutSeconds = 600;
    // The largest package downloaded when the reply states no size.
    static constexpr std::int64_t MaxPackageBytes = std::int64_t{512} << 20;
    static constexpr double PushStartTimeoutSeconds = 20;
    // Before the second try of a failed version check or download.
    static constexpr double RetryDelaySeconds = 2;
    // How long a failed update's last message stays before the gate goes on.
    static constexpr double WayOnDelaySeconds = 1.5;
    // An expiring access token is refreshed within this margin.
    static constexpr int SessionMarginSeconds = 30;

    // ---- settings (set by the scene) ----
    std::string versionApiUrl = DefaultVersionApiUrl();
    std::string authSceneName = "Authentication";
    std::string homeSceneName = "Home";
    engine::Ref<ProgressBar> progressBar;
    engine::Ref<engine::Text> version;

    // ---- state ----
    bool flowRunning = false;
    bool bootStarted = false;
    double lastInstallAttemptTime = -10;

    // The seed back-end address followed by "api/check/app/version".
    static std::string DefaultVersionApiUrl();
    // "update.apk" in the app's data folder.
    static std::string DefaultApkPath();
    // Whether the back-end's version is newer than the app's. Empty texts,
    // equal texts and names without a place in the version order (see
    // AppVersion) are never newer.
    static bool IsServerNewer(std::string_view server, std::string_view current);

    void Start() override;
    void OnApplicationFocus(bool focused) override;

private:
    engine::Routine ResumePendingInstallOrBoot();
    engine::Routine BootFlow();
    engine::Routine ReadVersion(std::shared_ptr<std::optional<VersionApiResponse>> out);
    engine::Routine UpdateToServerVersion(VersionApiResponse reply);
    engine::Routine DownloadAndInstallApk(std::string apkUrl, UpdatePackage::Expected expected,
                                          std::shared_ptr<bool> handedOver);
    engine::Routine InitFirebaseAndLoadAuth(std::string finalTitle);
    engine::Routine CheckLoginAndContinue();
    engine::Routine TryRefreshAndContinue();
    void ClearPendingUpdateState();
    void ClearRelayReconnectState();
    void SetProgress(float value, std::string_view title);
};

}  // namespace orvistar
