#pragma once
// The platform's share sheet: hands a text, optionally with a picture and a
// subject, to whatever the device offers for sharing.
//
//   platform::CurrentShareSheet().Share({.text = "Join me", .image = capture});
//
// Each runtime has one share sheet, a DesktopShareSheet over the folder
// "share" of the app's data folder unless another is installed. Tests
// install a RecordingShareSheet. Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/texture.h"

namespace orvistar::platform {

struct ShareContent {
    std::string text;
    std::string subject;  // may be empty
    std::shared_ptr<const engine::Texture> image;  // may be absent
};

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // False when the content could not be handed over (the reason is logged).
    virtual bool Share(const ShareContent& content) = 0;
};

// The current runtime's share sheet; a DesktopShareSheet is made on first use.
ShareSheet& CurrentShareSheet();
void SetShareSheet(std::unique_ptr<ShareSheet> sheet);

// Starts a program with exactly these arguments: argv[0] is looked up on
// PATH, nothing goes through a shell, so no argument is ever split or
// expanded. False, with the reason in *error, when it could not be started.
bool SpawnProcess(const std::vector<std::string>& argv, int* pid, std::string* error = nullptr);
// Waits for a started program; its exit code, or -1 when it did not exit normally.
int WaitForProcess(int pid);
// SpawnProcess, with the program reaped in the background when it ends.
bool SpawnDetached(const std::vector<std::string>& argv, std::string* error = nullptr);

// The desktop has no share sheet: the picture is saved as a PNG file in
// `folder` (one fixed name, replaced by each share) and opened with the
// desktop's file opener; the text and the file's place are logged.
class DesktopShareSheet final : public ShareSheet {
public:
    static constexpr const char* ImageFileName = "screenshot.png";
    static constexpr const char* OpenerProgram = "xdg-open";

    // Starts the opener with its arguments; SpawnDetached by default.
    using Opener = std::function<bool(const std::vector<std::string>& argv, std::string* error)>;

    explicit DesktopShareSheet(std::filesystem::path folder, Opener opener = {});

    bool Share(const ShareContent& content) override;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    Opener opener_;
};

// Records every share; answers with `result`.
class RecordingShareSheet final : public ShareSheet {
public:
    bool result = true;
    std::vector<ShareContent> shares;

    bool Share(const ShareContent& content) override {
        shares.push_back(content);
        return result;
    }
};

}  // namespace orvistar::platform
