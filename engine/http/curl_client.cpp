/*
 * Runs HTTP requests on one worker thread that drives a libcurl multi handle, while callbacks stay
 * with the thread that sends. Send stores the callbacks in the registry, queues a job under the
 * mutex and wakes the worker, which turns it into a Transfer and posts progress and the reply back
 * through the job's RuntimeLink. A registry entry is what makes a request live: Cancel erases it,
 * and whatever is still queued for that id then does nothing. The destructor stops the worker
 * before it releases the multi handle.
 */
#include "engine/http/curl_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "engine/core/strings.h"
#include "engine/http/runtime_link.h"

namespace engine::http {
namespace {

using Result = Response::Result;

struct Callbacks {
    std::function<void(Response)> onDone;
    std::function<void(double)> onProgress;
};
// Touched only on the main thread; shared so that completions still queued
// after the client is gone find their (cancelled or live) entry.
using Registry = std::unordered_map<RequestId, Callbacks>;

struct Job {
    RequestId id = 0;
    Request request;  // without its progress callback, which stays on the main thread
    bool wantsProgress = false;
    // Taken when the request is sent, so the reply goes back to the runtime that asked for it.
    std::shared_ptr<RuntimeLink> link;
};

void PostDone(const std::shared_ptr<RuntimeLink>& link, const std::shared_ptr<Registry>& registry, RequestId id,
              Response response) {
    // The task owns the response and a share of the registry, so it depends on neither the
    // Transfer nor the client. The lookup waits until the task runs, which lets a later Cancel
    // still win.
    link->Post([registry, id, response = std::move(response)]() mutable {
        auto it = registry->find(id);
        if (it == registry->end()) return;  // cancelled
        // Moved out and erased before the call: the callback may send or cancel requests, which
        // changes the map, and cancelling its own id then finds nothing.
        auto onDone = std::move(it->second.onDone);
        registry->erase(it);
        if (onDone) onDone(std::move(response));
    });
}

Response Failure(Result result, std::string error) {
    Response r;
    r.result = result;
    r.error = std::move(error);
    return r;
}

std::string Describe(CURLcode code, const char* errorBuffer) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return "Request timeout";
        case CURLE_COULDNT_CONNECT: return "Cannot connect to destination host";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return "Cannot resolve destination host";
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM: return "Unable to complete SSL connection";
        case CURLE_URL_MALFORMAT: return "Malformed URL";
        case CURLE_UNSUPPORTED_PROTOCOL: return "Unsupported protocol";
        case CURLE_TOO_MANY_REDIRECTS: return "Redirect limit exceeded";
        case CURLE_GOT_NOTHING: return "Empty reply from server";
        default: break;
    }
    // Other codes use the detail libcurl wrote for this transfer, if there is one, and otherwise
    // its general text for the code.
    if (errorBuffer && *errorBuffer) return errorBuffer;
    return curl_easy_strerror(code);
}

bool ValidHeaderName(std::string_view name) {
    if (name.empty()) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // With a signed char, bytes from 0x80 up would be negative and fall under the `<= ' '`
        // test; as unsigned they pass, while control characters, space, colon and DEL are refused.
        auto u = static_cast<unsigned char>(c);
        return u <= ' ' || u == ':' || u == 0x7F;
    });
}

