#pragma once
// Base of the UI components. It gives every UI object a RectTransform and
// tells the layout and the hit-testing when components come, go, or are
// switched on and off. Custom layout elements and controllers derive from
// it too: only UIBehaviours are seen by the layout and the hit-testing. Subclasses that override Awake, OnEnable,
// OnDisable or OnDestroy call the base version first.
#include "engine/core/object.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class UIBehaviour : public Component {
public:
    UIBehaviour();
    ~UIBehaviour() override;

    // The object's rect transform (added when the object has none yet).
    RectTransform* rectTransform() const;
    // Active in the hierarchy and enabled.
    bool IsActive() const { return isActiveAndEnabled(); }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Unwatch();
    int watchSlot_ = -1;  // in the runtime's list of layout settings, while enabled
};

}  // namespace engine
