/*
 * Converts points between screen pixels and the world plane for an orthographic view. Both
 * conversions share PixelsPerUnit and measure from the screen's centre; WorldToScreenPoint undoes
 * the steps of ScreenToWorldPoint in reverse order, so a change to one needs its match in the
 * other.
 */
#include "engine/ui/camera.h"

#include <cmath>
#include <numbers>

#include "engine/ui/screen.h"

namespace engine {

Camera* Camera::main() {
    for (auto* g : GameObject::FindGameObjectsWithTag("MainCamera"))
        if (auto* c = g->GetComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
    return nullptr;
}

// A screen 1920 pixels high with orthographicSize 5 gives 1920 / 10 = 192.
float Camera::PixelsPerUnit() const {
    return orthographicSize > 0 ? static_cast<float>(Screen::height()) / (2 * orthographicSize) : 1;
}

Vector3 Camera::ScreenToWorldPoint(Vector2 screen) const {
    float ppu = PixelsPerUnit();
    Vector2 v{(screen.x - Screen::width() * 0.5f) / ppu, (screen.y - Screen::height() * 0.5f) / ppu};
    float a = transform()->rotation() * std::numbers::pi_v<float> / 180;
    float c = std::cos(a), s = std::sin(a);
    Vector3 centre = transform()->position();
    return {centre.x + c * v.x - s * v.y, centre.y + s * v.x + c * v.y, 0};
}

Vector2 Camera::WorldToScreenPoint(Vector2 world) const {
    Vector3 centre = transform()->position();
    Vector2 v{world.x - centre.x, world.y - centre.y};
    // The negated angle undoes the rotation that ScreenToWorldPoint applies.
    float a = -transform()->rotation() * std::numbers::pi_v<float> / 180;
    float c = std::cos(a), s = std::sin(a);
    float ppu = PixelsPerUnit();
    return {(c * v.x - s * v.y) * ppu + Screen::width() * 0.5f, (s * v.x + c * v.y) * ppu + Screen::height() * 0.5f};
}

}  // namespace engine