bool ValidHeaderValue(std::string_view value) {
    // The length 3 is given because the view would otherwise end at the NUL and search for CR and
    // LF only.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void GlobalInit() {
    static std::once_flag once;
    // libcurl's global set-up runs once per process, however many clients are made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One transfer in flight; owned and touched by the worker thread only.
struct Transfer {
    RequestId id = 0;
    std::shared_ptr<RuntimeLink> link;
    std::shared_ptr<Registry> registry;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    // libcurl keeps a pointer to this text instead of copying it, so it has to stay unchanged here
    // until the easy handle is gone.
    std::string requestBody;
    Response response;
    std::string statusLine;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    bool wantsProgress = false;
    double lastProgress = -2.0;  // below every real value: nothing posted yet

    // Downloads go to "<path>.part" and are renamed into place only when
    // complete, so a failed download never leaves a truncated file behind.
    std::filesystem::path downloadPath;
    // Set only while a ".part" file of this transfer may exist; the destructor removes that file.
    std::filesystem::path partPath;
    std::FILE* file = nullptr;
    // The choice between file and memory is made once, so a body is never split between the two.
    bool bodyRouted = false;  // decided on the first body bytes
    bool bodyToFile = false;
    bool writeFailed = false;
    std::int64_t maxBytes = kDefaultMaxReplyBytes;
    std::int64_t receivedBytes = 0;
    bool tooLarge = false;

    ~Transfer() {
        // The easy handle goes first because it still refers to the header list, the mime parts
        // and the buffers here. The file is closed before it is removed, so a cancelled or failed
        // download cleans up after itself.
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
        if (mime) curl_mime_free(mime);
        if (file) std::fclose(file);
        if (!partPath.empty()) {
            std::error_code ec;
            std::filesystem::remove(partPath, ec);
        }
    }

    void PostProgress(double fraction) {
        lastProgress = fraction;
        // Id, registry and fraction are copied into the task, since the Transfer may be destroyed
        // before it runs.
        link->Post([registry = registry, id = id, fraction] {
            auto it = registry->find(id);
            if (it == registry->end() || !it->second.onProgress) return;
            auto onProgress = it->second.onProgress;  // the callback may cancel its own request
            onProgress(fraction);
        });
    }
};

// Any return other than `length` makes libcurl end the transfer with a write error. The flags set
// beforehand let Finish tell a reply over the cap from a failed disk write.
size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t length = size * count;
    if (!t->bodyRouted) {
        // An error reply's body is kept in memory for the caller, not saved
        // as the downloaded file.
        long status = 0;
        // The status is known by now, as a reply's headers come before its body.
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->bodyToFile = t->file && status < 400;
        t->bodyRouted = true;
    }
    // Compared with the room left, so the running total cannot overflow: with a cap of 100 and 90
    // received, 10 more bytes pass and 11 end the transfer.
    if (static_cast<std::int64_t>(length) > t->maxBytes - t->receivedBytes) {
        t->tooLarge = true;
        return 0;  // ends the transfer
    }
    t->receivedBytes += static_cast<std::int64_t>(length);
    if (t->bodyToFile) {
        if (std::fwrite(data, 1, length, t->file) != length) {
            t->writeFailed = true;
            return 0;
        }
        return length;
    }
    t->response.body.append(data, length);
    return length;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t length = size * count;
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new reply (after a redirect or a 100 Continue): forget the old one.
        t->response.headers.clear();
        t->statusLine = Trim(line);
        return length;
    }
    auto colon = line.find(':');
    // Lines without a name, such as the blank one that ends the headers, are skipped. They still
    // return the full length, because a shorter count would abort the transfer.
    if (colon == std::string_view::npos || colon == 0) return length;
    // Repeated names stay as separate entries in the order received.
    t->response.headers.emplace_back(std::string(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    return length;
}

// Runs on the worker inside curl_multi_perform; a result other than 0 would abort the transfer, so
// every path returns 0.
int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (downloadTotal <= 0 && downloadNow <= 0) return 0;  // nothing received yet
    if (downloadTotal <= 0) {
        // The size is unknown, which is reported as -1 and only once in a row.
        if (t->lastProgress != -1.0) t->PostProgress(-1.0);
        return 0;
    }
    // A negative last value lets the first real fraction through at once. After 0.50, a fraction
    // of 0.505 is dropped and 0.515 is posted.
    double fraction = std::min(1.0, static_cast<double>(downloadNow) / static_cast<double>(downloadTotal));
    // At most about a hundred updates per download, and always the last one.
    if (t->lastProgress < 0.0 || fraction >= t->lastProgress + 0.01 || (fraction >= 1.0 && t->lastProgress < 1.0))
        t->PostProgress(fraction);
    return 0;
}

