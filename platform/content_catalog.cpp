/*
 * Keeps downloadable content files in a local folder, guided by JSON catalogues fetched over HTTP.
 * Initialize has to succeed first; then LoadCatalog parses a catalogue and stores its entries in
 * Shared, which merges all loaded catalogues and compares them with the files on disk.
 * GetDownloadSize and DownloadDependencies both start from that comparison, so files already held
 * cost no transfer. A download fetches one entry at a time into an .incoming folder, checks it and
 * renames it into place, reporting through a ContentDownload. Request callbacks hold the shared
 * state themselves, so a late reply does not depend on the catalogue object.
 */
#include "platform/content_catalog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/http.h"
#include "engine/json/json.h"

namespace orvistar::platform {
namespace http = engine::http;
namespace fs = std::filesystem;

// ---- ContentDownload ----

ContentDownload::ContentDownload(std::function<void()> onRelease) : onRelease_(std::move(onRelease)) {}

// Runs the release callback at most once. The flag is set and the callback moved to a local first,
// so a nested call returns at once and whatever the callback captured is freed when this returns.
// It does not mark the download as done.
void ContentDownload::Release() {
    if (released_) return;
    released_ = true;
    auto release = std::move(onRelease_);
    onRelease_ = nullptr;
    if (release) release();
}

void ContentDownload::ReportProgress(std::int64_t downloadedBytes, std::int64_t totalBytes) {
    // The first Succeed or Fail is final; progress that arrives later must not change the reported
    // result.
    if (done_) return;
    status_.downloadedBytes = downloadedBytes;
    status_.totalBytes = totalBytes;
    // Capped at 1 when more bytes arrive than announced, and 0 for a zero total, which avoids the
    // division: 50 of 200 bytes gives 0.25.
    status_.percentComplete =
        totalBytes > 0 ? std::min(1.0, static_cast<double>(downloadedBytes) / static_cast<double>(totalBytes)) : 0.0;
}

void ContentDownload::Succeed() {
    if (done_) return;
    status_.downloadedBytes = status_.totalBytes;
    // Set outright rather than computed, because a download with nothing to fetch has a total of 0
    // and ReportProgress would leave it at 0.
    status_.percentComplete = 1.0;
    done_ = true;
    succeeded_ = true;
}

// The byte counts stay at their last reported values, so a caller can still see how far the
// download came.
void ContentDownload::Fail(std::string error) {
    if (done_) return;
    done_ = true;
    succeeded_ = false;
    error_ = std::move(error);
}

// ---- current catalogue ----

namespace {

struct CatalogHolder {
    std::unique_ptr<ContentCatalog> catalog;
};

}  // namespace

// The default catalogue stores under the runtime's data folder and is created uninitialised, so
// the caller still has to run Initialize. The reference is good until SetContentCatalog replaces
// the object.
ContentCatalog& CurrentContentCatalog() {
    auto& holder = engine::Runtime::Current().State<CatalogHolder>();
    if (!holder.catalog)
        holder.catalog =
            std::make_unique<HttpContentCatalog>(engine::Runtime::Current().dataDir() / "content" / "bundles");
    return *holder.catalog;
}

void SetContentCatalog(std::unique_ptr<ContentCatalog> catalog) {
    auto& holder = engine::Runtime::Current().State<CatalogHolder>();
    // After the swap the parameter owns the previous catalogue, which is destroyed only once the
    // holder already has the new one. Passing null makes the next CurrentContentCatalog call build
    // the default.
    std::swap(holder.catalog, catalog);
}

// ---- SHA-256 ----

namespace {

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds one 64-byte block into the running hash h. The caller must pass exactly 64 readable bytes
// and feed the blocks in order, since each result is the start value for the next. All sums rely
// on unsigned arithmetic wrapping at 32 bits.
void Compress(std::array<std::uint32_t, 8>& h, const unsigned char* block) {
    std::array<std::uint32_t, 64> w{};
    // The words are big-endian whatever the machine's byte order: bytes 61 62 63 80 become
    // 0x61626380.
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
               (std::uint32_t(block[4 * i + 2]) << 8) | std::uint32_t(block[4 * i + 3]);
    // Each further word mixes four earlier ones, the oldest 16 back, so the loop has to run
    // upwards from 16.
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The rounds work on a copy, because the values h had before the block are added back at the
    // end.
    auto v = h;
    for (int i = 0; i < 64; ++i) {
        std::uint32_t s1 = Rotr(v[4], 6) ^ Rotr(v[4], 11) ^ Rotr(v[4], 25);
        std::uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
        std::uint32_t t1 = v[7] + s1 + ch + kRound[i] + w[i];
        std::uint32_t s0 = Rotr(v[0], 2) ^ Rotr(v[0], 13) ^ Rotr(v[0], 22);
        std::uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        std::uint32_t t2 = s0 + maj;
        // The shift goes from the last slot down so each slot reads its neighbour's old value. t1
        // and t2 are computed beforehand for the same reason, and v[4] must take v[3] before v[3]
        // is overwritten.
        v[7] = v[6];
        v[6] = v[5];
        v[5] = v[4];
        v[4] = v[3] + t1;
        v[3] = v[2];
        v[2] = v[1];
        v[1] = v[0];
        v[0] = t1 + t2;
    }
    for (int i = 0; i < 8; ++i) h[i] += v[i];
}

}  // namespace

// Hashes the whole blocks straight from the input, then a padded tail, and returns 64 lowercase
// hex digits. Holds compares this text directly with an entry's hash, so the letter case matters.
// Empty input is valid and hashes just the padding.
std::string Sha256Hex(std::string_view bytes) {
    std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t full = bytes.size() / 64;
    for (size_t i = 0; i < full; ++i) Compress(h, data + 64 * i);

    // Zero-filled, so the padding between the end marker and the length needs no writing. Two
    // blocks are the most the tail can need.
    std::array<unsigned char, 128> tail{};
    size_t rest = bytes.size() - 64 * full;
    for (size_t i = 0; i < rest; ++i) tail[i] = data[64 * full + i];
    tail[rest] = 0x80;
    // The marker byte and the 8-byte length must fit after the remaining bytes: 55 + 1 + 8 is
    // exactly 64, while 56 left over spills into a second block.
    size_t tailSize = rest < 56 ? 64 : 128;
    std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // Writes the length in bits, big-endian, into the last 8 bytes. For 56 input bytes that is
    // 448, or 0x1C0, so tail[127] is 0xC0 and tail[126] is 0x01.
    for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    for (size_t off = 0; off < tailSize; off += 64) Compress(h, tail.data() + off);

    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint32_t word : h)
        for (int shift = 28; shift >= 0; shift -= 4) out += hex[(word >> shift) & 0xF];
    return out;
}

