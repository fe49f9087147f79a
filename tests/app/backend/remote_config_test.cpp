/*
 * Checks remote configuration and the content poller by driving them through a test harness with
 * fake HTTP, preferences, a data folder and a content catalogue. The first part puts values into
 * RemoteConfig either from a manifest record or from the preference cache and reads them back
 * through its static getters. The middle part covers parsing a manifest and the small file that
 * holds the current content version. The last part boots an engine, lets ContentBootstrapper fetch
 * a manifest, and follows a release from the reply through the catalogue calls to the stored
 * version. Stored values, routes and scripted catalogue failures have to be in place before the
 * boot, because the first check starts on the first step after it.
 */
#include "app/backend/remote_config.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/api_endpoints.h"
#include "app/backend/content_bootstrapper.h"
#include "app/backend/content_cache.h"
#include "app/ludo/game_manager.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/http/fake_client.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "platform/fake_content_catalog.h"
#include "tests/support/harness.h"

namespace orvistar::content {
namespace {

using engine::Prefs;
using engine::http::Reply;
using engine::json::Object;
using platform::FakeContentCatalog;

// ---- clamping and the cache ----

struct ClampCase {
    // The manifest's spelling of the field. Read, Set and CacheKey each map it to their own side,
    // so a new field needs an entry in all three.
    const char* field;
    int value;
    int expected;
};

// A name that is not listed falls through to the entry fee, so a misspelt row would compare
// against the fee instead of reporting an unknown field.
int Read(const std::string& field) {
    if (field == "turnSeconds") return RemoteConfig::TurnSeconds();
    if (field == "maxSkips") return RemoteConfig::MaxSkips();
    if (field == "matchGraceSeconds") return RemoteConfig::MatchGraceSeconds();
    if (field == "botFillSeconds") return RemoteConfig::BotFillSeconds();
    if (field == "quickMatchSeconds") return RemoteConfig::QuickMatchSeconds();
    return RemoteConfig::EntryFee();
}

// Writes one field and leaves the others as the record was built. An unknown name changes nothing
// here, whereas Read and CacheKey fall back to the entry fee.
void Set(RemoteConfigDto& dto, const std::string& field, int value) {
    if (field == "turnSeconds") dto.turnSeconds = value;
    if (field == "maxSkips") dto.maxSkips = value;
    if (field == "matchGraceSeconds") dto.matchGraceSeconds = value;
    if (field == "botFillSeconds") dto.botFillSeconds = value;
    if (field == "quickMatchSeconds") dto.quickMatchSeconds = value;
    if (field == "entryFee") dto.entryFee = value;
}

// The stored keys cannot be built by putting "rc." before the field name: turnSeconds keeps its
// suffix, but matchGraceSeconds is stored as rc.matchGrace and botFillSeconds as rc.botFill.
const char* CacheKey(const std::string& field) {
    if (field == "turnSeconds") return "rc.turnSeconds";
    if (field == "maxSkips") return "rc.maxSkips";
    if (field == "matchGraceSeconds") return "rc.matchGrace";
    if (field == "botFillSeconds") return "rc.botFill";
    if (field == "quickMatchSeconds") return "rc.quickMatch";
    return "rc.entryFee";
}

// Two rules are mixed here. For turnSeconds, maxSkips, botFillSeconds and quickMatchSeconds a zero
// means "not set" and gives the default, while a positive value is pulled into range: turnSeconds
// 0 gives 20, 3 gives 5 and 500 gives 120. For matchGraceSeconds and entryFee zero is a real
// setting, so 0 stays 0 and a negative value becomes 0 as well.
const ClampCase kClampCases[] = {
    {"turnSeconds", 0, 20},
    {"turnSeconds", -7, 20},
    {"turnSeconds", 1, 5},
    {"turnSeconds", 3, 5},
    {"turnSeconds", 5, 5},
    {"turnSeconds", 120, 120},
    {"turnSeconds", 500, 120},
    {"maxSkips", 0, 3},
    {"maxSkips", 1, 1},
    {"maxSkips", 25, 20},
    {"botFillSeconds", 0, 15},
    {"botFillSeconds", 4, 5},
    {"botFillSeconds", 301, 300},
    {"botFillSeconds", 300, 300},
    {"quickMatchSeconds", 0, 300},
    {"quickMatchSeconds", 59, 60},
    {"quickMatchSeconds", 60, 60},
    {"quickMatchSeconds", 1801, 1800},
    {"matchGraceSeconds", -1, 0},
    {"matchGraceSeconds", 0, 0},
    {"matchGraceSeconds", 31, 30},
    {"entryFee", 0, 0},
    {"entryFee", -5, 0},
    {"entryFee", 250, 250},
    {"entryFee", 100001, 100000},
    {"entryFee", 2147483647, 100000},
};

class RemoteConfigTest : public ::testing::Test {
protected:
    // Googletest builds a new fixture for every test, so each one gets its own harness. The tests
    // count on the static RemoteConfig state starting afresh with it, since a cache load happens
    // once and is refused after a manifest.
    testsupport::Harness h;
};

class RemoteConfigBounds : public RemoteConfigTest, public ::testing::WithParamInterface<ClampCase> {};

// A manifest and the cache obey the same bounds.
TEST_P(RemoteConfigBounds, HoldForAManifest) {
    const auto& c = GetParam();
    RemoteConfigDto dto;
    // The other fields keep the record's initial values and are bounded too, but only the field
    // under test is read back.
    Set(dto, c.field, c.value);
    RemoteConfig::Apply(&dto, "1");
    EXPECT_EQ(Read(c.field), c.expected) << c.field << " = " << c.value;
}

TEST_P(RemoteConfigBounds, HoldForTheCache) {
    const auto& c = GetParam();
    // The value has to be stored before the load, because a later change to the store is not
    // picked up.
    Prefs::SetInt(CacheKey(c.field), c.value);
    RemoteConfig::LoadFromCache();
    EXPECT_EQ(Read(c.field), c.expected) << c.field << " = " << c.value;
}

INSTANTIATE_TEST_SUITE_P(RemoteConfig, RemoteConfigBounds, ::testing::ValuesIn(kClampCases));

// The arguments are value, fallback, minimum and maximum. Zero and below give the fallback 7, not
// the minimum 2, while 1 is a real value and is raised to 2. The fallback lies strictly between
// the bounds so that it cannot be mistaken for either of them.
TEST(RemoteConfig, ClampRule) {
    EXPECT_EQ(RemoteConfig::Clamp(0, 7, 2, 9), 7);
    EXPECT_EQ(RemoteConfig::Clamp(-1, 7, 2, 9), 7);
    EXPECT_EQ(RemoteConfig::Clamp(1, 7, 2, 9), 2);
    EXPECT_EQ(RemoteConfig::Clamp(9, 7, 2, 9), 9);
    EXPECT_EQ(RemoteConfig::Clamp(10, 7, 2, 9), 9);
}

TEST_F(RemoteConfigTest, EmptyCacheGivesDefaults) {
    RemoteConfig::LoadFromCache();
    EXPECT_EQ(RemoteConfig::TurnSeconds(), 20);
    EXPECT_EQ(RemoteConfig::MaxSkips(), 3);
    // The grace of 3 and the fee of 10 are defaults of an empty cache. A manifest that omits these
    // keys gives 0 for both, as the next test shows.
    EXPECT_EQ(RemoteConfig::MatchGraceSeconds(), 3);
    EXPECT_EQ(RemoteConfig::BotFillSeconds(), 15);
    EXPECT_EQ(RemoteConfig::QuickMatchSeconds(), 300);
    EXPECT_EQ(RemoteConfig::EntryFee(), 10);
    EXPECT_FALSE(RemoteConfig::Maintenance());
    EXPECT_EQ(RemoteConfig::Message(), "");
    EXPECT_EQ(RemoteConfig::MinClientVersion(), "1.0.0");
    EXPECT_EQ(RemoteConfig::ActiveVersion(), "");
}

// A missing number is parsed as 0 and then bounded like a sent one. Zero is valid for the grace
// and the fee, so they become 0, but it means "not set" for maxSkips, which becomes 3. Leaving a
// key out therefore does not keep the value in force.
TEST_F(RemoteConfigTest, AManifestWithoutKeysGivesZeroGraceAndFee) {
    auto m = ContentManifestDto::FromJson(R"({"version":"3","config":{"turnSeconds":25}})");
    // Both levels are checked because the next line dereferences the manifest and its
    // configuration.
    ASSERT_TRUE(m && m->config);
    RemoteConfig::Apply(&*m->config, m->version);
    EXPECT_EQ(RemoteConfig::TurnSeconds(), 25);
    EXPECT_EQ(RemoteConfig::MatchGraceSeconds(), 0);
    EXPECT_EQ(RemoteConfig::EntryFee(), 0);
    EXPECT_EQ(RemoteConfig::MaxSkips(), 3);
    EXPECT_EQ(RemoteConfig::MinClientVersion(), "1.0.0");
    EXPECT_EQ(RemoteConfig::ActiveVersion(), "3");
}

class CachedMaintenance : public RemoteConfigTest, public ::testing::WithParamInterface<std::pair<int, bool>> {};

// The stored integer is compared with 1 and not tested for being non-zero, so 2 and -1 both leave
// maintenance off. The message and version are loaded in either case.
TEST_P(CachedMaintenance, IsOnOnlyForExactlyOne) {
    const auto [stored, on] = GetParam();
    Prefs::SetInt("rc.maintenance", stored);
    Prefs::SetString("rc.message", "back soon");
    Prefs::SetString("rc.version", "7");
    RemoteConfig::LoadFromCache();
    EXPECT_EQ(RemoteConfig::Maintenance(), on) << stored;
    EXPECT_EQ(RemoteConfig::Message(), "back soon");
    EXPECT_EQ(RemoteConfig::ActiveVersion(), "7");
}

INSTANTIATE_TEST_SUITE_P(RemoteConfig, CachedMaintenance,
                         ::testing::Values(std::pair{1, true}, std::pair{0, false}, std::pair{2, false},
                                           std::pair{-1, false}));

TEST_F(RemoteConfigTest, CacheIsNeverReadAfterAManifest) {
    Prefs::SetInt("rc.turnSeconds", 40);
    RemoteConfigDto dto;
    dto.turnSeconds = 30;
    RemoteConfig::Apply(&dto, "1");
    // Apply has itself written 30 to this key. Storing 50 afterwards makes a forbidden second read
    // visible, since it would otherwise return the same 30.
    Prefs::SetInt("rc.turnSeconds", 50);
    RemoteConfig::LoadFromCache();
    EXPECT_EQ(RemoteConfig::TurnSeconds(), 30);
}

TEST_F(RemoteConfigTest, CacheIsReadOnce) {
    Prefs::SetInt("rc.turnSeconds", 40);
    RemoteConfig::LoadFromCache();
    // A different value in the store separates "kept the first read" (40) from "read again" (50).
    Prefs::SetInt("rc.turnSeconds", 50);
    RemoteConfig::LoadFromCache();
    EXPECT_EQ(RemoteConfig::TurnSeconds(), 40);
}

// One record is applied several times with a single difference at a time, and the counter tells
// whether the call counted as a change: it goes to 1 for the first manifest, stays there for
// repeats, an empty version and a null record, then reaches 2 for a new message and 3 for a new
// version.
TEST(RemoteConfig, CacheIsWrittenAndChangedRaisedOnlyOnAChange) {
    testsupport::Harness h;
    int changed = 0;
    RemoteConfig::Changed().Add([&] { ++changed; });

    RemoteConfigDto dto;
    dto.turnSeconds = 30;
    dto.maintenance = true;
    dto.message = "soon";
    RemoteConfig::Apply(&dto, "2.0");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Prefs::GetInt("rc.turnSeconds"), 30);
    // The cache receives the bounded values, not the raw ones: the record's unset maxSkips of 0 is
    // stored as 3, while the unset grace and fee are stored as 0.
    EXPECT_EQ(Prefs::GetInt("rc.maxSkips"), 3);
    EXPECT_EQ(Prefs::GetInt("rc.matchGrace"), 0);
    EXPECT_EQ(Prefs::GetInt("rc.botFill"), 15);
    EXPECT_EQ(Prefs::GetInt("rc.quickMatch"), 300);
    EXPECT_EQ(Prefs::GetInt("rc.entryFee"), 0);
    EXPECT_EQ(Prefs::GetInt("rc.maintenance"), 1);
    EXPECT_EQ(Prefs::GetString("rc.message"), "soon");
    EXPECT_EQ(Prefs::GetString("rc.minClientVersion"), "1.0.0");
    EXPECT_EQ(Prefs::GetString("rc.version"), "2.0");

