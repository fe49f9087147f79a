/*
 * Turns text into pixel widths and coverage masks. The library reads the regular and bold files
 * into memory once and opens one face per size and weight over those bytes, on first request. Each
 * face remembers the widths it measured and the masks it rendered. Mask bytes are added up in the
 * library, which empties the mask caches when its budget would be exceeded and drops runs unused
 * for a while as NextFrame is called. Without a font, faces still exist: they estimate widths and
 * render nothing.
 */
#include "engine/render/font.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/core/log.h"

namespace engine {
namespace {

// In one read: a font file is over half a megabyte.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    // Opened at the end so that tellg gives the size. Missing, empty and unreadable files all
    // return an empty vector, which the library treats as font not found.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    std::vector<uint8_t> data(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data.data()), size)) return {};
    return data;
}

// Code points in a UTF-8 string; a stray byte counts as one.
size_t CountChars(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Length of the UTF-8 sequence starting at s[i].
size_t CharLength(std::string_view s, size_t i) {
    size_t j = i + 1;
    while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
    return j - i;
}

}  // namespace

FontFace::FontFace(FontLibrary& owner, _TTF_Font* font, int pixelSize, bool bold)
    : owner_(owner), font_(font), pixelSize_(pixelSize), bold_(bold) {
    if (font_) {
        height_ = TTF_FontHeight(font_);
        ascent_ = TTF_FontAscent(font_);
        lineSkip_ = TTF_FontLineSkip(font_);
    } else {
        // DejaVu Sans proportions.
        ascent_ = static_cast<int>(std::lround(pixelSize * 0.93));
        // At size 20 the ascent is 18.6, rounded to 19, and the height 23.4, rounded to 23.
        height_ = static_cast<int>(std::lround(pixelSize * 1.17));
        lineSkip_ = height_;
    }
}

FontFace::~FontFace() {
    if (font_) TTF_CloseFont(font_);
}

int FontFace::MeasureWidth(std::string_view utf8) const {
    if (utf8.empty()) return 0;
    if (!font_) {
        double per = pixelSize_ * (bold_ ? 0.62 : 0.56);
        return static_cast<int>(std::lround(per * static_cast<double>(CountChars(utf8))));
    }
    std::string s(utf8);
    if (auto it = widths_.find(s); it != widths_.end()) return it->second;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font_, s.c_str(), &w, &h) != 0) w = 0;
    // Widths are small; a face that measured very many strings starts over.
    if (widths_.size() >= 16384) widths_.clear();
    widths_.emplace(std::move(s), w);
    return w;
}

size_t FontFace::FitBytes(std::string_view utf8, int maxWidth) const {
    if (utf8.empty()) return 0;
    size_t fit = 0;
    if (font_) {
        std::string s(utf8);
        int extent = 0, count = 0;
        if (TTF_MeasureUTF8(font_, s.c_str(), std::max(0, maxWidth), &extent, &count) == 0) {
            // count is in characters; turn it into bytes.
            size_t i = 0;
            // With count 2, "aéb" gives 1 + 2 = 3 bytes, so the cut does not split a character.
            for (int c = 0; c < count && i < utf8.size(); ++c) i += CharLength(utf8, i);
            fit = i;
        }
    } else {
        size_t i = 0;
        while (i < utf8.size()) {
            size_t next = i + CharLength(utf8, i);
            if (MeasureWidth(utf8.substr(0, next)) > maxWidth) break;
            i = next;
        }
        fit = i;
    }
    // Even when nothing fits, one whole character is returned, so a caller cutting text piece by
    // piece still moves forward.
    if (fit == 0) fit = CharLength(utf8, 0);
    return std::min(fit, utf8.size());
}