// Keys become paths below the content folder, so absolute paths, backslashes, colons, control
// characters and dot segments are refused. "maps/a.bin" passes; "maps/../a.bin" does not.
bool IsSafeContentKey(std::string_view key) {
    if (key.empty() || key.front() == '/') return false;
    for (char c : key)
        if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    size_t start = 0;
    // The bound includes key.size() so that a trailing slash is caught: for "a/" the second pass
    // starts at 2, finds an empty segment and refuses the key.
    while (start <= key.size()) {
        size_t end = key.find('/', start);
        if (end == std::string_view::npos) end = key.size();
        std::string_view segment = key.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        // After the last segment this is key.size() + 1, which ends the loop.
        start = end + 1;
    }
    return true;
}

// ---- HttpContentCatalog ----

namespace {

bool IsHttpAddress(std::string_view url) {
    auto starts = [&](std::string_view prefix) {
        return url.size() > prefix.size() && engine::StartsWithIgnoreCase(url, prefix);
    };
    return starts("http://") || starts("https://");
}

// Accepts either letter case; ParseCatalog lowers the digest before storing it.
bool IsHexDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool ReadFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set bad(), so only a real read error makes this false.
    // An empty file reads as an empty string and true.
    return !in.bad();
}

// A positive status means a server answered, so it leads the text: 404 without an error gives
// "HTTP 404". Otherwise the client's error is used, or "no reply" when that is empty too.
std::string FailureText(const http::Response& r) {
    if (r.status > 0) return "HTTP " + std::to_string(r.status) + (r.error.empty() ? "" : " " + r.error);
    return r.error.empty() ? std::string("no reply") : r.error;
}

