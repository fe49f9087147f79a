#pragma once
// The remote content catalogue: the list of downloadable content a release
// publishes, and the device's copy of it.
//
// A catalogue is a JSON document named by its address:
//
//   {"entries": [{"key": "boards/classic.png", "labels": ["content"],
//                 "url": "https://cdn.example/boards/classic.png",
//                 "size": 1234, "hash": "<sha-256, 64 hex digits>"}]}
//
// `key` is the entry's place under the content folder (a relative path of
// plain segments), `url` an http or https address, `size` the byte count
// (a whole number from 0 to HttpContentCatalog::MaxEntryBytes) and
// `hash` optional; when given, a download is kept only if it matches.
//
// Every operation is asynchronous and ends in success or in failure with an
// error text; nothing is thrown. An operation that cannot even start hands
// back a task (or download) that has already failed with the reason, so a
// caller can tell "did not start" from "failed while running". Initialize
// must have succeeded before any other call. Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/task.h"

namespace orvistar::platform {

struct DownloadStatus {
    std::int64_t downloadedBytes = 0;
    std::int64_t totalBytes = 0;
    double percentComplete = 0;  // 0..1
};

// A running download of everything under one label. It holds its progress
// and result until released; Release also stops a download still running.
class ContentDownload {
public:
    explicit ContentDownload(std::function<void()> onRelease = {});

    bool IsDone() const { return done_; }
    bool Succeeded() const { return done_ && succeeded_; }
    const std::string& Error() const { return error_; }
    DownloadStatus GetDownloadStatus() const { return status_; }
    void Release();
    bool released() const { return released_; }

    // The implementation's side.
    void ReportProgress(std::int64_t downloadedBytes, std::int64_t totalBytes);
    void Succeed();
    void Fail(std::string error);

private:
    std::function<void()> onRelease_;
    DownloadStatus status_;
    bool done_ = false;
    bool succeeded_ = false;
    bool released_ = false;
    std::string error_;
};

class ContentCatalog {
public:
    virtual ~ContentCatalog() = default;

    virtual engine::Task<void> Initialize() = 0;
    // Makes the catalogue at `url` known; its entries replace earlier ones
    // with the same key.
    virtual engine::Task<void> LoadCatalog(std::string url) = 0;
    // Fetches every loaded catalogue again.
    virtual engine::Task<void> UpdateCatalogs() = 0;
    // Bytes still to download for the entries carrying the label.
    virtual engine::Task<std::int64_t> GetDownloadSize(std::string label) = 0;
    virtual std::shared_ptr<ContentDownload> DownloadDependencies(std::string label) = 0;
};

// The current runtime's catalogue; an HttpContentCatalog over the folder
// "content/bundles" of the app's data folder is made on first use.
ContentCatalog& CurrentContentCatalog();
void SetContentCatalog(std::unique_ptr<ContentCatalog> catalog);

// Lower-case hex SHA-256 of the bytes.
std::string Sha256Hex(std::string_view bytes);
// A relative path of plain segments: no empty, "." or ".." segment, no
// backslash, no leading "/", no drive or scheme colon.
bool IsSafeContentKey(std::string_view key);

// The catalogue over HTTP, keeping the downloaded entries under `root`.
class HttpContentCatalog final : public ContentCatalog {
public:
    static constexpr int CatalogTimeoutSeconds = 15;
    static constexpr int EntryTimeoutSeconds = 300;
    // The largest entry a catalogue may list; larger sizes make the whole
    // catalogue invalid.
    static constexpr std::int64_t MaxEntryBytes = std::int64_t{1} << 30;
    // The largest catalogue document taken. An entry's download is capped
    // at the size its catalogue lists.
    static constexpr std::int64_t MaxCatalogBytes = std::int64_t{16} << 20;

    explicit HttpContentCatalog(std::filesystem::path root);
    ~HttpContentCatalog() override;

    engine::Task<void> Initialize() override;
    engine::Task<void> LoadCatalog(std::string url) override;
    engine::Task<void> UpdateCatalogs() override;
    engine::Task<std::int64_t> GetDownloadSize(std::string label) override;
    std::shared_ptr<ContentDownload> DownloadDependencies(std::string label) override;

    const std::filesystem::path& root() const { return root_; }

    struct Entry {
        std::string key;
        std::vector<std::string> labels;
        std::string url;
        std::int64_t size = 0;
        std::string hash;  // lower-case hex, empty when not given
    };
    // The entries of a catalogue document; false with the reason when the
    // document is not a valid catalogue (every entry is checked).
    static bool ParseCatalog(std::string_view json, std::vector<Entry>& entries, std::string& error);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::filesystem::path root_;
};

}  // namespace orvistar::platform
