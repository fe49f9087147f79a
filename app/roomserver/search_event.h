#pragma once
// An event whose handler list may be changed from any thread: every change
// builds a new list and swaps it in with compare-and-swap, retrying when
// another change won the race. Raising calls the handlers of the list current
// at that moment; a handler that throws is skipped over.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvistar::colyseus {

template <class... Args>
class SearchEvent {
public:
    using Handler = std::function<void(Args...)>;

    SearchEvent() : list_(std::make_shared<const List>()) {}
    SearchEvent(const SearchEvent&) = delete;
    SearchEvent& operator=(const SearchEvent&) = delete;

    // Returns the id that removes the handler again; 0 for an empty handler.
    std::uint64_t Add(Handler handler) {
        if (!handler) return 0;
        const auto id = nextId_.fetch_add(1) + 1;
        auto entry = std::make_shared<const Entry>(Entry{id, std::move(handler)});
        Update([&](List& list) { list.push_back(entry); });
        return id;
    }
    void Remove(std::uint64_t id) {
        Update([&](List& list) { std::erase_if(list, [id](const auto& e) { return e->id == id; }); });
    }
    void Clear() {
        Update([](List& list) { list.clear(); });
    }
    size_t size() const { return list_.load()->size(); }

    void Raise(Args... args) const {
        auto snapshot = list_.load();
        for (const auto& e : *snapshot) {
            try {
                e->handler(args...);
            } catch (...) {
                // One subscriber's failure must not keep the others from hearing.
            }
        }
    }

private:
    struct Entry {
        std::uint64_t id;
        Handler handler;
    };
    using List = std::vector<std::shared_ptr<const Entry>>;

    template <class F>
    void Update(F change) {
        auto current = list_.load();
        while (true) {
            auto next = std::make_shared<List>(*current);
            change(*next);
            std::shared_ptr<const List> replacement = std::move(next);
            if (list_.compare_exchange_weak(current, replacement)) return;
        }
    }

    std::atomic<std::shared_ptr<const List>> list_;
    std::atomic<std::uint64_t> nextId_{0};
};

}  // namespace orvistar::colyseus
