/*
 * Empties an object by destroying a snapshot of its direct children in order.
 */
#include "engine/ui/ui_extensions.h"

namespace engine {

void ClearChildren(GameObject* go) {
    if (!go) return;
    std::vector<Ref<GameObject>> snapshot;
    snapshot.reserve(go->children().size());
    for (GameObject* c : go->children()) snapshot.emplace_back(c);
    // An earlier destruction may already have taken this child, so each ref is checked again.
    for (auto& ref : snapshot)
        if (GameObject* c = ref.get()) DestroyImmediate(c);
}

void ClearChildren(Transform* t) {
    if (t) ClearChildren(t->gameObject());
}

}  // namespace engine