    // The same configuration and version again: the store is not touched.
    Prefs::DeleteKey("rc.turnSeconds");
    // The deleted key works as a probe: if this call wrote the store at all, the key would be
    // back.
    RemoteConfig::Apply(&dto, "2.0");
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(Prefs::HasKey("rc.turnSeconds"));
    // An empty version keeps the current one, so this is no change either.
    RemoteConfig::Apply(&dto, "");
    EXPECT_EQ(changed, 1);
    // Without a record the version is ignored too, so the active version stays at 2.0 and does not
    // become 9.
    RemoteConfig::Apply(nullptr, "9");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(RemoteConfig::ActiveVersion(), "2.0");

    // One text differing (case counts) rewrites every key.
    dto.message = "Soon";
    RemoteConfig::Apply(&dto, "2.0");
    EXPECT_EQ(changed, 2);
    // The turn length did not differ, yet the key deleted above is back, which shows that a change
    // writes the whole set and not just the changed entry.
    EXPECT_EQ(Prefs::GetInt("rc.turnSeconds"), 30);
    EXPECT_EQ(Prefs::GetString("rc.message"), "Soon");

    // A new version alone is a change.
    RemoteConfig::Apply(&dto, "2.1");
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(Prefs::GetString("rc.version"), "2.1");
}

// ---- manifest records ----

TEST(ContentManifest, MapsEveryFieldByName) {
    testsupport::Harness h;
    // The keys "extra" and "unknown" have no counterpart in the records and must be skipped
    // without failing the parse.
    auto m = ContentManifestDto::FromJson(R"({
        "ok": true, "active": true, "platform": "android", "version": "5.1", "upToDate": false,
        "activatedAt": "2024-01-01", "notes": "n", "catalogUrl": "https://cdn.test/c.json",
        "catalogHashUrl": "https://cdn.test/c.hash", "hasContent": true, "extra": {"x": 1},
        "config": {"turnSeconds": 15, "maxSkips": 4, "matchGraceSeconds": 2, "botFillSeconds": 20,
                   "quickMatchSeconds": 600, "entryFee": 50, "minClientVersion": "1.2.0",
                   "maintenance": true, "message": "m", "unknown": "y"},
        "bundles": [{"name": "b", "kind": "k", "hash": "h", "size": 5000000000, "url": "u"}]})");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->ok);
    EXPECT_TRUE(m->active);
    EXPECT_EQ(m->platform, "android");
    EXPECT_EQ(m->version, "5.1");
    EXPECT_FALSE(m->upToDate);
    EXPECT_EQ(m->catalogUrl, "https://cdn.test/c.json");
    EXPECT_EQ(m->catalogHashUrl, "https://cdn.test/c.hash");
    EXPECT_TRUE(m->hasContent);
    ASSERT_TRUE(m->config);
    EXPECT_EQ(m->config->turnSeconds, 15);
    EXPECT_EQ(m->config->maxSkips, 4);
    EXPECT_EQ(m->config->matchGraceSeconds, 2);
    EXPECT_EQ(m->config->botFillSeconds, 20);
    EXPECT_EQ(m->config->quickMatchSeconds, 600);
    EXPECT_EQ(m->config->entryFee, 50);
    EXPECT_EQ(m->config->minClientVersion, "1.2.0");
    EXPECT_TRUE(m->config->maintenance);
    EXPECT_EQ(m->config->message, "m");
    ASSERT_EQ(m->bundles.size(), 1u);
    // 5000000000 does not fit in 32 bits, so the size has to be parsed and held as a 64-bit
    // number.
    EXPECT_EQ(m->bundles[0].size, 5000000000LL);
    EXPECT_EQ(m->bundles[0].url, "u");
}

