#pragma once
// The player's session: the access token (a JSON Web Token sent as bearer of
// newer requests) and the refresh token that buys a new pair, kept in the
// preferences store; the expiry test; a single-flight refresh; and the
// clearing of the session.
//
// Refresh callers start RefreshNow or RefreshIfNeeded on a component of
// their own and act on `done`:
//
//   StartCoroutine(AuthSession::RefreshNow([self = Ref(this)](bool ok) { ... }));
//
// However many callers ask while a refresh is out, one request is sent and
// each caller's `done` is called once with its outcome, in the order they
// asked. The request itself runs on a persistent runner object, so it ends
// normally whatever happens to the callers' objects. A caller whose routine
// was stopped before the outcome still hears it: at once when its object is
// active, else in the first frame its object is active again. A caller whose
// object was destroyed is never called.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/routine.h"
#include "engine/json/json.h"

namespace orvistar {

class AuthSession {
public:
    static constexpr std::string_view AccessKey = "JWT";
    static constexpr std::string_view LegacyAccessKey = "token";
    static constexpr std::string_view RefreshKey = "REFRESH";
    static constexpr std::string_view PidKey = "PID";

    static constexpr std::string_view RefreshPath = "api/auth/refresh";
    static constexpr int RefreshTimeoutSeconds = 10;
    // RefreshIfNeeded refreshes a token that expires within this margin.
    static constexpr int RefreshMarginSeconds = 120;

    // The stored access token ("JWT"), or "".
    static std::string AccessToken();
    // The stored refresh token ("REFRESH"), or "".
    static std::string RefreshToken();
    // Stores the non-empty ones ("JWT" and "token" for the access token) and
    // saves the store.
    static void SaveTokens(std::string_view access, std::string_view refresh);
    // Deletes the tokens, the player id and the room-server session, resets
    // the relay match flags and saves. Name, e-mail and country keys stay.
    static void ClearSession();

    // Text of node[key]; "" when the node or key is missing or the value is
    // null, empty or the text "null".
    static std::string Str(const engine::json::Value& node, std::string_view key);

    // True when the token's "exp" claim is at most marginSec seconds away
    // (or past), and for a token whose payload cannot be read. A payload
    // without an "exp" claim never expires.
    static bool IsExpired(std::string_view token, int marginSec);

    // Refreshes when the access token is missing or expires within 120 s;
    // otherwise calls done(true) at once.
    static engine::Routine RefreshIfNeeded(std::function<void(bool)> done);
    // Refreshes now (single flight) and calls done(ok) once.
    static engine::Routine RefreshNow(std::function<void(bool)> done);
    // A refresh request is out.
    static bool IsRefreshing();

    // Current UTC time in whole seconds since the Unix epoch; the system
    // clock unless replaced (tests pin it).
    static int64_t UtcNowSeconds();
    static void SetUtcClock(std::function<int64_t()> now);
};

}  // namespace orvistar
