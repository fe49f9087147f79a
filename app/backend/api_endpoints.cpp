/*
 * Keeps one current base address and a list of alternatives, and moves between them as requests
 * succeed or fail. Load fills both from the preferences store; later RefreshRoutine may replace
 * the list, while ProbeRoutine and Rotate only change which address is current. A change made
 * through SetCurrent is stored first and then announced to subscribers. All of it shares one
 * EndpointsState without a lock, and the routines give up control at each co_await, so they walk a
 * copy of the address order and not the live list.
 */
#include "app/backend/api_endpoints.h"

#include <algorithm>
#include <cctype>

#include "app/backend/api_request.h"
#include "app/backend/app_settings.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/singleton.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"

namespace orvistar {
namespace http = engine::http;

namespace {

struct EndpointsState {
    bool seeded = false;
    std::string current;
    std::vector<std::string> candidates;
    // Held for one RefreshRoutine at a time; ProbeRoutine does not look at it.
    bool refreshing = false;
    ApiEndpoints::ChangedNotification changed;
};

// The first call in a Runtime makes the primary address current, so there is a usable base even
// before Load. The primary address is read here once: a later AppSettings::SetPrimaryUrl does not
// move the current address.
EndpointsState& State() {
    auto& state = engine::Runtime::Current().State<EndpointsState>();
    if (!state.seeded) {
        state.seeded = true;
        state.current = ApiEndpoints::Normalize(ApiEndpoints::PrimaryUrl());
    }
    return state;
}

bool Contains(const std::vector<std::string>& list, const std::string& url) {
    return std::find(list.begin(), list.end(), url) != list.end();
}

// The lower-case scheme of "scheme://host...", empty when there is none or
// no host follows it.
std::string SchemeOf(std::string_view url) {
    auto sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return {};
    std::string scheme;
    for (char c : url.substr(0, sep)) {
        // The character tests are undefined for negative values, which a plain char can hold,
        // hence the cast.
        auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
        scheme += engine::ToLower(c);
    }
    std::string_view rest = url.substr(sep + 3);
    if (rest.empty() || rest.front() == '/') return {};
    return scheme;
}

// Serves both routines: the refresh reads the list in the reply, the probe only looks at whether
// the request succeeded.
http::Request EndpointsRequest(const std::string& base, int timeoutSeconds) {
    return api::WithTimeout(http::Request::Get(api::JoinUrl(base, ApiEndpoints::EndpointsPath)), timeoutSeconds);
}

// Clears the refresh flag however the refresh routine ends, including when
// its object is destroyed while a request is out.
struct RefreshingFlag {
    EndpointsState* state;
    ~RefreshingFlag() { state->refreshing = false; }
};

}  // namespace

// ---- Changed ----

namespace {

// A subscriber's failure must not stop the address change.
engine::Event<std::string>::Handler Guarded(ApiEndpoints::ChangedNotification::Handler handler) {
    // An empty handler stays empty; wrapped, it would look callable and throw bad_function_call on
    // every raise.
    if (!handler) return {};
    return [handler = std::move(handler)](std::string url) {
        try {
            handler(url);
        } catch (...) {}
    };
}

}  // namespace

void ApiEndpoints::ChangedNotification::Add(Handler handler) { event_.Add(Guarded(std::move(handler))); }

engine::Subscription ApiEndpoints::ChangedNotification::Subscribe(Handler handler) {
    return event_.Subscribe(Guarded(std::move(handler)));
}

void ApiEndpoints::ChangedNotification::Raise(const std::string& url) { event_.Invoke(url); }

// ---- state ----

const std::string& ApiEndpoints::PrimaryUrl() { return AppSettings::PrimaryUrl(); }

std::vector<std::string> ApiEndpoints::SeedUrls() { return {Normalize(PrimaryUrl())}; }

ApiEndpoints* ApiEndpoints::Instance() { return engine::InstanceOf<ApiEndpoints>().get(); }

// The reference follows the live value, so code that waits between two reads must take a copy to
// notice a change, as ProbeRoutine does.
const std::string& ApiEndpoints::CurrentBaseUrl() { return State().current; }

ApiEndpoints::ChangedNotification& ApiEndpoints::Changed() { return State().changed; }

const std::vector<std::string>& ApiEndpoints::Candidates() { return State().candidates; }

std::string ApiEndpoints::Normalize(std::string_view url) {
    url = engine::Trim(url);
    // Blank text stays empty instead of becoming "/", which lets callers use empty() as the test
    // for "no address". Otherwise " host// " becomes "host/", so two spellings of one address
    // compare equal.
    if (url.empty()) return {};
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    std::string out(url);
    out += '/';
    return out;
}

// The first occurrence wins, so the order of the calls is the order of preference.
void ApiEndpoints::AddCandidate(std::vector<std::string>& list, std::string_view url) {
    std::string normalized = Normalize(url);
    if (normalized.empty() || Contains(list, normalized)) return;
    list.push_back(std::move(normalized));
}

// Returns a fresh list, which stays valid while the state changes under a waiting routine. With
// current B and candidates A, B and seed A the result is B, A.
std::vector<std::string> ApiEndpoints::CandidateOrder() {
    auto& state = State();
    std::vector<std::string> order;
    AddCandidate(order, state.current);
    for (const auto& url : state.candidates) AddCandidate(order, url);
    for (const auto& url : SeedUrls()) AddCandidate(order, url);
    return order;
}

void ApiEndpoints::SetCurrent(std::string_view url) {
    auto& state = State();
    std::string normalized = Normalize(url);
    // Without the equality test, setting the same address again would write the store and notify
    // subscribers for nothing.
    if (normalized.empty() || normalized == state.current) return;
    state.current = normalized;
    engine::Prefs::SetString(PrefsCurrent, state.current);
    // Stored beside the address so that Load can tell which back-end it was learned from.
    engine::Prefs::SetString(PrefsSeed, Normalize(PrimaryUrl()));
    engine::Prefs::Save();
    engine::Log("[API] active base -> " + state.current);
    // Raised last: a handler that reads CurrentBaseUrl or the store already finds the new address.
    state.changed.Raise(state.current);
}

// Newline is the separator Load splits on. An empty list is stored as empty text, which Load reads
// as no entries.
void ApiEndpoints::Save() {
    auto& state = State();
    std::string joined;
    for (const auto& url : state.candidates) {
        if (!joined.empty()) joined += '\n';
        joined += url;
    }
    engine::Prefs::SetString(PrefsList, joined);
    engine::Prefs::SetString(PrefsCurrent, state.current);
    engine::Prefs::SetString(PrefsSeed, Normalize(PrimaryUrl()));
    engine::Prefs::Save();
}

void ApiEndpoints::Load() {
    auto& state = State();
    const std::string seed = Normalize(PrimaryUrl());
    // Addresses learned from another back-end (the app was pointed elsewhere
    // since) would take the requests straight back there.
    const bool sameBackend =
        !engine::Prefs::HasKey(PrefsSeed) || Normalize(engine::Prefs::GetString(PrefsSeed)) == seed;
    // A missing seed key counts as the same back-end, so the cache is dropped only when a stored
    // seed differs from the present one.
    if (!sameBackend) {
        engine::Log("[API] back-end address is now " + seed + "; cached addresses of the previous one are dropped");
        engine::Prefs::DeleteKey(PrefsCurrent);
        engine::Prefs::DeleteKey(PrefsList);
        engine::Prefs::SetString(PrefsSeed, seed);
    }

    // The store can be edited outside the app: what it holds passes the
    // rule a served list does, with the seed as the list's server.
    auto usable = [&seed](const std::string& url) {
        // Empty text passes without a warning because AddCandidate drops it anyway.
        if (url.empty() || AcceptableMirror(url, seed)) return true;
        engine::LogWarning("[API] ignoring stored address " + url + ": only https or the seed's scheme is accepted");
        return false;
    };
    if (sameBackend) {
        std::string stored = Normalize(engine::Prefs::GetString(PrefsCurrent));
        // Assigned directly and not through SetCurrent, so loading neither rewrites the store nor
        // raises Changed.
        if (!stored.empty() && usable(stored)) state.current = stored;
    }
    state.candidates.clear();
    if (sameBackend) {
        std::string list = engine::Prefs::GetString(PrefsList);
        size_t start = 0;
        // For "a\nb" (size 3) the passes start at 0 and 2, and the next start, 4, ends the loop. A
        // trailing newline yields one empty entry, which is not added.
        while (start <= list.size() && !list.empty()) {
            size_t end = list.find('\n', start);
            if (end == std::string::npos) end = list.size();
            std::string entry = Normalize(std::string_view(list).substr(start, end - start));
            if (usable(entry)) AddCandidate(state.candidates, entry);
            start = end + 1;
        }
    }
    // The seed goes in last, so it stays reachable as a fallback even when the stored list lacks
    // it.
    for (const auto& url : SeedUrls()) AddCandidate(state.candidates, url);
    // Keeps the current address a member of the list, at the front when it was absent.
    if (!Contains(state.candidates, state.current)) state.candidates.insert(state.candidates.begin(), state.current);
}

bool ApiEndpoints::Rotate() {
    auto order = CandidateOrder();
    if (order.size() <= 1) return false;
    const std::string& current = CurrentBaseUrl();
    auto it = std::find(order.begin(), order.end(), current);
    long index = it == order.end() ? -1 : static_cast<long>(it - order.begin());
    const std::string next = order[static_cast<size_t>(index + 1) % order.size()];
    if (next == current) return false;
    SetCurrent(next);
    Save();
    return true;
}

// Text that does not parse and a reply without an "endpoints" array both give an empty result,
// which RefreshRoutine takes as a reason to ask the next address.
std::vector<std::string> ApiEndpoints::ParseList(std::string_view json) {
    std::vector<std::string> out;
    auto parsed = engine::json::Parse(json);
    if (!parsed.ok) {
        engine::LogWarning("[API] endpoint list parse failed: " + parsed.error);
        return out;
    }
    const auto& endpoints = parsed.value["endpoints"];
    if (!endpoints.IsArray()) return out;
    for (const auto& entry : endpoints.items()) {
        const std::string& url = entry["url"].AsString();
        if (!url.empty()) out.push_back(url);
    }
    return out;
}

bool ApiEndpoints::AcceptableMirror(std::string_view url, std::string_view servedBy) {
    // Trimmed already; a blank or control character inside could split a
    // request line or hide the real host.
    for (char c : url) {
        // Without the cast, bytes from 0x80 up could be negative and fall under the blank test
        // below.
        auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7F) return false;
    }
    std::string scheme = SchemeOf(url);
    // Must come before the comparison: two addresses without a scheme would otherwise match each
    // other as equal empty texts.
    if (scheme.empty()) return false;
    return scheme == "https" || scheme == SchemeOf(servedBy);
}

