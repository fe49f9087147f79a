#pragma once
// Internal to the UI module: cached per-node component look-ups and the
// per-runtime UI state.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ui/rect_transform.h"

namespace engine {

class Canvas;
class CanvasGroup;
class Graphic;
class Mask;
class RectMask2D;
class GraphicRaycaster;
class UIBehaviour;
struct ILayoutElement;
struct ILayoutController;
struct ILayoutIgnorer;
namespace ui::detail {
struct ILayoutSignature;
}

namespace ui::detail {

class Walker;

struct NodeComponents {
    Canvas* canvas = nullptr;
    CanvasGroup* group = nullptr;
    Graphic* graphic = nullptr;
    Mask* mask = nullptr;
    RectMask2D* rectMask = nullptr;
    GraphicRaycaster* raycaster = nullptr;
    std::vector<std::pair<Component*, ILayoutElement*>> layoutElements;
    // Self controllers (size fitters) first, then groups.
    std::vector<std::pair<Component*, ILayoutController*>> layoutControllers;
    std::vector<std::pair<Component*, ILayoutIgnorer*>> ignorers;
    bool hasLayoutGroup = false;
    std::vector<std::pair<Component*, const ILayoutSignature*>> signatures;

    bool Usable(const Component* c) const;
    Canvas* enabledCanvas() const;
    CanvasGroup* enabledGroup() const;
    bool ignoresLayout() const;
};

struct UiState {
    std::vector<Canvas*> canvases;  // enabled canvases, in enable order
    bool installed = false;
    uint64_t seenVersion = ~uint64_t{0};
    uint64_t seenGlobal = 0;
    // The settings of the enabled layout components (kept from OnEnable to
    // OnDisable), to notice their public fields changing without walking
    // the tree.
    struct Signature {
        UIBehaviour* component;
        const ILayoutSignature* signature;
        uint64_t value;
    };
    std::vector<Signature> signatures;
    // The root canvases the last pass laid out (instance ids); a root new to
    // a pass is laid out whole.
    std::vector<uint64_t> laidRoots;
    bool inLayout = false;
    // The draw walk kept between frames (see ForEachDrawable).
    std::shared_ptr<Walker> drawWalk;
    bool drawWalkBusy = false;
    uint64_t drawWalksKeepingSubtrees = 0;  // walks again that took subtrees from the last walk
};

// The current runtime's UI state; installs the Late-phase layout hook on first use.
UiState& State();
// Node look-up for any object (null for objects with a plain transform).
const NodeComponents* NodeOf(const GameObject* go);

}  // namespace ui::detail
}  // namespace engine
