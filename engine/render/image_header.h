#pragma once
// What an image's first bytes promise: its format and its dimensions, read
// from the PNG or JPEG header before any decoder allocates a pixel. Images
// from outside (avatars, banners, picked pictures) are only decoded once
// these pass, so a file that declares a gigapixel picture costs nothing.
// Pure functions; safe from any thread.
#include <cstdint>
#include <span>
#include <string>

namespace engine {

enum class ImageFormat { Png, Jpeg };

struct ImageHeader {
    ImageFormat format = ImageFormat::Png;
    int width = 0;
    int height = 0;
};

// Pictures are refused beyond these, before decoding.
inline constexpr int kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{8192} * 8192;

// The header of PNG bytes (signature, then the IHDR chunk) or JPEG bytes
// (start of image, then the first frame header). False, with the reason in
// *error when given, for any other format, a header cut short, or
// dimensions of 0 or beyond the limits above.
bool ReadImageHeader(std::span<const std::uint8_t> bytes, ImageHeader& out, std::string* error = nullptr);

}  // namespace engine
