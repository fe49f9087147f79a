/*
 * Hands out the runtime's package installer, making the desktop one on first use, and lets a
 * caller swap in another, such as the recording one.
 */
#include "platform/apk_installer.h"

#include <filesystem>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace orvistar::platform {

namespace {

struct InstallerHolder {
    std::unique_ptr<AndroidApkInstaller> installer;
};

}  // namespace

// The reference lasts until SetApkInstaller replaces the object, so ask again rather than keep it.
AndroidApkInstaller& CurrentApkInstaller() {
    auto& holder = engine::Runtime::Current().State<InstallerHolder>();
    if (!holder.installer) holder.installer = std::make_unique<DesktopApkInstaller>();
    return *holder.installer;
}

void SetApkInstaller(std::unique_ptr<AndroidApkInstaller> installer) {
    // Passing null empties the holder, and the next CurrentApkInstaller call makes the desktop
    // default again.
    engine::Runtime::Current().State<InstallerHolder>().installer = std::move(installer);
}

void DesktopApkInstaller::Install(const std::string& apkPath) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(apkPath, ec);
    engine::Log("[Installer] A phone would now install " + apkPath + " (" +
                (ec ? std::string("missing") : std::to_string(size) + " bytes") + "); the desktop installs nothing.");
}

RecordingApkInstaller* RecordingApkInstaller::Install() {
    auto installer = std::make_unique<RecordingApkInstaller>();
    // Read before the move, because the runtime owns the object afterwards.
    auto* raw = installer.get();
    SetApkInstaller(std::move(installer));
    return raw;
}

}  // namespace orvistar::platform