// The difference between no configuration and an empty one matters to the poller: without one the
// current settings stay, while an empty object is a configuration full of zeros and would set the
// grace and the fee to 0.
TEST(ContentManifest, AbsentOrNullConfigIsNoConfiguration) {
    testsupport::Harness h;
    for (const char* text : {R"({"version":"1"})", R"({"version":"1","config":null})"}) {
        auto m = ContentManifestDto::FromJson(text);
        ASSERT_TRUE(m) << text;
        EXPECT_FALSE(m->config) << text;
    }
    auto empty = ContentManifestDto::FromJson(R"({"config":{}})");
    ASSERT_TRUE(empty && empty->config);
    EXPECT_EQ(empty->config->turnSeconds, 0);
    EXPECT_FALSE(empty->config->maintenance);
}

TEST(ContentManifest, UnreadableRepliesGiveNothing) {
    testsupport::Harness h;
    engine::LogCapture logs;
    // An empty body and a JSON null give no manifest without logging anything, unlike the
    // malformed texts below.
    EXPECT_FALSE(ContentManifestDto::FromJson(""));
    EXPECT_FALSE(ContentManifestDto::FromJson("null"));
    EXPECT_TRUE(logs.entries().empty());

    // Most of these are well-formed JSON of the wrong shape. Values are not converted: "20" is no
    // integer, 2.5 is not rounded, 1 is no boolean, and 3000000000 is past the 32-bit maximum of
    // 2147483647. One bad field discards the whole manifest.
    const char* bad[] = {
        "{not json",
        "[1,2]",
        R"({"active":"true"})",
        R"({"version":3})",
        R"({"config":5})",
        R"({"config":{"turnSeconds":"20"}})",
        R"({"config":{"turnSeconds":2.5}})",
        R"({"config":{"turnSeconds":3000000000}})",
        R"({"config":{"maintenance":1}})",
        R"({"bundles":{"a":1}})",
    };
    for (const char* text : bad) {
        // Clearing ties the expected warning to this text; one left by the previous text would
        // satisfy the check as well.
        logs.Clear();
        EXPECT_FALSE(ContentManifestDto::FromJson(text)) << text;
        EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "[CONTENT] manifest parse failed: ")) << text;
    }
}