// ---- start-up and component ----

void ApiEndpoints::Bootstrap() {
    // A repeated call ends here, so it neither creates a second holder nor lets stored values
    // overwrite the address in use.
    if (Instance()) return;
    // Awake claims Instance and keeps the object across scene loads.
    engine::GameObject::Create("ApiEndpoints")->AddComponent<ApiEndpoints>();
    Load();
}

void ApiEndpoints::Awake() { engine::ClaimPersistentInstance(this); }

void ApiEndpoints::Start() {
    StartCoroutine(RefreshRoutine());
    InvokeRepeating("Probe", ProbeSeconds, ProbeSeconds, [this] { Probe(); });
}

void ApiEndpoints::Probe() { StartCoroutine(ProbeRoutine()); }

// Asks the addresses in turn and stops at the first that returns at least one acceptable entry.
// That address becomes current, even if an earlier one in the order was current before. When none
// does, list and current address stay as they were.
engine::Routine ApiEndpoints::RefreshRoutine() {
    EndpointsState* state = &State();
    if (state->refreshing) co_return;
    state->refreshing = true;
    // Declared only after the check above, so a second refresh that leaves early does not clear
    // the flag of the running one.
    RefreshingFlag flag{state};

    const std::vector<std::string> order = CandidateOrder();
    for (const std::string& base : order) {
        http::Response reply = co_await http::Send(EndpointsRequest(base, RequestTimeoutSeconds));
        if (!api::Succeeded(reply)) continue;

        std::vector<std::string> accepted;
        for (const std::string& url : ParseList(reply.body)) {
            std::string normalized = Normalize(url);
            if (normalized.empty()) continue;
            // The list can re-point every later request, tokens included.
            if (!AcceptableMirror(normalized, base)) {
                engine::LogWarning("[API] ignoring mirror " + normalized + " listed by " + base +
                                   ": only https or the list's own scheme is accepted");
                continue;
            }
            AddCandidate(accepted, normalized);
        }
        // A successful reply with nothing usable in it must not wipe the known list; the next
        // address is asked instead.
        if (accepted.empty()) continue;
        // The server that just answered is kept even if its own list leaves it out.
        if (!Contains(accepted, base)) accepted.insert(accepted.begin(), base);
        state->candidates = std::move(accepted);
        // The new list is in place before this call, so handlers of Changed see it. SetCurrent
        // does nothing when base is already current, which is why Save still has to follow to
        // store the list.
        SetCurrent(base);
        Save();
        engine::Log("[API] endpoint list refreshed from " + base + " (" + std::to_string(state->candidates.size()) +
                    " entries)");
        co_return;
    }
    engine::LogWarning("[API] no endpoint list reachable; keeping cached base " + state->current);
}

