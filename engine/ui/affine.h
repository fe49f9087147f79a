#pragma once
// Internal: 2-D affine transforms for walking the UI tree top-down
// (z is ignored; rotation is about z).
#include <cmath>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine::ui::detail {

struct Affine2 {
    // x' = a x + c y + tx, y' = b x + d y + ty
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const Affine2&) const = default;

    Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine2 operator*(const Affine2& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    float Determinant() const { return a * d - b * c; }
    bool Invert(Affine2& out) const {
        float det = Determinant();
        if (std::fabs(det) < 1e-12f) return false;
        float inv = 1.0f / det;
        out.a = d * inv;
        out.b = -b * inv;
        out.c = -c * inv;
        out.d = a * inv;
        out.tx = -(out.a * tx + out.c * ty);
        out.ty = -(out.b * tx + out.d * ty);
        return true;
    }
    // Screen pixels per local unit along y (for font sizes).
    float ScaleY() const { return std::sqrt(c * c + d * d); }
};

// The transform's placement in its parent's space.
inline Affine2 LocalMatrix(const Transform* t) {
    Vector3 p = t->localPosition();
    Vector3 s = t->localScale();
    float r = t->localRotation() * mathf::Deg2Rad;
    float cs = r == 0 ? 1.0f : std::cos(r), sn = r == 0 ? 0.0f : std::sin(r);
    return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, p.x, p.y};
}

inline Affine2 WorldMatrix(const Transform* t) {
    Affine2 m = LocalMatrix(t);
    for (Transform* p = t->parent(); p; p = p->parent()) m = LocalMatrix(p) * m;
    return m;
}

}  // namespace engine::ui::detail
