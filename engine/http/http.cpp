/*
 * Holds what HTTP clients share: building requests, shaping replies, URL helpers and the choice of
 * client for each runtime. The client and its RuntimeLink live in a state object kept by the
 * current Runtime, and both are created on first use. CurrentClient falls back to a CurlClient
 * unless SetClient has installed another. MakeReply and TooLargeReply decide how a status becomes
 * a result, so a client that uses them reports errors in the same form.
 */
#include "engine/http/http.h"

#include <atomic>
#include <cctype>

#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/curl_client.h"
#include "engine/http/runtime_link.h"

namespace engine::http {
namespace {

// Per-runtime HTTP state: the client and the link its requests post through.
struct HttpState {
    // Shared ownership lets a client hold the link beyond this state's life; after Detach it must
    // expect to find no runtime there.
    std::shared_ptr<RuntimeLink> link;
    std::unique_ptr<Client> client;

    ~HttpState() {
        // Cut the link first so a client shutting down posts nothing into a
        // runtime that will never drain again.
        if (link) link->Detach();
        client.reset();
    }
};

// Works on the runtime that is current at the time of the call, so each runtime gets its own link
// and client.
HttpState& CurrentState() {
    Runtime& runtime = Runtime::Current();
    auto& state = runtime.State<HttpState>();
    if (!state.link) state.link = std::make_shared<RuntimeLink>(&runtime);
    return state;
}

// Returns the first match, ignoring case. A missing header and an empty one both give an empty
// string.
std::string FindHeader(const Fields& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (EqualsIgnoreCase(key, name)) return value;
    return {};
}

// Null means no phrase is known, and MakeReply then ends the line after the number.
const char* ReasonPhrase(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return nullptr;
    }
}

}  // namespace

std::shared_ptr<RuntimeLink> CurrentRuntimeLink() { return CurrentState().link; }

// One atomic counter serves the whole process, so ids stay distinct across clients, runtimes and
// threads. Counting starts at 1.
RequestId NextRequestId() {
    static std::atomic<RequestId> next{1};
    return next++;
}

Request Request::Get(std::string url) {
    Request r;
    r.url = std::move(url);
    return r;
}

Request Request::PostForm(std::string url, Fields fields) {
    Request r;
    r.method = "POST";
    r.url = std::move(url);
    // Set even when fields is empty, so the request still counts as a form.
    r.hasForm = true;
    r.form = std::move(fields);
    return r;
}

Request Request::PostJson(std::string url, std::string json) {
    Request r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = std::move(json);
    r.contentType = "application/json";
    return r;
}

Request& Request::AddHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// Marks the request as a form but leaves its method alone; a request from Get keeps the method it
// had.
Request& Request::AddField(std::string name, std::string value) {
    hasForm = true;
    form.emplace_back(std::move(name), std::move(value));
    return *this;
}

// Fields keep their order and repeated names are all written. The fields a = "1 2" and b = "&"
// give "a=1%202&b=%26", with a space as %20 and not as "+".
std::string Request::EncodedForm() const {
    std::string out;
    for (const auto& [name, value] : form) {
        if (!out.empty()) out += '&';
        out += UrlEncode(name);
        out += '=';
        out += UrlEncode(value);
    }
    return out;
}

std::string Request::Header(std::string_view name) const { return FindHeader(headers, name); }

// Names are case-sensitive here, unlike headers. Plain form fields are searched before multipart
// ones, and nullopt tells a missing field from an empty one.
std::optional<std::string> Request::Field(std::string_view name) const {
    for (const auto& [key, value] : form)
        if (key == name) return value;
    for (const auto& [key, value] : multipartFields)
        if (key == name) return value;
    return std::nullopt;
}

std::string Request::Path() const { return UrlPath(url); }

std::string Response::Header(std::string_view name) const { return FindHeader(headers, name); }

const char* ToString(Response::Result result) {
    switch (result) {
        case Response::Result::InProgress: return "InProgress";
        case Response::Result::Success: return "Success";
        case Response::Result::ConnectionError: return "ConnectionError";
        case Response::Result::ProtocolError: return "ProtocolError";
        case Response::Result::DataProcessingError: return "DataProcessingError";
    }
    // Reached only by a value outside the enum. With no default case above, compilers can warn
    // when a new result is not handled.
    return "?";
}

// Any status below 400 counts as Success, redirects included. Error replies keep their body and
// headers. Without a status line, 404 gives "HTTP/1.1 404 Not Found", while 418, which has no
// phrase here, gives "HTTP/1.1 418".
Response MakeReply(long status, std::string body, Fields headers, std::string statusLine) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    if (status >= 400) {
        r.result = Response::Result::ProtocolError;
        if (statusLine.empty()) {
            statusLine = "HTTP/1.1 " + std::to_string(status);
            if (const char* reason = ReasonPhrase(status)) statusLine += std::string(" ") + reason;
        }
        r.error = std::move(statusLine);
    } else {
        r.result = Response::Result::Success;
    }
    return r;
}

// Counts as a ProtocolError even when the status is 200, and carries neither body nor headers.
Response TooLargeReply(long status) {
    Response r;
    r.result = Response::Result::ProtocolError;
    r.status = status;
    r.error = "Reply too large";
    return r;
}

// Zero and negative values both select the default.
int EffectiveTimeoutSeconds(const Request& request) {
    return request.timeoutSeconds > 0 ? request.timeoutSeconds : kDefaultTimeoutSeconds;
}

// The reference is good only until SetClient replaces the client or the runtime's state goes away,
// so fetch it anew rather than storing it.
Client& CurrentClient() {
    auto& state = CurrentState();
    if (!state.client) state.client = std::make_unique<CurlClient>();
    return *state.client;
}

// Passing null removes the current client, and the next CurrentClient call builds a CurlClient.
void SetClient(std::unique_ptr<Client> client) {
    auto& state = CurrentState();
    // The old client may still post completions ("Request aborted") while
    // being destroyed; swap first so callbacks already see the new one.
    std::swap(state.client, client);
    client.reset();
}

// Meant for single names or values, not whole URLs, since "/" becomes %2F and ":" becomes %3A.
// Text is encoded byte by byte, so the two UTF-8 bytes C3 A9 become "%C3%A9".
std::string UrlEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // A plain char may be negative, which std::isalnum does not accept and which would make
        // the shift below index outside the table.
        auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string EscapeQuery(std::string_view value) { return UrlEncode(value); }

std::string UrlPath(std::string_view url) {
    if (auto hash = url.find('#'); hash != std::string_view::npos) url = url.substr(0, hash);
    if (auto query = url.find('?'); query != std::string_view::npos) url = url.substr(0, query);
    if (auto scheme = url.find("://"); scheme != std::string_view::npos) {
        url = url.substr(scheme + 3);
        auto slash = url.find('/');
        // A URL with only a host leaves nothing here and ends up as "/" below.
        url = slash == std::string_view::npos ? std::string_view{} : url.substr(slash);
    }
    if (url.empty()) return "/";
    if (url.front() != '/') return "/" + std::string(url);
    return std::string(url);
}

}  // namespace engine::http
