/*
 * Tests the HTTP content catalogue against a fake HTTP client and a data folder on disk. A test
 * builds a catalogue with Entry and Catalog, serves it at kCatalogUrl through Load, then asks for
 * the missing size or downloads, and looks at the files under `root`. Delayed work moves on only
 * while the harness runs, so tasks are driven through Wait or RunUntil. The catalogue must be
 * initialised before any other call, which Load does for most tests. The hash and key checks are
 * also tested on their own.
 */
#include "platform/content_catalog.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/http/fake_client.h"
#include "engine/json/json.h"
#include "tests/support/harness.h"

namespace orvistar::platform {
namespace {

namespace fs = std::filesystem;
using engine::http::Reply;
using engine::json::Array;
using engine::json::Object;

const std::string kCatalogUrl = "https://cdn.test/catalog.json";
// SHA-256 of "abc".
const std::string kAbcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A missing file reads as an empty string, so comparing it with real content fails as it should.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty `hash` leaves the field out, which gives an entry that publishes only its size. The
// default label is the one the fixture asks for.
Object Entry(std::string key, std::string url, long long size, std::string hash = {}, Array labels = Array{"content"}) {
    Object e;
    e.Set("key", key).Set("labels", labels).Set("url", url).Set("size", size);
    if (!hash.empty()) e.Set("hash", hash);
    return e;
}

std::string Catalog(Array entries) { return Object().Set("entries", entries).Dump(); }

// True once the task has ended, even with a fault, so the caller still has to check how it ended.
template <class T>
bool Wait(testsupport::Harness& h, const engine::Task<T>& task) {
    return h.RunUntil([&] { return task.IsCompleted(); }, 100);
}

class HttpCatalog : public ::testing::Test {
protected:
    // Left uninitialised on purpose, for the test of calls made too early.
    void SetUp() override { catalog = std::make_unique<HttpContentCatalog>(root); }

    // Returns the finished download whether it succeeded or not, so that tests of failures can
    // read its error.
    std::shared_ptr<ContentDownload> DownloadAll() {
        auto d = catalog->DownloadDependencies("content");
        EXPECT_TRUE(h.RunUntil([&] { return d->IsDone(); }, 100));
        return d;
    }
    std::int64_t Size() {
        auto task = catalog->GetDownloadSize("content");
        EXPECT_TRUE(Wait(h, task));
        EXPECT_TRUE(task.IsCompletedSuccessfully()) << task.Error();
        // -1 cannot be mistaken for a real size, and 0 would look like "nothing to fetch".
        return task.IsCompletedSuccessfully() ? task.Result() : -1;
    }
    // A failed ASSERT leaves only this function; the calling test runs on.
    void Load(std::string body) {
        h.http().Route("GET", kCatalogUrl, Reply::Ok(std::move(body)));
        auto init = catalog->Initialize();
        ASSERT_TRUE(init.IsCompletedSuccessfully());
        auto load = catalog->LoadCatalog(kCatalogUrl);
        ASSERT_TRUE(Wait(h, load));
        ASSERT_TRUE(load.IsCompletedSuccessfully()) << load.Error();
    }

    // The order matters: `root` is computed from `h`, and `catalog`, declared last, is destroyed
    // while the harness still exists.
    testsupport::Harness h;
    fs::path root = h.runtime().dataDir() / "content" / "bundles";
    std::unique_ptr<HttpContentCatalog> catalog;
};

// SHA-256 works on 64-byte blocks and its padding takes at least 9 bytes. The 56-byte text needs
// 65 and so spills into a second block; 1000 bytes are 15 full blocks with 40 left over.
TEST(ContentHash, Sha256KnownVectors) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), kAbcHash);
    // Two blocks of padding.
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Sha256Hex(std::string(1000, 'a')), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

TEST(ContentKey, OnlyPlainRelativePathsAreSafe) {
    // A leading dot is fine, as in ".hidden"; only whole segments of "." or ".." are refused
    // below.
    for (const char* key : {"a.png", "boards/classic.png", "a/b/c.bin", ".hidden"})
        EXPECT_TRUE(IsSafeContentKey(key)) << key;
    // Besides absolute and climbing paths, this covers empty segments (doubled or trailing slash),
    // backslashes, a drive-like colon and a control character.
    for (const char* key : {"", "/etc/passwd", "../x", "a/../../x", "a//b", "a/./b", "a\\b", "C:x", "a/", "a\nb"})
        EXPECT_FALSE(IsSafeContentKey(key)) << key;
}