bool ReplyOk(const http::Response& r) { return r.Succeeded() && r.status < 400; }

// Returns a task that has already failed, so early refusals reach the caller the same way as
// network errors.
engine::Task<void> Failed(std::string error) {
    engine::TaskCompletionSource<void> tcs;
    tcs.TrySetException(std::move(error));
    return tcs.task();
}

constexpr const char* kNotInitialised = "content catalog is not initialised";

// The bytes of all the entries; false when the sum does not fit.
bool TotalBytes(const std::vector<HttpContentCatalog::Entry>& entries, std::int64_t& total) {
    total = 0;
    for (const auto& e : entries)
        if (e.size < 0 || __builtin_add_overflow(total, e.size, &total)) return false;
    return true;
}

constexpr const char* kTotalOutOfRange = "the content's total size is out of range";

}  // namespace

// State shared between the catalogue and its pending requests. The list order of catalogs is
// meaningful: it decides which entry wins when two catalogues publish the same key.
struct HttpContentCatalog::Shared {
    fs::path root;
    bool initialized = false;
    // In load order; a later catalogue's entry wins over an earlier one's.
    std::vector<std::pair<std::string, std::vector<Entry>>> catalogs;

    // Later assignments overwrite earlier ones under the same key. The result is sorted by key,
    // which is also the order in which a download fetches its entries.
    std::map<std::string, Entry> Effective() const {
        std::map<std::string, Entry> out;
        for (const auto& [url, entries] : catalogs)
            for (const auto& e : entries) out[e.key] = e;
        return out;
    }
    void Store(const std::string& url, std::vector<Entry> entries) {
        for (auto& [known, list] : catalogs)
            if (known == url) {
                // A known address is replaced in place, so refreshing a catalogue keeps its rank:
                // reloading A after A and B still lets B's entries win.
                list = std::move(entries);
                return;
            }
        catalogs.emplace_back(url, std::move(entries));
    }
    // The device holds the entry when its file has the right size and, when
    // a hash is published, the right hash.
    bool Holds(const Entry& e) const {
        std::error_code ec;
        fs::path file = root / e.key;
        if (!fs::is_regular_file(file, ec)) return false;
        // The size is compared before the hash because it is cheap, while the hash needs the whole
        // file in memory.
        auto size = fs::file_size(file, ec);
        if (ec || static_cast<std::int64_t>(size) != e.size) return false;
        if (e.hash.empty()) return true;
        std::string bytes;
        return ReadFile(file, bytes) && Sha256Hex(bytes) == e.hash;
    }
    // Re-checks the disk on every call and reads each labelled file of the right size that has a
    // hash, so it can be slow for large content. An unknown label gives an empty list.
    std::vector<Entry> Missing(const std::string& label) const {
        std::vector<Entry> out;
        for (const auto& [key, e] : Effective()) {
            bool labelled = false;
            for (const auto& l : e.labels) labelled = labelled || l == label;
            if (labelled && !Holds(e)) out.push_back(e);
        }
        return out;
    }
};

using FetchDone = std::function<void(bool ok, std::string error, std::vector<HttpContentCatalog::Entry> entries)>;

namespace {

// Calls done with either parsed entries or an error that names the address. Entries from a partly
// parsed catalogue are not passed on.
void FetchCatalog(const std::string& url, FetchDone done) {
    auto request = http::Request::Get(url);
    request.AddHeader("Accept", "application/json");
    request.timeoutSeconds = HttpContentCatalog::CatalogTimeoutSeconds;
    request.maxReplyBytes = HttpContentCatalog::MaxCatalogBytes;
    http::CurrentClient().Send(std::move(request), [url, done = std::move(done)](http::Response r) {
        if (!ReplyOk(r)) {
            done(false, "catalog " + url + ": " + FailureText(r), {});
            return;
        }
        std::vector<HttpContentCatalog::Entry> entries;
        std::string error;
        if (!HttpContentCatalog::ParseCatalog(r.body, entries, error)) {
            done(false, "catalog " + url + ": " + error, {});
            return;
        }
        done(true, {}, std::move(entries));
    });
}

}  // namespace