// The transfer's fixed options: URL, callbacks, TLS checks, protocols,
// redirects, time-out and the reply cap.
void SetTransferOptions(Transfer& t, const Request& request) {
    CURL* easy = t.easy;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Lets Run get from a finished easy handle back to its Transfer. The address is also given to
    // the callbacks below, so a Transfer must not move in memory once this is set.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
    // Keeps libcurl from using signals for time-outs, which does not suit a transfer on a worker
    // thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirect targets are limited separately from the first URL, so a reply cannot lead on to
    // another scheme.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    // Covers the whole transfer, from connecting to the last body byte.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(EffectiveTimeoutSeconds(request)));
    // A negative cap counts as 0. libcurl reads 0 as no limit, but OnWrite's own count still stops
    // the first byte; it also covers replies that declare no length.
    t.maxBytes = std::max<std::int64_t>(0, request.maxReplyBytes);
    // Refuses a declared length over the cap before any of it arrives.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBytes));
    if (t.wantsProgress) {
        // libcurl leaves the progress callback uncalled unless this switch is turned off.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    }
}

// The request's headers into the transfer's list; false on a header that
// could split the request.
bool AddHeaders(Transfer& t, const Request& request, bool& hasContentType) {
    hasContentType = false;
    for (const auto& [name, value] : request.headers) {
        // Headers added so far stay in the list, which the Transfer's destructor frees.
        if (!ValidHeaderName(name) || !ValidHeaderValue(value)) return false;
        if (EqualsIgnoreCase(name, "Content-Type")) hasContentType = true;
        // "Name;" is libcurl's way of sending a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        // The list copies the text, so the local string may go after each round.
        t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    // No "Expect: 100-continue" round trip before larger bodies.
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    return true;
}

// A multipart, form or raw body; true where a plain (non-multipart) body is sent.
bool SetBody(Transfer& t, Request& request, bool hasContentType) {
    CURL* easy = t.easy;
    bool hasBody = false;
    // Multipart wins over a form, and a form over a raw body, when a request has more than one
    // set.
    if (request.IsMultipart()) {
        t.mime = curl_mime_init(easy);
        for (const auto& [name, value] : request.multipartFields) {
            curl_mimepart* part = curl_mime_addpart(t.mime);
            curl_mime_name(part, name.c_str());
            // The bytes are copied into the part, and the explicit size keeps any NUL inside them.
            curl_mime_data(part, value.data(), value.size());
        }
        if (request.file) {
            const FilePart& file = *request.file;
            curl_mimepart* part = curl_mime_addpart(t.mime);
            curl_mime_name(part, file.fieldName.c_str());
            curl_mime_filename(part, file.fileName.c_str());
            // Left unset, the type is chosen by libcurl from the file name.
            if (!file.contentType.empty()) curl_mime_type(part, file.contentType.c_str());
            curl_mime_data(part, file.bytes.data(), file.bytes.size());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, t.mime);
    } else if (request.hasForm) {
        t.requestBody = request.EncodedForm();
        if (!hasContentType)
            t.headerList = curl_slist_append(t.headerList, "Content-Type: application/x-www-form-urlencoded");
        hasBody = true;
    } else if (request.body) {
        t.requestBody = std::move(*request.body);
        if (!hasContentType) {
            // Without a type of our own, libcurl would claim a form body.
            std::string line = request.contentType.empty() ? "Content-Type:" : "Content-Type: " + request.contentType;
            t.headerList = curl_slist_append(t.headerList, line.c_str());
        }
        hasBody = true;
    }
    if (hasBody) {
        // Without a size libcurl would measure the body with strlen and cut it at the first NUL.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.requestBody.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.requestBody.c_str());
    }
    return hasBody;
}

// The method, in any case; a bodiless POST still sends an empty body and a
// GET with a body keeps its method.
void SetMethod(Transfer& t, const Request& request, bool hasBody) {
    CURL* easy = t.easy;
    // Upper case serves only the comparisons; a method sent through the last branch keeps the
    // caller's spelling.
    std::string method = request.method;
    std::transform(method.begin(), method.end(), method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        // Empty post fields select POST with a length of 0. With a body or mime parts already set,
        // the handle is a POST and needs nothing more.
        if (!hasBody && !t.mime) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        }
    } else if (method == "GET") {
        if (!hasBody && !t.mime)
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        else
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
    } else {
        // Serves PUT, DELETE and the like in the same way: the word is replaced and a body set
        // earlier goes along.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
}

// A download is written to "<path>.part" first; false when it cannot be opened.
bool OpenDownload(Transfer& t, const std::filesystem::path& path) {
    // Stored before anything can fail, because Configure names this path in its error text.
    t.downloadPath = path;
    std::filesystem::path part = t.downloadPath;
    part += ".part";
    std::error_code ec;
    // An error here is not examined; if the folder is missing, opening the file fails and reports
    // it.
    if (t.downloadPath.has_parent_path()) std::filesystem::create_directories(t.downloadPath.parent_path(), ec);
    t.file = std::fopen(part.c_str(), "wb");
    if (!t.file) return false;
    // Recorded only after the file has opened, so a failed open leaves nothing for the destructor
    // to remove.
    t.partPath = part;
    return true;
}

}  // namespace

struct CurlClient::Impl {
    CURLM* multi = nullptr;
    // Used by Send, Cancel and the posted tasks; the worker only passes the pointer on and never
    // looks inside.
    std::shared_ptr<Registry> registry = std::make_shared<Registry>();

    std::mutex mutex;  // guards the three below
    std::vector<Job> incoming;
    std::vector<RequestId> cancels;
    bool stopping = false;

    std::thread worker;
    // Owns the transfers added to the multi handle; erasing an entry frees its handle, buffers and
    // ".part" file.
    std::map<RequestId, std::unique_ptr<Transfer>> active;  // worker only

    void Run();
    void Start(Job job);
    void Finish(Transfer& t, CURLcode code);
    // Sets up the easy handle; an error text when the request cannot be sent.
    std::optional<std::string> Configure(Transfer& t, Job& job);
};

std::optional<std::string> CurlClient::Impl::Configure(Transfer& t, Job& job) {
    Request& request = job.request;
    SetTransferOptions(t, request);
    bool hasContentType = false;
    if (!AddHeaders(t, request, hasContentType)) return "Invalid request header";
    const bool hasBody = SetBody(t, request, hasContentType);
    // Handed over after SetBody, which may still append a Content-Type line to the list.
    curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headerList);
    SetMethod(t, request, hasBody);
    // Opened last, so a request refused for its headers creates no file.
    if (request.downloadPath && !OpenDownload(t, *request.downloadPath))
        return "Cannot write file " + t.downloadPath.string();
    return std::nullopt;
}

