#pragma once
// Where screenshot tests leave their pictures: the folder "screenshots" of
// the build folder (never the source tree). Created when missing.
#include <filesystem>

namespace testsupport {

inline std::filesystem::path ScreenshotDir() {
    auto dir = std::filesystem::path(ORVISTAR_TEST_OUTPUT_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace testsupport
