#include "app/backend/auth_session.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

#include "app/backend/api_request.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/runtime.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"

namespace orvistar {
namespace http = engine::http;
namespace json = engine::json;
using engine::Prefs;

namespace {

// One caller of RefreshNow.
struct Waiter {
    std::function<void(bool)> done;
    engine::Ref<engine::Component> owner;  // the component its routine ran under
    bool delivered = false;
    bool stopped = false;  // its routine was stopped before the outcome
    bool outcome = false;  // held while its object is inactive
};
using WaiterList = std::vector<std::shared_ptr<Waiter>>;

// Owns the refresh request, on a persistent object of its own.
class AuthSessionRunner : public engine::Component {};

struct SessionState {
    bool refreshing = false;
    WaiterList waiters;
    // Outcomes of callers that were deactivated before the outcome came.
    WaiterList held;
    bool watchingHeld = false;
    engine::Ref<AuthSessionRunner> runner;
    std::function<int64_t()> utcNow;
};

SessionState& State() { return engine::Runtime::Current().State<SessionState>(); }

void CallSafely(const std::function<void(bool)>& done, bool ok) {
    if (!done) return;
    try {
        done(ok);
    } catch (const std::exception& e) {
        engine::LogWarning(std::string("[AuthSession] waiter error: ") + e.what());
    } catch (...) {
        engine::LogWarning("[AuthSession] waiter error: unknown exception");
    }
}

bool CallerGone(const Waiter& w) {
    return !w.owner || w.owner->isDestroying() || w.owner->gameObject()->isDestroying();
}
bool CallerActive(const Waiter& w) { return !CallerGone(w) && w.owner->gameObject()->activeInHierarchy(); }

void Call(Waiter& w, bool ok) {
    w.delivered = true;
    auto done = std::move(w.done);
    CallSafely(done, ok);
}

void WatchHeld();

// A caller whose routine still waits, or whose object is active, hears the
// outcome now; a deactivated one when its object is active again; a
// destroyed one never (its callback may reach into the dead object).
void Deliver(WaiterList waiters, bool ok) {
    for (auto& waiter : waiters) {
        if (waiter->delivered) continue;
        if (!waiter->stopped || CallerActive(*waiter)) {
            Call(*waiter, ok);
        } else if (CallerGone(*waiter)) {
            waiter->delivered = true;
            waiter->done = nullptr;
        } else {
            waiter->outcome = ok;
            State().held.push_back(waiter);
        }
    }
    WatchHeld();
}

// Ends the flight: the next RefreshNow sends a new request, and everyone who
// asked during this one gets its outcome.
void Finish(bool ok) {
    auto& state = State();
    state.refreshing = false;
    WaiterList waiters = std::move(state.waiters);
    state.waiters.clear();
    Deliver(std::move(waiters), ok);
}

// Held by a caller's routine: when the routine is stopped before the outcome
// arrives, its callback is dropped rather than called into a dead object.
struct WaiterTicket {
    std::shared_ptr<Waiter> waiter;
    ~WaiterTicket() {
        if (!waiter->delivered) waiter->stopped = true;
    }
};

// Held by the flight routine: should the runner be destroyed while the
// request is out, the flight still ends with a failure, so no caller waits
// for ever and later refreshes are not blocked. The callbacks run from the
// main-thread queue, outside the destruction that got us here.
struct FlightGuard {
    bool finished = false;
    ~FlightGuard() {
        if (finished) return;
        auto& state = State();
        state.refreshing = false;
        auto waiters = std::make_shared<WaiterList>(std::move(state.waiters));
        state.waiters.clear();
        engine::LogWarning("[AuthSession] Refresh interrupted");
        engine::Runtime::Current().mainThread().Post([waiters] { Deliver(std::move(*waiters), false); });
    }
};

void WriteIfPresent(const json::Value& node, std::string_view key, std::initializer_list<std::string_view> prefs) {
    std::string value = AuthSession::Str(node, key);
    if (value.empty()) return;
    for (auto pref : prefs) Prefs::SetString(pref, value);
}

// Reads the refresh reply and stores what it brings; true on success.
bool ApplyReply(const http::Response& reply) {
    if (!api::Succeeded(reply)) {
        engine::LogWarning("[AuthSession] Refresh HTTP " + std::to_string(reply.status) + ": " + reply.error);
        return false;
    }
    auto parsed = json::Parse(reply.body);
    const json::Value& root = parsed.value;
    // Tokens are identity: one sent as a number, a list or an object is a
    // broken reply, not a token to store.
    const json::Value& refresh = root["refresh_token"];
    const bool tokensAreText =
        root["token"].IsString() && (refresh.IsAbsent() || refresh.IsNull() || refresh.IsString());
    const bool ok = parsed.ok && root["status"].Exists() && root["status"].AsLooseBool() && tokensAreText &&
                    !AuthSession::Str(root, "token").empty();
    if (!ok) {
        engine::LogWarning("[AuthSession] Refresh rejected (HTTP " + std::to_string(reply.status) +
                           "): " + root["message"].AsString());
        return false;
    }
    AuthSession::SaveTokens(AuthSession::Str(root, "token"), AuthSession::Str(root, "refresh_token"));
    const json::Value& player = root["player"];
    if (player.Exists()) {
        WriteIfPresent(player, "playerid", {AuthSession::PidKey});
        WriteIfPresent(player, "username", {"N", "g_name"});
        WriteIfPresent(player, "useremail", {"g_email", "useremail"});
        WriteIfPresent(player, "country_code", {"country_code", "COUNTRY_CODE", "CountryCode"});
        WriteIfPresent(player, "country", {"country"});
        WriteIfPresent(player, "currency", {"currency"});
        Prefs::Save();
    }
    return true;
}

engine::Routine FlightRoutine(std::string refreshToken) {
    FlightGuard guard;
    auto request = http::Request::PostForm(api::Url(AuthSession::RefreshPath), {{"refresh_token", refreshToken}});
    request = api::WithTimeout(std::move(request), AuthSession::RefreshTimeoutSeconds);
    http::Response reply = co_await http::Send(std::move(request));
    const bool ok = ApplyReply(reply);
    guard.finished = true;
    Finish(ok);
}

AuthSessionRunner* Runner();

// Hands each held outcome over once its caller is active again.
engine::Routine HeldRoutine() {
    auto& state = State();
    while (!state.held.empty()) {
        co_await engine::NextFrame();
        WaiterList ready;
        std::erase_if(state.held, [&](const std::shared_ptr<Waiter>& w) {
            if (w->delivered) return true;
            if (CallerGone(*w)) {
                w->delivered = true;
                w->done = nullptr;
                return true;
            }
            if (!CallerActive(*w)) return false;
            ready.push_back(w);
            return true;
        });
        for (auto& w : ready) Call(*w, w->outcome);
    }
    state.watchingHeld = false;
}

void WatchHeld() {
    auto& state = State();
    if (state.held.empty() || state.watchingHeld) return;
    state.watchingHeld = static_cast<bool>(Runner()->StartCoroutine(HeldRoutine()));
}

AuthSessionRunner* Runner() {
    auto& state = State();
    if (!state.runner || state.runner->isDestroying() || state.runner->gameObject()->isDestroying() ||
        !state.runner->isActiveAndEnabled()) {
        auto* object = engine::GameObject::Create("AuthSessionRunner");
        engine::DontDestroyOnLoad(object);
        state.runner = object->AddComponent<AuthSessionRunner>();
    }
    return state.runner.get();
}

// Decodes standard Base64 whose length is a multiple of 4; false on any
// character outside the alphabet or misplaced padding.
bool DecodeBase64(std::string_view text, std::string& out) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (text.size() % 4 != 0) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        uint32_t group = 0;
        for (size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            int v;
            if (c == '=') {
                // Padding only at the end of the last group, at most two.
                if (!last || j < 2) return false;
                ++pad;
                v = 0;
            } else {
                if (pad > 0) return false;
                v = value(c);
                if (v < 0) return false;
            }
            group = (group << 6) | static_cast<uint32_t>(v);
        }
        out += static_cast<char>((group >> 16) & 0xFF);
        if (pad < 2) out += static_cast<char>((group >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(group & 0xFF);
    }
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string AuthSession::AccessToken() { return Prefs::GetString(AccessKey, ""); }

std::string AuthSession::RefreshToken() { return Prefs::GetString(RefreshKey, ""); }

void AuthSession::SaveTokens(std::string_view access, std::string_view refresh) {
    if (!access.empty()) {
        Prefs::SetString(AccessKey, access);
        Prefs::SetString(LegacyAccessKey, access);
    }
    if (!refresh.empty()) Prefs::SetString(RefreshKey, refresh);
    Prefs::Save();
}

void AuthSession::ClearSession() {
    for (std::string_view key : {AccessKey, LegacyAccessKey, PidKey, RefreshKey}) Prefs::DeleteKey(key);
    for (std::string_view key : {"COLYSEUS_RT_ROOM", "COLYSEUS_RT_TOKEN", "COLYSEUS_MATCH_ID", "COLYSEUS_MATCH_TICKET"})
        Prefs::DeleteKey(key);
    for (std::string_view key : {"MATCHMAKING_ACTIVE", "IN_MATCH", "RECONNECT_REQUESTED"}) Prefs::SetInt(key, 0);
    Prefs::Save();
}

std::string AuthSession::Str(const json::Value& node, std::string_view key) {
    const json::Value& value = node[key];
    if (value.IsAbsent() || value.IsNull()) return {};
    const std::string& text = value.AsString();
    if (text == "null") return {};
    return text;
}

bool AuthSession::IsExpired(std::string_view token, int marginSec) {
    if (token.empty()) return true;
    const size_t firstDot = token.find('.');
    if (firstDot == std::string_view::npos) return true;
    std::string_view section = token.substr(firstDot + 1);
    section = section.substr(0, section.find('.'));

    std::string payload(section);
    for (char& c : payload) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    switch (payload.size() % 4) {
        case 0: break;
        case 2: payload += "=="; break;
        case 3: payload += "="; break;
        default: return true;
    }
    std::string bytes;
    if (!DecodeBase64(payload, bytes)) return true;

    const size_t claim = bytes.find("\"exp\"");
    if (claim == std::string::npos) return false;
    const size_t colon = bytes.find(':', claim);
    if (colon == std::string::npos) return false;
    size_t i = colon + 1;
    while (i < bytes.size() && !IsDigit(bytes[i])) ++i;
    if (i == bytes.size()) return false;

    int64_t exp = 0;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    for (; i < bytes.size() && IsDigit(bytes[i]); ++i) {
        const int digit = bytes[i] - '0';
        if (exp > (kMax - digit) / 10) return true;  // beyond 64 bits
        exp = exp * 10 + digit;
    }
    // exp >= 0, so exp - marginSec overflows only for a negative margin near the top.
    if (marginSec < 0 && exp > kMax + marginSec) return false;
    return UtcNowSeconds() >= exp - marginSec;
}

engine::Routine AuthSession::RefreshIfNeeded(std::function<void(bool)> done) {
    const std::string token = AccessToken();
    if (token.empty() || IsExpired(token, RefreshMarginSeconds)) {
        co_await RefreshNow(std::move(done));
        co_return;
    }
    CallSafely(done, true);
}

engine::Routine AuthSession::RefreshNow(std::function<void(bool)> done) {
    engine::Component* owner = co_await engine::RoutineOwner{};
    auto& state = State();
    auto waiter = std::make_shared<Waiter>();
    waiter->done = std::move(done);
    waiter->owner = engine::Ref<engine::Component>(owner);
    state.waiters.push_back(waiter);
    WaiterTicket ticket{waiter};

    if (!state.refreshing) {
        state.refreshing = true;
        std::string refreshToken = RefreshToken();
        if (refreshToken.empty()) {
            Finish(false);
            co_return;
        }
        if (!Runner()->StartCoroutine(FlightRoutine(std::move(refreshToken)))) {
            Finish(false);
            co_return;
        }
    }
    // This routine ends once its outcome has been delivered.
    auto delivered = [waiter] { return waiter->delivered; };
    co_await engine::WaitUntil(delivered);
}

bool AuthSession::IsRefreshing() { return State().refreshing; }

int64_t AuthSession::UtcNowSeconds() {
    if (auto& now = State().utcNow) return now();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void AuthSession::SetUtcClock(std::function<int64_t()> now) { State().utcNow = std::move(now); }

}  // namespace orvistar
