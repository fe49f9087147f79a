/*
 * Builds the archive in memory in one pass: each name adds a local header with its data to the
 * output and a matching record to a separate directory string, which is appended at the end with
 * the closing record.
 */
#pragma once
// Bytes of small ZIP archives (stored entries, no compression) shaped like
// an Android package, for the update tests.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_apk {

// Low byte first, as ZIP requires; bits above the lowest 16 are dropped.
inline void Put16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}
// Low half first, so 0x04034b50 comes out as the bytes 50 4B 03 04.
inline void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// An archive holding the named entries, each with a few bytes of content.
inline std::string Zip(const std::vector<std::string>& names) {
    std::string out, directory;
    for (const auto& name : names) {
        const std::string data = "content of " + name;
        // Must be taken before the header is written. In Apk() the second entry starts at 81: 30
        // header bytes, 20 of name, 31 of data.
        const auto offset = static_cast<uint32_t>(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20), Put16(out, 0), Put16(out, 0), Put16(out, 0), Put16(out, 0);
        // Stored data has equal packed and unpacked sizes, hence the same value twice.
        Put32(out, 0), Put32(out, uint32_t(data.size())), Put32(out, uint32_t(data.size()));
        Put16(out, uint16_t(name.size())), Put16(out, 0);
        out += name + data;

        Put32(directory, 0x02014b50);
        Put16(directory, 20), Put16(directory, 20), Put16(directory, 0), Put16(directory, 0);
        Put16(directory, 0), Put16(directory, 0);
        Put32(directory, 0), Put32(directory, uint32_t(data.size())), Put32(directory, uint32_t(data.size()));
        Put16(directory, uint16_t(name.size())), Put16(directory, 0), Put16(directory, 0);
        Put16(directory, 0), Put16(directory, 0), Put32(directory, 0), Put32(directory, offset);
        directory += name;
    }
    // Read before the append, while the size still marks where the directory starts.
    const auto directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0), Put16(out, 0), Put16(out, uint16_t(names.size())), Put16(out, uint16_t(names.size()));
    Put32(out, uint32_t(directory.size())), Put32(out, directoryOffset), Put16(out, 0);
    return out;
}

inline std::string Apk() { return Zip({"META-INF/MANIFEST.MF", "AndroidManifest.xml", "classes.dex"}); }

}  // namespace testing_apk
