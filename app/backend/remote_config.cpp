/*
 * Turns the manifest reply into typed records and holds the tunables currently in force. FromJson
 * maps every field through one Mapper and hands out a manifest only if none of them failed.
 * LoadFromCache and Apply each fill a fresh Values, pass it through Bounded and replace the shared
 * state with it; Apply also writes the cache and raises Changed when something differs. Both mark
 * the state as loaded, so a cache read that comes after an Apply cannot overwrite newer values.
 * The getters do not load anything themselves: until one of the two has run they give the
 * defaults.
 */
#include "app/backend/remote_config.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"

namespace orvistar::content {
namespace json = engine::json;

namespace {

// One complete set of tunables. A new field joins the comparison below by itself, but has to be
// added by hand to LoadFromCache, to both halves of Apply and, if it is a number, to Bounded.
struct Values {
    int turnSeconds = RemoteConfig::DefaultTurnSeconds;
    int maxSkips = RemoteConfig::DefaultMaxSkips;
    int matchGraceSeconds = RemoteConfig::DefaultMatchGraceSeconds;
    int botFillSeconds = RemoteConfig::DefaultBotFillSeconds;
    int quickMatchSeconds = RemoteConfig::DefaultQuickMatchSeconds;
    int entryFee = RemoteConfig::DefaultEntryFee;
    bool maintenance = false;
    std::string message;
    std::string minClientVersion{RemoteConfig::DefaultMinClientVersion};
    std::string activeVersion;