// ---- the version file ----

TEST(ContentCache, KeepsTheVersionTrimmedUnderTheDataFolder) {
    testsupport::Harness h;
    EXPECT_EQ(ContentCache::Root(), h.runtime().dataDir() / "content");
    EXPECT_EQ(ContentCache::CurrentVersion(), "");
    ASSERT_TRUE(ContentCache::SetCurrentVersion("2.4"));
    // Reads the raw file and not CurrentVersion, which trims and would hide a stray space or line
    // break in what was written.
    std::ifstream in(ContentCache::Root() / "current.txt");
    std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, "2.4");

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next line reads it.
    std::ofstream(ContentCache::Root() / "current.txt") << "  3.0 \n";
    EXPECT_EQ(ContentCache::CurrentVersion(), "3.0");
    // Storing an empty version succeeds and reads back the same as having no file.
    ASSERT_TRUE(ContentCache::SetCurrentVersion(""));
    EXPECT_EQ(ContentCache::CurrentVersion(), "");
}

TEST(ContentCache, AWriteFailureIsLoggedAndReported) {
    testsupport::Harness h;
    engine::LogCapture logs;
    // A file where the folder belongs.
    std::ofstream(h.runtime().dataDir() / "content") << "x";
    // The version file cannot be created beneath a regular file, so the write returns false.
    // Reading then gives an empty version, just as for a missing file.
    EXPECT_FALSE(ContentCache::SetCurrentVersion("2.0"));
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "[CONTENT] could not persist current version: "));
    EXPECT_EQ(ContentCache::CurrentVersion(), "");
}

// ---- the poller ----

std::string ManifestJson(bool active, std::string version, bool upToDate, bool hasContent, std::string catalogUrl,
                         int turnSeconds = 20) {
    // The configuration carries neither matchGraceSeconds nor entryFee, so applying one of these
    // manifests sets both to 0. It is always present; a test that needs a manifest without it
    // writes the JSON by hand.
    Object config;
    config.Set("turnSeconds", turnSeconds).Set("maintenance", false).Set("message", "");
    Object m;
    m.Set("ok", true).Set("active", active).Set("platform", "standalone").Set("version", version);
    m.Set("upToDate", upToDate).Set("hasContent", hasContent).Set("catalogUrl", catalogUrl).Set("config", config);
    return m.Dump();
}

// Prepares the fake catalogue, scenes and base address but does not boot. That leaves each test
// room to store a version, fill the preferences or set a route before the poller exists.
class ContentPoller : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeContentCatalog>();
        // The raw pointer is taken before ownership moves to the platform layer. The fixture only
        // borrows the fake, to script it and to read its recorded calls.
        catalog = fake.get();
        platform::SetContentCatalog(std::move(fake));
        h.engine().RegisterScene("First", [] { engine::GameObject::Create("FirstRoot"); });
        h.engine().RegisterScene("LudoGame", [] { engine::GameObject::Create("BoardRoot"); });
        // The trailing slash is deliberate input: the request must still have a single slash
        // before "api".
        ApiEndpoints::SetCurrent("https://api.test/");
    }

    // The route names the path alone, although the request also carries platform and version in
    // its query.
    void Serve(std::string body) { h.http().Route("GET", "/api/content/manifest", Reply::Ok(std::move(body))); }
    // The hooks have to be registered before the engine boots, because the poller is created and
    // the cache applied during start-up. No request goes out until the first step afterwards.
    void Boot() {
        RegisterContentStartupHooks(h.engine());
        h.engine().Boot("First");
    }
    // Runs until the check under way has ended.
    void Settle() {
        // The check begins on a step after the boot. Without this one the wait could end at once,
        // since nothing is being refreshed yet. A failed assertion here returns from Settle only,
        // and the calling test goes on.
        h.Step();
        ASSERT_TRUE(h.RunUntil([] { return !ContentBootstrapper::Instance()->refreshing(); }, 600));
    }
    int ManifestRequests() { return h.http().Count("GET", "/api/content/manifest"); }
    void StoreVersion(const std::string& v) { ASSERT_TRUE(ContentCache::SetCurrentVersion(v)); }

    testsupport::Harness h;
    FakeContentCatalog* catalog = nullptr;
    // As a fixture member the capture exists before Boot is called, so lines logged during
    // start-up are caught as well.
    engine::LogCapture logs;
};

