#pragma once
// An HTTP client for tests: a route table instead of a network, every
// request recorded, and replies delivered on virtual time — each frame, on a
// frame hook, every reply whose time has come on the runtime's clock.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/http/http.h"

namespace engine::http {

class RuntimeLink;

// What a route answers.
struct Reply {
    long status = 200;
    std::string body;
    Fields headers;
    double delay = 0.0;  // virtual seconds
    bool neverReply = false;  // only a time-out ends the request
    std::optional<std::string> connectionError;  // no reply; result ConnectionError with this text

    static Reply Ok(std::string body = {});
    static Reply Status(long status, std::string body = {});
    static Reply ConnectionFailure(std::string error = "Cannot connect to destination host");
    static Reply Never();

    Reply& After(double seconds) {
        delay = seconds;
        return *this;
    }
    Reply& WithHeader(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

class FakeClient final : public Client {
public:
    using Handler = std::function<Reply(const Request&)>;

    // Needs a live Runtime: replies are delivered on its frame hooks and
    // timed on its clock.
    FakeClient();
    ~FakeClient() override;
    FakeClient(const FakeClient&) = delete;
    FakeClient& operator=(const FakeClient&) = delete;

    // A route matches the method (any case) and either the URL path
    // ("/api/x"; the leading slash may be left out) or, when it holds "://",
    // the full URL with or without its query. Full-URL routes win; a later
    // route for the same key replaces the earlier one. The handler runs when
    // the request is sent.
    void Route(std::string method, std::string pathOrUrl, Reply reply);
    void Route(std::string method, std::string pathOrUrl, Handler handler);
    void ClearRoutes();

    // Unrouted requests get a 404 ProtocolError.
    RequestId Send(Request request, std::function<void(Response)> onDone) override;
    void Cancel(RequestId id) override;

    // Delivers every due reply sent before this call (the frame hook runs it).
    void DeliverDue();
    size_t PendingCount() const { return pending_.size(); }

    const std::vector<Request>& requests() const { return requests_; }
    std::vector<Request> RequestsTo(std::string_view pathOrUrl) const;
    // The latest request; an empty Request when none was sent.
    Request Last() const;
    int Count(std::string_view method, std::string_view pathOrUrl) const;
    void ClearRequests() { requests_.clear(); }

private:
    struct RouteEntry {
        std::string method;
        std::string key;
        Handler handler;
    };
    struct Pending {
        RequestId id;
        std::uint64_t order;
        double due;
        Response response;
        std::function<void(Response)> onDone;
        std::function<void(double)> onProgress;
        std::optional<std::filesystem::path> downloadPath;
    };

    const RouteEntry* FindRoute(const Request& request) const;
    void Deliver(Pending pending);

    std::shared_ptr<RuntimeLink> link_;
    Subscription hook_;
    std::vector<RouteEntry> routes_;
    std::vector<Request> requests_;
    std::vector<Pending> pending_;
    std::uint64_t nextOrder_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace engine::http
