#pragma once
// The device's record of the content release it has taken: the file
// "current.txt" in the folder "content" of the app's data folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace orvistar::content {

class ContentCache {
public:
    static constexpr std::string_view FileName = "current.txt";

    static std::filesystem::path Root();
    // The file's text without surrounding white space; "" when the file is
    // missing or cannot be read.
    static std::string CurrentVersion();
    // Writes the version as the whole file, creating Root when missing. A
    // failure logs "[CONTENT] could not persist current version: ..." and
    // gives false; the old file, if any, is left whole.
    static bool SetCurrentVersion(std::string_view version);
};

}  // namespace orvistar::content