TEST_F(ContentPoller, StartUpAppliesTheCacheAndAsksForTheManifest) {
    Prefs::SetInt("rc.turnSeconds", 33);
    // The space and the ampersand check the query encoding: they must arrive as %20 and %26, or
    // the ampersand would start a new parameter.
    StoreVersion("1.4 beta&x");
    // A request that is never answered keeps the check open, so its in-progress state and its
    // timeout can both be observed.
    h.http().Route("GET", "/api/content/manifest", Reply::Never());
    Boot();

    ContentBootstrapper* poller = ContentBootstrapper::Instance();
    ASSERT_NE(poller, nullptr);
    EXPECT_EQ(poller->gameObject()->name(), "ContentBootstrapper");
    EXPECT_EQ(poller->gameObject()->scene(), &h.engine().persistentScene());
    // The cached turn length has already reached the game manager when Boot returns, before any
    // request was sent.
    EXPECT_EQ(GameManager::Instance().playerTime, 33.0f);
    EXPECT_EQ(ContentBootstrapper::AppliedVersion(), "1.4 beta&x");
    EXPECT_EQ(ManifestRequests(), 0);

    h.Step();
    ASSERT_EQ(ManifestRequests(), 1);
    auto request = h.http().Last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "https://api.test/api/content/manifest?platform=standalone&version=1.4%20beta%26x");
    EXPECT_EQ(request.Header("Accept"), "application/json");
    EXPECT_EQ(request.Header("Authorization"), "");
    EXPECT_EQ(request.timeoutSeconds, 8);
    EXPECT_TRUE(poller->refreshing());

    // The request times out after 8 s and the cached state stays.
    h.RunFor(9);
    EXPECT_FALSE(poller->refreshing());
    // The number after the bracket is the status; it is 0 when no HTTP reply arrived, as with a
    // timeout.
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "[CONTENT] manifest fetch failed (0 "));
    EXPECT_EQ(RemoteConfig::TurnSeconds(), 33);
}

TEST_F(ContentPoller, BaseAddressGetsExactlyOneSlashBeforeApi) {
    // Replaces the address from SetUp. Nothing is booted, so the base address and the request can
    // be built without a poller. With no stored version the parameter is still sent, with an empty
    // value.
    ApiEndpoints::SetCurrent("https://mirror.test///");
    EXPECT_EQ(ContentBootstrapper::BaseUrl(), "https://mirror.test");
    EXPECT_EQ(ContentBootstrapper::ManifestRequest().url,
              "https://mirror.test/api/content/manifest?platform=standalone&version=");
}

TEST_F(ContentPoller, OnlyOnePollerExists) {
    Serve(ManifestJson(false, "", false, false, ""));
    Boot();
    ContentBootstrapper* first = ContentBootstrapper::Instance();
    ContentBootstrapper::Bootstrap();
    auto* rivalObject = engine::GameObject::Create("Rival");
    // A poller added by hand must give way to the existing one and take its game object with it,
    // without sending a request of its own.
    rivalObject->AddComponent<ContentBootstrapper>();
    // The reference turns false once the object is destroyed, whereas testing the raw pointer
    // would say nothing about that.
    engine::Ref<engine::GameObject> rival(rivalObject);
    h.Frames(3);
    EXPECT_FALSE(rival);
    EXPECT_EQ(ContentBootstrapper::Instance(), first);
    EXPECT_EQ(ManifestRequests(), 1);
}

TEST_F(ContentPoller, ChecksEvery120Seconds) {
    Serve(ManifestJson(false, "", false, false, ""));
    Boot();
    h.Step();
    EXPECT_EQ(ManifestRequests(), 1);
    // Stops just short of the 120-second interval. The next second crosses it at about 120.5, and
    // a further 120 seconds cross the next one at about 240.
    h.RunFor(119.5);
    EXPECT_EQ(ManifestRequests(), 1);
    h.RunFor(1.0);
    EXPECT_EQ(ManifestRequests(), 2);
    h.RunFor(120);
    EXPECT_EQ(ManifestRequests(), 3);
}

TEST_F(ContentPoller, ALongDownloadSkipsThePeriodicChecks) {
    StoreVersion("1.0");
    Serve(ManifestJson(true, "2.0", false, true, "https://cdn.test/c.json"));
    // A non-zero size is needed to reach the download at all. Holding it then keeps the check
    // unfinished for as long as the test likes.
    catalog->downloadSizeBytes = 100;
    catalog->download.hold = true;
    Boot();
    // 250 seconds cover the check times at 120 and 240, and both are skipped because a check is
    // still under way.
    h.RunFor(250);
    EXPECT_EQ(ManifestRequests(), 1);
    EXPECT_TRUE(ContentBootstrapper::Instance()->refreshing());

    catalog->FinishHeld(true);
    h.Frames(2);
    EXPECT_FALSE(ContentBootstrapper::Instance()->refreshing());
    EXPECT_EQ(ContentCache::CurrentVersion(), "2.0");
    // One more interval brings exactly one request, so the skipped checks are not made up for.
    h.RunFor(120);
    EXPECT_EQ(ManifestRequests(), 2);
}

