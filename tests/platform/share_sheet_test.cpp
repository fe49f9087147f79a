/*
 * Checks what sharing leaves behind: a picture file in the sheet's folder, a command handed to an
 * opener, and log lines for text and subject. The opener is a callback passed to
 * DesktopShareSheet, so these tests record the command instead of starting a viewer. Real
 * processes are started only in the SpawnProcess test, which needs the touch and false programs.
 * The last test covers how the current sheet is replaced and how that ends with its runtime.
 */
#include "platform/share_sheet.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/render/image_io.h"
#include "tests/support/harness.h"

namespace orvistar::platform {
namespace {

namespace fs = std::filesystem;
using engine::LogCapture;

// A picture of one colour, so any pixel of the saved file can be checked against it.
std::shared_ptr<engine::Texture> Picture(int w, int h, engine::Color colour) {
    auto picture = std::make_shared<engine::Texture>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) picture->SetPixelColor(x, y, colour);
    return picture;
}

// The members are initialised in the order written: folder needs h, and sheet needs folder. The
// opener reads openerWorks at each call, so a test can change it after construction.
class DesktopShareSheetTest : public ::testing::Test {
protected:
    testsupport::Harness h;
    fs::path folder = h.runtime().dataDir() / "share";
    std::vector<std::vector<std::string>> opened;
    bool openerWorks = true;
    DesktopShareSheet sheet{folder, [this](const std::vector<std::string>& argv, std::string* error) {
                                opened.push_back(argv);
                                if (!openerWorks && error) *error = "no opener";
                                return openerWorks;
                            }};
};

TEST_F(DesktopShareSheetTest, ThePictureIsSavedAndOpenedAndTheTextLogged) {
    LogCapture log;
    ASSERT_TRUE(sheet.Share({"Join me", "", Picture(8, 6, engine::Color::Rgb(200, 40, 40))}));
    const fs::path file = fs::absolute(folder / DesktopShareSheet::ImageFileName);
    auto saved = engine::LoadImageFile(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->width(), 8);
    EXPECT_EQ(saved->height(), 6);
    // The tolerance of 0.01 is about two and a half steps of 1/255, leaving room for rounding to
    // eight bits.
    EXPECT_NEAR(saved->GetPixelColor(3, 3).r, 200 / 255.0f, 0.01f);
    // Exactly one command, with the path as an argument of its own.
    EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{{"xdg-open", file.string()}}));
    EXPECT_TRUE(log.Contains("[SHARE] Text: Join me"));
    EXPECT_TRUE(log.Contains("[SHARE] Picture saved to " + file.string()));

    // One file: the next share replaces it.
    ASSERT_TRUE(sheet.Share({"Again", "", Picture(4, 4, engine::Color::white())}));
    // A width of 4 instead of 8 shows that the file now holds the second picture.
    EXPECT_EQ(engine::LoadImageFile(file)->width(), 4);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(DesktopShareSheetTest, TextAloneIsOnlyLogged) {
    LogCapture log;
    EXPECT_TRUE(sheet.Share({"Room code 4411", "Share via", nullptr}));
    // Without a picture there is nothing to open, and no file may appear either.
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(fs::exists(folder / DesktopShareSheet::ImageFileName));
    EXPECT_TRUE(log.Contains("[SHARE] Subject: Share via"));
    EXPECT_TRUE(log.Contains("[SHARE] Text: Room code 4411"));
}

TEST_F(DesktopShareSheetTest, FailuresAreReportedNotHidden) {
    {
        openerWorks = false;
        LogCapture log;
        // Sharing counts as failed when the opener fails, and the warning carries the opener's own
        // error text.
        EXPECT_FALSE(sheet.Share({"t", "", Picture(2, 2, engine::Color::black())}));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[SHARE] The picture could not be opened: no opener"));
    }
    {
        // The folder's place is taken by a file: nothing can be saved there.
        const fs::path blocked = h.runtime().dataDir() / "blocked";
        std::ofstream(blocked) << "x";
        std::vector<std::vector<std::string>> calls;
        DesktopShareSheet other(blocked, [&](const std::vector<std::string>& argv, std::string*) {
            calls.push_back(argv);
            return true;
        });
        LogCapture log;
        EXPECT_FALSE(other.Share({"t", "", Picture(2, 2, engine::Color::black())}));
        // The opener must not run when saving failed, since there would be no file to show.
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[SHARE] The picture could not be saved"));
    }
}

TEST(ShareSheetProcesses, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    testsupport::Harness h;
    const fs::path dir = h.runtime().dataDir();
    // The name is full of characters a shell would act on. Run through a shell, the part after the
    // semicolon would be a second command that creates pwned.
    const std::string name = (dir / "a b;touch pwned $(id) `x` 'q'").string();
    int pid = 0;
    std::string error;
    ASSERT_TRUE(SpawnProcess({"touch", name}, &pid, &error)) << error;
    // SpawnProcess does not wait for the program, so the file may be looked for only after this.
    EXPECT_EQ(WaitForProcess(pid), 0);
    EXPECT_TRUE(fs::exists(name));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    // A relative path, because a shell's second touch would have worked in the current directory,
    // not in dir.
    EXPECT_FALSE(fs::exists("pwned"));

    ASSERT_TRUE(SpawnProcess({"false"}, &pid, &error)) << error;
    // Starting false succeeds; its failure is only in the exit code, which WaitForProcess passes
    // on.
    EXPECT_EQ(WaitForProcess(pid), 1);

    // A program that does not exist is reported by SpawnProcess itself, with its name in the
    // error.
    EXPECT_FALSE(SpawnProcess({"no-such-program-orvistar"}, &pid, &error));
    EXPECT_NE(error.find("no-such-program-orvistar"), std::string::npos);
    // An empty argument list names no program to start.
    EXPECT_FALSE(SpawnProcess({}, &pid, &error));
}

TEST(ShareSheetCurrent, EachRuntimeHasItsOwnSheet) {
    {
        testsupport::Harness h;
        auto* desktop = dynamic_cast<DesktopShareSheet*>(&CurrentShareSheet());
        ASSERT_NE(desktop, nullptr);
        EXPECT_EQ(desktop->folder(), h.runtime().dataDir() / "share");
        auto recording = std::make_unique<RecordingShareSheet>();
        // Taken before the move, which leaves recording empty. The pointer serves only inside this
        // block, while the harness and its sheet exist.
        auto* raw = recording.get();
        SetShareSheet(std::move(recording));
        EXPECT_TRUE(CurrentShareSheet().Share({"hello", "", nullptr}));
        ASSERT_EQ(raw->shares.size(), 1u);
        EXPECT_EQ(raw->shares[0].text, "hello");
    }
    testsupport::Harness fresh;
    // The recording sheet was installed under the first harness; a new one starts with the desktop
    // sheet again.
    EXPECT_NE(dynamic_cast<DesktopShareSheet*>(&CurrentShareSheet()), nullptr);
}

}  // namespace
}  // namespace orvistar::platform