std::shared_ptr<const raster::AlphaMask> FontFace::Render(std::string_view utf8) {
    if (!font_ || utf8.empty()) return nullptr;
    std::string key(utf8);
    if (auto it = cache_.find(key); it != cache_.end()) {
        it->second.lastFrame = owner_.frame_;
        return it->second.mask;
    }
    // Drawn in opaque white, so after conversion the top byte of each pixel is the coverage and
    // the colour can be ignored.
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font_, key.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surface) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    if (!argb) return nullptr;
    auto mask = std::make_shared<raster::AlphaMask>();
    mask->width = argb->w;
    mask->height = argb->h;
    mask->data.resize(static_cast<size_t>(argb->w) * argb->h);
    if (SDL_MUSTLOCK(argb)) SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
        for (int x = 0; x < argb->w; ++x)
            mask->data[static_cast<size_t>(y) * argb->w + x] = static_cast<uint8_t>(row[x] >> 24);
    }
    if (SDL_MUSTLOCK(argb)) SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    // The run keeps this figure so the sweep later subtracts exactly what is added here. Making
    // room comes before the insert; the other order could throw away the new run and still count
    // its bytes.
    size_t bytes = mask->data.size() + key.size() + 64;
    owner_.NoteCached(bytes);  // may empty every cache, this one included
    cache_.emplace(std::move(key), Run{mask, bytes, owner_.frame_});
    owner_.cachedBytes_ += bytes;
    return mask;
}

FontLibrary::FontLibrary(std::filesystem::path regular, std::filesystem::path bold) {
    regularData_ = ReadFile(regular);
    boldData_ = ReadFile(bold);
    if (regularData_.empty() && !boldData_.empty()) regularData_ = boldData_;
    if (regularData_.empty()) {
        LogWarning("Font not found: " + regular.string() + "; text is measured approximately and not drawn");
        return;
    }
    if (boldData_.empty()) LogWarning("Font not found: " + bold.string() + "; bold text uses the regular face");
    if (TTF_Init() != 0) {
        LogWarning(std::string("Font system unavailable: ") + TTF_GetError());
        regularData_.clear();
        return;
    }
    ttfReady_ = true;
}

FontLibrary::~FontLibrary() {
    // Faces must close their fonts before TTF_Quit, and while the file bytes they read from still
    // exist.
    faces_.clear();
    if (ttfReady_) TTF_Quit();  // reference counted by SDL_ttf
}

FontLibrary& FontLibrary::Shared() {
    static FontLibrary library;
    return library;
}

FontFace& FontLibrary::Face(int pixelSize, bool bold) {
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    int key = pixelSize * 2 + (bold ? 1 : 0);
    if (auto it = faces_.find(key); it != faces_.end()) return *it->second;
    TTF_Font* font = nullptr;
    if (ttfReady_) {
        const auto& data = bold && !boldData_.empty() ? boldData_ : regularData_;
        // The stream reads the vector in place, without a copy, so the font data must stay
        // unchanged while a face is open on it. The 1 on the next line makes SDL_ttf close the
        // stream.
        SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
        if (rw) font = TTF_OpenFontRW(rw, 1, pixelSize);
        if (font) {
            TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
            if (bold && boldData_.empty()) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
        }
    }
    // A face is stored even when no font opened, so the estimate is used from then on without
    // another try.
    auto face = std::unique_ptr<FontFace>(new FontFace(*this, font, pixelSize, bold));
    auto& ref = *face;
    faces_.emplace(key, std::move(face));
    return ref;
}

// A run last used at frame 10 is 118 frames old at frame 128 and stays; at frame 160 it is 150 old
// and goes.
void FontLibrary::NextFrame() {
    // Swept every 32 frames: runs stay between kKeepFrames and 32 more.
    if (++frame_ % 32 != 0) return;
    for (auto& [key, face] : faces_)
        std::erase_if(face->cache_, [&](const auto& entry) {
            if (frame_ - entry.second.lastFrame <= kKeepFrames) return false;
            cachedBytes_ -= entry.second.bytes;
            return true;
        });
}

void FontLibrary::NoteCached(size_t bytes) {
    // A run larger than the whole budget is still cached by Render after this empties everything.
    if (cachedBytes_ + bytes <= cacheBudget_) return;
    // Rendered runs are cheap to redo; dropping them all keeps this simple.
    // Masks already handed out stay alive through their shared pointers.
    for (auto& [key, face] : faces_) face->cache_.clear();
    cachedBytes_ = 0;
}

}  // namespace engine
