#pragma once
// A multicast event. Handlers may add or remove handlers while it fires;
// changes take effect from the next Invoke. A non-null key makes Add
// idempotent: adding again under the same key replaces the handler.
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    uint64_t Add(Handler handler, const void* key = nullptr) {
        if (key)
            for (auto& e : entries_)
                if (e.key == key && e.handler) {
                    e.handler = std::move(handler);
                    return e.id;
                }
        entries_.push_back({nextId_, key, std::move(handler)});
        return nextId_++;
    }
    void Remove(uint64_t id) {
        for (auto& e : entries_)
            if (e.id == id) e.handler = nullptr;
        Compact();
    }
    void RemoveKey(const void* key) {
        for (auto& e : entries_)
            if (e.key == key) e.handler = nullptr;
        Compact();
    }
    void Clear() {
        for (auto& e : entries_) e.handler = nullptr;
        Compact();
    }
    size_t size() const {
        size_t n = 0;
        for (auto& e : entries_) n += e.handler ? 1 : 0;
        return n;
    }
    bool empty() const { return size() == 0; }

    void Invoke(Args... args) {
        ++firing_;
        auto snapshot = entries_;
        for (auto& e : snapshot) {
            if (!e.handler || !Alive(e.id)) continue;
            e.handler(args...);
        }
        --firing_;
        Compact();
    }

private:
    struct Entry {
        uint64_t id;
        const void* key;
        Handler handler;
    };
    bool Alive(uint64_t id) const {
        for (auto& e : entries_)
            if (e.id == id) return static_cast<bool>(e.handler);
        return false;
    }
    void Compact() {
        if (firing_ == 0) std::erase_if(entries_, [](const Entry& e) { return !e.handler; });
    }
    std::vector<Entry> entries_;
    uint64_t nextId_ = 1;
    int firing_ = 0;
};

}  // namespace engine