// Each way out either posts a failure or puts the transfer into `active`, so a started job is
// always accounted for. On the early returns the unique_ptr cleans up what was set up so far.
void CurlClient::Impl::Start(Job job) {
    auto t = std::make_unique<Transfer>();
    t->id = job.id;
    t->link = job.link;
    t->registry = registry;
    t->wantsProgress = job.wantsProgress;
    t->easy = curl_easy_init();
    if (!t->easy) {
        PostDone(t->link, registry, t->id, Failure(Result::ConnectionError, "Cannot start request"));
        return;
    }
    if (auto error = Configure(*t, job)) {
        PostDone(t->link, registry, t->id, Failure(Result::DataProcessingError, *error));
        return;
    }
    if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
        PostDone(t->link, registry, t->id, Failure(Result::ConnectionError, "Cannot start request"));
        return;
    }
    // Only the pointer moves into the map; the Transfer stays at the address libcurl was given.
    active.emplace(t->id, std::move(t));
}

void CurlClient::Impl::Finish(Transfer& t, CURLcode code) {
    curl_multi_remove_handle(multi, t.easy);
    if (t.file) {
        // Closing flushes buffered bytes, so a full disk may show only here. The pointer is
        // cleared to keep the destructor from closing it again.
        if (std::fclose(t.file) != 0) t.writeFailed = true;
        t.file = nullptr;
    }
    Response response = std::move(t.response);
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    // Tested before the general codes, since stopping in OnWrite also arrives as a write error and
    // would lose its real cause.
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        response = TooLargeReply(status);
    } else if (t.writeFailed) {
        response.result = Result::DataProcessingError;
        response.error = "Cannot write file " + t.downloadPath.string();
    } else if (code != CURLE_OK) {
        response.result = code == CURLE_WRITE_ERROR || code == CURLE_BAD_CONTENT_ENCODING ? Result::DataProcessingError
                                                                                          : Result::ConnectionError;
        response.error = Describe(code, t.errorBuffer);
    } else {
        Response reply = MakeReply(status, std::move(response.body), std::move(response.headers), t.statusLine);
        response = std::move(reply);
    }
    if (!t.partPath.empty()) {
        // Settled before the completion is posted: the caller may look at
        // the file as soon as it hears back.
        std::error_code ec;
        if (response.result == Result::Success) {
            // The finished file takes the final name in one step, replacing an older file of that
            // name where the platform allows it.
            std::filesystem::rename(t.partPath, t.downloadPath, ec);
            if (ec) {
                response.result = Result::DataProcessingError;
                response.error = "Cannot write file " + t.downloadPath.string();
            }
        }
        // Removes the partial file after a failure; after a successful rename there is nothing
        // left under this name.
        std::filesystem::remove(t.partPath, ec);
        // Cleared so that the destructor does not remove it a second time.
        t.partPath.clear();
    }
    // Copied out because `t` no longer exists once the map entry is erased.
    RequestId id = t.id;
    PostDone(t.link, registry, id, std::move(response));
    active.erase(id);  // destroys t
}

