#include "platform/fake_content_catalog.h"

#include <functional>

#include "engine/core/runtime.h"

namespace orvistar::platform {

struct FakeContentCatalog::Held {
    std::function<void(bool, const std::string&)> finish;
};

FakeContentCatalog::FakeContentCatalog() : runtime_(&engine::Runtime::Current()) {
    hookId_ = runtime_->AddFrameHook([this] { OnFrame(); });
}

FakeContentCatalog::~FakeContentCatalog() {
    if (engine::Runtime::TryCurrent() == runtime_) runtime_->RemoveFrameHook(hookId_);
}

engine::Task<void> FakeContentCatalog::Run(const Script& script, std::string call) {
    calls_.push_back(std::move(call));
    if (script.throwOnStart) throw CatalogError(script.startError);
    engine::TaskCompletionSource<void> tcs;
    if (script.hold) {
        auto held = std::make_shared<Held>();
        held->finish = [tcs](bool ok, const std::string& error) mutable {
            if (ok)
                tcs.TrySetResult();
            else
                tcs.TrySetException(error);
        };
        held_.push_back(held);
    } else if (script.fail) {
        tcs.TrySetException(script.error);
    } else {
        tcs.TrySetResult();
    }
    return tcs.task();
}

engine::Task<void> FakeContentCatalog::Initialize() { return Run(initialize, "Initialize"); }

engine::Task<void> FakeContentCatalog::LoadCatalog(std::string url) { return Run(loadCatalog, "LoadCatalog " + url); }

engine::Task<void> FakeContentCatalog::UpdateCatalogs() { return Run(updateCatalogs, "UpdateCatalogs"); }

engine::Task<std::int64_t> FakeContentCatalog::GetDownloadSize(std::string label) {
    calls_.push_back("GetDownloadSize " + label);
    if (downloadSize.throwOnStart) throw CatalogError(downloadSize.startError);
    engine::TaskCompletionSource<std::int64_t> tcs;
    if (downloadSize.hold) {
        auto held = std::make_shared<Held>();
        held->finish = [tcs, bytes = downloadSizeBytes](bool ok, const std::string& error) mutable {
            if (ok)
                tcs.TrySetResult(bytes);
            else
                tcs.TrySetException(error);
        };
        held_.push_back(held);
    } else if (downloadSize.fail) {
        tcs.TrySetException(downloadSize.error);
    } else {
        tcs.TrySetResult(downloadSizeBytes);
    }
    return tcs.task();
}

std::shared_ptr<ContentDownload> FakeContentCatalog::DownloadDependencies(std::string label) {
    calls_.push_back("DownloadDependencies " + label);
    if (download.throwOnStart) throw CatalogError(download.startError);
    auto handle = std::make_shared<ContentDownload>([this] { ++releases_; });
    lastDownload_ = handle;
    running_.push_back({handle, 0, download.hold, download.fail, download.error});
    return handle;
}

void FakeContentCatalog::OnFrame() {
    for (auto& r : running_) {
        if (r.download->IsDone() || r.download->released()) continue;
        if (r.nextStep < downloadProgress.size()) {
            auto [done, total] = downloadProgress[r.nextStep++];
            r.download->ReportProgress(done, total);
            continue;
        }
        if (r.hold) continue;
        if (r.fail)
            r.download->Fail(r.error);
        else
            r.download->Succeed();
    }
    std::erase_if(running_, [](const Running& r) { return r.download->IsDone() || r.download->released(); });
}

void FakeContentCatalog::FinishHeld(bool success, std::string error) {
    auto held = std::move(held_);
    held_.clear();
    for (auto& h : held) h->finish(success, error);
    for (auto& r : running_) {
        if (!r.hold || r.download->IsDone()) continue;
        if (success)
            r.download->Succeed();
        else
            r.download->Fail(error);
    }
}

}  // namespace orvistar::platform
