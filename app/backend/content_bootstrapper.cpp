#include "app/backend/content_bootstrapper.h"

#include <cmath>
#include <exception>
#include <optional>

#include "app/backend/api_request.h"
#include "app/backend/content_cache.h"
#include "app/backend/remote_config.h"
#include "app/backend/static_strings.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/singleton.h"
#include "engine/core/task.h"
#include "engine/http/operation.h"
#include "engine/core/strings.h"
#include "platform/content_catalog.h"

namespace orvistar::content {
namespace http = engine::http;
using platform::ContentDownload;
using platform::CurrentContentCatalog;

namespace {

struct BootstrapperState {
    std::string appliedVersion;
    ContentBootstrapper::GameSettings gameSettings;
};

BootstrapperState& State() { return engine::Runtime::Current().State<BootstrapperState>(); }

// Waits for a task to end either way, without rethrowing its failure.
template <class T>
struct Settled {
    engine::Task<T> task;
    bool Ready() const { return task.IsCompleted(); }
    void Result() const {}
};

struct ClearOnExit {
    std::shared_ptr<bool> flag;
    ~ClearOnExit() { *flag = false; }
};

// Releases the download however the update ends, also when the poller goes
// away while it runs.
struct ReleaseOnExit {
    std::shared_ptr<ContentDownload> download;
    ~ReleaseOnExit() {
        if (download) download->Release();
    }
};

using engine::TrueFalse;

}  // namespace

// ---- static side ----

void ContentBootstrapper::Bootstrap() {
    if (Instance()) return;
    // Awake claims Instance and keeps the object across scene loads.
    engine::GameObject::Create(std::string(ObjectName))->AddComponent<ContentBootstrapper>();
}

ContentBootstrapper* ContentBootstrapper::Instance() { return engine::InstanceOf<ContentBootstrapper>().get(); }

const std::string& ContentBootstrapper::AppliedVersion() { return State().appliedVersion; }

void ContentBootstrapper::ApplyToGame() {
    auto& settings = State().gameSettings;
    ++settings.revision;
    settings.turnSeconds = static_cast<float>(RemoteConfig::TurnSeconds());
}

const ContentBootstrapper::GameSettings& ContentBootstrapper::AppliedGameSettings() { return State().gameSettings; }

std::string ContentBootstrapper::PlatformName() {
#if defined(__ANDROID__)
    return "android";
#elif defined(__APPLE__) && defined(__ENVIRONMENT_IPHONE_OS_VERSION_MIN_REQUIRED__)
    return "ios";
#else
    return "standalone";
#endif
}

std::string ContentBootstrapper::BaseUrl() {
    std::string base = StaticStrings::baseURL();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

http::Request ContentBootstrapper::ManifestRequest() {
    std::string url = BaseUrl() + std::string(ManifestPath) + "?platform=" + PlatformName() +
                      "&version=" + http::EscapeQuery(ContentCache::CurrentVersion());
    auto request = http::Request::Get(std::move(url));
    request.AddHeader("Accept", "application/json");
    return api::WithTimeout(std::move(request), ManifestTimeoutSeconds);
}

void ContentBootstrapper::TakeRelease(const std::string& version) {
    // A failed write is logged by the cache; the version is in use all the
    // same, and the next request names the old one again.
    ContentCache::SetCurrentVersion(version);
    State().appliedVersion = version;
}

// ---- component ----

void ContentBootstrapper::Awake() {
    if (!engine::ClaimPersistentInstance(this)) return;
    live_ = true;
    RemoteConfig::LoadFromCache();
    State().appliedVersion = ContentCache::CurrentVersion();
    ApplyToGame();
    sceneLoaded_ = engine::SceneManager::sceneLoaded().Subscribe([](engine::Scene&) { ApplyToGame(); });
}

void ContentBootstrapper::Start() {
    if (!live_) return;
    StartCoroutine(Refresh());
    InvokeRepeating("PeriodicRefresh", PollSeconds, PollSeconds, [this] { PeriodicRefresh(); });
}

void ContentBootstrapper::OnDestroy() {
    sceneLoaded_.Reset();
    auto& slot = engine::InstanceOf<ContentBootstrapper>();
    if (slot.get() == this) slot.reset();
}

void ContentBootstrapper::PeriodicRefresh() {
    if (*refreshing_) return;
    StartCoroutine(Refresh());
}

engine::Routine ContentBootstrapper::Refresh() {
    if (*refreshing_) co_return;
    *refreshing_ = true;
    ClearOnExit clear{refreshing_};

    if (engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) {
        const std::string& applied = AppliedVersion();
        engine::Log("[CONTENT] offline; using cached content v" + (applied.empty() ? std::string("bundled") : applied));
        co_return;
    }

    http::Operation request = http::Send(ManifestRequest());
    http::Response reply = co_await request;
    if (!api::Succeeded(reply)) {
        engine::LogWarning("[CONTENT] manifest fetch failed (" + std::to_string(reply.status) + " " + reply.error +
                           "); keeping cached content.");
        co_return;
    }

    std::optional<ContentManifestDto> manifest = ContentManifestDto::FromJson(reply.body);
    if (!manifest) {
        engine::LogWarning("[CONTENT] manifest was not valid JSON; keeping cached content.");
        co_return;
    }

    // The configuration is taken whether or not the release is active.
    RemoteConfig::Apply(manifest->config ? &*manifest->config : nullptr, manifest->version);
    ApplyToGame();
    engine::Log("[CONTENT] manifest v" + (manifest->version.empty() ? std::string("none") : manifest->version) +
                " active=" + TrueFalse(manifest->active) + " upToDate=" + TrueFalse(manifest->upToDate) +
                " turnSeconds=" + std::to_string(RemoteConfig::TurnSeconds()));

    if (!manifest->active || manifest->version.empty()) co_return;

    if (manifest->upToDate) {
        TakeRelease(manifest->version);
        co_return;
    }

    if (!manifest->hasContent && manifest->catalogUrl.empty()) {
        TakeRelease(manifest->version);
        engine::Log("[CONTENT] config-only release v" + manifest->version + " applied.");
        co_return;
    }

    engine::Routine update = ContentUpdate(manifest->version, manifest->catalogUrl);
    co_await std::move(update);
}

engine::Routine ContentBootstrapper::ContentUpdate(std::string version, std::string catalogUrl) {
    const std::string label(ContentLabel);
    std::string thrown;

    // 1. The catalogue system.
    engine::Task<void> init;
    try {
        init = CurrentContentCatalog().Initialize();
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    if (!init.valid()) {
        engine::LogError("[CONTENT] content catalog system is not configured: " + thrown);
        co_return;
    }
    Settled<void> initDone{init};
    co_await initDone;
    if (!init.IsCompletedSuccessfully()) {
        engine::LogError("[CONTENT] content catalog initialisation failed: " + init.Error());
        co_return;
    }

    // 2. The release's catalogue.
    if (!catalogUrl.empty()) {
        engine::Task<void> load;
        try {
            load = CurrentContentCatalog().LoadCatalog(catalogUrl);
        } catch (const std::exception& e) {
            thrown = e.what();
        }
        if (!load.valid()) {
            engine::LogError("[CONTENT] catalog load threw: " + thrown);
            co_return;
        }
        Settled<void> loadDone{load};
        co_await loadDone;
        if (!load.IsCompletedSuccessfully()) {
            engine::LogError("[CONTENT] catalog load failed for " + catalogUrl + ": " + load.Error());
            co_return;
        }
        engine::Log("[CONTENT] remote catalog loaded: " + catalogUrl);
    }

    // 3. Every loaded catalogue; a failure here only costs freshness.
    {
        engine::Task<void> update;
        try {
            update = CurrentContentCatalog().UpdateCatalogs();
        } catch (const std::exception& e) {
            engine::LogWarning(std::string("[CONTENT] catalog update threw: ") + e.what());
        }
        if (update.valid()) {
            Settled<void> updateDone{update};
            co_await updateDone;
            if (!update.IsCompletedSuccessfully())
                engine::LogWarning("[CONTENT] catalog update failed: " + update.Error());
        }
    }

    // 4. What is still to fetch. Without an answer the release is not taken:
    // counting a failed query as "nothing to download" would mark content
    // as present that never arrived, and no later check would fetch it.
    engine::Task<std::int64_t> sizeQuery;
    try {
        sizeQuery = CurrentContentCatalog().GetDownloadSize(label);
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    if (!sizeQuery.valid()) {
        engine::LogWarning("[CONTENT] download size check threw: " + thrown);
        engine::Log("[CONTENT] v" + version + " not taken; the next manifest check tries again.");
        co_return;
    }
    Settled<std::int64_t> sizeQueryDone{sizeQuery};
    co_await sizeQueryDone;
    if (!sizeQuery.IsCompletedSuccessfully()) {
        engine::LogWarning("[CONTENT] download size check failed: " + sizeQuery.Error());
        engine::Log("[CONTENT] v" + version + " not taken; the next manifest check tries again.");
        co_return;
    }
    const std::int64_t size = sizeQuery.Result();
    if (size < 0) {
        engine::LogWarning("[CONTENT] download size check failed: a size of " + std::to_string(size) + " bytes");
        engine::Log("[CONTENT] v" + version + " not taken; the next manifest check tries again.");
        co_return;
    }

    if (size == 0) {
        TakeRelease(version);
        engine::Log("[CONTENT] nothing to download for v" + version + " (label 'content').");
        co_return;
    }

    // 5. The download.
    engine::Log("[CONTENT] downloading " + std::to_string(size) + " bytes for v" + version);
    ReleaseOnExit hold;
    try {
        hold.download = CurrentContentCatalog().DownloadDependencies(label);
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    if (!hold.download) {
        engine::LogError("[CONTENT] download threw: " + thrown);
        co_return;
    }
    while (!hold.download->IsDone()) {
        platform::DownloadStatus status = hold.download->GetDownloadStatus();
        if (status.totalBytes > 0)
            engine::Log("[CONTENT] " + std::to_string(std::lround(status.percentComplete * 100.0)) + "% (" +
                        std::to_string(status.downloadedBytes) + "/" + std::to_string(status.totalBytes) + " bytes)");
        co_await engine::NextFrame();
    }
    if (!hold.download->Succeeded()) {
        engine::LogError("[CONTENT] download failed: " + hold.download->Error());
        hold.download->Release();
        co_return;
    }
    hold.download->Release();
    TakeRelease(version);
    engine::Log("[CONTENT] content v" + version + " applied.");
}

void RegisterContentStartupHooks(engine::Engine& engine) {
    engine.AddStartupHook(engine::StartupPhase::BeforeSceneLoad, [] { ContentBootstrapper::Bootstrap(); });
}

}  // namespace orvistar::content
