/*
 * Moves a session from a back-end reply into the preferences store in two steps: ReadSessionGrant
 * picks the tokens and player fields out of the JSON, and WriteSession stores them. Several values
 * go under more than one key, and those copies have to stay equal. Country details missing from
 * the reply come from the caller's fallback, then from fixed defaults.
 */
#include "app/backend/session_handover.h"

#include "app/backend/auth_session.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

using engine::Prefs;

namespace {

std::string Trim(std::string_view text) { return std::string(engine::Trim(text)); }

std::string FirstOf(std::string a, const std::string& b, const char* last) {
    if (!a.empty()) return a;
    if (!b.empty()) return b;
    return last;
}

// Deleting on empty keeps an earlier player's e-mail or refresh token from surviving into the new
// session.
void SetOrDelete(std::string_view key, const std::string& value) {
    if (value.empty())
        Prefs::DeleteKey(key);
    else
        Prefs::SetString(key, value);
}

}  // namespace

SessionGrant ReadSessionGrant(const engine::json::Value& reply) {
    const auto& player = reply["player"];
    SessionGrant g;
    // A token sent as anything but text is a broken reply, not a token.
    if (reply["token"].IsString()) g.jwt = AuthSession::Str(reply, "token");
    g.pid = AuthSession::Str(player, "playerid");
    g.uname = AuthSession::Str(player, "username");
    g.email = AuthSession::Str(player, "useremail");
    g.countryCode = AuthSession::Str(player, "country_code");
    g.country = AuthSession::Str(player, "country");
    g.currency = AuthSession::Str(player, "currency");
    if (reply["refresh_token"].IsString()) g.refreshToken = AuthSession::Str(reply, "refresh_token");
    return g;
}

bool IsTrueFlag(const engine::json::Value& flag) { return flag.AsBool(false); }

bool WriteSession(const SessionGrant& g, const SessionCountry& fallback, SessionCountry* written) {
    // Checked before the first write, so a refused grant leaves the store and *written untouched.
    if (g.jwt.empty() || g.pid.empty()) return false;
    Prefs::SetString(AuthSession::LegacyAccessKey, g.jwt);
    Prefs::SetString(AuthSession::AccessKey, g.jwt);
    Prefs::SetString(AuthSession::PidKey, g.pid);
    SetOrDelete(AuthSession::RefreshKey, g.refreshToken);
    Prefs::SetString("N", g.uname);
    Prefs::SetString("g_name", g.uname);
    SetOrDelete("g_email", g.email);
    SetOrDelete("useremail", g.email);

    SessionCountry c;
    // Each field falls back on its own, so a code from the reply can meet a fallback currency. "
    // in " becomes "IN", and a blank text trims to empty and falls through; fallback values are
    // used as given.
    c.code = FirstOf(engine::ToUpper(Trim(g.countryCode)), fallback.code, "IN");
    c.name = FirstOf(Trim(g.country), fallback.name, "India");
    c.currency = FirstOf(engine::ToUpper(Trim(g.currency)), fallback.currency, "INR");
    for (std::string_view key : {"country_code", "COUNTRY_CODE", "CountryCode"}) Prefs::SetString(key, c.code);
    Prefs::SetString("country", c.name);
    Prefs::SetString("currency", c.currency);
    Prefs::Save();
    if (written) *written = c;
    return true;
}

}  // namespace orvistar