HttpContentCatalog::HttpContentCatalog(fs::path root) : shared_(std::make_shared<Shared>()), root_(std::move(root)) {
    shared_->root = root_;
}

HttpContentCatalog::~HttpContentCatalog() = default;

// Accepts a catalogue as a whole or not at all: the first bad entry ends parsing with false. By
// then entries may already hold the items before it, so use the list only after true.
bool HttpContentCatalog::ParseCatalog(std::string_view json, std::vector<Entry>& entries, std::string& error) {
    entries.clear();
    auto parsed = engine::json::Parse(json);
    if (!parsed.ok) {
        error = "not valid JSON: " + parsed.error;
        return false;
    }
    const auto& list = parsed.value["entries"];
    if (!list.IsArray()) {
        error = "no \"entries\" list";
        return false;
    }
    size_t index = 0;
    for (const auto& item : list.items()) {
        const std::string where = "entry " + std::to_string(index++);
        Entry e;
        if (!item["key"].IsString() || !IsSafeContentKey(item["key"].AsString())) {
            error = where + " has no usable key";
            return false;
        }
        e.key = item["key"].AsString();
        if (!item["url"].IsString() || !IsHttpAddress(item["url"].AsString())) {
            error = where + " (" + e.key + ") has no http or https url";
            return false;
        }
        e.url = item["url"].AsString();
        const auto& size = item["size"];
        // The size must be a whole, non-negative number: 12.0 passes, 12.5 does not. A missing
        // size fails here too, as it is not a number.
        if (!size.IsNumber() || size.AsDouble(-1) < 0 || size.AsDouble(-1) != std::floor(size.AsDouble(-1))) {
            error = where + " (" + e.key + ") has no valid size";
            return false;
        }
        e.size = size.AsInt64(-1);
        // Checked again after conversion, since the floating-point test above sets no upper limit.
        if (e.size < 0 || e.size > MaxEntryBytes) {
            error = where + " (" + e.key + ") has a size out of range";
            return false;
        }
        const auto& labels = item["labels"];
        if (!labels.IsAbsent() && !labels.IsArray()) {
            error = where + " (" + e.key + ") has labels that are not a list";
            return false;
        }
        // Labels that are not strings are skipped without failing the entry. An entry left without
        // labels is stored, but no label query selects it.
        for (const auto& l : labels.items())
            if (l.IsString()) e.labels.push_back(l.AsString());
        const auto& hash = item["hash"];
        // An absent, null or empty hash means none is published; the entry is then checked by size
        // alone. Anything else has to be a full digest.
        if (!hash.IsAbsent() && !hash.IsNull() && !(hash.IsString() && hash.AsString().empty())) {
            if (!hash.IsString() || !IsHexDigest(hash.AsString())) {
                error = where + " (" + e.key + ") has a hash that is not a SHA-256 digest";
                return false;
            }
            e.hash = engine::ToLower(hash.AsString());
        }
        entries.push_back(std::move(e));
    }
    return true;
}

engine::Task<void> HttpContentCatalog::Initialize() {
    std::error_code ec;
    fs::create_directories(shared_->root, ec);
    // The folder is tested as well, so success means a directory is really there. Calling this
    // again is harmless and keeps the loaded catalogues.
    if (ec || !fs::is_directory(shared_->root, ec)) {
        return Failed("cannot use content folder " + shared_->root.string() + (ec ? ": " + ec.message() : ""));
    }
    shared_->initialized = true;
    return engine::CompletedTask();
}

// A failed fetch fails the task and leaves the entries stored earlier for this address as they
// were. Entries are stored before the task completes, so whoever waits on it can query them at
// once.
engine::Task<void> HttpContentCatalog::LoadCatalog(std::string url) {
    if (!shared_->initialized) return Failed(kNotInitialised);
    if (!IsHttpAddress(url)) return Failed("catalog address is not http or https: " + url);
    auto tcs = std::make_shared<engine::TaskCompletionSource<void>>();
    auto shared = shared_;
    FetchCatalog(url, [shared, url, tcs](bool ok, std::string error, std::vector<Entry> entries) {
        if (!ok) {
            tcs->TrySetException(std::move(error));
            return;
        }
        shared->Store(url, std::move(entries));
        tcs->TrySetResult();
    });
    return tcs->task();
}

