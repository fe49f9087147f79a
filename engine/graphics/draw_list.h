#pragma once
// What the UI hands the renderer each frame: plain draw items in draw
// order, in screen pixels (origin bottom-left, y up). Pointers stay valid
// until the next frame's list is built; `source` only identifies an item
// across frames and is never followed.
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/graphics/text.h"
#include "engine/graphics/texture.h"

namespace engine::gfx {

enum class DrawKind : uint8_t { Image, RawImage, Text };
enum class ImageType : uint8_t { Simple, Sliced, Tiled, Filled };
enum class FillMethod : uint8_t { Horizontal, Vertical, Radial90, Radial180, Radial360 };
// fillOrigin of a horizontal fill: 0 left, 1 right; vertical: 0 bottom,
// 1 top; Radial90 corners: bottom-left, top-left, top-right, bottom-right;
// Radial180 edges: bottom, left, top, right; Radial360: bottom, right, top,
// left.

struct DrawItem {
    const void* source = nullptr;
    DrawKind kind = DrawKind::Image;
    // Bottom-left, top-left, top-right, bottom-right.
    Vector3 corners[4];
    Rect localRect;  // in local units, relative to the pivot (y up)
    float pixelScale = 1;  // screen pixels per local unit
    Color color;  // the final colour, group alpha included
    bool clipped = false;
    Rect clipRect;  // screen pixels, when clipped

    // Image: no sprite (or one without a texture) is a plain fill.
    const Sprite* sprite = nullptr;
    ImageType imageType = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool fillCenter = true;
    float fillAmount = 1;
    float pixelsPerUnit = 1;  // sprite pixels per local unit
    Rect drawingRect;  // the local rect the sprite covers

    // RawImage: no texture is a plain fill.
    const Texture* texture = nullptr;
    Rect uvRect{0, 0, 1, 1};  // normalised, y up

    // Text.
    const TextLayout* text = nullptr;
    float textAlpha = 1;  // applied to runs with their own colour
    uint64_t textStamp = 0;  // changes whenever the layout does
};

using DrawList = std::vector<DrawItem>;

}  // namespace engine::gfx
