// The installer bridge: the desktop reports what a phone would install;
// the test double applies the API-level rule of the permission.
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "platform/apk_installer.h"
#include "tests/support/harness.h"

namespace orvistar::platform {
namespace {

TEST(ApkInstaller, TheDesktopReportsWhichPackageAPhoneWouldInstall) {
    testsupport::Harness h;
    engine::LogCapture log;
    auto& installer = CurrentApkInstaller();
    EXPECT_TRUE(installer.CanRequestPackageInstalls());
    const auto path = (h.runtime().dataDir() / "update.apk").string();
    std::ofstream(path, std::ios::binary) << "0123456789AB";
    installer.Install(path);
    EXPECT_TRUE(log.Contains("[Installer] A phone would now install " + path + " (12 bytes)"));
    installer.Install(path + ".gone");
    EXPECT_TRUE(log.Contains(".gone (missing)"));
}

TEST(ApkInstaller, BelowApiLevel26NoPermissionIsNeeded) {
    testsupport::Harness h;
    auto* installer = RecordingApkInstaller::Install();
    EXPECT_EQ(&CurrentApkInstaller(), installer);
    installer->permissionGranted = false;
    installer->sdkInt = 25;
    EXPECT_TRUE(installer->CanRequestPackageInstalls());
    installer->sdkInt = 26;
    EXPECT_FALSE(installer->CanRequestPackageInstalls());
}

}  // namespace
}  // namespace orvistar::platform