TEST_F(ContentPoller, AnInactiveReleaseStillBringsItsConfiguration) {
    StoreVersion("1.0");
    Serve(ManifestJson(false, "2.0", false, true, "https://cdn.test/c.json", 45));
    Boot();
    Settle();
    EXPECT_EQ(RemoteConfig::TurnSeconds(), 45);
    EXPECT_EQ(GameManager::Instance().playerTime, 45.0f);
    // Two versions part here: the configuration's active version moves to 2.0, while the content
    // version, in the file and as applied, stays at 1.0 because the release is not active. The
    // catalogue is not touched either.
    EXPECT_EQ(RemoteConfig::ActiveVersion(), "2.0");
    EXPECT_EQ(Prefs::GetString("rc.version"), "2.0");
    EXPECT_TRUE(logs.Contains("[CONTENT] manifest v2.0 active=False upToDate=False turnSeconds=45"));
    EXPECT_EQ(ContentCache::CurrentVersion(), "1.0");
    EXPECT_EQ(ContentBootstrapper::AppliedVersion(), "1.0");
    EXPECT_TRUE(catalog->calls().empty());
}

TEST_F(ContentPoller, AManifestWithoutConfigLeavesTheConfigurationAlone) {
    Prefs::SetInt("rc.turnSeconds", 30);
    Prefs::SetInt("rc.maintenance", 1);
    Prefs::SetString("rc.message", "Upgrading servers");
    Prefs::SetInt("rc.entryFee", 25);
    Serve(R"({"ok":true,"active":true,"version":"2.0","upToDate":true})");
    Boot();
    int changed = 0;
    // Subscribed after the boot, so the counter covers the manifest check and not the loading of
    // the cache.
    RemoteConfig::Changed().Add([&] { ++changed; });
    Settle();
    EXPECT_TRUE(RemoteConfig::Maintenance());
    EXPECT_EQ(RemoteConfig::Message(), "Upgrading servers");
    EXPECT_EQ(RemoteConfig::TurnSeconds(), 30);
    // Treating the missing configuration as an empty one would turn this fee of 25 and the grace
    // of 3 into 0 and end the maintenance.
    EXPECT_EQ(RemoteConfig::EntryFee(), 25);
    EXPECT_EQ(RemoteConfig::MatchGraceSeconds(), 3);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(logs.Contains("[CONTENT] manifest v2.0 active=True upToDate=True turnSeconds=30"));
    // The release itself is still taken.
    EXPECT_EQ(ContentCache::CurrentVersion(), "2.0");
}

struct ReleaseCase {
    const char* name;
    std::string manifest;
    // Runs against the fixture's fake before the boot, to set sizes or make one operation fail.
    std::function<void(FakeContentCatalog&)> script;
    const char* storedVersion;  // the version file afterwards
    // Compared as a whole, so the order of the catalogue calls counts and an extra call fails the
    // test.
    std::vector<std::string> calls;
    const char* log;  // a line that must appear; may be empty
    // This is 1 in the rows that reach DownloadDependencies, even if the download fails or cannot
    // start, and 0 in the others.
    int releases;
};

std::vector<ReleaseCase> ReleaseCases() {
    const std::string url = "https://cdn.test/c.json";
    const std::string withContent = ManifestJson(true, "2.0", false, true, url);
    const std::vector<std::string> all = {"Initialize", "LoadCatalog " + url, "UpdateCatalogs",
                                          "GetDownloadSize content", "DownloadDependencies content"};
    // The first four calls, ending with the size query: the path of a check that stops before
    // downloading.
    const std::vector<std::string> toSize(all.begin(), all.begin() + 4);
    auto none = [](FakeContentCatalog&) {};
    // A failed initialisation, catalogue load, size query or download keeps 1.0. A failed
    // catalogue update is tolerated: the size query still follows, and with nothing to download
    // 2.0 is taken. A manifest without a catalogue address just skips LoadCatalog. An operation
    // has two ways to fail, on starting and on finishing, and each has its own row because the log
    // lines differ.
    return {
        {"up to date, other version on file", ManifestJson(true, "2.0", true, true, url), none, "2.0", {}, "", 0},
        {"configuration only",
         ManifestJson(true, "2.0", false, false, ""),
         none,
         "2.0",
         {},
         "[CONTENT] config-only release v2.0 applied.",
         0},
        {"active without a version",
         ManifestJson(true, "", false, true, url),
         none,
         "1.0",
         {},
         "[CONTENT] manifest vnone active=True",
         0},
        {"nothing to download", withContent, none, "2.0", toSize,
         "[CONTENT] nothing to download for v2.0 (label 'content').", 0},
        {"content without a catalogue address",
         ManifestJson(true, "2.0", false, true, ""),
         none,
         "2.0",
         {"Initialize", "UpdateCatalogs", "GetDownloadSize content"},
         "",
         0},
        {"download completes", withContent, [](FakeContentCatalog& c) { c.downloadSizeBytes = 10; }, "2.0", all,
         "[CONTENT] content v2.0 applied.", 1},
        {"catalogue update fails", withContent, [](FakeContentCatalog& c) { c.updateCatalogs.fail = true; }, "2.0",
         toSize, "[CONTENT] catalog update failed: ", 0},
        {"catalogue update cannot start", withContent,
         [](FakeContentCatalog& c) { c.updateCatalogs.failOnStart = true; }, "2.0", toSize,
         "[CONTENT] catalog update threw: ", 0},
        {"size query fails", withContent, [](FakeContentCatalog& c) { c.downloadSize.fail = true; }, "1.0", toSize,
         "[CONTENT] download size check failed: catalog operation failed", 0},
        {"size query gives a negative total", withContent, [](FakeContentCatalog& c) { c.downloadSizeBytes = -1; },
         "1.0", toSize, "[CONTENT] download size check failed: a size of -1 bytes", 0},
        {"size query cannot start", withContent, [](FakeContentCatalog& c) { c.downloadSize.failOnStart = true; },
         "1.0", toSize, "[CONTENT] download size check threw: ", 0},
        {"initialisation cannot start",
         withContent,
         [](FakeContentCatalog& c) { c.initialize.failOnStart = true; },
         "1.0",
         {"Initialize"},
         "[CONTENT] content catalog system is not configured: catalog operation could not start",
         0},
        {"initialisation fails",
         withContent,
         [](FakeContentCatalog& c) { c.initialize.fail = true; },
         "1.0",
         {"Initialize"},
         "[CONTENT] content catalog initialisation failed: catalog operation failed",
         0},
        {"catalogue load cannot start",
         withContent,
         [](FakeContentCatalog& c) { c.loadCatalog.failOnStart = true; },
         "1.0",
         {"Initialize", "LoadCatalog " + url},
         "[CONTENT] catalog load threw: ",
         0},
        {"catalogue load fails",
         withContent,
         [](FakeContentCatalog& c) { c.loadCatalog.fail = true; },
         "1.0",
         {"Initialize", "LoadCatalog " + url},
         "[CONTENT] catalog load failed for https://cdn.test/c.json: catalog operation failed",
         0},
        {"download cannot start", withContent,
         [](FakeContentCatalog& c) {
             // Without a size above zero the check would end at "nothing to download" and never
             // reach the failing call.
             c.downloadSizeBytes = 10;
             c.download.failOnStart = true;
         },
         "1.0", all, "[CONTENT] download threw: catalog operation could not start", 1},
        {"download fails", withContent,
         [](FakeContentCatalog& c) {
             // The size is again what leads the check to the download; here the operation starts
             // and then ends in failure.
             c.downloadSizeBytes = 10;
             c.download.fail = true;
         },
         "1.0", all, "[CONTENT] download failed: catalog operation failed", 1},
    };
}

