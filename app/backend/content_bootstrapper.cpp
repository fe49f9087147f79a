/*
 * Polls a server manifest and brings the configuration and downloadable content up to the release
 * it names. Awake restores the cached configuration, then Refresh runs from Start and again every
 * PollSeconds, one at a time. A valid reply's configuration applies at once, but its version is
 * recorded through TakeRelease only when no content work is called for or the content has been
 * fetched. ContentUpdate returns early when a required step fails, which leaves the old version in
 * place for the next poll to start over. The applied version and settings live in runtime state,
 * readable without an instance.
 */
#include "app/backend/content_bootstrapper.h"

#include <cmath>
#include <optional>

#include "app/backend/api_request.h"
#include "app/backend/content_cache.h"
#include "app/backend/remote_config.h"
#include "app/backend/static_strings.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/singleton.h"
#include "engine/core/strings.h"
#include "engine/core/task.h"
#include "engine/http/operation.h"
#include "platform/content_catalog.h"

namespace orvistar::content {
namespace http = engine::http;
using platform::ContentDownload;
using platform::CurrentContentCatalog;

namespace {

struct BootstrapperState {
    // Starts as the cached version in Awake and changes only in TakeRelease.
    std::string appliedVersion;
    ContentBootstrapper::GameSettings gameSettings;
};

BootstrapperState& State() { return engine::Runtime::Current().State<BootstrapperState>(); }

// One guarded step of the content update: awaited in a routine, it gives the
// outcome of the catalogue's task without rethrowing. A task that had failed
// already when the catalogue handed it over could not start.
struct StepStatus {
    // ContentUpdate treats both failures alike; they differ only in the wording of the log.
    enum class Outcome { Succeeded, NotStarted, Failed };
    Outcome outcome = Outcome::Succeeded;
    std::string error;
    bool ok() const { return outcome == Outcome::Succeeded; }
    bool notStarted() const { return outcome == Outcome::NotStarted; }
};

template <class T>
struct Step {
    // Must stay declared before failedAtOnce: members initialise in declaration order, and
    // failedAtOnce inspects this task after the move.
    engine::Task<T> task;
    bool failedAtOnce;
    explicit Step(engine::Task<T> t)
        : task(std::move(t)), failedAtOnce(task.IsCompleted() && !task.IsCompletedSuccessfully()) {}
    bool Ready() const { return task.IsCompleted(); }
    // Reports the error as data, so a failed task becomes a branch in ContentUpdate instead of an
    // exception. A task still pending at hand-over that fails later gives Failed, not NotStarted.
    StepStatus Result() const {
        if (task.IsCompletedSuccessfully()) return {};
        return {failedAtOnce ? StepStatus::Outcome::NotStarted : StepStatus::Outcome::Failed, task.Error()};
    }
};

struct ClearOnExit {
    // Shared rather than a plain pointer, so the flag still exists if the component is gone before
    // the routine's frame is torn down.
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
    // Makes repeated calls harmless: a second one finds the instance and creates nothing.
    if (Instance()) return;
    // Awake claims Instance and keeps the object across scene loads.
    engine::GameObject::Create(std::string(ObjectName))->AddComponent<ContentBootstrapper>();
}

ContentBootstrapper* ContentBootstrapper::Instance() { return engine::InstanceOf<ContentBootstrapper>().get(); }

const std::string& ContentBootstrapper::AppliedVersion() { return State().appliedVersion; }

void ContentBootstrapper::ApplyToGame() {
    auto& settings = State().gameSettings;
    // Rises on every call, even when turnSeconds stays the same, so it counts applications, not
    // changes.
    ++settings.revision;
    settings.turnSeconds = static_cast<float>(RemoteConfig::TurnSeconds());
}

const ContentBootstrapper::GameSettings& ContentBootstrapper::AppliedGameSettings() { return State().gameSettings; }

std::string ContentBootstrapper::PlatformName() {
#if defined(__ANDROID__)
    return "android";
#elif defined(__APPLE__) && defined(__ENVIRONMENT_IPHONE_OS_VERSION_MIN_REQUIRED__)
    // The second macro is set for iOS targets only, so a macOS build falls through to
    // "standalone".
    return "ios";
#else
    return "standalone";
#endif
}

std::string ContentBootstrapper::BaseUrl() {
    // Every trailing slash goes, so "host//" becomes "host"; ManifestRequest then appends
    // ManifestPath with no separator of its own.
    std::string base = StaticStrings::baseURL();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

http::Request ContentBootstrapper::ManifestRequest() {
    // Names the version held in the cache, which changes only through TakeRelease, so an
    // unfinished update keeps asking from the old version. It is escaped because it is free text
    // inside a query.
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
    // A component that fails to claim the slot leaves here without setting live_, so its Start
    // neither fetches nor polls.
    if (!engine::ClaimPersistentInstance(this)) return;
    live_ = true;
    // The order matters: ApplyToGame reads RemoteConfig, so the cached values must be loaded
    // first. This gives the game settings before any network reply.
    RemoteConfig::LoadFromCache();
    State().appliedVersion = ContentCache::CurrentVersion();
    ApplyToGame();
    // Applies the settings again after each scene load; OnDestroy ends the subscription.
    sceneLoaded_ = engine::SceneManager::sceneLoaded().Subscribe([](engine::Scene&) { ApplyToGame(); });
}

void ContentBootstrapper::Start() {
    if (!live_) return;
    StartCoroutine(Refresh());
    // The first repeat comes a full PollSeconds later, as the line above already starts the
    // initial fetch.
    InvokeRepeating("PeriodicRefresh", PollSeconds, PollSeconds, [this] { PeriodicRefresh(); });
}

void ContentBootstrapper::OnDestroy() {
    sceneLoaded_.Reset();
    auto& slot = engine::InstanceOf<ContentBootstrapper>();
    // Only the holder empties the slot, so destroying a duplicate does not unregister the live
    // instance.
    if (slot.get() == this) slot.reset();
}

void ContentBootstrapper::PeriodicRefresh() {
    // A slow download may outlast the poll interval; that tick is skipped, not queued.
    if (*refreshing_) return;
    StartCoroutine(Refresh());
}

engine::Routine ContentBootstrapper::Refresh() {
    // Nothing is awaited between this test and setting the flag, so two routines cannot both get
    // past it.
    if (*refreshing_) co_return;
    *refreshing_ = true;
    // Clears the flag on every way out, including destruction of a suspended routine; otherwise
    // one early return would block all later polls.
    ClearOnExit clear{refreshing_};

    if (engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) {
        const std::string& applied = AppliedVersion();
        engine::Log("[CONTENT] offline; using cached content v" + (applied.empty() ? std::string("bundled") : applied));
        co_return;
    }

    http::Operation request = http::Send(ManifestRequest());
    http::Response reply = co_await request;
    // Leaves before anything is changed, so the configuration and version in use stay as they
    // were.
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

    // An inactive or unnamed release ends here, with its configuration already applied but no
    // version recorded.
    if (!manifest->active || manifest->version.empty()) co_return;

    if (manifest->upToDate) {
        // Nothing to fetch, yet the version is still recorded, which brings appliedVersion in line
        // with the manifest.
        TakeRelease(manifest->version);
        co_return;
    }

    // Both must be missing to skip the content work: a catalogue address alone still leads to
    // ContentUpdate, even with hasContent false.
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

    // 1. The catalogue system.
    Step<void> init(CurrentContentCatalog().Initialize());
    if (StepStatus st = co_await init; !st.ok()) {
        if (st.notStarted())
            engine::LogError("[CONTENT] content catalog system is not configured: " + st.error);
        else
            engine::LogError("[CONTENT] content catalog initialisation failed: " + st.error);
        co_return;
    }

    // 2. The release's catalogue.
    if (!catalogUrl.empty()) {
        // Runs only for a manifest that names a catalogue; without one, the later steps work with
        // the catalogues already loaded.
        Step<void> load(CurrentContentCatalog().LoadCatalog(catalogUrl));
        if (StepStatus st = co_await load; !st.ok()) {
            if (st.notStarted())
                engine::LogError("[CONTENT] catalog load threw: " + st.error);
            else
                engine::LogError("[CONTENT] catalog load failed for " + catalogUrl + ": " + st.error);
            co_return;
        }
        engine::Log("[CONTENT] remote catalog loaded: " + catalogUrl);
    }

    // 3. Every loaded catalogue; a failure here only costs freshness.
    Step<void> update(CurrentContentCatalog().UpdateCatalogs());
    // No return here, unlike the other steps: the size query still runs against the catalogues at
    // hand.
    if (StepStatus st = co_await update; !st.ok())
        engine::LogWarning(
            (st.notStarted() ? "[CONTENT] catalog update threw: " : "[CONTENT] catalog update failed: ") + st.error);

    // 4. What is still to fetch. Without an answer the release is not taken:
    // counting a failed query as "nothing to download" would mark content
    // as present that never arrived, and no later check would fetch it.
    Step<std::int64_t> sizeQuery(CurrentContentCatalog().GetDownloadSize(label));
    StepStatus sized = co_await sizeQuery;
    // The task's result is read only after success; the 0 used otherwise never reaches the size
    // test below, because a failed query returns first.
    std::int64_t size = sized.ok() ? sizeQuery.task.Result() : 0;
    // A negative size counts as a failed query: -1 becomes "a size of -1 bytes" and the release is
    // not taken.
    if (sized.ok() && size < 0) sized = {StepStatus::Outcome::Failed, "a size of " + std::to_string(size) + " bytes"};
    if (!sized.ok()) {
        engine::LogWarning(
            (sized.notStarted() ? "[CONTENT] download size check threw: " : "[CONTENT] download size check failed: ") +
            sized.error);
        engine::Log("[CONTENT] v" + version + " not taken; the next manifest check tries again.");
        co_return;
    }

    // A successful answer of 0 means the labelled content is already present, so the version can
    // be recorded without a download.
    if (size == 0) {
        TakeRelease(version);
        engine::Log("[CONTENT] nothing to download for v" + version + " (label 'content').");
        co_return;
    }

    // 5. The download.
    engine::Log("[CONTENT] downloading " + std::to_string(size) + " bytes for v" + version);
    ReleaseOnExit hold{CurrentContentCatalog().DownloadDependencies(label)};
    // Catches a missing handle and a download that had already failed when handed over. One that
    // had already succeeded passes, skips the loop and is taken below.
    if (!hold.download || (hold.download->IsDone() && !hold.download->Succeeded())) {
        engine::LogError("[CONTENT] download threw: " +
                         (hold.download ? hold.download->Error() : std::string("no handle")));
        co_return;
    }
    while (!hold.download->IsDone()) {
        platform::DownloadStatus status = hold.download->GetDownloadStatus();
        // Progress is logged only once a total is known. percentComplete is a fraction, so 0.25 is
        // shown as 25%.
        if (status.totalBytes > 0)
            engine::Log("[CONTENT] " + std::to_string(std::lround(status.percentComplete * 100.0)) + "% (" +
                        std::to_string(status.downloadedBytes) + "/" + std::to_string(status.totalBytes) + " bytes)");
        // Yields until the next frame, so the loop checks and logs once per frame without blocking
        // the main thread.
        co_await engine::NextFrame();
    }
    if (!hold.download->Succeeded()) {
        engine::LogError("[CONTENT] download failed: " + hold.download->Error());
        hold.download->Release();
        co_return;
    }
    hold.download->Release();
    // Recorded only after the download succeeded; an update stopped earlier keeps the old version.
    TakeRelease(version);
    engine::Log("[CONTENT] content v" + version + " applied.");
}

void RegisterContentStartupHooks(engine::Engine& engine) {
    // Runs before the scene load, so the component does not have to be placed in any scene.
    engine.hooks().Add(engine::HookPoint::BeforeSceneLoad, [] { ContentBootstrapper::Bootstrap(); });
}

}  // namespace orvistar::content
