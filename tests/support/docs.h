#pragma once
// The project's docs folder, where screenshot tests leave the pictures the
// README shows. Created when missing.
#include <filesystem>

namespace testsupport {

inline std::filesystem::path DocsDir() {
    // tests/support/<this file> -> the project root
    auto docs = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "docs";
    std::filesystem::create_directories(docs);
    return docs;
}

}  // namespace testsupport
