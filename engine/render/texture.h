#pragma once
// Textures (RGBA8 pixels in memory) and sprites (a region of a texture with
// a pivot and nine-slice borders).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class Texture {
public:
    Texture() = default;
    Texture(int width, int height, uint32_t fill = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    // Row-major, top row first; each pixel 0xAABBGGRR (bytes R, G, B, A in memory).
    const std::vector<uint32_t>& pixels() const { return pixels_; }
    std::vector<uint32_t>& pixels() { return pixels_; }
    uint32_t GetPixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t rgba);
    Color GetPixelColor(int x, int y) const;
    void SetPixelColor(int x, int y, Color c);

    std::string name;

private:
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
};

struct Border {
    float left = 0, bottom = 0, right = 0, top = 0;
};

struct Sprite {
    std::shared_ptr<Texture> texture;
    Rect rect;                  // in texture pixels
    Vector2 pivot{0.5f, 0.5f};  // normalised
    Border border;              // nine-slice insets in pixels
    float pixelsPerUnit = 100;
    std::string name;

    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100, Border border = {});
};

uint32_t PackRgba(Color c);
Color UnpackRgba(uint32_t rgba);

}  // namespace engine
