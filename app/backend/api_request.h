#pragma once
// The conventions every back-end call follows, so no call spells them out
// again:
//
//   auto request = api::WithTimeout(api::WithBearer(
//       http::Request::PostForm(api::Url("api/player/notices"), {{"playerid", pid}})), 10);
//   http::Response reply = co_await http::Send(std::move(request));
//   if (!api::Succeeded(reply)) ...   // reply.status and reply.body are still there
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/routine.h"
#include "engine/http/http.h"
#include "engine/json/json.h"

namespace engine {
class Texture;
}

namespace orvistar::api {

// `path` appended to `base`: directly when it has no leading "/", else after
// dropping the base's trailing "/". A query may follow the path.
std::string JoinUrl(std::string_view base, std::string_view path);
// JoinUrl on the current back-end base address (StaticStrings::baseURL()).
std::string Url(std::string_view path);

// Adds "Authorization: Bearer <token>" with the stored access token.
engine::http::Request WithBearer(engine::http::Request request);
engine::http::Request WithBearer(engine::http::Request request, std::string_view accessToken);
// A time-out in whole seconds on this request; 0 takes the client's default
// (http::kDefaultTimeoutSeconds).
engine::http::Request WithTimeout(engine::http::Request request, int seconds);

// Completed without a connection error and with a status below 400.
bool Succeeded(const engine::http::Response& response);
// What went wrong, for the log: the client's error text, else the HTTP
// status, else the result's name.
std::string FailureText(const engine::http::Response& response);

// The picture a reply carries; null, with one error logged, when the request
// failed (`failedPrefix` before FailureText) or the bytes are no picture
// ("<what> unreadable: " and why).
std::shared_ptr<engine::Texture> PictureOf(const engine::http::Response& reply, std::string_view what,
                                           std::string_view failedPrefix = {});

// A reply's "status" present and false: a JSON false, "false" in any letter
// case, or an empty text. JSON null counts as absent, a number as true.
bool StatusSaysFalse(const engine::json::Value& reply);

// Runs AuthSession::RefreshNow and ends once it has answered; *refreshed
// holds the outcome. Await it from a routine of the caller's component.
engine::Routine RefreshAndWait(bool* refreshed);

}  // namespace orvistar::api
