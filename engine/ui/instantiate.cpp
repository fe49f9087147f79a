/*
 * Duplicates an object tree in two passes. CopyTree first walks the source depth-first, building
 * objects and components and recording each source component with its copy in a map. Instantiate
 * then uses that map to point copied selectables at copied graphics, which needs the whole tree to
 * exist. The new root stays inactive until both passes are done and takes the original's active
 * flag last.
 */
#include "engine/ui/instantiate.h"

#include <unordered_map>

#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace engine {
namespace {

using Copies = std::unordered_map<const Component*, Component*>;

void CopyGraphic(const Graphic& from, Graphic& to) {
    to.color = from.color;
    to.raycastTarget = from.raycastTarget;
}

Component* CopyImage(const Image& from, GameObject& to) {
    auto* c = to.AddComponent<Image>();
    CopyGraphic(from, *c);
    c->SetSprite(from.sprite());
    c->SetOverrideSprite(from.overrideSprite());
    c->type = from.type;
    c->fillMethod = from.fillMethod;
    c->fillOrigin = from.fillOrigin;
    c->fillClockwise = from.fillClockwise;
    c->fillCenter = from.fillCenter;
    c->preserveAspect = from.preserveAspect;
    c->pixelsPerUnitMultiplier = from.pixelsPerUnitMultiplier;
    c->SetFillAmount(from.fillAmount());
    return c;
}

Component* CopyRawImage(const RawImage& from, GameObject& to) {
    auto* c = to.AddComponent<RawImage>();
    CopyGraphic(from, *c);
    c->texture = from.texture;
    c->uvRect = from.uvRect;
    return c;
}

Component* CopyText(const Text& from, GameObject& to) {
    auto* c = to.AddComponent<Text>();
    CopyGraphic(from, *c);
    c->SetText(from.text());
    c->SetRichText(from.richText());
    c->SetFontSize(from.fontSize());
    c->SetFont(from.font());
    c->SetFontStyle(from.fontStyle());
    c->SetAlignment(from.alignment());
    c->SetWordWrap(from.wordWrap());
    c->SetVerticalOverflow(from.verticalOverflow());
    c->SetSingleLine(from.singleLine());
    c->SetLineSpacing(from.lineSpacing());
    c->SetAutoSize(from.autoSize());
    c->SetAutoSizeRange(from.autoSizeMin(), from.autoSizeMax());
    return c;
}

// The target graphic is not set here, since its copy may not exist yet; Instantiate does that once
// the tree is complete.
Component* CopyButton(const Button& from, GameObject& to) {
    auto* c = to.AddComponent<Button>();
    c->transition = from.transition;
    c->colors = from.colors;
    c->SetInteractable(from.interactable());
    c->onClick = from.onClick;
    return c;
}

Component* CopyCanvasGroup(const CanvasGroup& from, GameObject& to) {
    auto* c = to.AddComponent<CanvasGroup>();
    c->alpha = from.alpha;
    c->interactable = from.interactable;
    c->blocksRaycasts = from.blocksRaycasts;
    c->ignoreParentGroups = from.ignoreParentGroups;
    return c;
}

// A copy of one component on `to`, or null for a kind the engine cannot copy.
Component* CopyComponent(const Component& from, GameObject& to) {
    // Tested ahead of Transform, the more general kind, which would otherwise catch a
    // RectTransform and miss its rect data.
    if (auto* r = dynamic_cast<const RectTransform*>(&from)) {
        RectTransform* copy = EnsureRectTransform(&to);
        copy->CopyFrom(*r);
        return copy;
    }
    if (dynamic_cast<const Transform*>(&from)) {
        to.transform()->CopyFrom(*from.transform());
        return to.transform();
    }
    if (auto* c = dynamic_cast<const Image*>(&from)) return CopyImage(*c, to);
    if (auto* c = dynamic_cast<const RawImage*>(&from)) return CopyRawImage(*c, to);
    if (auto* c = dynamic_cast<const Text*>(&from)) return CopyText(*c, to);
    if (auto* c = dynamic_cast<const Button*>(&from)) return CopyButton(*c, to);
    if (auto* c = dynamic_cast<const CanvasGroup*>(&from)) return CopyCanvasGroup(*c, to);
    return nullptr;
}

// Fills an object its caller has already created and named; the caller also sets the active flag.
// Parents are filled before their children, and children are created in source order, which keeps
// the sibling order.
void CopyTree(const GameObject& from, GameObject& to, Copies& copies) {
    to.SetTag(from.tag());
    bool leftOut = false;
    for (const auto& c : from.components()) {
        // Components and children on their way out are skipped silently; they do not count as left
        // out.
        if (c->isDestroying()) continue;
        Component* copy = CopyComponent(*c, to);
        if (!copy) {
            leftOut = true;
            continue;
        }
        // The transform is exempt: its enabled flag is not carried over.
        if (copy != to.transform()) copy->SetEnabled(c->enabled());
        copies[c.get()] = copy;
    }
    if (leftOut)
        LogWarning("Instantiate: '" + from.name() + "' holds a component that cannot be copied; it is left out");
    for (GameObject* child : from.children()) {
        if (child->isDestroying()) continue;
        GameObject* copy = GameObject::Create(child->name(), &to);
        // Safe to set before the child is filled, as the inactive root keeps the whole branch from
        // running.
        copy->SetActive(child->activeSelf());
        CopyTree(*child, *copy, copies);
    }
}

}  // namespace

GameObject* Instantiate(const GameObject& original, GameObject* parent) {
    // Built inactive, so that no copy runs before the whole tree is there.
    GameObject* root = GameObject::Create(original.name(), parent);
    // Has to come before CopyTree, which adds the components.
    root->SetActive(false);
    Copies copies;
    CopyTree(original, *root, copies);
    // A button's graphic often sits on a child, which is copied after the button, so targets are
    // resolved only now.
    for (auto [from, to] : copies) {
        auto* source = dynamic_cast<const Selectable*>(from);
        if (!source || !source->targetGraphic()) continue;
        auto it = copies.find(source->targetGraphic());
        // A graphic with no entry in the map, such as one outside the tree, stays shared with the
        // original. The cast holds because a copy is of the same kind as its source.
        static_cast<Selectable*>(to)->SetTargetGraphic(it != copies.end() ? static_cast<Graphic*>(it->second)
                                                                          : source->targetGraphic());
    }
    // Last step, so that components wake with their settings and target graphics in place.
    root->SetActive(original.activeSelf());
    return root;
}

}  // namespace engine
