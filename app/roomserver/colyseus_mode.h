#pragma once
// Settings of the room server: its endpoint and the preference keys that
// carry a room-server session across scenes and restarts.
#include <string>
#include <string_view>

namespace orvistar {

class ColyseusMode {
public:
    // Environment variable that overrides the built-in endpoint.
    static constexpr const char* kServerUrlEnv = "ORVISTAR_ROOM_SERVER_URL";
    static constexpr const char* kDefaultServerUrl = "wss://localhost:2567";

    // The endpoint: the value set by SetServerUrl, else the environment
    // variable, else the built-in default. Read once per run; a value that is
    // not a secure WebSocket address is refused with a warning, because the
    // join options carry the player's access token. A plain ws:// address is
    // taken for this machine only (a local server never leaves it).
    static const std::string& ServerUrl();
    // False, leaving the endpoint unchanged, when `url` is not accepted.
    static bool SetServerUrl(std::string_view url);
    static bool IsSecureWebSocketUrl(std::string_view url);
    // wss:// anywhere, or ws:// to 127.0.0.1, localhost or [::1].
    static bool IsAcceptedServerUrl(std::string_view url);

    static constexpr const char* PrefsMatchTicket = "COLYSEUS_MATCH_TICKET";
    static constexpr const char* PrefsMatchId = "COLYSEUS_MATCH_ID";
    static constexpr const char* PrefsReconnectRoom = "COLYSEUS_RT_ROOM";
    static constexpr const char* PrefsReconnectToken = "COLYSEUS_RT_TOKEN";
    // The Idempotency-Key of an entry charge that may have been taken and
    // has not yet led to a match, and the table it was for.
    static constexpr const char* PrefsChargeKey = "COLYSEUS_CHARGE_KEY";
    static constexpr const char* PrefsChargeFor = "COLYSEUS_CHARGE_FOR";
};

}  // namespace orvistar
