/*
 * Keeps images as plain pixel arrays, cuts sprites out of them and converts between packed pixels
 * and float colours. The colour accessors go through GetPixel and SetPixel, so they share the same
 * bounds checks: reads outside the image give 0 and writes there are dropped. A sprite shares
 * ownership of its texture, so the pixels live at least as long as the sprite.
 */
#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>

namespace engine {

// The buffer is sized from the clamped members, so a negative width or height gives an empty
// texture. This relies on both being declared before pixels_.
Texture::Texture(int width, int height, uint32_t fill)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * height_, fill) {}

uint32_t Texture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Texture::SetPixel(int x, int y, uint32_t rgba) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * width_ + x] = rgba;
}

void Texture::Fill(uint32_t rgba) { std::fill(pixels_.begin(), pixels_.end(), rgba); }

Color Texture::GetPixelColor(int x, int y) const { return UnpackRgba(GetPixel(x, y)); }
void Texture::SetPixelColor(int x, int y, Color c) { SetPixel(x, y, PackRgba(c)); }

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                       Border border) {
    auto s = std::make_shared<Sprite>();
    s->texture = std::move(texture);
    s->rect = rect;
    s->pivot = pivot;
    s->pixelsPerUnit = pixelsPerUnit;
    s->border = border;
    if (s->texture) s->name = s->texture->name;
    return s;
}

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture> texture, Vector2 pivot, float pixelsPerUnit,
                                            Border border) {
    // The size must be read before the pointer is moved into Create.
    Rect whole = texture ? Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())) : Rect();
    return Create(std::move(texture), whole, pivot, pixelsPerUnit, border);
}

uint32_t PackRgba(Color c) {
    // Clamps, then rounds to nearest: 0.5 becomes 127.5 and is stored as 128.
    auto ch = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return ch(c.r) | (ch(c.g) << 8) | (ch(c.b) << 16) | (ch(c.a) << 24);
}

Color UnpackRgba(uint32_t p) {
    return {(p & 0xff) / 255.0f, ((p >> 8) & 0xff) / 255.0f, ((p >> 16) & 0xff) / 255.0f, ((p >> 24) & 0xff) / 255.0f};
}

}  // namespace engine
