/*
 * Turns PNG and JPEG bytes into textures and textures back into bytes or files, and resamples
 * pixels. Decoding goes from the header check to the one SDL_image loader the header names, then
 * through a conversion to tightly packed RGBA. JPEG output runs through an SDL stream that writes
 * into a byte vector, while PNG output drives libpng directly with its own sink. Failures return
 * null, false or an empty vector, and the reason goes through SetError, which tolerates a null
 * error pointer. File saving builds on the PNG encoder, and file loading on the decoder and the
 * resampler.
 */
#include "engine/render/image_io.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

#include "engine/render/image_header.h"

namespace engine {
namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Appends SDL's current error text, if there is any, so callers clear the SDL error before the
// operation they report on; otherwise an old message could be attached to a new failure.
std::string SdlError(std::string_view what) {
    std::string out(what);
    const char* e = SDL_GetError();
    if (e && *e) {
        out += ": ";
        out += e;
    }
    return out;
}

// Converts to RGBA byte order and copies the result into a new texture. The caller keeps ownership
// of the surface passed in; only the converted copy is freed here.
std::shared_ptr<Texture> FromSurface(SDL_Surface* surface, std::string* error) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) {
        SetError(error, SdlError("image conversion failed"));
        return nullptr;
    }
    auto tex = std::make_shared<Texture>(rgba->w, rgba->h);
    if (SDL_MUSTLOCK(rgba)) SDL_LockSurface(rgba);
    const auto* base = static_cast<const uint8_t*>(rgba->pixels);
    auto& px = tex->pixels();
    // Copied row by row because a surface's pitch may include padding after the pixels, while the
    // texture's rows are addressed at exactly w pixels each.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(px.data() + static_cast<size_t>(y) * rgba->w, base + static_cast<size_t>(y) * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
    if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return tex;
}

// A write-only SDL stream that appends to a byte vector.
struct VectorSink {
    std::vector<uint8_t>* out;
    // The next write position, which a seek can move back to overwrite bytes or forward past the
    // end of the vector.
    size_t pos = 0;
};

Sint64 SinkSize(SDL_RWops* rw) {
    auto* s = static_cast<VectorSink*>(rw->hidden.unknown.data1);
    return static_cast<Sint64>(s->out->size());
}

Sint64 SinkSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    auto* s = static_cast<VectorSink*>(rw->hidden.unknown.data1);
    Sint64 base = whence == RW_SEEK_SET   ? 0
                  : whence == RW_SEEK_CUR ? static_cast<Sint64>(s->pos)
                                          : static_cast<Sint64>(s->out->size());
    Sint64 target = base + offset;
    // A negative target fails and leaves pos unchanged. A target past the end is accepted, and the
    // vector only grows at the next write.
    if (target < 0) return SDL_SetError("seek before start");
    s->pos = static_cast<size_t>(target);
    return target;
}

size_t SinkRead(SDL_RWops*, void*, size_t, size_t) { return 0; }

size_t SinkWrite(SDL_RWops* rw, const void* ptr, size_t size, size_t num) {
    auto* s = static_cast<VectorSink*>(rw->hidden.unknown.data1);
    if (size == 0 || num == 0) return 0;
    // Rejects a size * num product that would wrap around, which would otherwise copy fewer bytes
    // than the count returned.
    if (num > std::numeric_limits<size_t>::max() / size) return 0;
    size_t bytes = size * num;
    // Grows only when the write passes the end, so overwriting after a seek back keeps the later
    // bytes. With 8 bytes stored and pos at 10, a 4-byte write resizes to 14 and bytes 8 and 9
    // become zero.
    if (s->out->size() < s->pos + bytes) s->out->resize(s->pos + bytes);
    std::memcpy(s->out->data() + s->pos, ptr, bytes);
    s->pos += bytes;
    return num;
}

// Frees only the stream object; the VectorSink and its vector belong to Encode and outlive the
// close.
int SinkClose(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

std::shared_ptr<Texture> DecodeImage(std::span<const uint8_t> bytes, std::string* error) {
    if (bytes.empty()) {
        SetError(error, "no image data");
        return nullptr;
    }
    // SDL_RWFromConstMem takes its length as an int, so a larger size must be refused before the
    // cast below.
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        SetError(error, "image data too large");
        return nullptr;
    }
    // Only the decoder the header names runs, and only for a size that passed.
    ImageHeader header;
    if (!ReadImageHeader(bytes, header, error)) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) {
        SetError(error, SdlError("cannot read image data"));
        return nullptr;
    }
    SDL_ClearError();
    SDL_Surface* surface = header.format == ImageFormat::Png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
    // The loaders leave the stream open, so it is closed here whether or not decoding succeeded.
    // The stream only borrows the caller's bytes.
    SDL_RWclose(rw);
    if (!surface) {
        SetError(error, SdlError("unsupported or damaged image"));
        return nullptr;
    }
    std::shared_ptr<Texture> tex;
    // The limits were checked against the header's dimensions, so a decoded surface of another
    // size is rejected instead of becoming a texture.
    if (surface->w != header.width || surface->h != header.height)
        SetError(error, "image size differs from its header");
    else
        tex = FromSurface(surface, error);
    SDL_FreeSurface(surface);
    return tex;
}

