#pragma once
// The UI tree handed to the renderer as plain draw items.
#include "engine/graphics/draw_list.h"

namespace engine::ui {

// The visible graphics of the loaded scenes in draw order (layout brought
// up to date first). Items wholly outside the screen or their clip are left
// out before anything about them is measured.
void BuildDrawList(gfx::DrawList& out);

}  // namespace engine::ui
