#include "engine/render/image_header.h"

#include <array>
#include <cstring>

namespace engine {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t Big32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

int Big16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }

bool Fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

bool ReadPng(std::span<const std::uint8_t> b, ImageHeader& out, std::string* error) {
    // Signature, then the first chunk: length 13, type IHDR, width, height.
    if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0 || Big32(b.data() + 8) != 13)
        return Fail(error, "PNG header is damaged");
    const std::uint32_t w = Big32(b.data() + 16), h = Big32(b.data() + 20);
    if (w > static_cast<std::uint32_t>(kMaxImageSide) || h > static_cast<std::uint32_t>(kMaxImageSide))
        return Fail(error, "image size out of range");
    out = {ImageFormat::Png, static_cast<int>(w), static_cast<int>(h)};
    return true;
}

// The start-of-frame markers: baseline, extended, progressive and lossless
// frames, Huffman or arithmetic coded (not DHT C4, JPG C8 or DAC CC).
bool IsFrameMarker(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

bool ReadJpeg(std::span<const std::uint8_t> b, ImageHeader& out, std::string* error) {
    size_t i = 2;  // after the start-of-image marker
    for (;;) {
        // A marker is 0xFF, any number of 0xFF fill bytes, then its code.
        if (i >= b.size() || b[i] != 0xFF) return Fail(error, "JPEG header is damaged");
        while (i < b.size() && b[i] == 0xFF) ++i;
        if (i >= b.size()) return Fail(error, "JPEG header is damaged");
        const std::uint8_t marker = b[i++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length follows
        // Image data or its end before any frame header: nothing to size.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00)
            return Fail(error, "JPEG has no frame header");
        if (i + 2 > b.size()) return Fail(error, "JPEG header is damaged");
        const int length = Big16(b.data() + i);
        if (length < 2 || i + static_cast<size_t>(length) > b.size()) return Fail(error, "JPEG header is damaged");
        if (IsFrameMarker(marker)) {
            // Length, sample precision, height, width.
            if (length < 7) return Fail(error, "JPEG header is damaged");
            const int h = Big16(b.data() + i + 3), w = Big16(b.data() + i + 5);
            out = {ImageFormat::Jpeg, w, h};
            return true;
        }
        i += static_cast<size_t>(length);
    }
}

}  // namespace

bool ReadImageHeader(std::span<const std::uint8_t> bytes, ImageHeader& out, std::string* error) {
    bool read = false;
    if (bytes.size() >= kPngSignature.size() && std::memcmp(bytes.data(), kPngSignature.data(), 8) == 0)
        read = ReadPng(bytes, out, error);
    else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        read = ReadJpeg(bytes, out, error);
    else
        return Fail(error, "not a PNG or JPEG image");
    if (!read) return false;
    // A JPEG height of 0 is set later in the stream; such files are refused too.
    if (out.width <= 0 || out.height <= 0 || out.width > kMaxImageSide || out.height > kMaxImageSide ||
        std::int64_t{out.width} * out.height > kMaxImagePixels)
        return Fail(error, "image size out of range");
    return true;
}

}  // namespace engine