// Fetches every loaded catalogue again, in load order. With none loaded the task completes at
// once; after failures it reports the first error, but only when all addresses have been tried.
engine::Task<void> HttpContentCatalog::UpdateCatalogs() {
    if (!shared_->initialized) return Failed(kNotInitialised);
    struct Run {
        std::shared_ptr<Shared> shared;
        std::vector<std::string> urls;
        size_t next = 0;
        std::string firstError;
        engine::TaskCompletionSource<void> tcs;
    };
    auto run = std::make_shared<Run>();
    run->shared = shared_;
    // The addresses are copied because Store may change the list while the run is in progress.
    for (const auto& [url, entries] : shared_->catalogs) run->urls.push_back(url);

    // One catalogue after another; a failing one keeps its earlier entries
    // and the others are still fetched.
    auto step = std::make_shared<std::function<void()>>();
    *step = [run, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        if (run->next >= run->urls.size()) {
            if (run->firstError.empty())
                run->tcs.TrySetResult();
            else
                run->tcs.TrySetException(run->firstError);
            return;
        }
        const std::string url = run->urls[run->next++];
        // The lock succeeds because whoever is running this step holds it strongly: the local
        // variable on the first pass, the previous request's callback afterwards.
        auto again = weakStep.lock();
        FetchCatalog(url, [run, url, again](bool ok, std::string error, std::vector<Entry> entries) {
            if (ok)
                run->shared->Store(url, std::move(entries));
            else if (run->firstError.empty())
                run->firstError = std::move(error);
            (*again)();
        });
    };
    auto task = run->tcs.task();
    // The pending request's callback keeps the step alive until the run ends.
    (*step)();
    return task;
}

// The task is already complete on return, since the disk check runs inside the call. The result is
// 0 when every labelled file is held or nothing carries the label.
engine::Task<std::int64_t> HttpContentCatalog::GetDownloadSize(std::string label) {
    engine::TaskCompletionSource<std::int64_t> tcs;
    if (!shared_->initialized) {
        tcs.TrySetException(kNotInitialised);
        return tcs.task();
    }
    std::int64_t total = 0;
    if (!TotalBytes(shared_->Missing(label), total))
        tcs.TrySetException(kTotalOutOfRange);
    else
        tcs.TrySetResult(total);
    return tcs.task();
}

