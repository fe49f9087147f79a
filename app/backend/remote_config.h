#pragma once
// The back-end's remote configuration: the records of the content manifest,
// and the tunables it carries with their defaults, bounds and the "rc." cache
// in the preferences store.
//
// The tunables are process-wide (kept in the current Runtime) and written
// only by LoadFromCache and Apply. Today the maintenance gate reads
// Maintenance and Message and the content poller copies TurnSeconds into the
// shared match state; the others are received, bounded and cached.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"

namespace orvistar::content {

struct RemoteConfigDto {
    std::int32_t turnSeconds = 0;
    std::int32_t maxSkips = 0;
    std::int32_t matchGraceSeconds = 0;
    std::int32_t botFillSeconds = 0;
    std::int32_t quickMatchSeconds = 0;
    std::int32_t entryFee = 0;
    std::string minClientVersion;
    bool maintenance = false;
    std::string message;
};

struct ContentBundleDto {
    std::string name;
    std::string kind;
    std::string hash;
    std::int64_t size = 0;
    std::string url;
};

struct ContentManifestDto {
    bool ok = false;
    bool active = false;
    std::string platform;
    std::string version;
    bool upToDate = false;
    std::string activatedAt;
    std::string notes;
    std::string catalogUrl;
    std::string catalogHashUrl;
    bool hasContent = false;
    // Absent when the reply has no "config" object (or it is null): such a
    // manifest leaves the configuration as it is.
    std::optional<RemoteConfigDto> config;
    std::vector<ContentBundleDto> bundles;

    // Empty for empty text. Keys are matched exactly, absent ones keep the
    // field's default, unknown ones are ignored, null reads as absent. A
    // reply that is not a JSON object or holds a value of the wrong kind
    // (a text where a number belongs, a fraction or an out-of-range number
    // for an integer) logs "[CONTENT] manifest parse failed: ..." and gives
    // empty.
    static std::optional<ContentManifestDto> FromJson(std::string_view json);
};

class RemoteConfig {
public:
    static constexpr std::string_view KeyTurnSeconds = "rc.turnSeconds";
    static constexpr std::string_view KeyMaxSkips = "rc.maxSkips";
    static constexpr std::string_view KeyMatchGrace = "rc.matchGrace";
    static constexpr std::string_view KeyBotFill = "rc.botFill";
    static constexpr std::string_view KeyQuickMatch = "rc.quickMatch";
    static constexpr std::string_view KeyEntryFee = "rc.entryFee";
    static constexpr std::string_view KeyMaintenance = "rc.maintenance";
    static constexpr std::string_view KeyMessage = "rc.message";
    static constexpr std::string_view KeyMinClientVersion = "rc.minClientVersion";
    static constexpr std::string_view KeyVersion = "rc.version";

    static constexpr int DefaultTurnSeconds = 20;
    static constexpr int DefaultMaxSkips = 3;
    static constexpr int DefaultMatchGraceSeconds = 3;
    static constexpr int DefaultBotFillSeconds = 15;
    static constexpr int DefaultQuickMatchSeconds = 300;
    static constexpr int DefaultEntryFee = 10;
    static constexpr std::string_view DefaultMinClientVersion = "1.0.0";

    static int TurnSeconds();
    static int MaxSkips();
    static int MatchGraceSeconds();
    static int BotFillSeconds();
    static int QuickMatchSeconds();
    static int EntryFee();
    static bool Maintenance();
    static const std::string& Message();
    static const std::string& MinClientVersion();
    // The version of the last manifest whose configuration was applied.
    static const std::string& ActiveVersion();

    // 0 or less gives fallback, below min gives min, above max gives max.
    static int Clamp(int value, int fallback, int min, int max);

    // Reads the cache once; does nothing after a cache read or an Apply.
    static void LoadFromCache();
    // Takes a manifest's configuration. Null changes nothing. An empty
    // version keeps ActiveVersion. Only a change writes the cache (all ten
    // keys, then a save) and raises Changed.
    static void Apply(const RemoteConfigDto* dto, std::string_view version);

    // Raised after a changed configuration has been written to the cache.
    static engine::Event<>& Changed();
};

}  // namespace orvistar::content
