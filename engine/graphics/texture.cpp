/*
 * Keeps pixels in memory together with the two numbers that caches rely on: a serial naming the
 * object and a generation that moves on when its pixels may have changed. Constructors draw a
 * fresh serial, while assigning to a texture keeps its serial and raises its generation. Sprites
 * take their serials from the same counter and share their texture by pointer.
 */
#include "engine/graphics/texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {
namespace {
uint64_t NextSerial() {
    // Atomic, so objects made on different threads still get different numbers; relaxed order is
    // enough because nothing else is synchronised through it.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

Texture::Texture() : serial_(NextSerial()) {}

// Negative sizes become 0, giving an empty texture. The product is taken in size_t so that large
// sizes do not overflow int.
Texture::Texture(int width, int height, uint32_t fill)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * height_, fill),
      serial_(NextSerial()) {}

Texture::Texture(const Texture& other)
    : name(other.name),
      filterMode(other.filterMode),
      width_(other.width_),
      height_(other.height_),
      pixels_(other.pixels_),
      serial_(NextSerial()) {}

Texture& Texture::operator=(const Texture& other) {
    if (this == &other) return *this;
    name = other.name;
    filterMode = other.filterMode;
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = other.pixels_;
    // The object stays the same texture with new contents, so only the generation moves and caches
    // keyed by the serial see a change.
    ++generation_;
    return *this;
}

Texture::Texture(Texture&& other) noexcept
    : name(std::move(other.name)),
      filterMode(other.filterMode),
      width_(other.width_),
      height_(other.height_),
      pixels_(std::move(other.pixels_)),
      serial_(NextSerial()) {
    // The source must not keep a size its emptied pixel vector no longer backs; GetPixel and
    // SetPixel check bounds against these two.
    other.width_ = other.height_ = 0;
    ++other.generation_;
}

Texture& Texture::operator=(Texture&& other) noexcept {
    if (this == &other) return *this;
    name = std::move(other.name);
    filterMode = other.filterMode;
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = std::move(other.pixels_);
    other.width_ = other.height_ = 0;
    ++other.generation_;
    ++generation_;
    return *this;
}

const std::vector<uint32_t>& Texture::premultiplied() const {
    if (premultipliedGeneration_ == generation_) return premultiplied_;
    premultiplied_.resize(pixels_.size());
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const uint32_t p = pixels_[i], a = p >> 24;
        // Opaque pixels stay as they are and fully transparent ones become 0, which skips the
        // arithmetic for both.
        if (a == 255 || a == 0) {
            premultiplied_[i] = a ? p : 0;
            continue;
        }
        auto ch = [&](uint32_t c) {
            // Rounded division by 255 without dividing: c = 200 and a = 128 give x = 25728, then
            // (25728 + 100) >> 8 = 100, where the exact value is about 100.4.
            uint32_t x = c * a + 128;
            return (x + (x >> 8)) >> 8;
        };
        premultiplied_[i] = ch(p & 0xff) | (ch((p >> 8) & 0xff) << 8) | (ch((p >> 16) & 0xff) << 16) | (a << 24);
    }
    premultipliedGeneration_ = generation_;
    return premultiplied_;
}

uint32_t Texture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Texture::SetPixel(int x, int y, uint32_t rgba) {
    // Outside the texture nothing is written and the generation stays, so caches remain valid.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * width_ + x] = rgba;
    ++generation_;
}

void Texture::Fill(uint32_t rgba) {
    std::fill(pixels_.begin(), pixels_.end(), rgba);
    ++generation_;
}

Sprite::Sprite() : serial_(NextSerial()) {}
Sprite::Sprite(const Sprite& other)
    : texture(other.texture),
      rect(other.rect),
      pivot(other.pivot),
      border(other.border),
      pixelsPerUnit(other.pixelsPerUnit),
      name(other.name),
      serial_(NextSerial()) {}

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
    // Measured before the pointer is moved into Create; a null texture gives a default rect.
    Rect whole =
        texture ? Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())) : Rect();
    return Create(std::move(texture), whole, pivot, pixelsPerUnit, border);
}

uint32_t PackRgba(Color c) {
    // Clamped first, so a channel cannot spill into its neighbour; 0.5 becomes 127.5 and rounds to
    // 128.
    auto ch = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return ch(c.r) | (ch(c.g) << 8) | (ch(c.b) << 16) | (ch(c.a) << 24);
}

Color UnpackRgba(uint32_t p) {
    return {(p & 0xff) / 255.0f, ((p >> 8) & 0xff) / 255.0f, ((p >> 16) & 0xff) / 255.0f, ((p >> 24) & 0xff) / 255.0f};
}

}  // namespace engine
