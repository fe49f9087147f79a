/*
 * Checks a link against the app's scheme, records it as the current one and passes it to the
 * subscribed handlers. The link, the handlers and the id counter sit in one state object of the
 * current runtime. Subscribe returns the id that Unsubscribe needs.
 */
#include "platform/deep_links.h"

#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"

namespace orvistar::platform {

namespace {

struct LinkState {
    std::string current;
    int nextId = 1;
    std::vector<std::pair<int, DeepLinks::Handler>> handlers;
};

LinkState& State() { return engine::Runtime::Current().State<LinkState>(); }

}  // namespace

const std::string& DeepLinks::CurrentLink() { return State().current; }

bool DeepLinks::IsAppLink(std::string_view url) {
    // The prefix test comes first, so substr cannot start past the end; "orvistar4u:/x" fails
    // because the three characters from offset 10 are ":/x".
    if (!engine::StartsWithIgnoreCase(url, Scheme) || url.substr(Scheme.size(), 3) != "://") return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

bool DeepLinks::Activate(std::string url) {
    if (!IsAppLink(url)) {
        engine::LogWarning("Not a link of the app, ignored.");
        return false;
    }
    State().current = url;
    // A copy: a handler may subscribe or unsubscribe while it runs.
    const auto handlers = State().handlers;
    for (const auto& [id, handler] : handlers) {
        // Looked up again before each call, so a handler removed by an earlier one is skipped.
        const auto& live = State().handlers;
        bool stillThere = false;
        for (const auto& entry : live) stillThere = stillThere || entry.first == id;
        if (stillThere && handler) handler(url);
    }
    return true;
}

int DeepLinks::Subscribe(Handler handler) {
    auto& s = State();
    const int id = s.nextId++;
    s.handlers.emplace_back(id, std::move(handler));
    return id;
}

void DeepLinks::Unsubscribe(int id) {
    auto& handlers = State().handlers;
    std::erase_if(handlers, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace orvistar::platform
