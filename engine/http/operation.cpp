/*
 * Turns the client's reply callback into an Operation to poll or a Task to await.
 */
#include "engine/http/operation.h"

#include "engine/core/assert.h"
#include "engine/core/runtime.h"

namespace engine::http {

Response Operation::Result() const {
    if (Ready()) return state_->response;
    Response r;
    r.result = Response::Result::ConnectionError;
    r.error = "Request not finished";
    return r;
}

void Operation::Abort() {
    if (!state_ || state_->done) return;
    // Cancelling first guarantees that the callback never runs; marking it done then makes Ready
    // true and a second Abort a no-op.
    CurrentClient().Cancel(state_->id);
    state_->done = true;
    state_->response.result = Response::Result::ConnectionError;
    state_->response.error = "Request aborted";
}

Operation Send(Request request) {
    ENGINE_ASSERT(Runtime::OnMainThread(), "HTTP sends are made on the main thread only");
    Operation op;
    op.state_ = std::make_shared<Operation::State>();
    // The callback holds the state weakly: once the last copy of the Operation is gone, the lock
    // fails and the reply is dropped.
    std::weak_ptr<Operation::State> weak = op.state_;
    op.state_->id = CurrentClient().Send(std::move(request), [weak](Response r) {
        if (auto s = weak.lock(); s && !s->done) {
            s->response = std::move(r);
            s->done = true;
        }
    });
    return op;
}

Task<Response> SendAsync(Request request) {
    ENGINE_ASSERT(Runtime::OnMainThread(), "HTTP sends are made on the main thread only");
    // Shared with the callback, so the source outlives this function until the reply arrives.
    auto tcs = std::make_shared<TaskCompletionSource<Response>>();
    CurrentClient().Send(std::move(request), [tcs](Response r) { tcs->TrySetResult(std::move(r)); });
    return tcs->task();
}

}  // namespace engine::http
