#pragma once
// The content poller: keeps the app in step with the back-end's content
// manifest. Created before the first scene loads on the persistent object
// "ContentBootstrapper", it applies the cached remote configuration at once,
// asks for the manifest when it starts and every 120 s after, applies the
// configuration each manifest carries, and takes a new active release: a
// configuration-only one at once, one with content once the remote content
// catalogue has downloaded everything labelled "content". The version of the
// release taken is kept in ContentCache; it changes only after the content
// is on the device, so a failed update is asked for again at the next check.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/http/http.h"

namespace orvistar::content {

class ContentBootstrapper : public engine::Component {
public:
    static constexpr std::string_view ObjectName = "ContentBootstrapper";
    static constexpr std::string_view ContentLabel = "content";
    static constexpr int ManifestTimeoutSeconds = 8;
    static constexpr double PollSeconds = 120;
    static constexpr std::string_view ManifestPath = "/api/content/manifest";

    // The start-up hook: creates the poller once.
    static void Bootstrap();
    // The live poller, or null.
    static ContentBootstrapper* Instance();
    // The release whose content and configuration are in use; "" at start.
    static const std::string& AppliedVersion();
    // Hands the current turn length to the shared match state, which takes
    // it on its next access (the content update never names the game's types).
    static void ApplyToGame();
    // What ApplyToGame handed over last; revision 0 before the first hand-over.
    struct GameSettings {
        uint64_t revision = 0;
        float turnSeconds = 0;
    };
    static const GameSettings& AppliedGameSettings();
    // "ios", "android" or "standalone".
    static std::string PlatformName();
    // The current back-end base address without any trailing "/".
    static std::string BaseUrl();
    // The manifest request for the version on the device.
    static engine::http::Request ManifestRequest();

    // A manifest check (content download included) is under way.
    bool refreshing() const { return *refreshing_; }
    // Starts a manifest check unless one is under way (the 120 s schedule).
    void PeriodicRefresh();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine Refresh();
    engine::Routine ContentUpdate(std::string version, std::string catalogUrl);
    static void TakeRelease(const std::string& version);

    // Shared with the running check, which clears it however it ends.
    std::shared_ptr<bool> refreshing_ = std::make_shared<bool>(false);
    engine::Subscription sceneLoaded_;
    bool live_ = false;
};

// Registers ContentBootstrapper::Bootstrap to run before the first scene loads.
void RegisterContentStartupHooks(engine::Engine& engine);

}  // namespace orvistar::content
