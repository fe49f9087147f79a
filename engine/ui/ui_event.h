#pragma once
// UiEvent: the listener list of a widget event (Button.onClick, Toggle.onValueChanged, ...).
//
// Each listener may carry the name of the handler bound to it. A named
// listener is a scene binding ("persistent" call): scene builders bind the
// seat tabs as `onClick.AddListener([this] { V1Conterst(); }, "V1Conterst")`
// and other code finds buttons by those names through
// GetPersistentEventCount / GetPersistentMethodName. Unnamed listeners are
// plain run-time listeners.
//
// RemoveAllListeners drops both kinds: code that "replaces" a button's click
// handlers must not leave a scene binding of a copied button behind.
// Assigning a fresh UiEvent (`button->onClick = {}`) does the same.
//
// Listeners added or removed while the event fires take effect from the
// next Invoke. A handler may destroy the object that owns the event (a close
// button that destroys its dialog); the remaining listeners are then skipped.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class UiEvent {
public:
    using Handler = std::function<void(Args...)>;

    UiEvent() = default;
    UiEvent(const UiEvent& o) : entries_(o.entries_), nextId_(o.nextId_) {}
    ~UiEvent() { *life_ = false; }
    // Replacing the event while it fires (a click handler that swaps the
    // button's click event) keeps this event's firing state intact.
    UiEvent& operator=(const UiEvent& o) {
        if (this != &o) {
            entries_ = o.entries_;
            // Fresh ids, so a snapshot being fired cannot mistake a copied
            // listener for one of its own.
            for (auto& e : entries_) e.id = nextId_++;
        }
        return *this;
    }

    // Returns an id for RemoveListener.
    uint64_t AddListener(Handler handler, std::string methodName = {}) {
        entries_.push_back({nextId_, std::move(methodName), std::move(handler)});
        return nextId_++;
    }
    void RemoveListener(uint64_t id) {
        for (auto& e : entries_)
            if (e.id == id) e.handler = nullptr;
        Compact();
    }
    // Removes every listener bound under this handler name.
    void RemoveListener(std::string_view methodName) {
        for (auto& e : entries_)
            if (!e.name.empty() && e.name == methodName) e.handler = nullptr;
        Compact();
    }
    void RemoveAllListeners() {
        for (auto& e : entries_) e.handler = nullptr;
        Compact();
    }

    // All listeners, named or not.
    int GetListenerCount() const {
        int n = 0;
        for (auto& e : entries_) n += e.handler ? 1 : 0;
        return n;
    }
    // Scene bindings: the listeners that carry a handler name.
    int GetPersistentEventCount() const {
        int n = 0;
        for (auto& e : entries_) n += (e.handler && !e.name.empty()) ? 1 : 0;
        return n;
    }
    // Name of the index-th named listener; empty when out of range.
    std::string GetPersistentMethodName(int index) const {
        for (auto& e : entries_) {
            if (!e.handler || e.name.empty()) continue;
            if (index-- == 0) return e.name;
        }
        return {};
    }
    // Names of the named listeners in the order they were added.
    std::vector<std::string> listenerNames() const {
        std::vector<std::string> out;
        for (auto& e : entries_)
            if (e.handler && !e.name.empty()) out.push_back(e.name);
        return out;
    }
    bool HasListenerNamed(std::string_view methodName) const {
        for (auto& e : entries_)
            if (e.handler && e.name == methodName) return true;
        return false;
    }

    void Invoke(Args... args) {
        std::shared_ptr<bool> life = life_;
        ++firing_;
        auto snapshot = entries_;
        for (auto& e : snapshot) {
            if (!e.handler || !Alive(e.id)) continue;
            e.handler(args...);
            if (!*life) return;  // destroyed by the handler: touch nothing more
        }
        --firing_;
        Compact();
    }

private:
    struct Entry {
        uint64_t id;
        std::string name;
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
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace engine
