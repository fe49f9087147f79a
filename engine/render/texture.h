#pragma once
// Textures (RGBA8 pixels in memory) and sprites (a region of a texture with
// a pivot and nine-slice borders).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

// How a texture is sampled when drawn at another size.
enum class FilterMode { Point, Bilinear };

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

    // Every pixel set to one value.
    void Fill(uint32_t rgba);

    std::string name;
    FilterMode filterMode = FilterMode::Bilinear;

private:
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
};

// Nine-slice insets in texture pixels, measured in from each edge.
struct Border {
    float left = 0, bottom = 0, right = 0, top = 0;
};

struct Sprite {
    std::shared_ptr<Texture> texture;
    Rect rect;                  // in texture pixels, x right and y down from the top row
    Vector2 pivot{0.5f, 0.5f};  // normalised
    Border border;              // nine-slice insets in pixels
    float pixelsPerUnit = 100;
    std::string name;

    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100, Border border = {});
    // The whole texture as one sprite.
    static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture> texture, Vector2 pivot = {0.5f, 0.5f},
                                               float pixelsPerUnit = 100, Border border = {});
    bool HasBorder() const { return border.left > 0 || border.bottom > 0 || border.right > 0 || border.top > 0; }
};

uint32_t PackRgba(Color c);
Color UnpackRgba(uint32_t rgba);

}  // namespace engine
