#pragma once
// An orthographic camera looking down the z axis at the world plane: its
// object's position is the view centre and its rotation (degrees about z)
// turns the view. `orthographicSize` is half the view height in world
// units; the width follows the screen's aspect. Camera::main() is the
// first enabled camera of the loaded scenes tagged "MainCamera".
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Camera : public Component {
public:
    float orthographicSize = 5;

    static Camera* main();

    // Screen pixels (origin bottom-left, y up) to world, at depth 0.
    Vector3 ScreenToWorldPoint(Vector2 screen) const;
    Vector2 WorldToScreenPoint(Vector2 world) const;
    // Screen pixels per world unit.
    float PixelsPerUnit() const;
};

}  // namespace engine
