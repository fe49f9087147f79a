/*
 * Drives desktop::RunLoop with a scripted window and a manual clock, so whole sessions pass
 * without a display or real waiting. Polling FakeWindow advances the clock and hands the loop one
 * batch of events, the loop feeds them to the demo scene, and presenting keeps a copy of the frame
 * for pixel checks. Fixture, window and engine share the harness's clock. Some tests call RunLoop
 * repeatedly on one engine and window, so the scene's state and the poll count carry over from run
 * to run.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

#include "engine/core/log.h"
#include "engine/frame/desktop_loop.h"
#include "engine/frame/frame.h"
#include "engine/input/input.h"
#include "engine/render/image_io.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/demo_scene.h"
#include "tests/support/harness.h"

namespace {

using namespace engine;
using engine::desktop::RunOptions;
using engine::desktop::WindowEvent;
using T = WindowEvent::Type;

// A window that hands out scripted events, one batch per frame, and moves
// the manual clock one frame each poll, so the loop runs on virtual time.
class FakeWindow : public desktop::WindowBackend {
public:
    explicit FakeWindow(ManualClock& clock) : clock_(clock) {}

    // An empty inner batch is a frame without events. Once the deque runs out, polls leave the
    // caller's vector untouched.
    std::deque<std::vector<WindowEvent>> script;
    int polls = 0, presents = 0;
    std::shared_ptr<Texture> lastShown;
    std::function<void(int)> onPoll;

    void Poll(std::vector<WindowEvent>& out) override {
        clock_.Advance(1.0 / 60);
        // The hook gets the count before the increment, so the first poll passes 0.
        if (onPoll) onPoll(polls);
        ++polls;
        if (!script.empty()) {
            out = script.front();
            script.pop_front();
        }
    }
    void Present(const Texture& frame) override {
        ++presents;
        // A copy lets tests read the pixels after the loop has ended, whatever becomes of the
        // caller's texture.
        lastShown = std::make_shared<Texture>(frame);
    }
    double FrameInterval() const override { return 0; }

private:
    ManualClock& clock_;
};

// Records what the engine tells components.
class Recorder : public Component {
public:
    // One list for all callbacks, so a test can check their order across kinds.
    std::vector<std::string> calls;
    void Update() override {
        if (Input::GetKeyDown(KeyCode::Escape)) calls.push_back("back");
        if (!Input::inputString().empty()) calls.push_back("text:" + Input::inputString());
    }
    void OnApplicationPause(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
    void OnApplicationFocus(bool focused) override { calls.push_back(focused ? "focus" : "blur"); }
};

class DesktopLoopTest : public ::testing::Test {
protected:
    void SetUp() override { BuildDemoScene(); }

    // Small frames keep the sanitizer build quick; the UI scales to them.
    static constexpr int kWidth = 270, kHeight = 480;

    // Tests that pass -1 rely on something other than time to end the loop: a close event, a quit
    // request or a screenshot.
    RunOptions Options(double maxSeconds) {
        RunOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.maxSeconds = maxSeconds;
        return o;
    }

    testsupport::Harness h;
    // Must stay declared after h: its initialiser reads h.clock(), and reverse destruction keeps
    // the clock alive as long as the window.
    FakeWindow window{h.clock()};
};

TEST_F(DesktopLoopTest, ShowsEveryFrameAndStopsAfterMaxSeconds) {
    EXPECT_EQ(desktop::RunLoop(h.engine(), Options(0.25), &window), 0);
    // 0.25 s at 1/60 s per poll is 15 polls. The tolerance of one allows for rounding in the
    // summed steps.
    EXPECT_NEAR(window.polls, 15, 1);
    EXPECT_EQ(window.presents, window.polls);
    ASSERT_TRUE(window.lastShown);
    EXPECT_EQ(window.lastShown->width(), kWidth);
    EXPECT_EQ(window.lastShown->height(), kHeight);
    EXPECT_EQ(window.lastShown->GetPixel(20, 20), 0xff302018u);  // the demo's background, not a blank frame
}

TEST_F(DesktopLoopTest, MouseTapsTheButtonWithYFlipped) {
    desktop::RunLoop(h.engine(), Options(0), &window);  // lays the scene out at the frame size
    Rect button = GetRectTransform(GameObject::Find("TapButton"))->worldRect();
    // Window coordinates: origin top-left, y down.
    Vector2 p{button.center().x, kHeight - button.center().y};
    // Press and release sit in separate batches and so reach the game in successive frames. The
    // 0.1 s run lasts about six polls, enough for both.
    window.script = {{WindowEvent::Pointer(T::PointerDown, p)}, {WindowEvent::Pointer(T::PointerUp, p)}};
    desktop::RunLoop(h.engine(), Options(0.1), &window);
    EXPECT_EQ(GameObject::Find("Message")->GetComponent<Text>()->text(), "Tapped 1 time");

    // The same point without the flip is off the button: nothing happens.
    Vector2 unflipped = button.center();
    window.script = {{WindowEvent::Pointer(T::PointerDown, unflipped)},
                     {WindowEvent::Pointer(T::PointerUp, unflipped)}};
    desktop::RunLoop(h.engine(), Options(0.1), &window);
    // The count persists from the first run, so a second hit would read "Tapped 2 times".
    EXPECT_EQ(GameObject::Find("Message")->GetComponent<Text>()->text(), "Tapped 1 time");
}

TEST_F(DesktopLoopTest, KeysFocusAndMinimiseReachTheGame) {
    auto* rec = GameObject::Create("Recorder")->AddComponent<Recorder>();
    window.script = {
        {WindowEvent::KeyEvent(T::KeyDown, KeyCode::Escape)},
        {WindowEvent::KeyEvent(T::KeyUp, KeyCode::Escape), WindowEvent::Typed("hi")},
        {WindowEvent::Flag(T::Focus, false), WindowEvent::Flag(T::Minimise, true)},
        {WindowEvent::Flag(T::Minimise, false), WindowEvent::Flag(T::Focus, true)},
    };
    desktop::RunLoop(h.engine(), Options(0.2), &window);
    // Events within a batch keep their order: blur before pause, then resume before focus. The key
    // release adds no entry because Recorder looks only for the key going down.
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"back", "text:hi", "blur", "pause", "resume", "focus"}));
}

TEST_F(DesktopLoopTest, ClosingTheWindowOrAQuitRequestEndsTheLoop) {
    // Two quiet frames, then the close in the third batch, hence exactly three polls.
    window.script = {{}, {}, {WindowEvent{T::Close}}};
    EXPECT_EQ(desktop::RunLoop(h.engine(), Options(-1), &window), 0);
    EXPECT_EQ(window.polls, 3);
    EXPECT_TRUE(h.engine().quitRequested());
}

TEST_F(DesktopLoopTest, GameQuitEndsTheLoop) {
    window.onPoll = [this](int n) {
        // The count starts at 0, so n == 4 is the fifth poll, and the loop must not poll again
        // after it.
        if (n == 4) h.engine().RequestQuit();
    };
    EXPECT_EQ(desktop::RunLoop(h.engine(), Options(-1), &window), 0);
    EXPECT_EQ(window.polls, 5);
}

TEST_F(DesktopLoopTest, ScreenshotAfterSecondsSavesThePngAndStops) {
    auto path = h.runtime().dataDir() / "shot.png";
    RunOptions o = Options(-1);
    o.screenshotPath = path.string();
    o.screenshotAfter = 0.25;
    EXPECT_EQ(desktop::RunLoop(h.engine(), o, &window), 0);
    EXPECT_NEAR(window.polls, 15, 1);
    auto png = LoadImageFile(path);
    ASSERT_TRUE(png);
    // PNG is lossless, so the file must match the last rendered frame pixel for pixel.
    EXPECT_EQ(png->pixels(), render::LastFrame()->pixels());

    LogCapture log;
    // The parent directory does not exist, so the save fails; the loop reports this through its
    // exit code and the log.
    o.screenshotPath = (h.runtime().dataDir() / "no-such-dir" / "shot.png").string();
    EXPECT_EQ(desktop::RunLoop(h.engine(), o, &window), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Screenshot not saved"));
    o.screenshotPath.clear();
    EXPECT_EQ(desktop::RunLoop(h.engine(), o, &window), 1);
}

TEST_F(DesktopLoopTest, HeadlessRendersWithoutAWindow) {
    auto path = h.runtime().dataDir() / "headless.png";
    RunOptions o;
    o.headless = true;
    o.width = 135;
    o.height = 240;
    o.screenshotPath = path.string();
    // A zero delay makes the shot due at once; no FakeWindow advances the clock in this run.
    o.screenshotAfter = 0;
    EXPECT_EQ(desktop::RunLoop(h.engine(), o, nullptr), 0);
    auto png = LoadImageFile(path);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width(), 135);
    EXPECT_EQ(png->height(), 240);
    EXPECT_EQ(png->GetPixel(5, 5), 0xff302018u);
}

}  // namespace
