#pragma once
// A route handler that answers with the given replies in turn and keeps
// answering with the last one.
#include <memory>
#include <vector>

#include "engine/http/fake_client.h"

namespace testsupport {

inline engine::http::FakeClient::Handler ReplySequence(std::vector<engine::http::Reply> replies) {
    auto left = std::make_shared<std::vector<engine::http::Reply>>(std::move(replies));
    return [left](const engine::http::Request&) {
        engine::http::Reply reply = left->front();
        if (left->size() > 1) left->erase(left->begin());
        return reply;
    };
}

}  // namespace testsupport
