#include "engine/ui/ui_behaviour.h"

#include "engine/core/runtime.h"
#include "engine/ui/layout_interfaces.h"
#include "engine/ui/ui_node.h"

namespace engine {

// Construction and destruction always happen, awake or not: the cached
// component look-ups are stamped with this version.
UIBehaviour::UIBehaviour() { ui::detail::BumpComponents(); }
UIBehaviour::~UIBehaviour() {
    Unwatch();
    ui::detail::BumpComponents();
}

RectTransform* UIBehaviour::rectTransform() const { return EnsureRectTransform(gameObject()); }

void UIBehaviour::Awake() {
    EnsureRectTransform(gameObject());
    ui::detail::State();  // the layout hook runs from the first UI component on
    ui::detail::BumpComponents();
}
void UIBehaviour::OnEnable() {
    ui::detail::BumpComponents();
    if (watchSlot_ >= 0) return;
    if (auto* sig = dynamic_cast<const ui::detail::ILayoutSignature*>(this)) {
        auto& list = ui::detail::State().signatures;
        watchSlot_ = static_cast<int>(list.size());
        list.push_back({this, sig, sig->LayoutSignature()});
        // Its settings may have changed while it was off.
        RectTransform* rt = GetRectTransform(gameObject());
        ui::detail::MarkLayoutDirty(rt);
        if (rt) ui::detail::MarkLayoutDirty(rt->parentRect());
    }
}
void UIBehaviour::OnDisable() {
    ui::detail::BumpComponents();
    Unwatch();
}
void UIBehaviour::OnDestroy() {
    ui::detail::BumpComponents();
    Unwatch();
}

void UIBehaviour::Unwatch() {
    if (watchSlot_ < 0) return;
    const auto slot = static_cast<size_t>(watchSlot_);
    watchSlot_ = -1;
    Runtime* rt = Runtime::TryCurrent();
    auto* st = rt ? rt->FindState<ui::detail::UiState>() : nullptr;
    if (!st || slot >= st->signatures.size() || st->signatures[slot].component != this) return;
    st->signatures[slot] = st->signatures.back();
    st->signatures.pop_back();
    if (slot < st->signatures.size()) st->signatures[slot].component->watchSlot_ = static_cast<int>(slot);
}

}  // namespace engine
