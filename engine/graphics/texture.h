#pragma once
// Textures (RGBA8 pixels in memory) and sprites (a region of a texture with
// a pivot and nine-slice borders). Below both the UI and the renderer.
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
    Texture();
    Texture(int width, int height, uint32_t fill = 0);
    // A copy is another texture: it gets its own serial.
    Texture(const Texture& other);
    Texture& operator=(const Texture& other);
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;

    int width() const { return width_; }
    int height() const { return height_; }
    // Row-major, top row first; each pixel 0xAABBGGRR (bytes R, G, B, A in memory).
    const std::vector<uint32_t>& pixels() const { return pixels_; }
    // Writable access counts as a change (caches of what was drawn from the
    // texture compare generations, not texels): write through it before the
    // texture is next drawn, not later.
    std::vector<uint32_t>& pixels() {
        ++generation_;
        return pixels_;
    }
    // Unique per texture object in the process, never reused.
    uint64_t serial() const { return serial_; }
    // Changes whenever the pixels may have changed.
    uint64_t generation() const { return generation_; }
    // The pixels premultiplied by alpha (same packing), kept until the
    // texture changes.
    const std::vector<uint32_t>& premultiplied() const;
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
    uint64_t serial_;
    uint64_t generation_ = 1;
    mutable uint64_t premultipliedGeneration_ = 0;
    mutable std::vector<uint32_t> premultiplied_;
};

// Nine-slice insets in texture pixels, measured in from each edge.
struct Border {
    float left = 0, bottom = 0, right = 0, top = 0;
};

struct Sprite {
    Sprite();
    Sprite(const Sprite& other);
    Sprite& operator=(const Sprite& other) = default;

    std::shared_ptr<Texture> texture;
    Rect rect;  // in texture pixels, x right and y down from the top row
    Vector2 pivot{0.5f, 0.5f};  // normalised
    Border border;  // nine-slice insets in pixels
    float pixelsPerUnit = 100;
    std::string name;

    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100, Border border = {});
    // The whole texture as one sprite.
    static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture> texture, Vector2 pivot = {0.5f, 0.5f},
                                               float pixelsPerUnit = 100, Border border = {});
    bool HasBorder() const { return border.left > 0 || border.bottom > 0 || border.right > 0 || border.top > 0; }
    // Unique per sprite object in the process, never reused.
    uint64_t serial() const { return serial_; }

private:
    uint64_t serial_;
};

uint32_t PackRgba(Color c);
Color UnpackRgba(uint32_t rgba);

}  // namespace engine
