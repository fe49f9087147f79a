/*
 * Moves the UI selection from one object to another, telling the old object before the new one,
 * with the state kept per runtime.
 */
#include "engine/ui/event_system.h"

#include "engine/core/runtime.h"
#include "engine/ui/event_data.h"

namespace engine {

EventSystem& EventSystem::current() { return Runtime::Current().State<EventSystem>(); }

void EventSystem::SetSelectedGameObject(GameObject* go) {
    if (selecting_) return;  // a select handler changing the selection again
    if (selected_.get() == go) return;
    selecting_ = true;
    GameObject* old = selected_.get();
    if (old) ExecuteEvents::Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    // OnDeselect still sees the old selection; OnSelect sees the new one.
    selected_ = Ref<GameObject>(go);
    if (go) ExecuteEvents::Execute<ISelectHandler>(go, [](ISelectHandler& h) { h.OnSelect(); });
    selecting_ = false;
}

}  // namespace engine
