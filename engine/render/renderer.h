#pragma once
// The software renderer: draws a frame's plain draw items (what the UI
// hands over) into an RGBA texture.
//
// It remembers what it drew last: drawn again into the same texture, only
// the rectangles where items changed, appeared, went away or moved in the
// order are composited again (each item's old and new bounds), and a frame
// with no change leaves the texture untouched. The pixels are exactly
// those of a full redraw.
#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "engine/graphics/draw_list.h"
#include "engine/graphics/texture.h"

namespace engine {

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    Color clearColor = Color::black();

    // Draws the items, laid out for a screen of screenWidth x screenHeight
    // pixels, into the frame; a frame of another size gets the same picture
    // scaled to it.
    void Render(const gfx::DrawList& items, Texture& frame, int screenWidth, int screenHeight);
    // The next Render draws every pixel.
    void Invalidate();
    // Tells the renderer that `frame` now holds exactly the last picture it
    // drew (a copy of its last target), so drawing on it can stay partial.
    void Adopt(const Texture& frame);

    struct Stats {
        bool full = false;  // every pixel drawn
        int rects = 0;  // damaged rectangles composited
        int64_t pixels = 0;  // their area
        int items = 0;  // item draws made
    };
    const Stats& lastStats() const { return stats_; }

private:
    struct Memory;
    std::unique_ptr<Memory> memory_;
    Stats stats_;
};

}  // namespace engine
