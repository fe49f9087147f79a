#pragma once
// HTTP requests and replies, and the client the app sends them through.
// Every client hands its replies to the main thread; the app's client is
// libcurl (CurlClient), tests swap in FakeClient.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/strings.h"

namespace engine::http {

using Fields = std::vector<std::pair<std::string, std::string>>;
using RequestId = std::uint64_t;  // 0 is never a valid id

// A request that sets no time-out of its own ends after this long, so no
// request waits for ever on a server that never answers.
inline constexpr int kDefaultTimeoutSeconds = 90;
// The largest reply body a request takes unless it allows more: enough for
// any API reply. Content downloads set caps of their own.
inline constexpr std::int64_t kDefaultMaxReplyBytes = std::int64_t{1} << 20;

struct FilePart {
    std::string fieldName;
    std::string fileName;
    std::string contentType;
    std::string bytes;
};

struct Request {
    std::string method = "GET";
    std::string url;
    Fields headers;  // sent in this order

    // A URL-encoded form, fields in order. An empty form still posts an
    // empty form body, which is why it is flagged apart from `form`.
    bool hasForm = false;
    Fields form;

    // A multipart body: text fields first, then the file part if any.
    Fields multipartFields;
    std::optional<FilePart> file;

    // A raw body with its content type (e.g. JSON).
    std::optional<std::string> body;
    std::string contentType;

    int timeoutSeconds = 0;  // whole seconds; 0 takes kDefaultTimeoutSeconds
    // Off: a 3xx reply is handed over as it came (with its Location header),
    // for callers that walk a page's redirects themselves.
    bool followRedirects = true;
    // A longer reply body (in memory or to the file) fails as ProtocolError
    // "Reply too large" and is never handed over.
    std::int64_t maxReplyBytes = kDefaultMaxReplyBytes;

    // When set, a successful reply body goes to this file instead of `body`.
    std::optional<std::filesystem::path> downloadPath;
    // Download progress 0..1, negative while the total is unknown. Runs on
    // the main thread.
    std::function<void(double)> onProgress;

    static Request Get(std::string url);
    static Request PostForm(std::string url, Fields fields = {});
    static Request PostJson(std::string url, std::string json);

    Request& AddHeader(std::string name, std::string value);
    Request& AddField(std::string name, std::string value);  // makes this a form

    bool IsMultipart() const { return file.has_value() || !multipartFields.empty(); }
    // Which body is sent: multipart, else the form, else the raw body.
    bool HasBody() const { return IsMultipart() || hasForm || body.has_value(); }
    // The form as sent: name=value pairs joined with '&', both URL-encoded.
    std::string EncodedForm() const;

    // Case-insensitive header look-up; empty when absent.
    std::string Header(std::string_view name) const;
    // The value of a form or multipart text field.
    std::optional<std::string> Field(std::string_view name) const;
    // The URL path, without scheme, host, query or fragment ("/" when empty).
    std::string Path() const;
};

struct Response {
    enum class Result { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

    Result result = Result::InProgress;
    long status = 0;  // 0 when no reply came
    std::string body;  // kept on error statuses too
    std::string error;  // transport's description; the status line on 4xx/5xx
    Fields headers;  // of the final reply, in arrival order

    // Case-insensitive; the first header of that name, empty when absent.
    std::string Header(std::string_view name) const;
    bool Succeeded() const { return result == Result::Success; }
};

const char* ToString(Response::Result result);

// The result for a reply that came through: Success below 400, else
// ProtocolError with the status line as error text.
Response MakeReply(long status, std::string body, Fields headers = {}, std::string statusLine = {});
// A reply over the request's size cap: ProtocolError, no body.
Response TooLargeReply(long status);
// The time-out a client applies: the request's own, else the default.
int EffectiveTimeoutSeconds(const Request& request);

class Client {
public:
    virtual ~Client() = default;
    // Starts a request. onDone runs exactly once, on the main thread through
    // the main-thread queue (or a frame hook for fakes), never inside Send,
    // unless the request is cancelled first. Call on the main thread.
    virtual RequestId Send(Request request, std::function<void(Response)> onDone) = 0;
    // After this, onDone of that request never runs. Unknown or finished ids
    // are ignored.
    virtual void Cancel(RequestId id) = 0;
};

// The current runtime's client; a CurlClient is made on first use when none
// was set. SetClient(nullptr) goes back to that default.
Client& CurrentClient();
void SetClient(std::unique_ptr<Client> client);

// RFC 3986: unreserved characters kept, every other byte as %XX.
std::string UrlEncode(std::string_view text);
// Escaping of one value of a URL query ("@" as %40, blank as %20).
std::string EscapeQuery(std::string_view value);
// The path part of a URL, as Request::Path.
std::string UrlPath(std::string_view url);

}  // namespace engine::http