void CurlClient::Impl::Run() {
    for (;;) {
        std::vector<Job> jobs;
        std::vector<RequestId> cancelled;
        bool stop;
        {
            std::lock_guard lock(mutex);
            // Swapping empties the queues at once, so Send and Cancel do not wait for network work
            // done outside the lock.
            jobs.swap(incoming);
            cancelled.swap(cancels);
            stop = stopping;
        }
        if (stop) {
            // Jobs that never started get an answer too, so their callbacks are not left waiting.
            for (auto& job : jobs)
                PostDone(job.link, registry, job.id, Failure(Result::ConnectionError, "Request aborted"));
            break;
        }
        // Starts come before cancels: a request sent and cancelled within one pass is then already
        // in `active` when its cancel is handled.
        for (auto& job : jobs) Start(std::move(job));
        for (RequestId id : cancelled) {
            auto it = active.find(id);
            // The transfer finished, or failed to start, before the cancel arrived.
            if (it == active.end()) continue;
            curl_multi_remove_handle(multi, it->second->easy);
            // Nothing is posted, since Cancel has already erased the callbacks.
            active.erase(it);
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            // Finish removes the easy handle, after which the message may no longer be read; its
            // result is passed by value before that happens.
            if (t) Finish(*t, message->data.result);
        }
        // Also returns on libcurl's own time-outs and on curl_multi_wakeup.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [id, t] : active) {
        curl_multi_remove_handle(multi, t->easy);
        PostDone(t->link, registry, id, Failure(Result::ConnectionError, "Request aborted"));
    }
    // Cleared after the loop, as erasing inside it would upset the iteration. Unfinished downloads
    // lose their ".part" files here.
    active.clear();
}

CurlClient::CurlClient() : impl_(std::make_unique<Impl>()) {
    GlobalInit();
    // Made before the thread starts, because Run uses it from its first pass.
    impl_->multi = curl_multi_init();
    // The raw pointer stays valid because the destructor joins the thread before `impl_` is
    // released.
    impl_->worker = std::thread([impl = impl_.get()] { impl->Run(); });
}

CurlClient::~CurlClient() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    // Ends the current poll, which could otherwise wait up to a second before seeing `stopping`.
    curl_multi_wakeup(impl_->multi);
    impl_->worker.join();
    // Only after the join, when no transfer is left and the worker no longer uses the handle.
    curl_multi_cleanup(impl_->multi);
}

RequestId CurlClient::Send(Request request, std::function<void(Response)> onDone) {
    Job job;
    job.id = NextRequestId();
    job.link = CurrentRuntimeLink();
    // Read before the callback is moved out of the request. The registry entry is then made before
    // the job is queued, so that even an immediate failure finds its callbacks.
    job.wantsProgress = static_cast<bool>(request.onProgress);
    (*impl_->registry)[job.id] = Callbacks{std::move(onDone), std::move(request.onProgress)};
    // Leaves no callback in the job, so nothing the callback captured is used or destroyed on the
    // worker.
    request.onProgress = nullptr;
    job.request = std::move(request);
    RequestId id = job.id;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->incoming.push_back(std::move(job));
    }
    curl_multi_wakeup(impl_->multi);
    return id;
}

void CurlClient::Cancel(RequestId id) {
    // From here no callback runs for this id, even if its reply is already queued. Unknown,
    // finished or already cancelled ids stop here without waking the worker.
    if (impl_->registry->erase(id) == 0) return;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->cancels.push_back(id);
    }
    curl_multi_wakeup(impl_->multi);
}

}  // namespace engine::http
