/*
 * Keeps one short text, the version of the content release taken, in a file under the app's data
 * folder. Reading turns a missing or unreadable file into an empty string, so callers cannot tell
 * the two apart. Writing goes through a temporary file and reports file system trouble by its
 * result and the log rather than by exceptions.
 */
#include "app/backend/content_cache.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"

namespace orvistar::content {
namespace fs = std::filesystem;

fs::path ContentCache::Root() { return engine::Runtime::Current().dataDir() / "content"; }

std::string ContentCache::CurrentVersion() {
    std::ifstream in(Root() / FileName, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read that breaks off part way gives no version rather than a shortened one.
    if (in.bad()) return {};
    return std::string(engine::Trim(text));
}

bool ContentCache::SetCurrentVersion(std::string_view version) {
    const fs::path root = Root();
    const fs::path file = root / FileName;
    const fs::path temp = root / (std::string(FileName) + ".tmp");
    std::error_code ec;
    fs::create_directories(root, ec);
    // A folder that already exists sets no error, so only a real failure ends here.
    if (ec) {
        engine::LogError("[CONTENT] could not persist current version: " + ec.message());
        return false;
    }
    // Written beside the file and moved over it, so a failed write never
    // leaves half a version behind.
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(version.data(), static_cast<std::streamsize>(version.size()));
        // Closing flushes the buffer, so a full disk shows in the stream state tested next, as
        // does a failed open.
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            engine::LogError("[CONTENT] could not persist current version: cannot write " + temp.string());
            return false;
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        // A second error code keeps the rename's own error in ec for the log line.
        std::error_code ignored;
        fs::remove(temp, ignored);
        engine::LogError("[CONTENT] could not persist current version: " + ec.message());
        return false;
    }
    return true;
}

}  // namespace orvistar::content
