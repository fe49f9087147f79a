#pragma once
// Requests as the game code awaits them:
//
//   http::Response r = co_await http::Send(http::Request::Get(url));   // in a Routine
//   http::Response r = co_await http::SendAsync(request);              // in a Task
//
// The request starts at once on the runtime's current client. The reply
// always arrives on the main thread.
#include <memory>

#include "engine/core/task.h"
#include "engine/http/http.h"

namespace engine::http {

class Operation {
public:
    Operation() = default;
    bool Ready() const { return state_ && state_->done; }
    // The reply; a connection error when called before it arrived.
    Response Result() const;
    RequestId id() const { return state_ ? state_->id : 0; }
    // Drops the request; the operation completes as a connection error.
    void Abort();

private:
    friend Operation Send(Request request);
    struct State {
        bool done = false;
        RequestId id = 0;
        Response response;
    };
    std::shared_ptr<State> state_;
};

Operation Send(Request request);
Task<Response> SendAsync(Request request);

}  // namespace engine::http
