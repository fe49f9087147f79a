#include "engine/ui/ui_behaviour.h"

#include "engine/ui/ui_node.h"

namespace engine {

// Construction and destruction always happen, awake or not: the cached
// component look-ups are stamped with this version.
UIBehaviour::UIBehaviour() { ui::detail::BumpComponents(); }
UIBehaviour::~UIBehaviour() { ui::detail::BumpComponents(); }

RectTransform* UIBehaviour::rectTransform() const { return EnsureRectTransform(gameObject()); }

void UIBehaviour::Awake() {
    EnsureRectTransform(gameObject());
    ui::detail::State();  // the layout hook runs from the first UI component on
    ui::detail::BumpComponents();
}
void UIBehaviour::OnEnable() { ui::detail::BumpComponents(); }
void UIBehaviour::OnDisable() { ui::detail::BumpComponents(); }
void UIBehaviour::OnDestroy() { ui::detail::BumpComponents(); }

}  // namespace engine
