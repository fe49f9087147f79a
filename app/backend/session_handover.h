#pragma once
// What a successful sign-in hands to the rest of the app: the tokens and the
// player's fields, read from a sign-in reply and written to the session
// keys of the preferences store. Both sign-in screens use it.
//
// A grant without an access token or a player id is no session: nothing is
// written. Every field of the previous player is replaced, so a second
// player signing in on the device inherits nothing of the first (an absent
// e-mail or refresh token deletes the stored one).
#include <string>
#include <string_view>

#include "engine/json/json.h"

namespace orvistar {

struct SessionGrant {
    std::string jwt, pid, uname, email, countryCode, country, currency, refreshToken;
};

// The values written for the player's country, after the fallbacks.
struct SessionCountry {
    std::string code, name, currency;
};

// "token" and "refresh_token" at the top level, the player's fields from
// the nested "player"; missing keys, null and "null" read as "".
SessionGrant ReadSessionGrant(const engine::json::Value& reply);

// A success flag of a reply: JSON true, a non-zero number, or the text
// "true" or "1" (any letter case). 0, "failed", "0", "", null and absent
// are not success.
bool IsTrueFlag(const engine::json::Value& flag);

// Writes "token", "JWT", "PID", "REFRESH", "N", "g_name", "g_email",
// "useremail", the three country-code keys, "country" and "currency" and
// saves the store. The country fields fall back to `fallback` and then to
// India. False, and nothing written, without a token or a player id.
bool WriteSession(const SessionGrant& grant, const SessionCountry& fallback, SessionCountry* written = nullptr);

}  // namespace orvistar
