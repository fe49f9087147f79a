/*
 * Keeps the screen's size, safe area and dpi as per-runtime state; a new size or safe area marks
 * all layout stale and then rescales the registered canvases.
 */
#include "engine/ui/screen.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_node.h"

namespace engine {
namespace {
struct ScreenState {
    int width = 1080;
    int height = 1920;
    Rect safeArea{0, 0, 1080, 1920};
    float dpi = 420;
};
ScreenState& S() { return Runtime::Current().State<ScreenState>(); }

void ScreenChanged() {
    ui::detail::BumpLayoutAll();
    // A runtime without UI state yet has no canvases to rescale.
    if (auto* ui = Runtime::Current().FindState<ui::detail::UiState>())
        for (Canvas* c : ui->canvases) c->ApplyScale();
}
}  // namespace

int Screen::width() { return S().width; }
int Screen::height() { return S().height; }
Rect Screen::safeArea() { return S().safeArea; }
float Screen::dpi() { return S().dpi; }

void Screen::SetResolution(int width, int height) {
    auto& s = S();
    // Zero or negative sizes become 1, so SetResolution(0, -5) gives a 1 x 1 screen and safe area.
    s.width = std::max(1, width);
    s.height = std::max(1, height);
    s.safeArea = {0, 0, static_cast<float>(s.width), static_cast<float>(s.height)};
    ScreenChanged();
}

void Screen::SetSafeArea(Rect area) {
    S().safeArea = area;
    ScreenChanged();
}

void Screen::SetDpi(float dpi) { S().dpi = dpi; }

}  // namespace engine
