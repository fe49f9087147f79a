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
// Listeners added while the event fires take effect from the next Invoke;
// removed ones are skipped. A handler may destroy the object that owns the
// event (a close button that destroys its dialog); the remaining listeners
// are then skipped. Replacing the event while it fires (a click handler that
// swaps the button's click event) skips the replaced listeners.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"

namespace engine {

// The names are the tags of the engine's listener list.
template <class... Args>
class UiEvent {
public:
    using Handler = std::function<void(Args...)>;

    void AddListener(Handler handler, std::string methodName = {}) {
        event_.Add(std::move(handler), std::move(methodName));
    }
    // A run-time listener that ends with the returned subscription.
    Subscription Subscribe(Handler handler) { return event_.Subscribe(std::move(handler)); }
    // Removes every listener bound under this handler name.
    void RemoveListener(std::string_view methodName) { event_.RemoveTagged(methodName); }
    void RemoveAllListeners() { event_.Clear(); }

    // All listeners, named or not.
    int GetListenerCount() const { return static_cast<int>(event_.size()); }
    // Scene bindings: the listeners that carry a handler name.
    int GetPersistentEventCount() const { return static_cast<int>(event_.tags().size()); }
    // Name of the index-th named listener; empty when out of range.
    std::string GetPersistentMethodName(int index) const {
        auto names = event_.tags();
        return index >= 0 && index < static_cast<int>(names.size()) ? names[static_cast<size_t>(index)] : std::string();
    }
    // Names of the named listeners in the order they were added.
    std::vector<std::string> listenerNames() const { return event_.tags(); }
    bool HasListenerNamed(std::string_view methodName) const {
        for (const auto& name : event_.tags())
            if (name == methodName) return true;
        return false;
    }

    void Invoke(Args... args) { event_.Invoke(args...); }

private:
    Event<Args...> event_;
};

}  // namespace engine
