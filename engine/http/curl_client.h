#pragma once
// The app's HTTP client: libcurl's multi interface driven by one worker
// thread. Replies are posted to the main-thread queue of the runtime that
// sent the request. TLS peer and host names are always verified.
#include <memory>

#include "engine/http/http.h"

namespace engine::http {

class CurlClient final : public Client {
public:
    CurlClient();
    // Joins the worker. Requests still running complete with ConnectionError
    // "Request aborted" on their runtime's next drain; nothing is delivered
    // to a runtime that is already gone.
    ~CurlClient() override;
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    RequestId Send(Request request, std::function<void(Response)> onDone) override;
    void Cancel(RequestId id) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::http
