/*
 * Mirrors world sprites as UI images. Each LateUpdate runs Refresh, which creates images for new
 * sprites, drops those whose sprite is gone, restores the drawing order and then places the rest
 * through the main camera. The shown_ list pairs each sprite with its image and carries over
 * between frames.
 */
#include "app/carrom/board_view.h"

#include <algorithm>

#include "engine/ui/camera.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"

namespace orvistar {

void CarromBoardView::Refresh() {
    auto* cam = engine::Camera::main();
    auto all = engine::FindObjectsOfType<WorldSprite>(true);
    std::stable_sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->order < b->order; });
    bool added = false;
    for (auto* s : all) {
        if (std::any_of(shown_.begin(), shown_.end(), [&](const Shown& x) { return x.source.get() == s; })) continue;
        if (!layer_) {
            layer_ = engine::CreateUiObject("Sprites", gameObject());
            auto* r = engine::GetRectTransform(layer_.get());
            r->SetAnchors({0, 0}, {1, 1});
            r->SetOffsetMin({0, 0});
            r->SetOffsetMax({0, 0});
        }
        auto* go = engine::CreateUiObject("Sprite:" + s->gameObject()->name(), layer_.get());
        auto* image = go->AddComponent<engine::Image>();
        image->raycastTarget = false;
        shown_.push_back({s, image});
        added = true;
    }
    // Must run before the sort and the placing below, which use each source without a null test.
    std::erase_if(shown_, [](const Shown& x) {
        if (x.source) return false;
        if (x.image) engine::Destroy(x.image->gameObject());
        return true;
    });
    if (added) {
        std::stable_sort(shown_.begin(), shown_.end(),
                         [](const Shown& a, const Shown& b) { return a.source->order < b.source->order; });
        // Later siblings draw on top, so the sibling index follows the sorted order.
        for (size_t i = 0; i < shown_.size(); ++i)
            shown_[i].image->gameObject()->transform()->SetSiblingIndex(static_cast<int>(i));
    }
    if (!cam) return;
    float ppu = cam->PixelsPerUnit();
    float camRot = cam->transform()->rotation();
    for (auto& x : shown_) {
        WorldSprite* s = x.source.get();
        engine::Image* image = x.image.get();
        if (!image) continue;
        bool on = s->visible && s->isActiveAndEnabled();
        image->gameObject()->SetActive(on);
        if (!on) continue;
        auto* t = s->transform();
        engine::Vector3 scale = t->lossyScale();
        auto* r = engine::GetRectTransform(image->gameObject());
        // With both anchors in the lower-left corner, the anchored position can take the camera's
        // screen point directly.
        r->SetAnchors({0, 0}, {0, 0});
        r->SetPivot({0.5f, 0.5f});
        r->SetAnchoredPosition(cam->WorldToScreenPoint(t->position()));
        // A sprite 1 unit wide on an object scaled by 2, at 50 pixels per unit, becomes 100 pixels
        // wide.
        r->SetSizeDelta({s->size.x * scale.x * ppu, s->size.y * scale.y * ppu});
        // Taking off the camera's rotation makes an unturned sprite appear at -180 degrees when
        // the camera is turned by 180.
        r->SetLocalRotation(t->rotation() - camRot);
        if (image->sprite() != s->sprite) image->SetSprite(s->sprite);
        image->type = s->imageType;
        image->color = s->color;
    }
}

void CarromBoardView::LateUpdate() { Refresh(); }

}  // namespace orvistar