std::shared_ptr<Texture> DecodeImage(std::string_view bytes, std::string* error) {
    return DecodeImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), error);
}

std::shared_ptr<Texture> LoadImageFile(const std::filesystem::path& path, int maxSize, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SetError(error, "cannot open " + path.string());
        return nullptr;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto tex = DecodeImage(bytes, error);
    if (!tex) return nullptr;
    tex->name = path.stem().string();
    int larger = std::max(tex->width(), tex->height());
    if (maxSize > 0 && larger > maxSize) {
        // One factor serves both sides: 4000x3000 with maxSize 1000 gives k = 0.25 and 1000x750.
        // The minimum of 1 keeps thin pictures alive: 5000x2 with maxSize 100 would otherwise
        // round its height to 0.
        double k = static_cast<double>(maxSize) / larger;
        int w = std::max(1, static_cast<int>(std::lround(tex->width() * k)));
        int h = std::max(1, static_cast<int>(std::lround(tex->height() * k)));
        auto scaled = ResizeTexture(*tex, w, h);
        scaled->name = tex->name;
        return scaled;
    }
    return tex;
}

namespace {

// Runs an SDL_image writer on a surface over the texture's pixels, into bytes.
template <class Write>
std::vector<uint8_t> Encode(const Texture& texture, std::string* error, const char* what, Write&& write) {
    std::vector<uint8_t> out;
    if (texture.width() <= 0 || texture.height() <= 0) {
        SetError(error, "empty texture");
        return out;
    }
    // SDL only reads the pixels here; the cast is for its C signature.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(texture.pixels().data()), texture.width(),
                                           texture.height(), 32, texture.width() * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        SetError(error, SdlError("cannot wrap texture"));
        return out;
    }
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        SDL_FreeSurface(surface);
        SetError(error, SdlError("out of memory"));
        return out;
    }
    // Lives on this stack frame, so the writer has to finish and close the stream before Encode
    // returns.
    VectorSink sink{&out};
    rw->size = SinkSize;
    rw->seek = SinkSeek;
    rw->read = SinkRead;
    rw->write = SinkWrite;
    rw->close = SinkClose;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &sink;
    SDL_ClearError();
    int rc = write(surface, rw);  // closes rw
    SDL_FreeSurface(surface);
    if (rc != 0) {
        SetError(error, SdlError(what));
        // Drops any bytes written before the failure, since callers recognise failure by an empty
        // result.
        out.clear();
    }
    return out;
}

}  // namespace

