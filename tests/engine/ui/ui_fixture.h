#pragma once
// Shared by the UI and input tests: a fresh runtime with one overlay
// canvas on a 1080 x 1920 screen, and helpers to place rects.
#include <gtest/gtest.h>

#include "engine/ui/ui.h"
#include "tests/support/harness.h"

namespace uitest {

using namespace engine;

struct Placement {
    Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0}, sizeDelta{100, 100};
};

inline RectTransform* Place(GameObject* go, const Placement& p) {
    auto* rt = EnsureRectTransform(go);
    rt->SetAnchors(p.anchorMin, p.anchorMax);
    rt->SetPivot(p.pivot);
    rt->SetSizeDelta(p.sizeDelta);
    rt->SetAnchoredPosition(p.anchoredPosition);
    return rt;
}

inline GameObject* Node(GameObject* parent, const std::string& name, const Placement& p) {
    GameObject* go = CreateUiObject(name, parent);
    Place(go, p);
    return go;
}

// A rect of the given size whose bottom-left is at (x, y) in canvas pixels
// (the canvas is unscaled here).
inline Placement At(float x, float y, float w, float h) { return {{0, 0}, {0, 0}, {0, 0}, {x, y}, {w, h}}; }

inline void ExpectRect(const Rect& actual, const Rect& expected, float tol = 0.01f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.width, expected.width, tol);
    EXPECT_NEAR(actual.height, expected.height, tol);
}

// A child's box inside its parent: left and top measured from the parent's
// top-left corner, y downwards (how layouts are usually described).
struct Box {
    float left, top, width, height;
};

inline Box BoxInParent(const RectTransform* child) {
    const RectTransform* parent = child->parentRect();
    Rect pr = parent->rect();
    Rect cr = child->rect();
    Vector3 lp = child->localPosition();
    return {lp.x + cr.xMin() - pr.xMin(), pr.yMax() - (lp.y + cr.yMax()), cr.width, cr.height};
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        canvasObject = CreateUiObject("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
    }
    testsupport::Harness h;
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};

}  // namespace uitest