class Release : public ContentPoller, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(Release, IsTakenOnlyOnceItsContentIsOnTheDevice) {
    const auto& c = GetParam();
    // Parameterised tests are numbered by default, so the trace is what puts the row's name into a
    // failure message.
    SCOPED_TRACE(c.name);
    c.script(*catalog);
    StoreVersion("1.0");
    Serve(c.manifest);
    Boot();
    Settle();

    EXPECT_EQ(ContentCache::CurrentVersion(), c.storedVersion);
    // The applied version held in memory must agree with the file, whether the release was taken
    // or not.
    EXPECT_EQ(ContentBootstrapper::AppliedVersion(), c.storedVersion);
    EXPECT_EQ(catalog->calls(), c.calls);
    EXPECT_EQ(catalog->releases(), c.releases);
    if (*c.log) {
        EXPECT_TRUE(logs.Contains(c.log)) << c.log;
    }
}

// The rows are built while googletest registers its tests, before a fixture exists. That is why
// they hold plain data and a script that receives the fake later.
INSTANTIATE_TEST_SUITE_P(ContentPoller, Release, ::testing::ValuesIn(ReleaseCases()));

TEST_F(ContentPoller, VersionFileChangesOnlyAfterTheDownloadSucceeded) {
    StoreVersion("1.0");
    Serve(ManifestJson(true, "2.0", false, true, "https://cdn.test/c.json"));
    catalog->downloadSizeBytes = 100;
    // Pairs of bytes done and total. The pair {25, 100} is logged as 25%, while {0, 0} has no
    // total to take a percentage of and must not produce a line.
    catalog->downloadProgress = {{0, 0}, {25, 100}, {50, 100}};
    catalog->download.hold = true;
    Boot();
    h.Frames(10);

    EXPECT_TRUE(logs.Contains("[CONTENT] downloading 100 bytes for v2.0"));
    EXPECT_TRUE(logs.Contains("[CONTENT] 25% (25/100 bytes)"));
    EXPECT_TRUE(logs.Contains("[CONTENT] 50% (50/100 bytes)"));
    EXPECT_FALSE(logs.Contains("[CONTENT] 0% (0/0 bytes)"));
    // The download is still held, so the old version must stand: an interrupted run then asks with
    // 1.0 again and is not left claiming content it lacks.
    EXPECT_EQ(ContentCache::CurrentVersion(), "1.0");
    EXPECT_EQ(ContentBootstrapper::AppliedVersion(), "1.0");
    EXPECT_EQ(catalog->releases(), 0);

    catalog->FinishHeld(true);
    h.Frames(2);
    EXPECT_EQ(ContentCache::CurrentVersion(), "2.0");
    EXPECT_EQ(ContentBootstrapper::AppliedVersion(), "2.0");
    EXPECT_EQ(catalog->releases(), 1);
    EXPECT_TRUE(logs.Contains("[CONTENT] content v2.0 applied."));
}

