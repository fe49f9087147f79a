/*
 * Shares content on the desktop by logging its text and, if there is a picture, saving that as a
 * PNG and starting the file opener on it. The sheet in use lives in the current runtime's state,
 * made on first request and replaceable. SpawnDetached starts a program through SpawnProcess and
 * leaves WaitForProcess to a background thread; DesktopShareSheet reaches it through its
 * replaceable opener.
 */
#include "platform/share_sheet.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/render/image_io.h"

extern char** environ;

namespace orvistar::platform {

namespace fs = std::filesystem;

namespace {

struct ShareSheetHolder {
    std::unique_ptr<ShareSheet> sheet;
};

}  // namespace

// The reference holds until SetShareSheet replaces the sheet. After a null is installed, the next
// call here makes a desktop sheet again.
ShareSheet& CurrentShareSheet() {
    auto& holder = engine::Runtime::Current().State<ShareSheetHolder>();
    if (!holder.sheet)
        holder.sheet = std::make_unique<DesktopShareSheet>(engine::Runtime::Current().dataDir() / "share");
    return *holder.sheet;
}

void SetShareSheet(std::unique_ptr<ShareSheet> sheet) {
    engine::Runtime::Current().State<ShareSheetHolder>().sheet = std::move(sheet);
}

// ---- processes ----

bool SpawnProcess(const std::vector<std::string>& argv, int* pid, std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no program given";
        return false;
    }
    // posix_spawnp takes a null-terminated array of char pointers; these point into argv's own
    // strings, which outlive the call.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    const int rc = posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        if (error) *error = argv[0] + ": " + std::strerror(rc);
        return false;
    }
    if (pid) *pid = static_cast<int>(child);
    return true;
}

int WaitForProcess(int pid) {
    int status = 0;
    // A signal can interrupt the wait before the child ends, so EINTR waits again.
    while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A finished child stays a zombie until it is waited for, hence the thread. True means that the
// program started; its exit code is dropped.
bool SpawnDetached(const std::vector<std::string>& argv, std::string* error) {
    int pid = 0;
    if (!SpawnProcess(argv, &pid, error)) return false;
    // The waiter touches nothing but the child's exit status.
    std::thread([pid] { WaitForProcess(pid); }).detach();
    return true;
}

// ---- desktop ----

DesktopShareSheet::DesktopShareSheet(fs::path folder, Opener opener)
    : folder_(std::move(folder)), opener_(std::move(opener)) {
    if (!opener_)
        opener_ = [](const std::vector<std::string>& argv, std::string* error) { return SpawnDetached(argv, error); };
}

bool DesktopShareSheet::Share(const ShareContent& content) {
    if (!content.subject.empty()) engine::Log("[SHARE] Subject: " + content.subject);
    engine::Log("[SHARE] Text: " + content.text);
    if (!content.image) return true;

    std::error_code ec;
    fs::path folder = fs::absolute(folder_, ec);
    // create_directories resets ec, so a failure of fs::absolute alone does not fail the share.
    if (ec) folder = folder_;
    fs::create_directories(folder, ec);
    const fs::path file = folder / ImageFileName;
    std::string error;
    if (ec || !engine::SavePNG(*content.image, file, &error)) {
        engine::LogWarning("[SHARE] The picture could not be saved in " + folder.string() + ": " +
                           (ec ? ec.message() : error));
        return false;
    }
    engine::Log("[SHARE] Picture saved to " + file.string());
    // An absolute path never reads as an option of the opener.
    if (!opener_({OpenerProgram, file.string()}, &error)) {
        engine::LogWarning("[SHARE] The picture could not be opened: " + error);
        return false;
    }
    return true;
}

}  // namespace orvistar::platform
