/*
 * Empties a container by listing its children first and destroying them afterwards.
 */
#include "app/lobby/my_extension.h"

#include <vector>

#include "engine/core/object.h"

namespace orvistar {

void MyExtension::ClearChildren(engine::GameObject* container) {
    if (!container) return;
    // Destroying while indexing would shift the remaining children and skip some.
    std::vector<engine::GameObject*> children;
    for (int i = 0; i < container->childCount(); ++i) children.push_back(container->GetChild(i));
    for (auto* child : children) engine::DestroyImmediate(child);
}

}  // namespace orvistar
