#pragma once
// A content catalogue for tests: every operation does what its script says
// (succeed or fail with an error on the next frame, fail to start at once,
// or wait until the test finishes it), every call is recorded, and a
// download reports its scripted progress one step per frame on the runtime's
// frame hook.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/event.h"
#include "platform/content_catalog.h"

namespace orvistar::platform {

class FakeContentCatalog final : public ContentCatalog {
public:
    struct Script {
        bool failOnStart = false;  // hands back an already failed task
        std::string startError = "catalog operation could not start";
        bool fail = false;
        std::string error = "catalog operation failed";
        // Stays running until the test calls Finish.
        bool hold = false;
    };

    Script initialize, loadCatalog, updateCatalogs, downloadSize, download;
    std::int64_t downloadSizeBytes = 0;
    // (downloaded, total) reported one per frame before the download ends.
    std::vector<std::pair<std::int64_t, std::int64_t>> downloadProgress;

    FakeContentCatalog();
    ~FakeContentCatalog() override;

    engine::Task<void> Initialize() override;
    engine::Task<void> LoadCatalog(std::string url) override;
    engine::Task<void> UpdateCatalogs() override;
    engine::Task<std::int64_t> GetDownloadSize(std::string label) override;
    std::shared_ptr<ContentDownload> DownloadDependencies(std::string label) override;

    // Ends every held operation: with success, or failure with `error`.
    void FinishHeld(bool success, std::string error = "catalog operation failed");

    // "Initialize", "LoadCatalog <url>", "UpdateCatalogs",
    // "GetDownloadSize <label>", "DownloadDependencies <label>", in order.
    const std::vector<std::string>& calls() const { return calls_; }
    int releases() const { return releases_; }
    // The last download handed out, if any.
    std::shared_ptr<ContentDownload> lastDownload() const { return lastDownload_; }

private:
    struct Held;
    engine::Task<void> Run(const Script& script, std::string call);
    template <class T, class Finish>
    engine::Task<T> Scripted(const Script& script, Finish finish);
    void OnFrame();

    std::vector<std::string> calls_;
    int releases_ = 0;
    std::shared_ptr<ContentDownload> lastDownload_;
    std::vector<std::shared_ptr<Held>> held_;
    struct Due {
        std::shared_ptr<Held> held;
        bool ok;
        std::string error;
    };
    std::vector<Due> nextFrame_;  // finished on the next frame
    struct Running {
        std::shared_ptr<ContentDownload> download;
        size_t nextStep = 0;
        bool hold = false;
        bool fail = false;
        std::string error;
    };
    std::vector<Running> running_;
    engine::Runtime* runtime_ = nullptr;
    engine::Subscription hook_;
};

}  // namespace orvistar::platform
