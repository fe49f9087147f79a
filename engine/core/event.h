#pragma once
// Event<Args...>: the one listener list of the engine and the app.
//
// Two ways to listen:
// - Add(handler): the listener lives as long as the event (the scene wiring
//   of a button, a hook installed once per Runtime);
// - Subscribe(handler): returns a Subscription, which ends the listener when
//   it is destroyed or reset, so a member Subscription ends with its owner
//   (EnTT's scoped_connection). Nobody keeps ids by hand.
// A listener may carry a tag (the handler name of a scene binding); tagged
// listeners can be listed and removed by tag.
//
// Invoke calls the listeners present when it starts. Listeners added while it
// fires take effect from the next Invoke; listeners removed while it fires
// are skipped. A listener may destroy the event itself (a close button that
// destroys its dialog): the remaining listeners are then skipped and nothing
// of the event is touched again.
//
// Adding, removing and ending subscriptions is safe from any thread; Invoke
// calls the listeners on the thread that invokes. Copying an event copies its
// listeners; subscriptions keep referring to the original.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
struct ListenerCore {
    virtual ~ListenerCore() = default;
    virtual void Remove(uint64_t id) = 0;
};
}  // namespace detail

// Ends its listener when destroyed, reset or assigned over. Move-only.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::ListenerCore> core, uint64_t id) : core_(std::move(core)), id_(id) {}
    Subscription(Subscription&& o) noexcept : core_(std::move(o.core_)), id_(std::exchange(o.id_, 0)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            Reset();
            core_ = std::move(o.core_);
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    void Reset() {
        if (auto core = core_.lock(); core && id_) core->Remove(id_);
        core_.reset();
        id_ = 0;
    }
    // Whether it still refers to a listener of a live event.
    explicit operator bool() const { return id_ != 0 && !core_.expired(); }

private:
    std::weak_ptr<detail::ListenerCore> core_;
    uint64_t id_ = 0;
};

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event& o) { core_->entries = o.core_->CloneEntries(*core_); }
    Event& operator=(const Event& o) {
        if (this != &o) {
            auto fresh = o.core_->CloneEntries(*core_);
            std::lock_guard lock(core_->mutex);
            for (auto& e : core_->entries) e->live = false;
            core_->entries = std::move(fresh);
        }
        return *this;
    }
    ~Event() { core_->alive = false; }

    // A listener for the event's whole life. An empty handler is ignored.
    void Add(Handler handler, std::string tag = {}) { core_->Insert(std::move(handler), std::move(tag)); }
    // A listener for the life of the returned Subscription.
    Subscription Subscribe(Handler handler, std::string tag = {}) {
        const uint64_t id = core_->Insert(std::move(handler), std::move(tag));
        return id ? Subscription(core_, id) : Subscription();
    }
    // Removes every listener carrying this tag.
    void RemoveTagged(std::string_view tag) {
        core_->RemoveIf([&](const Entry& e) { return !e.tag.empty() && e.tag == tag; });
    }
    void Clear() {
        core_->RemoveIf([](const Entry&) { return true; });
    }

    size_t size() const {
        std::lock_guard lock(core_->mutex);
        return core_->entries.size();
    }
    bool empty() const { return size() == 0; }
    // The tags of the tagged listeners, in the order they were added.
    std::vector<std::string> tags() const {
        std::vector<std::string> out;
        std::lock_guard lock(core_->mutex);
        for (auto& e : core_->entries)
            if (!e->tag.empty()) out.push_back(e->tag);
        return out;
    }

    void Invoke(Args... args) {
        std::shared_ptr<Core> core = core_;  // outlives this event if a listener destroys it
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard lock(core->mutex);
            snapshot = core->entries;
        }
        for (auto& e : snapshot) {
            if (!e->live) continue;
            e->handler(args...);
            if (!core->alive) return;
        }
    }

private:
    struct Entry {
        uint64_t id;
        std::string tag;
        Handler handler;
        std::atomic<bool> live{true};
        Entry(uint64_t i, std::string t, Handler h) : id(i), tag(std::move(t)), handler(std::move(h)) {}
    };

    struct Core final : detail::ListenerCore {
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
        uint64_t nextId = 1;
        std::atomic<bool> alive{true};

        uint64_t Insert(Handler handler, std::string tag) {
            if (!handler) return 0;
            std::lock_guard lock(mutex);
            const uint64_t id = nextId++;
            entries.push_back(std::make_shared<Entry>(id, std::move(tag), std::move(handler)));
            return id;
        }
        template <class Pred>
        void RemoveIf(Pred pred) {
            std::lock_guard lock(mutex);
            std::erase_if(entries, [&](const std::shared_ptr<Entry>& e) {
                if (!pred(*e)) return false;
                e->live = false;
                return true;
            });
        }
        void Remove(uint64_t id) override {
            RemoveIf([id](const Entry& e) { return e.id == id; });
        }
        // Copies for `into`, with ids of its own so that its subscriptions
        // cannot end a copied listener.
        std::vector<std::shared_ptr<Entry>> CloneEntries(Core& into) const {
            std::vector<std::shared_ptr<Entry>> out;
            std::scoped_lock lock(mutex, into.mutex);
            for (auto& e : entries) out.push_back(std::make_shared<Entry>(into.nextId++, e->tag, e->handler));
            return out;
        }
    };

    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

}  // namespace engine
