#pragma once
// The UI's text measurement backed by the real fonts, so that what layout
// measures is what the renderer draws.
#include <string_view>

#include "engine/graphics/text.h"
#include "engine/render/font.h"

namespace engine {

class FontTextMetrics : public ITextMetrics {
public:
    explicit FontTextMetrics(FontLibrary& fonts = FontLibrary::Shared()) : fonts_(fonts) {}
    // Font names all map to DejaVu Sans; italic is measured upright.
    float MeasureWidth(std::string_view utf8, int fontSize, bool bold, bool italic, std::string_view font) override;
    float LineHeight(int fontSize, std::string_view font) override;

private:
    FontLibrary& fonts_;
};

}  // namespace engine
