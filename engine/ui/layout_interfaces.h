#pragma once
// The contracts of the layout system (engine/ui/layout.h).
//
// A layout element reports min / preferred / flexible sizes (a negative
// value means "no opinion"); a layout controller sets the sizes and
// positions of rect transforms. One pass runs horizontal inputs (children
// first), horizontal control (parents first), then the same vertically,
// so heights can depend on widths (wrapped text).
#include <cstdint>

namespace engine {

namespace ui::detail {
// Layout components (and images) hash their settings so that a change to a
// public field is noticed by the per-frame check.
struct ILayoutSignature {
    virtual ~ILayoutSignature() = default;
    virtual uint64_t LayoutSignature() const = 0;
};
}  // namespace ui::detail

struct ILayoutElement {
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float minWidth() const { return 0; }
    virtual float preferredWidth() const { return -1; }
    virtual float flexibleWidth() const { return -1; }
    virtual float minHeight() const { return 0; }
    virtual float preferredHeight() const { return -1; }
    virtual float flexibleHeight() const { return -1; }
    virtual int layoutPriority() const { return 0; }
};

struct ILayoutController {
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

// Controls the children of its object.
struct ILayoutGroup : ILayoutController {};
// Controls its own object's rect (runs before group controllers on the same object).
struct ILayoutSelfController : ILayoutController {};

struct ILayoutIgnorer {
    virtual ~ILayoutIgnorer() = default;
    virtual bool ignoreLayout() const = 0;
};

}  // namespace engine
