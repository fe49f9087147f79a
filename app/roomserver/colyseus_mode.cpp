/*
 * Decides which room server endpoint the client uses and keeps the choice in the current Runtime's
 * state. The first ServerUrl call settles it from the environment or the default, unless
 * SetServerUrl came earlier; both ways in go through the same acceptance test.
 */
#include "app/roomserver/colyseus_mode.h"

#include <cstddef>
#include <cstdlib>
#include <optional>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"

namespace orvistar {

namespace {

// Empty until the endpoint has been settled.
struct ServerUrlSetting {
    std::optional<std::string> url;
};

}  // namespace

bool ColyseusMode::IsSecureWebSocketUrl(std::string_view url) {
    constexpr std::string_view scheme = "wss://";
    if (!engine::StartsWithIgnoreCase(url, scheme)) return false;
    const std::string_view rest = url.substr(scheme.size());
    if (rest.empty() || rest.front() == '/' || rest.front() == ':') return false;  // no host
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

bool ColyseusMode::IsAcceptedServerUrl(std::string_view url) {
    if (IsSecureWebSocketUrl(url)) return true;
    constexpr std::string_view scheme = "ws://";
    if (!engine::StartsWithIgnoreCase(url, scheme)) return false;
    const std::string_view rest = url.substr(scheme.size());
    for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
        if (!engine::StartsWithIgnoreCase(rest, host)) continue;
        const std::string_view after = rest.substr(host.size());
        if (!after.empty() && after.front() != ':' && after.front() != '/') continue;
        for (char c : after)
            if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
        return true;
    }
    return false;
}

const std::string& ColyseusMode::ServerUrl() {
    auto& setting = engine::Runtime::Current().State<ServerUrlSetting>();
    if (!setting.url) {
        std::string url = kDefaultServerUrl;
        // A variable that is set but empty counts as unset and gives no warning.
        if (const char* env = std::getenv(kServerUrlEnv); env && *env) {
            if (IsAcceptedServerUrl(env)) {
                url = env;
            } else {
                engine::LogWarning(std::string("[COLYSEUS] ") + kServerUrlEnv +
                                   " is not a wss:// address; using the built-in endpoint.");
            }
        }
        setting.url = std::move(url);
    }
    return *setting.url;
}

bool ColyseusMode::SetServerUrl(std::string_view url) {
    if (!IsAcceptedServerUrl(url)) {
        engine::LogWarning("[COLYSEUS] room server endpoint refused: not a wss:// address.");
        return false;
    }
    engine::Runtime::Current().State<ServerUrlSetting>().url = std::string(url);
    return true;
}

}  // namespace orvistar
