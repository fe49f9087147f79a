#pragma once
// Helpers for list screens.
#include "engine/core/object.h"

namespace engine {

// Destroys every child of `t` at once (not at the end of the frame), so a
// list refilled in the same frame holds only the new rows. Children created
// by destroy handlers during the call are kept.
void ClearChildren(Transform* t);
void ClearChildren(GameObject* go);

}  // namespace engine