// Starts fetching the label's missing files and returns a handle for progress, result and
// cancelling. The handle is returned even when the start is refused, already failed, so callers
// have one place to look. Dropping it does not stop the transfer, because the run holds it too;
// Release does.
std::shared_ptr<ContentDownload> HttpContentCatalog::DownloadDependencies(std::string label) {
    struct Run {
        std::shared_ptr<Shared> shared;
        std::vector<Entry> entries;
        size_t next = 0;
        std::int64_t doneBytes = 0;
        std::int64_t totalBytes = 0;
        http::RequestId current = 0;
        bool stopped = false;
        fs::path partial;
        std::shared_ptr<ContentDownload> download;
        std::function<void(std::shared_ptr<Run>)> step;
    };
    auto run = std::make_shared<Run>();
    std::weak_ptr<Run> weakRun = run;
    // The run owns the handle, so the handle's callback refers back weakly to avoid a cycle. Once
    // the run has ended and been freed, releasing finds nothing to stop.
    run->download = std::make_shared<ContentDownload>([weakRun] {
        auto r = weakRun.lock();
        if (!r || r->stopped) return;
        // Set before Cancel, so a reply callback that still runs sees it and leaves the files
        // alone.
        r->stopped = true;
        if (r->current) http::CurrentClient().Cancel(r->current);
        std::error_code ec;
        // Only the unfinished file goes; entries already renamed into place stay and count as held
        // next time.
        if (!r->partial.empty()) fs::remove(r->partial, ec);
        r->step = nullptr;
    });
    auto download = run->download;
    if (!shared_->initialized) {
        download->Fail(kNotInitialised);
        return download;
    }
    run->shared = shared_;
    run->entries = shared_->Missing(label);
    if (!TotalBytes(run->entries, run->totalBytes)) {
        download->Fail(kTotalOutOfRange);
        return download;
    }
    // Announces the total before the first request, so the handle shows the full size from the
    // start.
    download->ReportProgress(0, run->totalBytes);

    // Handles one entry, or finishes when none is left. It captures nothing and receives the run
    // as an argument, because a function stored in the run that also held it would keep it alive.
    run->step = [](std::shared_ptr<Run> r) {
        if (r->stopped) return;
        if (r->next >= r->entries.size()) {
            r->current = 0;
            r->download->Succeed();
            r->step = nullptr;  // ends the run's hold on itself
            return;
        }
        const Entry entry = r->entries[r->next++];
        const fs::path target = r->shared->root / entry.key;
        // Written under .incoming in the same root, so an unfinished file does not appear under
        // the name that Holds looks at.
        r->partial = r->shared->root / ".incoming" / entry.key;
        std::error_code ec;
        fs::create_directories(r->partial.parent_path(), ec);

        // Cleans up the partial file and ends the whole run at the first bad entry. Files stored
        // earlier remain, so a new download of the label asks only for the rest.
        auto fail = [](const std::shared_ptr<Run>& run, std::string error) {
            std::error_code ignored;
            fs::remove(run->partial, ignored);
            run->current = 0;
            run->download->Fail(std::move(error));
            run->step = nullptr;
        };

        auto request = http::Request::Get(entry.url);
        request.timeoutSeconds = EntryTimeoutSeconds;
        request.maxReplyBytes = entry.size;
        request.downloadPath = r->partial;
        std::weak_ptr<Run> weak = r;
        // Holds the run weakly, so progress reporting does not prolong its life. Negative
        // fractions are ignored.
        request.onProgress = [weak, size = entry.size](double fraction) {
            auto run = weak.lock();
            if (!run || run->stopped || fraction < 0) return;
            // Turns the fraction of this file into bytes on top of the finished files: with 3000
            // bytes done, a quarter of a 1000-byte entry reports 3250.
            auto part = static_cast<std::int64_t>(std::min(1.0, fraction) * static_cast<double>(size));
            run->download->ReportProgress(run->doneBytes + part, run->totalBytes);
        };
        // The callback's strong reference keeps the run alive while the request is pending.
        r->current = http::CurrentClient().Send(std::move(request), [r, entry, target, fail](http::Response reply) {
            if (r->stopped) return;
            if (!ReplyOk(reply)) {
                fail(r, entry.key + ": " + FailureText(reply));
                return;
            }
            std::error_code ec;
            auto size = fs::file_size(r->partial, ec);
            // Needed besides the reply check, because a successful reply can still leave a file of
            // another length; storing it would make Holds reject it later.
            if (ec || static_cast<std::int64_t>(size) != entry.size) {
                fail(r, entry.key + ": expected " + std::to_string(entry.size) + " bytes, received " +
                            (ec ? std::string("none") : std::to_string(size)));
                return;
            }
            if (!entry.hash.empty()) {
                std::string bytes;
                if (!ReadFile(r->partial, bytes) || Sha256Hex(bytes) != entry.hash) {
                    fail(r, entry.key + ": content does not match its published hash");
                    return;
                }
            }
            fs::create_directories(target.parent_path(), ec);
            // Happens only after the checks, so the final name appears with complete content. If
            // creating the folder failed, the rename fails too, and its error is the one reported.
            fs::rename(r->partial, target, ec);
            if (ec) {
                fail(r, entry.key + ": cannot store the file: " + ec.message());
                return;
            }
            // Forgets the path now that the file has moved, so a later Release has no partial file
            // to remove.
            r->partial.clear();
            r->doneBytes += entry.size;
            r->download->ReportProgress(r->doneBytes, r->totalBytes);
            // Calls a copy, because the last pass sets r->step to null and would otherwise destroy
            // the function while it is running.
            auto next = r->step;
            if (next) next(r);
        });
    };
    // Copied for the same reason: with nothing missing, the first call succeeds and clears the
    // step at once.
    auto first = run->step;
    first(run);
    return download;
}

}  // namespace orvistar::platform
