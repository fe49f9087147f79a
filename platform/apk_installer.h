#pragma once
// The Android side of the app's self-update: whether the app may ask the
// system installer to install packages, and the hand-over of a downloaded
// package to the app's installer plug-in, which opens the system installer
// (or, without the install-unknown-apps permission, its setting).
//
//   auto& installer = platform::CurrentApkInstaller();
//   if (installer.CanRequestPackageInstalls()) installer.Install(path);
//
// Each runtime has one installer: a DesktopApkInstaller unless another is
// installed. Tests install a RecordingApkInstaller. Both answer at once,
// inside the call. Main thread only.
#include <memory>
#include <string>
#include <vector>

namespace orvistar::platform {

class AndroidApkInstaller {
public:
    // Below this API level no permission is needed to install packages.
    static constexpr int InstallPermissionApiLevel = 26;

    virtual ~AndroidApkInstaller() = default;
    // True below API level 26, else the package manager's answer.
    virtual bool CanRequestPackageInstalls() = 0;
    // Hands the package file to the installer plug-in.
    virtual void Install(const std::string& apkPath) = 0;
};

AndroidApkInstaller& CurrentApkInstaller();
void SetApkInstaller(std::unique_ptr<AndroidApkInstaller> installer);

// The desktop installs nothing: it may always install, and Install logs
// which package (and how large) the phone would install.
class DesktopApkInstaller final : public AndroidApkInstaller {
public:
    bool CanRequestPackageInstalls() override { return true; }
    void Install(const std::string& apkPath) override;
};

// A scriptable installer for tests: the API level and the permission are
// fields; every hand-over is recorded.
class RecordingApkInstaller final : public AndroidApkInstaller {
public:
    static RecordingApkInstaller* Install();

    int sdkInt = 33;
    bool permissionGranted = true;
    std::vector<std::string> installs;  // package paths, in order
    int permissionQueries = 0;

    bool CanRequestPackageInstalls() override {
        ++permissionQueries;
        return sdkInt < InstallPermissionApiLevel || permissionGranted;
    }
    void Install(const std::string& apkPath) override { installs.push_back(apkPath); }
};

}  // namespace orvistar::platform
