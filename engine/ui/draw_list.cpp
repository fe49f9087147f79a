/*
 * Turns the drawable graphics of the UI tree into flat renderer items, dropping those that cannot
 * be seen. ForEachDrawableCulled supplies each candidate with its corners, colour and clip already
 * worked out; the callback culls it, fills in the fields for its kind and appends it. Images are
 * culled by their screen rectangle, while text is culled by the area its laid-out lines may cover.
 * The items hold plain pointers to graphics, layouts, sprites and textures, so the list must not
 * outlive them.
 */
#include "engine/ui/draw_list.h"

#include <algorithm>

#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_system.h"

namespace engine::ui {
namespace {

bool Overlaps(const Rect& a, const Rect& b) {
    // Strict comparisons, so rectangles that merely share an edge do not overlap.
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

// Where a text's lines may reach in screen pixels: the line boxes through
// the item's transform, widened by half an em for glyphs that overhang
// their advance.
Rect TextReach(const DrawItem& item, const TextLayout& layout) {
    const Rect local = item.rect->rect();
    // Starting from the rect means the reach is never smaller than it, even with no lines.
    float x0 = local.xMin(), x1 = local.xMax(), y0 = local.yMin(), y1 = local.yMax();
    for (const auto& line : layout.lines) {
        x0 = std::min(x0, line.x);
        x1 = std::max(x1, line.x + line.width);
        // y points up and line.top is the upper edge, so a line spans top - height to top.
        y0 = std::min(y0, line.top - line.height);
        y1 = std::max(y1, line.top);
    }
    const float pad = 0.5f * static_cast<float>(layout.fontSize);
    x0 -= pad;
    x1 += pad;
    y0 -= pad;
    y1 += pad;
    // Local to screen through the corners (bottom-left, top-left, bottom-right).
    if (local.width <= 0 || local.height <= 0) {
        // A rect without area gives no side to derive axes from, so this case scales uniformly
        // from the first corner and takes no account of rotation.
        const float s = item.pixelScale;
        const Vector3 o = item.corners[0];
        return {o.x + (x0 - local.x) * s, o.y + (y0 - local.y) * s, (x1 - x0) * s, (y1 - y0) * s};
    }
    const Vector3 bl = item.corners[0], tl = item.corners[1], br = item.corners[3];
    // The screen offset for one local unit along x, and below it along y. A side 100 units wide
    // whose corners lie 200 pixels apart horizontally gives (2, 0). Rotation and scale are both
    // contained in these two vectors.
    const Vector2 ax{(br.x - bl.x) / local.width, (br.y - bl.y) / local.width};
    const Vector2 ay{(tl.x - bl.x) / local.height, (tl.y - bl.y) / local.height};
    auto at = [&](float x, float y) {
        return Vector2{bl.x + ax.x * (x - local.x) + ay.x * (y - local.y),
                       bl.y + ax.y * (x - local.x) + ay.y * (y - local.y)};
    };
    const Vector2 p[4] = {at(x0, y0), at(x0, y1), at(x1, y1), at(x1, y0)};
    // A rotated box is not aligned to the screen, so the result is the bounds of its four corners.
    float mx0 = p[0].x, mx1 = p[0].x, my0 = p[0].y, my1 = p[0].y;
    for (const Vector2& q : p) {
        mx0 = std::min(mx0, q.x);
        mx1 = std::max(mx1, q.x);
        my0 = std::min(my0, q.y);
        my1 = std::max(my1, q.y);
    }
    return {mx0, my0, mx1 - mx0, my1 - my0};
}

}  // namespace

void BuildDrawList(gfx::DrawList& out) {
    out.clear();
    const Rect screen{0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    // false: left out for where the item is, which holds until it moves.
    ForEachDrawableCulled([&](const DrawItem& item) {
        if (!item.graphic || !item.rect) return false;
        // Returns true although nothing is added: the item is skipped for its colour, not its
        // place, and the colour may change without the item moving.
        if (item.color.a <= 0) return true;
        Rect visible = screen;
        if (item.clipped) {
            if (!Overlaps(item.clipRect, screen)) return false;
            visible = item.clipRect;
        }
        const Graphic::Kind kind = item.graphic->kind();
        auto* text = kind == Graphic::Kind::Text ? static_cast<const Text*>(item.graphic) : nullptr;
        // Text may overflow its rect: its reach is checked below, from the
        // layout it already has unless it changed.
        if (text) {
            if (text->text().empty()) return false;
        } else if (!Overlaps(item.screenRect, visible) || !Overlaps(item.screenRect, screen)) {
            return false;
        }
        gfx::DrawItem d;
        d.source = item.graphic;
        std::copy(std::begin(item.corners), std::end(item.corners), d.corners);
        d.localRect = item.rect->rect();
        d.pixelScale = item.pixelScale;
        d.color = item.color;
        d.clipped = item.clipped;
        d.clipRect = item.clipRect;
        if (text) {
            const TextLayout& layout = text->CurrentLayout();
            const Rect reach = TextReach(item, layout);
            if (!Overlaps(reach, visible) || !Overlaps(reach, screen)) return false;
            d.kind = gfx::DrawKind::Text;
            d.text = &layout;
            d.textAlpha = item.alpha * text->fadeAlpha();
            d.textStamp = text->layoutStamp();
        } else if (kind == Graphic::Kind::Image) {
            auto* image = static_cast<const Image*>(item.graphic);
            d.kind = gfx::DrawKind::Image;
            const Sprite* sprite = image->activeSprite().get();
            // A sprite without a texture is passed on as none, but the item itself is still drawn
            // as an image.
            d.sprite = sprite && sprite->texture ? sprite : nullptr;
            // These casts carry over the numeric values, so the enums on both sides must list
            // their values in the same order.
            d.imageType = static_cast<gfx::ImageType>(image->type);
            d.fillMethod = static_cast<gfx::FillMethod>(image->fillMethod);
            d.fillOrigin = image->fillOrigin;
            d.fillClockwise = image->fillClockwise;
            d.fillCenter = image->fillCenter;
            d.fillAmount = image->fillAmount();
            // Only sliced and tiled sprites get this value; other images keep the item's default.
            if (d.sprite && (image->type == Image::Type::Sliced || image->type == Image::Type::Tiled))
                d.pixelsPerUnit = image->pixelsPerUnit();
            d.drawingRect = image->DrawingRect();
        } else if (kind == Graphic::Kind::RawImage) {
            auto* raw = static_cast<const RawImage*>(item.graphic);
            d.kind = gfx::DrawKind::RawImage;
            d.texture = raw->texture.get();
            d.uvRect = raw->uvRect;
        } else {
            return false;
        }
        out.push_back(d);
        return true;
    });
}

}  // namespace engine::ui
