#pragma once
// Instantiate: a deep copy of a UI object tree, the way a popup is made from
// a template that a scene already holds.
//
// The copy has the original's names, tags, active flags and local placement,
// its children in order, and copies of the UI components the engine knows:
// RectTransform, Image, RawImage, Text, Button (its click listeners too) and
// CanvasGroup. A button whose target graphic lies inside the tree targets the
// matching copy. Any other component is left out with one warning naming its
// object. The copy goes last under `parent` (a root of the active scene when
// null). Main thread only.
#include "engine/core/object.h"

namespace engine {

GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);

}  // namespace engine
