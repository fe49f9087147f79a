#pragma once
// The payment gateway's token for the signed-in player, which the deposit
// and withdrawal requests carry as their bearer: the session is refreshed
// first when it is missing or near its end, then `body` (JSON) is posted to
// `url` with the session's access token. A granted token is stored in the
// preference "VANTRIX_ACCESS_TOKEN". The outcome is a value; the caller says
// what the player sees. Await it from a routine of the caller's component.
#include <string>

#include "engine/core/routine.h"
#include "engine/http/http.h"

namespace orvistar {

struct GatewayTokenResult {
    enum class Outcome {
        NoSession,  // no usable session, nothing sent
        Failed,  // no reply, or an HTTP error (reply holds it)
        Refused,  // a reply without a true "success"; message is its "message"
        Empty,  // granted without a token
        Granted,
    };
    Outcome outcome = Outcome::NoSession;
    std::string token;
    std::string message;
    engine::http::Response reply;
};

engine::Routine RequestGatewayToken(std::string url, std::string body, int timeoutSeconds, GatewayTokenResult* out);

}  // namespace orvistar
