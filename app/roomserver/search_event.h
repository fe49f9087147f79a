#pragma once
// A search event (tick, ended, failed): the engine's listener list, raised
// from the main thread and subscribed to from any thread. A handler that
// throws is skipped over, so one subscriber's failure does not keep the
// others from hearing.
#include <functional>
#include <utility>

#include "engine/core/event.h"

namespace orvistar::colyseus {

template <class... Args>
class SearchEvent {
public:
    using Handler = std::function<void(Args...)>;

    SearchEvent() = default;
    SearchEvent(const SearchEvent&) = delete;
    SearchEvent& operator=(const SearchEvent&) = delete;

    // A listener for as long as the event exists.
    void Add(Handler handler) { event_.Add(Guarded(std::move(handler))); }
    // A listener for the life of the returned subscription.
    engine::Subscription Subscribe(Handler handler) { return event_.Subscribe(Guarded(std::move(handler))); }
    void Clear() { event_.Clear(); }
    size_t size() const { return event_.size(); }

    void Raise(Args... args) const { event_.Invoke(args...); }

private:
    static Handler Guarded(Handler handler) {
        if (!handler) return {};
        return [handler = std::move(handler)](Args... args) {
            try {
                handler(args...);
            } catch (...) {}
        };
    }

    mutable engine::Event<Args...> event_;
};

}  // namespace orvistar::colyseus