TEST_F(HttpCatalog, EveryCallBeforeInitialisationFails) {
    auto load = catalog->LoadCatalog(kCatalogUrl);
    auto update = catalog->UpdateCatalogs();
    auto size = catalog->GetDownloadSize("content");
    auto download = catalog->DownloadDependencies("content");
    // No frame is run before these checks: the calls must fail at once, without sending a request.
    EXPECT_TRUE(load.IsFaulted());
    EXPECT_TRUE(update.IsFaulted());
    EXPECT_TRUE(size.IsFaulted());
    EXPECT_TRUE(download->IsDone());
    EXPECT_FALSE(download->Succeeded());
    EXPECT_EQ(h.http().requests().size(), 0u);
}

TEST_F(HttpCatalog, DownloadsWhatIsMissingIntoTheContentFolder) {
    // Two entries carry the "content" label, 3 + 5 = 8 bytes. The third is labelled "extras", so
    // its 7 bytes must be neither counted nor fetched.
    Load(Catalog(Array{Entry("boards/classic.png", "https://cdn.test/classic.png", 3, kAbcHash),
                       Entry("sounds/dice.ogg", "https://cdn.test/dice.ogg", 5),
                       Entry("other.bin", "https://cdn.test/other.bin", 7, {}, Array{"extras"})}));
    h.http().Route("GET", "https://cdn.test/classic.png", Reply::Ok("abc"));
    h.http().Route("GET", "https://cdn.test/dice.ogg", Reply::Ok("hello"));
    EXPECT_EQ(Size(), 8);

    auto d = DownloadAll();
    ASSERT_TRUE(d->Succeeded()) << d->Error();
    EXPECT_EQ(d->GetDownloadStatus().downloadedBytes, 8);
    EXPECT_EQ(d->GetDownloadStatus().totalBytes, 8);
    EXPECT_DOUBLE_EQ(d->GetDownloadStatus().percentComplete, 1.0);
    EXPECT_EQ(ReadAll(root / "boards/classic.png"), "abc");
    EXPECT_EQ(ReadAll(root / "sounds/dice.ogg"), "hello");
    EXPECT_FALSE(fs::exists(root / "other.bin"));
    EXPECT_EQ(h.http().Count("GET", "https://cdn.test/other.bin"), 0);
    EXPECT_EQ(Size(), 0);

    // A file changed on the device counts as missing again.
    std::ofstream(root / "sounds/dice.ogg", std::ios::trunc) << "HELLO";
    std::ofstream(root / "boards/classic.png", std::ios::trunc) << "abd";
    // Both edits keep the file's length. "abd" fails its published hash, so its 3 bytes are due
    // again; "HELLO" has no hash, and its 5 bytes still match the size, so it counts as present.
    EXPECT_EQ(Size(), 3);
    d->Release();
    EXPECT_TRUE(d->released());
}

// One download that must fail. `error` is a piece of text expected somewhere in the message, and
// an empty `hash` publishes none.
struct MismatchCase {
    const char* name;
    std::string hash;
    long long size;
    Reply reply;
    const char* error;
};

std::vector<MismatchCase> MismatchCases() {
    // Each case goes wrong in one way: the wrong hash comes with the right length, the short body
    // has no hash to fail, and the 404 carries a body of the right length.
    return {
        {"wrong hash", std::string(64, '0'), 3, Reply::Ok("abc"), "does not match its published hash"},
        {"short body", "", 10, Reply::Ok("abc"), "expected 10 bytes, received 3"},
        {"error status", "", 3, Reply::Status(404, "abc"), "HTTP 404"},
        {"no reply", "", 3, Reply::ConnectionFailure("Cannot connect"), "Cannot connect"},
    };
}

class MismatchedContent : public HttpCatalog, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(MismatchedContent, IsNotKept) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.name);
    Load(Catalog(Array{Entry("a/file.bin", "https://cdn.test/file.bin", c.size, c.hash)}));
    h.http().Route("GET", "https://cdn.test/file.bin", c.reply);
    auto d = DownloadAll();
    EXPECT_FALSE(d->Succeeded());
    EXPECT_NE(d->Error().find(c.error), std::string::npos) << d->Error();
    EXPECT_FALSE(fs::exists(root / "a/file.bin"));
    // The folder for unfinished files must be left without the rejected one as well.
    EXPECT_FALSE(fs::exists(root / ".incoming/a/file.bin"));
    auto size = catalog->GetDownloadSize("content");
    ASSERT_TRUE(size.IsCompletedSuccessfully());
    // Nothing was kept, so the full size is still due, such as 10 for the short body although 3
    // bytes arrived.
    EXPECT_EQ(size.Result(), c.size);
}

INSTANTIATE_TEST_SUITE_P(HttpCatalog, MismatchedContent, ::testing::ValuesIn(MismatchCases()));

