#pragma once
// Where screenshot tests leave their pictures: the folder "screenshots" of
// the build folder (never the source tree), created when missing; and the
// check every screenshot test makes: the frame rendered now, a few pixels
// that prove the parts are where they belong, the picture saved.
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "engine/core/math.h"
#include "engine/frame/frame.h"
#include "engine/render/image_io.h"

namespace testsupport {

inline std::filesystem::path ScreenshotDir() {
    auto dir = std::filesystem::path(ORVISTAR_TEST_OUTPUT_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

inline bool NearColour(engine::Color a, engine::Color b) {
    return std::fabs(a.r - b.r) < 0.05f && std::fabs(a.g - b.g) < 0.05f && std::fabs(a.b - b.b) < 0.05f;
}

// (x, y, colour, what it shows) in frame pixels.
using PixelCheck = std::tuple<int, int, engine::Color, const char*>;

// Renders the current runtime's tree, checks the pixels and saves it as `file`.
inline void RenderCheckAndSave(const char* file, std::initializer_list<PixelCheck> pixels) {
    auto frame = engine::render::RenderNow();
    ASSERT_TRUE(frame);
    for (const auto& [x, y, colour, what] : pixels)
        EXPECT_TRUE(NearColour(frame->GetPixelColor(x, y), colour)) << file << ": " << what;
    std::string error;
    EXPECT_TRUE(engine::SavePNG(*frame, ScreenshotDir() / file, &error)) << error;
}

}  // namespace testsupport
