#pragma once
// What the start-up gate checks before a downloaded update reaches the
// installer: the address it may come from, and that the file is an Android
// package (a ZIP archive holding AndroidManifest.xml, not a page served in
// its place) matching the size and SHA-256 digest the version reply gives,
// when it gives them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvistar {

struct UpdatePackage {
    static constexpr std::string_view ManifestEntry = "AndroidManifest.xml";

    // What the version reply promises about the package; empty when not said.
    struct Expected {
        std::optional<std::int64_t> size;
        std::string sha256;  // hex, any letter case
    };

    // Only https addresses with a host, with no blank or control character.
    static bool IsAllowedAddress(std::string_view url);

    // Empty when the file may be installed, else why not.
    static std::optional<std::string> Check(const std::filesystem::path& file, std::string_view contentType,
                                            const Expected& expected);

    // Lower-case hex SHA-256 of the file; empty when it cannot be read.
    static std::string Sha256Hex(const std::filesystem::path& file);
};

}  // namespace orvistar