namespace {

struct PngSink {
    std::vector<uint8_t>* out;
    std::string message;
};

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + size);
}
void PngFlush(png_structp) {}
// libpng requires its error handler not to return. The message is stored first, then control jumps
// to the setjmp point in EncodeToPNG.
void PngError(png_structp png, png_const_charp message) {
    static_cast<PngSink*>(png_get_error_ptr(png))->message = message ? message : "unknown error";
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

// libpng directly, at a low zlib level with the Sub filter: screenshots are
// written often and read rarely, so speed matters more than size.
std::vector<uint8_t> EncodeToPNG(const Texture& texture, std::string* error) {
    std::vector<uint8_t> out;
    if (texture.width() <= 0 || texture.height() <= 0) {
        SetError(error, "empty texture");
        return out;
    }
    // Serves as both the error pointer and the write pointer, so PngError and PngWrite reach the
    // same object.
    PngSink sink{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        SetError(error, "PNG encoding failed: out of memory");
        return out;
    }
    // Returns 0 when first reached; a later libpng error lands here again with 1, and this branch
    // releases both structs. It has to precede the writing calls below, as they may jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        SetError(error, "PNG encoding failed: " + sink.message);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &sink, PngWrite, PngFlush);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(texture.width()), static_cast<png_uint_32>(texture.height()), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // Pixels are bytes R, G, B, A in memory: PNG's own order.
    const auto* rows = reinterpret_cast<const uint8_t*>(texture.pixels().data());
    const size_t stride = static_cast<size_t>(texture.width()) * 4;
    for (int y = 0; y < texture.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(rows + stride * static_cast<size_t>(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> EncodeToJPG(const Texture& texture, int quality, std::string* error) {
    quality = std::clamp(quality, 1, 100);
    return Encode(texture, error, "JPEG encoding failed",
                  [quality](SDL_Surface* s, SDL_RWops* rw) { return IMG_SaveJPG_RW(s, rw, 1, quality); });
}

bool SavePNG(const Texture& texture, const std::filesystem::path& path, std::string* error) {
    auto bytes = EncodeToPNG(texture, error);
    if (bytes.empty()) return false;
    // The temporary sits in the target's directory (shot.png becomes shot.png.part), which keeps
    // the rename within one file system.
    auto tmp = path;
    tmp += ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            SetError(error, "cannot write " + path.string());
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Pushes buffered bytes out now, so that a write failure shows in the stream state before
        // the old file is replaced.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            SetError(error, "cannot write " + path.string());
            return false;
        }
    }
    // The stream was closed by the end of the block above, so the rename acts on a finished,
    // closed file.
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        SetError(error, "cannot write " + path.string());
        return false;
    }
    return true;
}

std::shared_ptr<Texture> ResizeTexture(const Texture& src, int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    auto out = std::make_shared<Texture>(width, height);
    out->name = src.name;
    out->filterMode = src.filterMode;
    // Returns before the divisions below, which need non-zero output sizes, and before reading a
    // source that has no pixels.
    if (width == 0 || height == 0 || src.width() == 0 || src.height() == 0) return out;
    const int sw = src.width(), sh = src.height();
    const auto& sp = src.pixels();
    auto& dp = out->pixels();
    // Source pixels per output pixel on each axis: above 1 shrinks, below 1 enlarges.
    const double kx = static_cast<double>(sw) / width, ky = static_cast<double>(sh) / height;

    auto store = [&](int x, int y, double r, double g, double b, double a, double weight) {
        uint32_t pr = 0, pg = 0, pb = 0, pa = 0;
        // The colour sums carry alpha, so they are divided by a, while alpha itself is divided by
        // the plain weight. An opaque red and a transparent pixel of equal weight give red 65025 /
        // 255 = 255 and alpha 255 / 2, rounded to 128. With no alpha at all the pixel stays 0,
        // avoiding a division by zero.
        if (a > 1e-9) {
            pr = static_cast<uint32_t>(std::lround(std::clamp(r / a, 0.0, 255.0)));
            pg = static_cast<uint32_t>(std::lround(std::clamp(g / a, 0.0, 255.0)));
            pb = static_cast<uint32_t>(std::lround(std::clamp(b / a, 0.0, 255.0)));
            pa = static_cast<uint32_t>(std::lround(std::clamp(a / weight, 0.0, 255.0)));
        }
        dp[static_cast<size_t>(y) * width + x] = pr | (pg << 8) | (pb << 16) | (pa << 24);
    };

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double r = 0, g = 0, b = 0, a = 0, weight = 0;
            auto add = [&](int sx, int sy, double w) {
                uint32_t p = sp[static_cast<size_t>(sy) * sw + sx];
                uint32_t alpha = p >> 24;
                double wa = w * alpha;
                r += wa * (p & 0xff);
                g += wa * ((p >> 8) & 0xff);
                b += wa * ((p >> 16) & 0xff);
                a += wa;
                weight += w;
            };
            // Averaging needs both axes to shrink or stay the same; if either one grows, both are
            // sampled bilinearly.
            if (kx >= 1 && ky >= 1) {
                // Area average over the source pixels this one covers.
                double x0 = x * kx, x1 = (x + 1) * kx, y0 = y * ky, y1 = (y + 1) * ky;
                // Edge pixels count by their overlap. Going from 3 rows to 2, ky is 1.5: output
                // row 0 takes source row 0 with weight 1 and row 1 with 0.5, and output row 1
                // takes the other half of row 1 and all of row 2. The min with sh stops rounding
                // from reading past the last row.
                for (int sy = static_cast<int>(y0); sy < std::min(sh, static_cast<int>(std::ceil(y1))); ++sy) {
                    double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                    for (int sx = static_cast<int>(x0); sx < std::min(sw, static_cast<int>(std::ceil(x1))); ++sx) {
                        double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
                        if (wx > 0 && wy > 0) add(sx, sy, wx * wy);
                    }
                }
            } else {
                // Maps pixel centre to pixel centre. Widening 2 to 4, kx is 0.5: x = 1 gives 0.25,
                // so 75% of column 0 and 25% of column 1, while x = 0 gives -0.25 and is clamped
                // to column 0.
                double fx = std::clamp((x + 0.5) * kx - 0.5, 0.0, sw - 1.0);
                double fy = std::clamp((y + 0.5) * ky - 0.5, 0.0, sh - 1.0);
                int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
                // At the last column or row both taps fall on the same source pixel; the four
                // weights still sum to 1.
                int x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
                double tx = fx - x0, ty = fy - y0;
                add(x0, y0, (1 - tx) * (1 - ty));
                add(x1, y0, tx * (1 - ty));
                add(x0, y1, (1 - tx) * ty);
                add(x1, y1, tx * ty);
            }
            store(x, y, r, g, b, a, weight > 0 ? weight : 1);
        }
    }
    return out;
}

}  // namespace engine