    bool operator==(const Values&) const = default;
};

struct RemoteConfigState {
    Values values;
    bool loaded = false;
    engine::Event<> changed;
};

RemoteConfigState& State() { return engine::Runtime::Current().State<RemoteConfigState>(); }

// The bounds of the table, shared by manifest and cached values.
Values Bounded(Values v) {
    // The fallbacks repeat the Default constants of the header as literals, so the two have to be
    // changed together.
    v.turnSeconds = RemoteConfig::Clamp(v.turnSeconds, 20, 5, 120);
    v.maxSkips = RemoteConfig::Clamp(v.maxSkips, 3, 1, 20);
    // Zero is a valid setting for the grace time and for the entry fee, so these two use a plain
    // clamp: 0 stays 0 instead of turning into the default, and a negative number becomes 0.
    v.matchGraceSeconds = std::clamp(v.matchGraceSeconds, 0, 30);
    v.botFillSeconds = RemoteConfig::Clamp(v.botFillSeconds, 15, 5, 300);
    v.quickMatchSeconds = RemoteConfig::Clamp(v.quickMatchSeconds, 300, 60, 1800);
    v.entryFee = std::clamp(v.entryFee, 0, 100000);
    return v;
}

// ---- manifest mapping ----

class Mapper {
public:
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // The readers write to out only after every check has passed, so a missing or unusable value
    // leaves the field's default in place.
    void Bool(const json::Value& parent, std::string_view key, bool& out, std::string_view where) {
        const auto& v = parent[key];
        if (Missing(v)) return;
        if (!v.IsBool()) return Fail(where, key, "is not true or false");
        out = v.AsBool();
    }
    void Text(const json::Value& parent, std::string_view key, std::string& out, std::string_view where) {
        const auto& v = parent[key];
        if (Missing(v)) return;
        if (!v.IsString()) return Fail(where, key, "is not a text");
        out = v.AsString();
    }
    template <class Int>
    void Integer(const json::Value& parent, std::string_view key, Int& out, std::string_view where) {
        const auto& v = parent[key];
        if (Missing(v)) return;
        if (!v.IsNumber()) return Fail(where, key, "is not a number");
        // The NaN fallback makes a number without a usable double fail the next test. There 20.0
        // passes as whole and 20.5 does not.
        double d = v.AsDouble(std::numeric_limits<double>::quiet_NaN());
        if (!std::isfinite(d) || d != std::floor(d)) return Fail(where, key, "is not a whole number");
        if constexpr (sizeof(Int) == 4) {
            // Both 32-bit limits are exact as doubles, so the comparison needs no margin.
            if (d < std::numeric_limits<std::int32_t>::min() || d > std::numeric_limits<std::int32_t>::max())
                return Fail(where, key, "is out of range");
            out = v.AsInt();
        } else {
            // 2^63 is the first double above the range.
            if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return Fail(where, key, "is out of range");
            // d serves only for the checks. A double cannot hold every integer above 2^53, so the
            // result is not cast from it.
            out = v.AsInt64();
        }
    }
    // Keeps the first failure and ignores later ones, so the log names the earliest bad field in
    // mapping order, such as "field 'config.turnSeconds' is not a number".
    void Fail(std::string_view where, std::string_view key, std::string_view what) {
        if (failed()) return;
        error_ = "field '" + std::string(where) + std::string(key) + "' " + std::string(what);
    }

private:
    static bool Missing(const json::Value& v) { return v.IsAbsent() || v.IsNull(); }
    std::string error_;
};

}  // namespace

std::optional<ContentManifestDto> ContentManifestDto::FromJson(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto parsed = json::Parse(text);
    if (!parsed.ok) {
        engine::LogWarning("[CONTENT] manifest parse failed: " + parsed.error);
        return std::nullopt;
    }
    const json::Value& root = parsed.value;
    // A bare null counts as no manifest and is not logged, unlike the other non-object replies.
    if (root.IsNull()) return std::nullopt;
    if (!root.IsObject()) {
        engine::LogWarning("[CONTENT] manifest parse failed: the reply is not a JSON object");
        return std::nullopt;
    }

    ContentManifestDto m;
    // Mapping runs on after a failure; the verdict falls once, at the end, so a half-filled
    // manifest is never returned.
    Mapper map;
    map.Bool(root, "ok", m.ok, "");
    map.Bool(root, "active", m.active, "");
    map.Text(root, "platform", m.platform, "");
    map.Text(root, "version", m.version, "");
    map.Bool(root, "upToDate", m.upToDate, "");
    map.Text(root, "activatedAt", m.activatedAt, "");
    map.Text(root, "notes", m.notes, "");
    map.Text(root, "catalogUrl", m.catalogUrl, "");
    map.Text(root, "catalogHashUrl", m.catalogHashUrl, "");
    map.Bool(root, "hasContent", m.hasContent, "");

    const auto& config = root["config"];
    // An empty object still yields a record, with zeros in its numbers, and is therefore applied;
    // only an absent or null config leaves the optional empty.
    if (config.IsObject()) {
        RemoteConfigDto c;
        map.Integer(config, "turnSeconds", c.turnSeconds, "config.");
        map.Integer(config, "maxSkips", c.maxSkips, "config.");
        map.Integer(config, "matchGraceSeconds", c.matchGraceSeconds, "config.");
        map.Integer(config, "botFillSeconds", c.botFillSeconds, "config.");
        map.Integer(config, "quickMatchSeconds", c.quickMatchSeconds, "config.");
        map.Integer(config, "entryFee", c.entryFee, "config.");
        map.Text(config, "minClientVersion", c.minClientVersion, "config.");
        map.Bool(config, "maintenance", c.maintenance, "config.");
        map.Text(config, "message", c.message, "config.");
        m.config = std::move(c);
    } else if (!config.IsAbsent() && !config.IsNull()) {
        map.Fail("", "config", "is not an object");
    }

    const auto& bundles = root["bundles"];
    if (bundles.IsArray()) {
        for (const auto& item : bundles.items()) {
            // Null entries are dropped, so m.bundles can be shorter than the list in the reply.
            if (item.IsNull()) continue;
            if (!item.IsObject()) {
                map.Fail("", "bundles", "holds an entry that is not an object");
                break;
            }
            ContentBundleDto b;
            map.Text(item, "name", b.name, "bundles[].");
            map.Text(item, "kind", b.kind, "bundles[].");
            map.Text(item, "hash", b.hash, "bundles[].");
            map.Integer(item, "size", b.size, "bundles[].");
            map.Text(item, "url", b.url, "bundles[].");
            m.bundles.push_back(std::move(b));
        }
    } else if (!bundles.IsAbsent() && !bundles.IsNull()) {
        map.Fail("", "bundles", "is not a list");
    }

    if (map.failed()) {
        engine::LogWarning("[CONTENT] manifest parse failed: " + map.error());
        return std::nullopt;
    }
    return m;
}

// ---- RemoteConfig ----

int RemoteConfig::TurnSeconds() { return State().values.turnSeconds; }
int RemoteConfig::MaxSkips() { return State().values.maxSkips; }
int RemoteConfig::MatchGraceSeconds() { return State().values.matchGraceSeconds; }
int RemoteConfig::BotFillSeconds() { return State().values.botFillSeconds; }
int RemoteConfig::QuickMatchSeconds() { return State().values.quickMatchSeconds; }
int RemoteConfig::EntryFee() { return State().values.entryFee; }
bool RemoteConfig::Maintenance() { return State().values.maintenance; }
// The text getters return references into the shared state. The next load or change alters the
// text behind them, so copy it to keep it.
const std::string& RemoteConfig::Message() { return State().values.message; }
const std::string& RemoteConfig::MinClientVersion() { return State().values.minClientVersion; }
const std::string& RemoteConfig::ActiveVersion() { return State().values.activeVersion; }
engine::Event<>& RemoteConfig::Changed() { return State().changed; }

// The test for 0 or less comes first, so "not set" gives the fallback and not the minimum. With
// fallback 20 and bounds 5 to 120, 0 gives 20, 3 gives 5 and 500 gives 120.
int RemoteConfig::Clamp(int value, int fallback, int min, int max) {
    if (value <= 0) return fallback;
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

void RemoteConfig::LoadFromCache() {
    auto& state = State();
    if (state.loaded) return;
    state.loaded = true;

    using engine::Prefs;
    Values v;
    v.turnSeconds = Prefs::GetInt(KeyTurnSeconds, DefaultTurnSeconds);
    v.maxSkips = Prefs::GetInt(KeyMaxSkips, DefaultMaxSkips);
    v.matchGraceSeconds = Prefs::GetInt(KeyMatchGrace, DefaultMatchGraceSeconds);
    v.botFillSeconds = Prefs::GetInt(KeyBotFill, DefaultBotFillSeconds);
    v.quickMatchSeconds = Prefs::GetInt(KeyQuickMatch, DefaultQuickMatchSeconds);
    v.entryFee = Prefs::GetInt(KeyEntryFee, DefaultEntryFee);
    v.maintenance = Prefs::GetInt(KeyMaintenance, 0) == 1;
    v.message = Prefs::GetString(KeyMessage, "");
    v.minClientVersion = Prefs::GetString(KeyMinClientVersion, DefaultMinClientVersion);
    v.activeVersion = Prefs::GetString(KeyVersion, "");
    // Cached numbers are bounded like fresh ones, since the store may hold anything. Changed is
    // not raised here.
    state.values = Bounded(std::move(v));
}

void RemoteConfig::Apply(const RemoteConfigDto* dto, std::string_view version) {
    // Returns before loaded is set, so a later LoadFromCache still reads the cache.
    if (!dto) return;
    auto& state = State();
    state.loaded = true;

    Values v;
    v.turnSeconds = dto->turnSeconds;
    v.maxSkips = dto->maxSkips;
    v.matchGraceSeconds = dto->matchGraceSeconds;
    v.botFillSeconds = dto->botFillSeconds;
    v.quickMatchSeconds = dto->quickMatchSeconds;
    v.entryFee = dto->entryFee;
    v.maintenance = dto->maintenance;
    v.message = dto->message;
    v.minClientVersion = dto->minClientVersion.empty() ? std::string(DefaultMinClientVersion) : dto->minClientVersion;
    // The version carried over is the one in memory, so the cached one survives only if
    // LoadFromCache ran earlier.
    v.activeVersion = version.empty() ? state.values.activeVersion : std::string(version);
    v = Bounded(std::move(v));

    // Compared after bounding: turnSeconds going from 200 to 500 is no change, as both become 120.
    // A new version alone does count as one.
    const bool changed = !(v == state.values);
    state.values = std::move(v);
    if (!changed) return;

    using engine::Prefs;
    // Reads from the state because v has been moved from.
    const Values& s = state.values;
    Prefs::SetInt(KeyTurnSeconds, s.turnSeconds);
    Prefs::SetInt(KeyMaxSkips, s.maxSkips);
    Prefs::SetInt(KeyMatchGrace, s.matchGraceSeconds);
    Prefs::SetInt(KeyBotFill, s.botFillSeconds);
    Prefs::SetInt(KeyQuickMatch, s.quickMatchSeconds);
    Prefs::SetInt(KeyEntryFee, s.entryFee);
    Prefs::SetInt(KeyMaintenance, s.maintenance ? 1 : 0);
    Prefs::SetString(KeyMessage, s.message);
    Prefs::SetString(KeyMinClientVersion, s.minClientVersion);
    Prefs::SetString(KeyVersion, s.activeVersion);
    Prefs::Save();
    // Raised last, so handlers already see the new values through the getters, and a handler that
    // applies the same configuration again ends at the comparison above.
    state.changed.Invoke();
}

}  // namespace orvistar::content
