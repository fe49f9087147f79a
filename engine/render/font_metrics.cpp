/*
 * Answers layout's measuring calls from the library's shared faces, widening whole pixels to
 * float; line height comes from the regular weight.
 */
#include "engine/render/font_metrics.h"

#include <memory>

namespace engine {

float FontTextMetrics::MeasureWidth(std::string_view utf8, int fontSize, bool bold, bool, std::string_view) {
    return static_cast<float>(fonts_.Face(fontSize, bold).MeasureWidth(utf8));
}

float FontTextMetrics::LineHeight(int fontSize, std::string_view) {
    return static_cast<float>(fonts_.Face(fontSize, false).lineSkip());
}

}  // namespace engine
