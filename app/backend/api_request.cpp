#include "app/backend/api_request.h"

#include "app/backend/auth_session.h"
#include "app/backend/static_strings.h"

namespace orvistar::api {

std::string JoinUrl(std::string_view base, std::string_view path) {
    std::string url(base);
    if (!path.empty() && path.front() == '/' && !url.empty() && url.back() == '/') url.pop_back();
    url.append(path);
    return url;
}

std::string Url(std::string_view path) { return JoinUrl(StaticStrings::baseURL(), path); }

engine::http::Request WithBearer(engine::http::Request request) {
    return WithBearer(std::move(request), AuthSession::AccessToken());
}

engine::http::Request WithBearer(engine::http::Request request, std::string_view accessToken) {
    request.AddHeader("Authorization", "Bearer " + std::string(accessToken));
    return request;
}

engine::http::Request WithTimeout(engine::http::Request request, int seconds) {
    request.timeoutSeconds = seconds > 0 ? seconds : 0;
    return request;
}

bool Succeeded(const engine::http::Response& response) {
    return response.Succeeded() && response.status < 400;
}

}  // namespace orvistar::api
