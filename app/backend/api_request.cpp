/*
 * Builds and judges back-end calls through small helpers that share no state. The request helpers
 * take a request by value and return it changed, so they can be nested around one another before
 * sending. Succeeded and FailureText then read the reply, and PictureOf combines them with image
 * decoding. RefreshAndWait turns the callback of a token refresh into something a routine can
 * await.
 */
#include "app/backend/api_request.h"

#include <memory>
#include <string>

#include "app/backend/auth_session.h"
#include "app/backend/static_strings.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/render/image_io.h"

namespace orvistar::api {

// "host/" joined with "/api/x" gives "host/api/x". No slash is ever added, so a path without a
// leading one needs a base that ends in "/".
std::string JoinUrl(std::string_view base, std::string_view path) {
    std::string url(base);
    if (!path.empty() && path.front() == '/' && !url.empty() && url.back() == '/') url.pop_back();
    url.append(path);
    return url;
}

std::string Url(std::string_view path) { return JoinUrl(StaticStrings::baseURL(), path); }

// The token is read at this moment; a request built before a token refresh keeps the old one.
engine::http::Request WithBearer(engine::http::Request request) {
    return WithBearer(std::move(request), AuthSession::AccessToken());
}

engine::http::Request WithBearer(engine::http::Request request, std::string_view accessToken) {
    request.AddHeader("Authorization", "Bearer " + std::string(accessToken));
    return request;
}

engine::http::Request WithTimeout(engine::http::Request request, int seconds) {
    // Negative values are treated like 0.
    request.timeoutSeconds = seconds > 0 ? seconds : 0;
    return request;
}

std::string FailureText(const engine::http::Response& response) {
    if (!response.error.empty()) return response.error;
    if (response.status != 0) return "HTTP " + std::to_string(response.status);
    return std::string(engine::http::ToString(response.result));
}

std::shared_ptr<engine::Texture> PictureOf(const engine::http::Response& reply, std::string_view what,
                                           std::string_view failedPrefix) {
    if (!Succeeded(reply)) {
        engine::LogError(std::string(failedPrefix) + FailureText(reply));
        return nullptr;
    }
    std::string error;
    auto texture = engine::DecodeImage(std::string_view(reply.body), &error);
    if (!texture) engine::LogError(std::string(what) + " unreadable: " + error);
    return texture;
}

// A completed exchange can still carry an error status: 302 passes here, 404 does not.
bool Succeeded(const engine::http::Response& response) { return response.Succeeded() && response.status < 400; }

bool StatusSaysFalse(const engine::json::Value& reply) {
    const auto& status = reply["status"];
    if (!status.Exists() || status.IsNull()) return false;
    if (status.IsBool()) return !status.AsBool();
    if (status.IsString()) {
        // " False " and a blank text count as false, while the text "0" does not.
        const auto text = engine::Trim(status.AsString());
        return text.empty() || engine::EqualsIgnoreCase(text, "false");
    }
    return false;
}

engine::Routine RefreshAndWait(bool* refreshed) {
    // Shared with the callback, so a late answer still writes to live memory if this routine has
    // been destroyed while waiting.
    auto answered = std::make_shared<bool>(false);
    auto outcome = std::make_shared<bool>(false);
    auto done = [answered, outcome](bool ok) {
        *outcome = ok;
        *answered = true;
    };
    co_await AuthSession::RefreshNow(done);
    // RefreshNow may end before the callback has run. This wait has no time-out, and *refreshed is
    // written only after it, so the pointer must stay valid until then.
    if (!*answered) co_await engine::WaitUntil([answered] { return *answered; });
    *refreshed = *outcome;
}

}  // namespace orvistar::api
