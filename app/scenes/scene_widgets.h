#pragma once
// Widgets of the app's own components that several scene builders place;
// the plain widgets are in app/uikit/builder_kit.h. Main thread only.
#include "app/backend/progress_bar.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"

namespace orvistar::kit {

// A fill bar in the layout ProgressBar reads (first child's first child the
// fill), placed like Box, empty and green.
inline ProgressBar* Bar(engine::GameObject* parent, float x, float y, float w, float h) {
    auto* root = Box("ProgressBar", parent, x, y, w, h);
    auto* background = Box("BarBackground", root, 0, 0, w, h);
    PaintRounded(background, palette::kHeader);
    auto* fill = Fill("Fill", Box("FillArea", background, 4, 4, w - 8, h - 8))->AddComponent<engine::Image>();
    fill->type = engine::Image::Type::Filled;
    fill->fillMethod = engine::Image::FillMethod::Horizontal;
    fill->fillOrigin = static_cast<int>(engine::Image::OriginHorizontal::Left);
    fill->raycastTarget = false;
    auto* bar = root->AddComponent<ProgressBar>();
    bar->BarColor = palette::kConfirm;
    bar->BarBackGroundColor = palette::kHeader;
    bar->Alert = -1;  // a fill, not a warning
    bar->SetBarValue(0);
    return bar;
}

}  // namespace orvistar::kit
