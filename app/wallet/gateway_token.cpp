/*
 * Exchanges the signed-in session for a gateway token in two awaited steps, a session refresh and
 * then a POST, and records how far it got in the caller's result. Each exit sets an outcome before
 * it leaves, so the caller can switch on that value alone. The result is written through a pointer
 * after both waits, so it must outlive the routine.
 */
#include "app/wallet/gateway_token.h"

#include <memory>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/auth_session.h"
#include "app/wallet/deposit_support.h"
#include "engine/core/log.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using Outcome = GatewayTokenResult::Outcome;

engine::Routine RequestGatewayToken(std::string url, std::string body, int timeoutSeconds, GatewayTokenResult* out) {
    // The flag is shared so that the callback, wherever it is copied, writes the same bool the
    // routine reads after the wait.
    auto refreshed = std::make_shared<bool>(false);
    auto done = [refreshed](bool ok) { *refreshed = ok; };
    co_await AuthSession::RefreshIfNeeded(done);
    // Read after the refresh, which may have replaced the token.
    const std::string access = AuthSession::AccessToken();
    if (!*refreshed || access.empty()) {
        engine::Log("CreateVantrixToken: no valid session; sign in again.");
        out->outcome = Outcome::NoSession;
        co_return;
    }
    auto request = api::WithTimeout(http::Request::PostJson(std::move(url), std::move(body)), timeoutSeconds);
    request.AddHeader("Authorization", "Bearer " + access);
    // Stored before it is judged, so the caller can read the status and body for the outcomes that
    // follow a send.
    out->reply = co_await http::Send(std::move(request));
    const http::Response& reply = out->reply;
    if (!api::Succeeded(reply)) {
        engine::LogWarning("CreateVantrixToken error: " + deposit::ErrorText(reply) + " (HTTP " +
                           std::to_string(reply.status) + ")");
        out->outcome = Outcome::Failed;
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    if (!parsed.ok || !deposit::IsTrue(parsed.value["success"])) {
        engine::LogWarning("CreateVantrixToken failed (HTTP " + std::to_string(reply.status) + ")");
        out->outcome = Outcome::Refused;
        out->message = AuthSession::Str(parsed.value, "message");
        co_return;
    }
    out->token = AuthSession::Str(parsed.value, "access_token");
    if (out->token.empty()) {
        out->outcome = Outcome::Empty;
        co_return;
    }
    engine::Prefs::SetString("VANTRIX_ACCESS_TOKEN", out->token);
    engine::Prefs::Save();
    out->outcome = Outcome::Granted;
}

}  // namespace orvistar
