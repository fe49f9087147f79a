#pragma once
// Image files to and from textures: PNG and JPEG decoding, PNG encoding, and
// resampling (a picked picture bounded to a size, a capture shrunk for a
// blurred backdrop).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graphics/texture.h"

namespace engine {

// Decodes PNG or JPEG bytes (an HTTP body, a file's contents), as their
// header says (ReadImageHeader), once the header's size is within bounds.
// Null on bad, oversized or other data, with the reason in *error when given.
std::shared_ptr<Texture> DecodeImage(std::span<const uint8_t> bytes, std::string* error = nullptr);
std::shared_ptr<Texture> DecodeImage(std::string_view bytes, std::string* error = nullptr);

// Reads and decodes an image file. With maxSize > 0 a larger picture is
// scaled down, keeping its aspect, so that its larger side is maxSize.
std::shared_ptr<Texture> LoadImageFile(const std::filesystem::path& path, int maxSize = 0,
                                       std::string* error = nullptr);

// PNG bytes of the texture; empty on failure (an empty texture included).
std::vector<uint8_t> EncodeToPNG(const Texture& texture, std::string* error = nullptr);

// JPEG bytes (quality 1..100); alpha is dropped. Empty on failure.
std::vector<uint8_t> EncodeToJPG(const Texture& texture, int quality = 75, std::string* error = nullptr);

// Writes the texture as a PNG file. The file is written beside the target
// and renamed over it, so a failure never leaves a half-written picture.
bool SavePNG(const Texture& texture, const std::filesystem::path& path, std::string* error = nullptr);

// A resampled copy: an area average when shrinking, bilinear when growing.
// Colour is weighted by alpha, so transparent pixels leave no dark fringe.
std::shared_ptr<Texture> ResizeTexture(const Texture& source, int width, int height);

}  // namespace engine