// Installs no fake catalogue, so the catalogue file and its bundle are fetched through the
// harness's HTTP client. The fixture would replace the catalogue in SetUp, which is why this test
// repeats the boot steps itself.
TEST(ContentPollerOverHttp, DownloadsTheReleaseIntoTheContentFolder) {
    testsupport::Harness h;
    h.engine().RegisterScene("First", [] {});
    const std::string catalogUrl = "https://cdn.test/2.0/catalog.json";
    h.http().Route("GET", "/api/content/manifest", Reply::Ok(ManifestJson(true, "2.0", false, true, catalogUrl)));
    h.http().Route("GET", catalogUrl,
                   Reply::Ok(R"({"entries":[{"key":"boards/classic.png","labels":["content"],)"
                             R"("url":"https://cdn.test/2.0/classic.png","size":3}]})"));
    // The body is three bytes long, matching the size of 3 in the catalogue entry, which is the
    // figure the download log reports.
    h.http().Route("GET", "https://cdn.test/2.0/classic.png", Reply::Ok("png"));
    engine::LogCapture logs;
    RegisterContentStartupHooks(h.engine());
    h.engine().Boot("First");
    h.Step();
    ASSERT_TRUE(h.RunUntil([] { return !ContentBootstrapper::Instance()->refreshing(); }, 600));

    EXPECT_TRUE(logs.Contains("[CONTENT] remote catalog loaded: " + catalogUrl));
    EXPECT_TRUE(logs.Contains("[CONTENT] downloading 3 bytes for v2.0"));
    // The entry's key, slash included, becomes the path below the bundles folder.
    EXPECT_TRUE(std::filesystem::exists(ContentCache::Root() / "bundles" / "boards" / "classic.png"));
    EXPECT_EQ(ContentCache::CurrentVersion(), "2.0");
}

TEST_F(ContentPoller, AFailedUpdateIsAskedForAgainWithTheOldVersion) {
    StoreVersion("1.0");
    Serve(ManifestJson(true, "2.0", false, true, "https://cdn.test/c.json"));
    catalog->downloadSize.fail = true;
    Boot();
    Settle();
    EXPECT_EQ(ContentCache::CurrentVersion(), "1.0");

    catalog->downloadSize.fail = false;
    catalog->downloadSizeBytes = 10;
    // Just over one interval, enough for the second check to go out and finish.
    h.RunFor(121);
    ASSERT_EQ(ManifestRequests(), 2);
    // The failed check left the version file alone, so the server is told 1.0 again and can offer
    // the same release once more.
    EXPECT_EQ(h.http().Last().url, "https://api.test/api/content/manifest?platform=standalone&version=1.0");
    EXPECT_EQ(ContentCache::CurrentVersion(), "2.0");
}

TEST_F(ContentPoller, OfflineSkipsTheRequest) {
    // Set before the boot so that it already holds for the first check. The route below would
    // answer, so a count of zero shows that the request was never made.
    engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
    Serve(ManifestJson(true, "2.0", true, false, ""));
    Boot();
    h.Frames(3);
    EXPECT_EQ(ManifestRequests(), 0);
    EXPECT_FALSE(ContentBootstrapper::Instance()->refreshing());
    // With no stored version the log line says "bundled" in its place.
    EXPECT_TRUE(logs.Contains("[CONTENT] offline; using cached content vbundled"));
}

TEST_F(ContentPoller, OfflineUsesTheCachedVersionAndTheNextCheckGoesOutOnceOnline) {
    engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
    StoreVersion("1.7");
    Boot();
    h.Frames(3);
    // Counts requests of every kind, so being offline must not lead to a catalogue fetch either.
    EXPECT_EQ(h.http().requests().size(), 0u);
    EXPECT_TRUE(logs.Contains("[CONTENT] offline; using cached content v1.7"));

    // The network comes back: the next scheduled check goes out.
    engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    h.RunFor(121);
    // No route is set for the manifest here; the test asks only that the request went out, not
    // what came of it.
    EXPECT_EQ(ManifestRequests(), 1);
}

struct FailedManifestCase {
    Reply reply;
    const char* warning;
};

// The first two rows are failed fetches, logged with a status and an error text, with 0 where
// there was no connection. The last two arrive with success but hold no manifest. An empty body
// passes silently through the parser, so the poller's own warning is what reports it.
std::vector<FailedManifestCase> FailedManifestCases() {
    return {
        {Reply::Status(503, "down"), "[CONTENT] manifest fetch failed (503 "},
        {Reply::ConnectionFailure("Cannot resolve host"),
         "[CONTENT] manifest fetch failed (0 Cannot resolve host); keeping cached content."},
        {Reply::Ok("<html>"), "[CONTENT] manifest was not valid JSON; keeping cached content."},
        {Reply::Ok(""), "[CONTENT] manifest was not valid JSON; keeping cached content."},
    };
}

class FailedManifest : public ContentPoller, public ::testing::WithParamInterface<FailedManifestCase> {};

TEST_P(FailedManifest, OrAnUnreadableOneKeepsTheCachedState) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.warning);
    Prefs::SetInt("rc.turnSeconds", 30);
    h.http().Route("GET", "/api/content/manifest", c.reply);
    Boot();
    Settle();
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, c.warning));
    EXPECT_EQ(RemoteConfig::TurnSeconds(), 30);
    // No version was stored beforehand, so it must still be empty after the failed check.
    EXPECT_EQ(ContentCache::CurrentVersion(), "");
}

INSTANTIATE_TEST_SUITE_P(ContentPoller, FailedManifest, ::testing::ValuesIn(FailedManifestCases()));

TEST_F(ContentPoller, TurnLengthIsReappliedOnEverySceneLoad) {
    Serve(ManifestJson(false, "3.0", false, false, "", 12));
    Boot();
    Settle();
    EXPECT_EQ(GameManager::Instance().playerTime, 12.0f);
    // Spoils the value by hand, so that finding 12 after the scene load proves it was written
    // again and not merely left in place.
    GameManager::Instance().playerTime = 99;
    h.LoadScene("LudoGame");
    EXPECT_EQ(GameManager::Instance().playerTime, 12.0f);
}

TEST_F(ContentPoller, AFailedVersionWriteStillUsesTheRelease) {
    // Blocks the content folder with a regular file before the boot, so the later attempt to store
    // the version fails.
    std::ofstream(h.runtime().dataDir() / "content") << "not a folder";
    Serve(ManifestJson(true, "2.0", true, false, ""));
    Boot();
    Settle();
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "[CONTENT] could not persist current version: "));
    // The applied version lives in memory and moves to 2.0 although the write failed. The file
    // still reads as empty, so the two differ after such a failure.
    EXPECT_EQ(ContentBootstrapper::AppliedVersion(), "2.0");
    EXPECT_EQ(ContentCache::CurrentVersion(), "");
}

}  // namespace
}  // namespace orvistar::content
