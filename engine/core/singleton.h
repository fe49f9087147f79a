#pragma once
// Process-wide instances of components ("Instance" fields), kept in the
// current runtime so each fresh runtime starts without them.
#include "engine/core/object.h"
#include "engine/core/runtime.h"

namespace engine {

namespace detail {
template <class T>
struct InstanceSlot {
    Ref<T> ref;
};
}  // namespace detail

template <class T>
Ref<T>& InstanceOf() {
    ENGINE_ASSERT(Runtime::OnMainThread(), "singleton instances are main thread only");
    return Runtime::Current().State<detail::InstanceSlot<T>>().ref;
}

// For a singleton's Awake: claims Instance for `self` and marks its object
// persistent. A second copy destroys its own object and returns false.
template <class T>
bool ClaimPersistentInstance(T* self) {
    auto& slot = InstanceOf<T>();
    if (slot && slot.get() != self) {
        Destroy(self->gameObject());
        return false;
    }
    slot = Ref<T>(self);
    DontDestroyOnLoad(self->gameObject());
    return true;
}

}  // namespace engine
