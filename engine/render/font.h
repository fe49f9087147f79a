#pragma once
// Fonts through SDL2_ttf: DejaVu Sans and its bold face, opened once per
// pixel size and weight. No window or video system is needed.
//
// When the font files are missing the library logs it once and carries on:
// text is measured with approximate metrics and not drawn, so layout and
// every screen still work.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/raster.h"

struct _TTF_Font;

namespace engine {

// One face at one pixel size. Used on the main thread only.
class FontFace {
public:
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    int pixelSize() const { return pixelSize_; }
    bool bold() const { return bold_; }
    // False when no font file could be opened (approximate metrics).
    bool real() const { return font_ != nullptr; }

    int height() const { return height_; }  // ascent plus descent
    int ascent() const { return ascent_; }  // baseline below the line top
    int lineSkip() const { return lineSkip_; }  // baseline to baseline
    // Advance width of a UTF-8 string in pixels (remembered per string).
    int MeasureWidth(std::string_view utf8) const;
    // How many bytes of the string fit in maxWidth pixels (at least one
    // whole character when the string is not empty).
    size_t FitBytes(std::string_view utf8, int maxWidth) const;
    // Coverage of the string drawn on one line: MeasureWidth() wide and
    // height() tall, baseline at ascent(). Cached; null for empty text or
    // when there is no font.
    std::shared_ptr<const raster::AlphaMask> Render(std::string_view utf8);

private:
    friend class FontLibrary;
    FontFace(class FontLibrary& owner, _TTF_Font* font, int pixelSize, bool bold);

    class FontLibrary& owner_;
    _TTF_Font* font_;
    int pixelSize_;
    bool bold_;
    int height_ = 0, ascent_ = 0, lineSkip_ = 0;
    struct Run {
        std::shared_ptr<const raster::AlphaMask> mask;
        size_t bytes;
        uint64_t lastFrame;  // the library's frame when last rendered or asked for
    };
    std::unordered_map<std::string, Run> cache_;
    mutable std::unordered_map<std::string, int> widths_;
};

class FontLibrary {
public:
    static constexpr const char* kRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    static constexpr int kMaxPixelSize = 1024;

    explicit FontLibrary(std::filesystem::path regular = kRegularPath, std::filesystem::path bold = kBoldPath);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // The process-wide library on the standard DejaVu files.
    static FontLibrary& Shared();

    // True when the regular face could be read.
    bool available() const { return !regularData_.empty(); }
    // The face for a pixel size (clamped to 1..kMaxPixelSize); never null.
    FontFace& Face(int pixelSize, bool bold);

    // Bytes of rendered text kept before the caches are emptied.
    void SetCacheBudget(size_t bytes) { cacheBudget_ = bytes; }
    size_t cachedBytes() const { return cachedBytes_; }
    // Counts the frames drawn: a rendered run not asked for in the last
    // kKeepFrames frames is dropped (a clock or a score shows each of its
    // texts for a moment only).
    static constexpr uint64_t kKeepFrames = 120;
    void NextFrame();

private:
    friend class FontFace;
    void NoteCached(size_t bytes);

    std::vector<uint8_t> regularData_, boldData_;
    bool ttfReady_ = false;
    std::map<int, std::unique_ptr<FontFace>> faces_;  // key: size * 2 + bold
    size_t cacheBudget_ = size_t{48} << 20;
    size_t cachedBytes_ = 0;
    uint64_t frame_ = 0;
};

}  // namespace engine
