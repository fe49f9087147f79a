/*
 * Answers requests from a table of routes and hands the replies back on the runtime's clock. Send
 * settles the whole outcome at once: it records the request, picks a route, runs its handler and
 * queues a finished response with a due time. The frame hook then calls DeliverDue, which passes
 * ripe entries one by one to Deliver, where downloads are written and callbacks run. Callbacks may
 * send, cancel or even destroy the client, so the delivery code holds no iterator across them and
 * checks a shared alive flag afterwards.
 */
#include "engine/http/fake_client.h"

#include <fstream>

#include "engine/http/runtime_link.h"

namespace engine::http {
namespace {

// Clock steps made of fractions (ten steps of 0.1 s) should reach a whole
// second's delay.
constexpr double kTimeSlack = 1e-9;

bool IsUrlKey(std::string_view key) { return key.find("://") != std::string_view::npos; }

// Gives path keys the shape Request::Path() returns, so "api/x" becomes "/api/x" and an empty key
// becomes "/".
std::string NormaliseKey(std::string key) {
    if (!IsUrlKey(key) && (key.empty() || key.front() != '/')) key.insert(key.begin(), '/');
    return key;
}

std::string_view WithoutQuery(std::string_view url) {
    auto cut = url.find_first_of("?#");
    return cut == std::string_view::npos ? url : url.substr(0, cut);
}

// A URL key without a query matches any query on that URL, while a key with one needs the exact
// URL. A path key that contains "?" never matches, since Path() drops the query.
bool Matches(const Request& request, std::string_view key) {
    if (IsUrlKey(key)) return request.url == key || WithoutQuery(request.url) == key;
    return request.Path() == key;
}

Response ConnectionFailure(std::string error) {
    Response r;
    r.result = Response::Result::ConnectionError;
    r.error = std::move(error);
    return r;
}

}  // namespace

Reply Reply::Ok(std::string body) {
    Reply r;
    r.body = std::move(body);
    return r;
}

Reply Reply::Status(long status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Send looks at connectionError before status, so the 0 here never reaches MakeReply.
Reply Reply::ConnectionFailure(std::string error) {
    Reply r;
    r.status = 0;
    r.connectionError = std::move(error);
    return r;
}

Reply Reply::Never() {
    Reply r;
    r.neverReply = true;
    return r;
}

FakeClient::FakeClient() : link_(CurrentRuntimeLink()) {
    hook_ = link_->runtime()->hooks().Subscribe(HookPoint::Frame, [this] { DeliverDue(); });
}

// Replies still pending are dropped without calling their onDone. Clearing the flag tells a
// DeliverDue or Deliver further up the stack not to touch members again.
FakeClient::~FakeClient() {
    *alive_ = false;
    hook_.Reset();
}

void FakeClient::Route(std::string method, std::string pathOrUrl, Reply reply) {
    Route(std::move(method), std::move(pathOrUrl), Handler([reply](const Request&) { return reply; }));
}

void FakeClient::Route(std::string method, std::string pathOrUrl, Handler handler) {
    std::string key = NormaliseKey(std::move(pathOrUrl));
    // Dropping the old entry first leaves at most one route per method and key, and the new one
    // goes to the end of the table.
    std::erase_if(routes_, [&](const RouteEntry& r) { return EqualsIgnoreCase(r.method, method) && r.key == key; });
    routes_.push_back(RouteEntry{std::move(method), std::move(key), std::move(handler)});
}

void FakeClient::ClearRoutes() { routes_.clear(); }

// A full-URL match returns at once, while a path match is only kept in case no URL route follows.
// If two URL keys fit, one with the query and one without, the one registered first wins.
const FakeClient::RouteEntry* FakeClient::FindRoute(const Request& request) const {
    const RouteEntry* byPath = nullptr;
    for (const auto& route : routes_) {
        if (!EqualsIgnoreCase(route.method, request.method) || !Matches(request, route.key)) continue;
        if (IsUrlKey(route.key)) return &route;
        byPath = &route;
    }
    return byPath;
}

RequestId FakeClient::Send(Request request, std::function<void(Response)> onDone) {
    Runtime* runtime = link_->runtime();
    double now = runtime ? runtime->clock().Now() : 0.0;
    // Recorded before onProgress is moved out below, so the stored copy is complete.
    requests_.push_back(request);

    Pending pending;
    pending.id = NextRequestId();
    pending.order = nextOrder_++;
    pending.onDone = std::move(onDone);
    pending.onProgress = std::move(request.onProgress);

    Reply reply = Reply::Status(404);
    if (const RouteEntry* route = FindRoute(request)) reply = route->handler(request);

    const int timeout = EffectiveTimeoutSeconds(request);
    // The comparison is strict: with a timeout of 10, a delay of 10 still brings the reply, while
    // 10.5 brings "Request timeout" at second 10.
    if (reply.neverReply || reply.delay > timeout) {
        pending.due = now + timeout;
        pending.response = ConnectionFailure("Request timeout");
    } else {
        pending.due = now + reply.delay;
        if (reply.connectionError) {
            pending.response = ConnectionFailure(*reply.connectionError);
        } else if (static_cast<std::int64_t>(reply.body.size()) > request.maxReplyBytes) {
            pending.response = TooLargeReply(reply.status);
        } else {
            pending.response = MakeReply(reply.status, std::move(reply.body), std::move(reply.headers));
            if (request.downloadPath && pending.response.Succeeded()) pending.downloadPath = request.downloadPath;
        }
    }
    RequestId id = pending.id;
    pending_.push_back(std::move(pending));
    return id;
}

// Neither callback runs for a cancelled request. An id that is unknown or already delivered
// changes nothing.
void FakeClient::Cancel(RequestId id) {
    std::erase_if(pending_, [id](const Pending& p) { return p.id == id; });
}

void FakeClient::DeliverDue() {
    Runtime* runtime = link_->runtime();
    if (!runtime) return;
    double now = runtime->clock().Now();
    // Requests sent by a callback during this pass wait for the next frame.
    std::uint64_t sentBefore = nextOrder_;
    // This copy keeps the flag readable after the client itself is gone.
    auto alive = alive_;
    // Each round searches the list afresh, because the last callback may have added or removed
    // entries. A reply cancelled by an earlier callback in the same pass is therefore not
    // delivered.
    for (;;) {
        auto next = pending_.end();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            // Ten steps of 0.1 add up to just under 1.0, and the slack lets a reply due at 1.0 go
            // out on that tenth step.
            if (it->order >= sentBefore || it->due > now + kTimeSlack) continue;
            // Earliest due time goes first, and equal times go in the order sent.
            if (next == pending_.end() || it->due < next->due || (it->due == next->due && it->order < next->order))
                next = it;
        }
        if (next == pending_.end()) return;
        // Taken out of the list before any callback runs, so a callback that changes pending_
        // cannot disturb this entry.
        Pending pending = std::move(*next);
        pending_.erase(next);
        Deliver(std::move(pending));
        if (!*alive) return;  // a callback destroyed this client
    }
}

void FakeClient::Deliver(Pending pending) {
    Response response = std::move(pending.response);
    if (pending.downloadPath) {
        // Like the real client: the body goes to the file, not the response.
        std::error_code ec;
        // An error from creating the directories is not checked here, as the stream then fails to
        // open and the test after close reports it.
        if (pending.downloadPath->has_parent_path())
            std::filesystem::create_directories(pending.downloadPath->parent_path(), ec);
        std::ofstream out(*pending.downloadPath, std::ios::binary | std::ios::trunc);
        out.write(response.body.data(), static_cast<std::streamsize>(response.body.size()));
        // Closing flushes buffered data, so a late write error shows in the stream state tested
        // next.
        out.close();
        if (!out) {
            response.result = Response::Result::DataProcessingError;
            response.error = "Cannot write file " + pending.downloadPath->string();
        } else {
            response.body.clear();
            if (pending.onProgress) {
                auto alive = alive_;
                pending.onProgress(1.0);
                // If the progress callback destroyed the client, onDone is not called.
                if (!*alive) return;
            }
        }
    }
    if (pending.onDone) pending.onDone(std::move(response));
}

std::vector<Request> FakeClient::RequestsTo(std::string_view pathOrUrl) const {
    std::string key = NormaliseKey(std::string(pathOrUrl));
    std::vector<Request> out;
    for (const auto& r : requests_)
        if (Matches(r, key)) out.push_back(r);
    return out;
}

Request FakeClient::Last() const { return requests_.empty() ? Request{} : requests_.back(); }

int FakeClient::Count(std::string_view method, std::string_view pathOrUrl) const {
    std::string key = NormaliseKey(std::string(pathOrUrl));
    int count = 0;
    for (const auto& r : requests_)
        if (EqualsIgnoreCase(r.method, method) && Matches(r, key)) ++count;
    return count;
}

}  // namespace engine::http
