/*
 * Plays back scripted outcomes for the catalogue operations. An operation that returns a task is
 * stored as a finish call, which runs on the next frame or, when held, in FinishHeld. Downloads
 * have their own list, which OnFrame advances. The flags and error text of a script are copied
 * when the call is made, so later edits to it affect only later calls.
 */
#include "platform/fake_content_catalog.h"

#include <functional>

#include "engine/core/runtime.h"

namespace orvistar::platform {

// Hides the result type behind one signature, so tasks with and without a value can share a list.
struct FakeContentCatalog::Held {
    std::function<void(bool, const std::string&)> finish;
};

FakeContentCatalog::FakeContentCatalog() : runtime_(&engine::Runtime::Current()) {
    hook_ = runtime_->hooks().Subscribe(engine::HookPoint::Frame, [this] { OnFrame(); });
}

FakeContentCatalog::~FakeContentCatalog() = default;

namespace {

template <class T>
engine::Task<T> FailedTask(const std::string& error) {
    engine::TaskCompletionSource<T> tcs;
    tcs.TrySetException(error);
    return tcs.task();
}

}  // namespace

template <class T, class Finish>
engine::Task<T> FakeContentCatalog::Scripted(const Script& script, Finish finish) {
    if (script.failOnStart) return FailedTask<T>(script.startError);
    engine::TaskCompletionSource<T> tcs;
    auto held = std::make_shared<Held>();
    held->finish = [tcs, finish](bool ok, const std::string& error) mutable {
        if (ok)
            finish(tcs);
        else
            tcs.TrySetException(error);
    };
    // Hold wins over fail: a held operation ignores the script's fail and error and takes its
    // outcome from FinishHeld.
    if (script.hold)
        held_.push_back(std::move(held));
    else
        nextFrame_.push_back({std::move(held), !script.fail, script.error});
    return tcs.task();
}

engine::Task<void> FakeContentCatalog::Run(const Script& script, std::string call) {
    calls_.push_back(std::move(call));
    return Scripted<void>(script, [](engine::TaskCompletionSource<void>& tcs) { tcs.TrySetResult(); });
}

engine::Task<void> FakeContentCatalog::Initialize() { return Run(initialize, "Initialize"); }

engine::Task<void> FakeContentCatalog::LoadCatalog(std::string url) { return Run(loadCatalog, "LoadCatalog " + url); }

engine::Task<void> FakeContentCatalog::UpdateCatalogs() { return Run(updateCatalogs, "UpdateCatalogs"); }

engine::Task<std::int64_t> FakeContentCatalog::GetDownloadSize(std::string label) {
    calls_.push_back("GetDownloadSize " + label);
    return Scripted<std::int64_t>(
        downloadSize,
        [bytes = downloadSizeBytes](engine::TaskCompletionSource<std::int64_t>& tcs) { tcs.TrySetResult(bytes); });
}

std::shared_ptr<ContentDownload> FakeContentCatalog::DownloadDependencies(std::string label) {
    calls_.push_back("DownloadDependencies " + label);
    auto handle = std::make_shared<ContentDownload>([this] { ++releases_; });
    lastDownload_ = handle;
    // A download that fails to start is still kept as the last one, but never joins the running
    // list.
    if (download.failOnStart) {
        handle->Fail(download.startError);
        return handle;
    }
    running_.push_back({handle, 0, download.hold, download.fail, download.error});
    return handle;
}

void FakeContentCatalog::OnFrame() {
    // The list is emptied before anything finishes, so an operation started while these finish is
    // queued for the following frame.
    auto due = std::move(nextFrame_);
    nextFrame_.clear();
    for (auto& d : due) d.held->finish(d.ok, d.error);
    for (auto& r : running_) {
        if (r.download->IsDone() || r.download->released()) continue;
        // A step and the ending never share a frame: with two progress pairs, frames one and two
        // report and frame three ends the download.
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
        // A held download ends here even if progress steps remain; the others are left to OnFrame.
        if (!r.hold || r.download->IsDone()) continue;
        if (success)
            r.download->Succeed();
        else
            r.download->Fail(error);
    }
}

}  // namespace orvistar::platform