// Checks the current address and, if it fails, tries the others in order with a shorter time-out.
// With three known addresses a fully failed round waits at most about 8 + 5 + 5 = 18 seconds, well
// inside the 60-second schedule.
engine::Routine ApiEndpoints::ProbeRoutine() {
    const std::string probed = CurrentBaseUrl();
    http::Response reply = co_await http::Send(EndpointsRequest(probed, RequestTimeoutSeconds));
    if (api::Succeeded(reply)) co_return;
    // The address moved while this probe waited; the next probe checks the new one.
    if (CurrentBaseUrl() != probed) co_return;

    engine::LogWarning("[API] probe failed on " + probed + " (" + reply.error + "); looking for a working mirror.");
    const std::vector<std::string> order = CandidateOrder();
    for (const std::string& base : order) {
        // It has just failed, and CandidateOrder lists it first.
        if (base == probed) continue;
        http::Response mirror = co_await http::Send(EndpointsRequest(base, MirrorProbeTimeoutSeconds));
        // Checked after every wait: if a refresh, Rotate or SetCurrent chose another address
        // meanwhile, that choice stands and this result is dropped.
        if (CurrentBaseUrl() != probed) co_return;
        if (api::Succeeded(mirror)) {
            SetCurrent(base);
            Save();
            co_return;
        }
    }
    engine::LogError("[API] every endpoint failed; keeping " + CurrentBaseUrl());
}

}  // namespace orvistar