TEST_F(HttpCatalog, ABadCatalogueIsRefusedWhole) {
    // Each body has at least one fault that must sink the whole catalogue: broken JSON, no
    // "entries", a bad key, URL, size or hash. The last one puts a good entry before a bad one.
    const std::string bodies[] = {
        "not json",
        R"({"items":[]})",
        Catalog(Array{Entry("../escape", "https://cdn.test/x", 1)}),
        Catalog(Array{Entry("/abs", "https://cdn.test/x", 1)}),
        Catalog(Array{Entry("ok", "file:///etc/passwd", 1)}),
        Catalog(Array{Entry("ok", "https://cdn.test/x", -1)}),
        Catalog(Array{Entry("ok", "https://cdn.test/x", HttpContentCatalog::MaxEntryBytes + 1)}),
        // Each within int64, together beyond it.
        Catalog(Array{Entry("a", "https://cdn.test/a", 1LL << 62), Entry("b", "https://cdn.test/b", 1LL << 62),
                      Entry("c", "https://cdn.test/c", 1LL << 62)}),
        Catalog(Array{Entry("ok", "https://cdn.test/x", 1, "abc")}),
        Catalog(Array{Entry("fine", "https://cdn.test/y", 1), Entry("a/../b", "https://cdn.test/x", 1)}),
    };
    ASSERT_TRUE(catalog->Initialize().IsCompletedSuccessfully());
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        h.http().Route("GET", kCatalogUrl, Reply::Ok(body));
        auto load = catalog->LoadCatalog(kCatalogUrl);
        ASSERT_TRUE(Wait(h, load));
        EXPECT_TRUE(load.IsFaulted());
        EXPECT_NE(load.Error().find(kCatalogUrl), std::string::npos);
        // Nothing may remain of a refused catalogue; keeping the good entry of the last body would
        // give 1 here.
        EXPECT_EQ(Size(), 0);
    }
    h.http().Route("GET", kCatalogUrl, Reply::Status(500));
    auto failed = catalog->LoadCatalog(kCatalogUrl);
    ASSERT_TRUE(Wait(h, failed));
    EXPECT_NE(failed.Error().find("HTTP 500"), std::string::npos) << failed.Error();
}

TEST_F(HttpCatalog, UpdateFetchesEveryLoadedCatalogueAgain) {
    Load(Catalog(Array{Entry("a.bin", "https://cdn.test/a.bin", 4)}));
    EXPECT_EQ(Size(), 4);

    h.http().Route("GET", kCatalogUrl, Reply::Ok(Catalog(Array{Entry("b.bin", "https://cdn.test/b.bin", 9)})));
    auto update = catalog->UpdateCatalogs();
    ASSERT_TRUE(Wait(h, update));
    EXPECT_TRUE(update.IsCompletedSuccessfully()) << update.Error();
    // One request came from Load and one from the update.
    EXPECT_EQ(h.http().Count("GET", kCatalogUrl), 2);
    // The new entries replace the old ones; had a.bin stayed, this would be 4 + 9 = 13.
    EXPECT_EQ(Size(), 9);

    // A failed update reports the failure and keeps the entries known.
    h.http().Route("GET", kCatalogUrl, Reply::ConnectionFailure("offline"));
    auto failed = catalog->UpdateCatalogs();
    ASSERT_TRUE(Wait(h, failed));
    EXPECT_TRUE(failed.IsFaulted());
    EXPECT_NE(failed.Error().find("offline"), std::string::npos);
    EXPECT_EQ(Size(), 9);
}

TEST_F(HttpCatalog, ReleasingARunningDownloadStopsIt) {
    Load(Catalog(Array{Entry("a.bin", "https://cdn.test/a.bin", 3), Entry("b.bin", "https://cdn.test/b.bin", 3)}));
    // The delayed reply keeps the download waiting on its first file when it is released, before
    // b.bin has been asked for.
    h.http().Route("GET", "https://cdn.test/a.bin", Reply::Ok("abc").After(5));
    h.http().Route("GET", "https://cdn.test/b.bin", Reply::Ok("abc"));
    auto d = catalog->DownloadDependencies("content");
    h.Frames(2);
    EXPECT_FALSE(d->IsDone());
    d->Release();
    // Runs past the 5 of the delayed reply, so a late answer would have had its chance to write
    // a.bin or start b.bin.
    h.RunFor(6);
    EXPECT_FALSE(d->IsDone());
    EXPECT_FALSE(fs::exists(root / "a.bin"));
    EXPECT_EQ(h.http().Count("GET", "https://cdn.test/b.bin"), 0);
}

TEST(CurrentCatalog, DefaultsToHttpUnderTheDataFolder) {
    testsupport::Harness h;
    // The cast gives null for any other kind of catalogue, so this checks the default type as well
    // as its folder.
    auto* http = dynamic_cast<HttpContentCatalog*>(&CurrentContentCatalog());
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(http->root(), h.runtime().dataDir() / "content" / "bundles");
}

}  // namespace
}  // namespace orvistar::platform
