// The result sheet: reasons and their texts, the layout arithmetic, the
// sprites drawn in code, the backdrop, the animations, the buttons, and a
// screenshot of the sheet over a match screen.
#include "app/roomserver/game_over_sheet.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_gui_controller.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/frame/frame.h"
#include "engine/render/image_io.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_data.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_system.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::Color;
using engine::GameObject;
using engine::LogCapture;
using engine::LogLevel;

// Only the size of this picture matters to the tests: the trophy's layout is worked out from its
// width and height, so one flat colour is enough.
std::shared_ptr<engine::Sprite> PictureOf(int w, int h) {
    return engine::Sprite::FromTexture(std::make_shared<engine::Texture>(w, h, 0xff00ffffu));
}

GameObject* Child(GameObject* parent, const char* path) { return parent->FindChild(path); }

// Gives null both when the path leads nowhere and when the object lacks the component, so a check
// against null cannot tell the two apart.
template <class T>
T* On(GameObject* parent, const char* path) {
    GameObject* go = parent->FindChild(path);
    return go ? go->GetComponent<T>() : nullptr;
}

engine::RectTransform* RectOf(GameObject* parent, const char* path) {
    return engine::GetRectTransform(parent->FindChild(path));
}

void ExpectNear(engine::Vector2 actual, engine::Vector2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
}

// Calls the button's handler directly, with no raycast. What is tested is whether the button and
// the sheet accept a tap, not whether something lies over the button.
void Click(engine::Button* button) {
    engine::PointerEventData tap;
    button->OnPointerClick(tap);
}

// GetPixel counts rows from the top, while the sprite rules are written from the bottom, so the
// row is flipped: in a texture 5 high, 0 from the bottom is row 4. Alpha is the top byte of the
// pixel.
int Alpha(const engine::Texture& t, int x, int yFromBottom) {
    return static_cast<int>(t.GetPixel(x, t.height() - 1 - yFromBottom) >> 24);
}

// The harness is a member, so it is constructed before SetUp creates the canvas. The canvas is a
// plain pointer to an object of the scene; the fixture does not delete it.
class GameOverSheetTest : public ::testing::Test {
protected:
    // A phone-shaped screen of 270 x 480 pixels; the canvas scaler makes it
    // 1080 x 1920 canvas units, the reference size.
    void SetUp() override {
        engine::Screen::SetResolution(270, 480);
        canvas = engine::CreateUiObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        canvas->AddComponent<engine::CanvasScaler>();
    }

    // The two callbacks only count their calls, which lets a test prove that a button acted once
    // or not at all. They capture the fixture, so they are valid only while the test runs.
    GameOverSheet* ShowSheet(std::string subtitle = GameOverSheet::SubtitleFor("inactive")) {
        return GameOverSheet::Show(
            "Game Over!", std::move(subtitle), [this] { ++playAgainCalls; }, [this] { ++exitCalls; });
    }

    testsupport::Harness h;
    GameObject* canvas = nullptr;
    int playAgainCalls = 0;
    int exitCalls = 0;
};

TEST(GameOverSheetReasons, SubtitlesNameTheReasonInAnyLetterCase) {
    struct Case {
        const char* reason;
        bool fault;
        const char* subtitle;
    };
    // Each row is checked for both the fault flag and the text. Matching ignores case but does not
    // trim: " quit" with its leading space is an unknown reason, like "timeout", and gets the
    // neutral text. The dash is spelled as its three UTF-8 bytes, and the backslash of the \n that
    // follows ends the last hex escape.
    const Case cases[] = {
        {"inactive", true, "You were inactive for too long.\nCheck the leaderboard to see how you did!"},
        {"INACTIVE", true, "You were inactive for too long.\nCheck the leaderboard to see how you did!"},
        {"Abandoned", true, "Your connection dropped for too long.\nCheck the leaderboard to see how you did!"},
        {"quit", true, "You left the match.\nCheck the leaderboard to see how you did!"},
        {"", false, "Thanks for playing \xE2\x80\x94\ncheck the leaderboard to see how you did!"},
        {"timeout", false, "Thanks for playing \xE2\x80\x94\ncheck the leaderboard to see how you did!"},
        {" quit", false, "Thanks for playing \xE2\x80\x94\ncheck the leaderboard to see how you did!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameOverSheet::IsFaultReason(c.reason), c.fault) << c.reason;
        EXPECT_EQ(GameOverSheet::SubtitleFor(c.reason), c.subtitle) << c.reason;
    }
}

// A fault reason is kept, in lower case, in two situations: the state marks the player's own seat
// as eliminated, or the reason is a quit and the player quit on this device. Everything else gives
// an empty string, which SubtitleFor turns into the neutral text.
TEST(GameOverSheetReasons, AReasonAppliesToThePlayerOnlyWhenItHappenedToThem) {
    colyseus::LudoState state;
    // Four seats make 0 to 3 valid. The cases with seat -1 and seat 7 therefore need a range check
    // before the seat is read, and the case with no state must not read it at all.
    state.seats.resize(4);
    state.seats[0].eliminated = true;  // seat 0 went out of the match; seat 2 did not
    struct Case {
        const char* what;
        const char* reason;
        const colyseus::LudoState* state;
        int mySeat;
        bool quitHere;
        const char* expected;
    };
    const Case cases[] = {
        {"own seat out for inactivity", "Inactive", &state, 0, false, "inactive"},
        {"own seat out after a drop", "abandoned", &state, 0, false, "abandoned"},
        {"another seat's inactivity", "inactive", &state, 2, false, ""},
        {"another seat quit", "quit", &state, 2, false, ""},
        {"the player quit on this device", "QUIT", &state, 2, true, "quit"},
        {"quit here, no room state", "quit", nullptr, -1, true, "quit"},
        {"seat unknown", "abandoned", &state, -1, false, ""},
        {"seat beyond the table", "inactive", &state, 7, false, ""},
        {"a normal finish", "completed", &state, 0, false, ""},
        {"inactivity on this device is not a quit", "inactive", &state, 2, true, ""},
    };
    // The quit made on this device counts even with a null state and seat -1, while "completed"
    // stays empty although seat 0 is eliminated, since it is no fault reason.
    for (const auto& c : cases)
        EXPECT_EQ(GameOverSheet::ReasonForPlayer(c.reason, c.state, c.mySeat, c.quitHere), c.expected) << c.what;
}

// Where a part of the open sheet is on the phone's screen, in fractions of the
// screen's width and height (0, 0 at the bottom left).
engine::Rect OnScreen(GameObject* root, const char* path) {
    // The layout is brought up to date first, so that the rectangle reflects the objects as they
    // stand now. Dividing by the screen size makes the results independent of resolution: a sheet
    // 211.2 pixels high on a screen of 480 gives 0.44.
    engine::ui::UpdateLayout();
    const engine::Rect r = RectOf(root, path)->worldRect();
    const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
    return {r.x / w, r.y / h, r.width / w, r.height / h};
}

TEST_F(GameOverSheetTest, TheOpenSheetAsAPlayerSeesIt) {
    // The first loader supplies sprites and the second textures. With a known picture of 462 x 358
    // the trophy's shape and its log line can be predicted: 500 wide gives 500 * 358 / 462 = 387.4
    // high, logged as 387.
    GameOverSheet::SetResourceLoaders([](std::string_view) { return PictureOf(462, 358); }, nullptr);
    // The capture starts before the sheet is shown because the trophy's size is logged while the
    // sheet is being built.
    LogCapture log;
    auto* sheet = ShowSheet("You left the match.");
    ASSERT_NE(sheet, nullptr);
    GameObject* root = sheet->gameObject();
    EXPECT_EQ(root->parent(), canvas);
    EXPECT_EQ(root->siblingIndex(), canvas->childCount() - 1);  // over everything else
    EXPECT_EQ(GameOverSheet::current(), sheet);
    // Nothing shows, and nothing can be tapped, until the backdrop is taken.
    EXPECT_EQ(sheet->group->alpha, 0);
    EXPECT_FALSE(sheet->group->blocksRaycasts);
    EXPECT_FALSE(sheet->group->interactable);
    // Half a second is longer than the one frame the backdrop needs plus the slide, so the
    // positions below are the final ones.
    h.RunFor(0.5);
    EXPECT_EQ(sheet->group->alpha, 1);

    // The tolerance is less than one pixel in both directions: 0.002 * 270 = 0.54 across and 0.002
    // * 480 = 0.96 up.
    constexpr float kTol = 0.002f;
    // The blurred backdrop and a dim layer that takes every tap cover the screen.
    for (const char* layer : {"Blur", "Overlay"}) {
        const engine::Rect r = OnScreen(root, layer);
        EXPECT_NEAR(r.xMin(), 0, kTol) << layer;
        EXPECT_NEAR(r.yMin(), 0, kTol) << layer;
        EXPECT_NEAR(r.xMax(), 1, kTol) << layer;
        EXPECT_NEAR(r.yMax(), 1, kTol) << layer;
    }
    EXPECT_TRUE(On<engine::Image>(root, "Overlay")->raycastTarget);

    // The sheet fills the lower 44 % of the screen edge to edge, its panel with it.
    const engine::Rect sheetBox = OnScreen(root, "Sheet");
    EXPECT_NEAR(sheetBox.xMin(), 0, kTol);
    EXPECT_NEAR(sheetBox.xMax(), 1, kTol);
    EXPECT_NEAR(sheetBox.yMin(), 0, kTol);
    EXPECT_NEAR(sheetBox.yMax(), 0.44f, kTol);
    const engine::Rect panel = OnScreen(root, "Sheet/Panel");
    EXPECT_NEAR(panel.yMin(), sheetBox.yMin(), kTol);
    EXPECT_NEAR(panel.yMax(), sheetBox.yMax(), kTol);
    EXPECT_NEAR(panel.width, sheetBox.width, kTol);
    const engine::Rect gold = OnScreen(root, "Sheet/GoldLine");
    EXPECT_NEAR(gold.yMax(), sheetBox.yMax(), kTol);  // a thin line along the top edge, short of both sides
    EXPECT_LT(gold.height, 0.01f);
    EXPECT_GT(gold.xMin(), 0.01f);
    EXPECT_NEAR(gold.xMin(), 1 - gold.xMax(), kTol);

    // Top to bottom: the trophy, the title, the subtitle, then the buttons;
    // all centred and inside the sheet.
    const engine::Rect trophy = OnScreen(root, "Sheet/Trophy");
    const engine::Rect title = OnScreen(root, "Sheet/Title");
    const engine::Rect subtitle = OnScreen(root, "Sheet/Subtitle");
    const engine::Rect playAgain = OnScreen(root, "Sheet/PlayAgain");
    const engine::Rect exit = OnScreen(root, "Sheet/Exit");
    for (auto [what, r] : {std::pair{"trophy", trophy}, {"title", title}, {"subtitle", subtitle}}) {
        EXPECT_NEAR(r.center().x, 0.5f, kTol) << what;
        EXPECT_LE(r.yMax(), sheetBox.yMax() + kTol) << what;
    }
    // Width and height are fractions of different lengths, 270 and 480 pixels, so both are turned
    // back into pixels before their ratio is compared with 462 / 358 = 1.29.
    EXPECT_NEAR(trophy.width * engine::Screen::width() / (trophy.height * engine::Screen::height()), 462.0f / 358,
                0.01f);  // the trophy keeps its shape
    EXPECT_GT(trophy.yMax(), sheetBox.yMax() - 0.01f);
    EXPECT_GE(trophy.yMin(), title.yMax() - kTol);
    EXPECT_GT(title.yMin(), subtitle.yMin());
    // The subtitle's box may reach below the top of the buttons by up to 0.02 of the screen's
    // height, which is 38.4 of the 1920 canvas units.
    EXPECT_GE(subtitle.yMin(), std::max(playAgain.yMax(), exit.yMax()) - 0.02f);
    EXPECT_EQ(On<engine::Text>(root, "Sheet/Title")->text(), "Game Over!");
    EXPECT_TRUE(On<engine::Text>(root, "Sheet/Title")->bold());
    EXPECT_EQ(sheet->subtitleText->text(), "You left the match.");
    EXPECT_GT(On<engine::Text>(root, "Sheet/Title")->fontSize(), sheet->subtitleText->fontSize());

    // PLAY AGAIN on the left with a gold outline, EXIT on the right: the same
    // size, on one line just above the bottom edge, apart from each other.
    EXPECT_EQ(On<engine::Text>(root, "Sheet/PlayAgain/Label")->text(), "PLAY AGAIN");
    EXPECT_EQ(On<engine::Text>(root, "Sheet/Exit/Label")->text(), "EXIT");
    EXPECT_LT(playAgain.xMax(), exit.xMin());
    EXPECT_NEAR(playAgain.width, exit.width, kTol);
    EXPECT_NEAR(playAgain.height, exit.height, kTol);
    EXPECT_NEAR(playAgain.yMin(), exit.yMin(), kTol);
    EXPECT_GT(playAgain.yMin(), sheetBox.yMin());
    EXPECT_LT(playAgain.yMin(), 0.05f);
    EXPECT_NEAR(playAgain.xMin(), 1 - exit.xMax(), kTol);  // symmetric about the middle
    ASSERT_NE(Child(root, "Sheet/PlayAgain/Edge"), nullptr);
    EXPECT_EQ(Child(root, "Sheet/Exit/Edge"), nullptr);
    const engine::Rect fill = OnScreen(root, "Sheet/PlayAgain/Fill");
    EXPECT_GT(fill.xMin(), playAgain.xMin());  // the outline shows around the fill
    EXPECT_LT(fill.xMax(), playAgain.xMax());

    // Drawn with: the engine's font (no seat name in the scene), a panel
    // texture of 512 x 400 with corners of 15 pixels, the trophy's own shape.
    EXPECT_EQ(sheet->font, "LegacyRuntime.ttf");
    // Comparing the sprite pointers is enough, because the cache returns the same sprite for the
    // same arguments. The figures come from the canvas width of 1080: 844.8 * 512 / 1080 = 400.5,
    // just below the half, gives 400, and 16384 / 1080 = 15.2 gives 15.
    EXPECT_EQ(On<engine::Image>(root, "Sheet/Panel")->sprite(),
              GameOverSheet::RoundedGradientSprite(512, 400, 15, Color::white(), Color::white()));
    EXPECT_TRUE(log.Contains("[GAMEOVER] trophy sprite 462x358 -> 500x387"));
}

TEST_F(GameOverSheetTest, NarrowCanvasKeepsTheMinimumScale) {
    // 540 x 960 canvas units: scale 0.6, not 0.5.
    engine::Screen::SetResolution(540, 960);
    // With the scaler on, 540 x 960 pixels would again become 1080 x 1920 canvas units and the
    // scale would be 1. Switched off, one unit is one pixel and the width is half the reference,
    // below the minimum scale.
    canvas->GetComponent<engine::CanvasScaler>()->SetEnabled(false);
    LogCapture log;
    auto* sheet = ShowSheet();
    ASSERT_NE(sheet, nullptr);
    GameObject* root = sheet->gameObject();
    EXPECT_FLOAT_EQ(sheet->scale, 0.6f);
    // The height follows the canvas, not the raised scale: 0.44 * 960 = 422.4. The font sizes
    // below do follow the scale and are rounded to whole numbers.
    EXPECT_NEAR(sheet->sheetHeight, 422.4f, 1e-3);
    EXPECT_EQ(On<engine::Text>(root, "Sheet/Title")->fontSize(), 38);  // 38.4
    EXPECT_EQ(sheet->subtitleText->fontSize(), 20);  // 20.4
    EXPECT_EQ(On<engine::Text>(root, "Sheet/Exit/Label")->fontSize(), 22);  // 21.6
    // The button's lower edge is 40 * 0.6 = 24 above the bottom, and its upper edge is 128 * 0.6 =
    // 76.8 higher, at 100.8.
    EXPECT_NEAR(RectOf(root, "Sheet/Exit")->offsetMin().y, 24, 1e-4);
    EXPECT_NEAR(RectOf(root, "Sheet/Exit")->offsetMax().y, 100.8f, 1e-4);
    EXPECT_NEAR(RectOf(root, "Sheet/Title")->sizeDelta().x, 552, 1e-3);
    // 422.4 * 512 / 540 = 400.5: halves go to the even neighbour; radius 16384 / 540 = 30.3.
    auto* panel = On<engine::Image>(root, "Sheet/Panel");
    EXPECT_EQ(panel->sprite()->texture->height(), 400);
    EXPECT_EQ(panel->sprite(), GameOverSheet::RoundedGradientSprite(512, 400, 30, Color::white(), Color::white()));
    // Trophy: c = 0.6 * 0.72.
    EXPECT_TRUE(log.Contains("[GAMEOVER] trophy sprite 462x358 -> 216x167"));
}

TEST_F(GameOverSheetTest, OneSheetAtATime) {
    auto* first = ShowSheet("You were inactive for too long.");
    // While a sheet is open, Show returns it and ignores the new arguments, so the first subtitle
    // stays and the null callbacks do not replace the ones already set.
    auto* again = GameOverSheet::Show("Other", "Other subtitle", nullptr, nullptr);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->subtitleText->text(), "You were inactive for too long.");
    EXPECT_EQ(canvas->childCount(), 1);
}

// The fixture is not used here because its SetUp creates a canvas. The test needs its own harness,
// and a failed Show must leave no current sheet behind.
TEST(GameOverSheetWithoutACanvas, ShowsNothingAndSaysWhy) {
    testsupport::Harness h;
    LogCapture log;
    EXPECT_EQ(GameOverSheet::Show("Game Over!", "x", nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[GAMEOVER] no Canvas in the scene; cannot show the sheet."));
    EXPECT_EQ(GameOverSheet::current(), nullptr);
}

// Three canvases exist: the fixture's, "Hud" and the one above the match controller. The sheet has
// to choose the last, wherever the others come in the scene.
TEST_F(GameOverSheetTest, TheMatchScreensCanvasAndSeatFontAreUsed) {
    GameObject* other = engine::CreateUiObject("Hud");
    other->AddComponent<engine::Canvas>();
    GameObject* gameCanvas = engine::CreateUiObject("GameCanvas");
    gameCanvas->AddComponent<engine::Canvas>();
    GameObject* gui = engine::CreateUiObject("GameGui", gameCanvas);
    auto* controller = gui->AddComponent<GameGUIController>();
    GameObject* seat = engine::CreateUiObject("Seat2", gui);
    auto* label = seat->AddComponent<engine::Text>();
    label->SetFont("Baloo.ttf");
    // The search for a font has to step over the null label of seat 0 and take the first one that
    // is set.
    controller->playersname[1] = label;  // seat 0's label is missing
    auto* sheet = ShowSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->gameObject()->parent(), gameCanvas);
    EXPECT_EQ(sheet->font, "Baloo.ttf");
    EXPECT_EQ(sheet->subtitleText->font(), "Baloo.ttf");
}

TEST_F(GameOverSheetTest, OpensOnRealTimeAfterTheBackdropAndButtonsActOnce) {
    auto* sheet = ShowSheet();
    // The reference turns false once the sheet is destroyed, so it can be asked safely where the
    // plain pointer could not.
    engine::Ref<GameOverSheet> ref(sheet);
    Click(sheet->playAgainButton.get());  // not yet interactable
    EXPECT_EQ(playAgainCalls, 0);

    engine::Time::SetTimeScale(0);  // a paused game does not stop the sheet
    // A single frame takes the backdrop, makes the group visible and lets its buttons react. The
    // slide has not moved yet, which is why the sheet is still a full height below its place
    // afterwards.
    h.Step();
    EXPECT_EQ(sheet->group->alpha, 1);
    EXPECT_TRUE(sheet->group->interactable);
    ASSERT_TRUE(sheet->blurImage->texture);
    // 270 x 480 pixels shrink to 19 x 34.
    EXPECT_EQ(sheet->blurImage->texture->width(), 19);
    EXPECT_EQ(sheet->blurImage->texture->height(), 34);

    float last = sheet->sheet->anchoredPosition().y;
    EXPECT_NEAR(last, -sheet->sheetHeight, 1e-3);
    EXPECT_NEAR(sheet->overlay->color.a, 0, 1e-6);
    h.RunFor(0.16);
    // Ease-out cubic: past 0.16 s the sheet has covered at least 87.5 % of the way.
    const float mid = sheet->sheet->anchoredPosition().y;
    EXPECT_GT(mid, last);
    // Half way through the slide the cubic has covered 1 - 0.5^3 = 0.875 of it. With a sheet 844.8
    // units high that leaves it no lower than -105.6; the extra 0.001 allows for rounding.
    EXPECT_GE(mid, -sheet->sheetHeight * 0.125f - 1e-3f);
    EXPECT_LT(mid, 0);
    h.RunFor(0.2);
    // The end position is compared exactly: the slide must finish on 0 itself and not merely come
    // close to it.
    EXPECT_EQ(sheet->sheet->anchoredPosition().y, 0);
    EXPECT_FLOAT_EQ(sheet->overlay->color.a, 0.18f);
    EXPECT_EQ(sheet->overlay->color.r, 0);

    // The first accepted tap disables both buttons, so the second tap on PLAY AGAIN and the one on
    // EXIT do nothing. This keeps a player from starting two ways out of the match.
    Click(sheet->playAgainButton.get());
    Click(sheet->playAgainButton.get());
    Click(sheet->exitButton.get());
    EXPECT_EQ(playAgainCalls, 1);
    EXPECT_EQ(exitCalls, 0);
    EXPECT_FALSE(sheet->playAgainButton->interactable());
    EXPECT_FALSE(sheet->exitButton->interactable());
    // A tap only runs the callback; the sheet itself stays until something hides it.
    EXPECT_TRUE(ref);
}

TEST_F(GameOverSheetTest, ExitActsOnceAndDisablesPlayAgain) {
    auto* sheet = ShowSheet();
    h.Step();
    Click(sheet->exitButton.get());
    Click(sheet->playAgainButton.get());
    EXPECT_EQ(exitCalls, 1);
    EXPECT_EQ(playAgainCalls, 0);
}

TEST_F(GameOverSheetTest, HideSlidesTheSheetOutThenDestroysIt) {
    auto* sheet = ShowSheet();
    engine::Ref<GameOverSheet> ref(sheet);
    h.RunFor(0.5);
    // Hide gives up the place of the current sheet and blocks the buttons at once, but the object
    // lives on until its slide out is over. That order is what allows a new sheet to be opened
    // meanwhile.
    sheet->Hide();
    EXPECT_EQ(GameOverSheet::current(), nullptr);  // a closing sheet no longer counts
    EXPECT_FALSE(sheet->group->interactable);
    h.RunFor(0.1);
    ASSERT_TRUE(ref);
    // About half of the closing slide has passed, so the sheet may be anywhere from 0.4 to 0.6 of
    // its height down. The dim layer fades with it and must be below 0.18 * 0.6 = 0.108.
    EXPECT_NEAR(sheet->sheet->anchoredPosition().y, -sheet->sheetHeight * 0.5f, sheet->sheetHeight * 0.1f);
    EXPECT_LT(sheet->overlay->color.a, 0.18f * 0.6f);

    // A sheet asked for while the old one closes is built anew.
    auto* next = ShowSheet("You left the match.");
    ASSERT_NE(next, nullptr);
    // The old sheet is still alive here, so a different pointer proves that a second object was
    // made. A destroyed one could have left its address to be used again.
    EXPECT_NE(next, sheet);
    // Together with the 0.1 s above this makes 0.25 s since Hide, enough for the old sheet to go.
    // Its end must not clear the new sheet as the current one.
    h.RunFor(0.15);
    EXPECT_FALSE(ref);
    EXPECT_EQ(GameOverSheet::current(), next);
}

TEST_F(GameOverSheetTest, HideBeforeTheBackdropNeverOpens) {
    auto* sheet = ShowSheet();
    engine::Ref<GameOverSheet> ref(sheet);
    // The sheet is hidden while it still waits for its backdrop. The wait must not open it
    // afterwards, and it must still be destroyed although it was not shown.
    sheet->Hide();
    h.RunFor(0.3);
    EXPECT_FALSE(ref);
}

TEST_F(GameOverSheetTest, BackdropShrinksTheCaptureAndSurvivesAFailedOne) {
    // Each side shrinks to about a fourteenth but not below 8: 1080 / 14 = 77.1 gives 77, while
    // 100 / 14 = 7.1 is raised to 8.
    EXPECT_EQ(GameOverSheet::BackdropSize(100, 80), (engine::Vector2{8, 8}));
    EXPECT_EQ(GameOverSheet::BackdropSize(1080, 1920), (engine::Vector2{77, 137}));

    // A capture of one colour makes the result exact: averaging equal pixels gives the same value,
    // so any pixel of the small picture can be compared with the source.
    GameOverSheet::SetScreenCaptureSource([] { return std::make_shared<engine::Texture>(100, 80, 0xff336699u); });
    auto* sheet = ShowSheet();
    h.Step();
    ASSERT_TRUE(sheet->blurImage->texture);
    EXPECT_EQ(sheet->blurImage->texture->width(), 8);
    EXPECT_EQ(sheet->blurImage->texture->height(), 8);
    EXPECT_EQ(sheet->blurImage->texture->GetPixel(4, 4), 0xff336699u);
    sheet->Hide();
    h.RunFor(0.3);

    // A source that returns no texture counts as a failed capture. It costs a warning and the
    // blur, but the sheet has to open all the same, or the player would be left without its
    // buttons.
    GameOverSheet::SetScreenCaptureSource([] { return std::shared_ptr<engine::Texture>(); });
    LogCapture log;
    auto* tinted = ShowSheet();
    h.Step();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[GAMEOVER] backdrop capture failed: "));
    EXPECT_FALSE(tinted->blurImage->texture);
    EXPECT_EQ(tinted->group->alpha, 1);  // the sheet opens over the tint alone
}

TEST_F(GameOverSheetTest, TrophyComesFromTheSpriteThenTheTextureElseItsPlaceIsKept) {
    LogCapture log;
    // With no sprite loader the trophy has to come from the texture, which is wrapped in a sprite
    // as wide as the texture, with its pivot in the centre.
    GameOverSheet::SetResourceLoaders(nullptr, [](std::string_view name) {
        return name == "image 407" ? std::make_shared<engine::Texture>(200, 100) : nullptr;
    });
    auto trophy = GameOverSheet::LoadTrophy();
    ASSERT_TRUE(trophy);
    EXPECT_EQ(trophy->rect.width, 200);
    EXPECT_EQ(trophy->pivot, (engine::Vector2{0.5f, 0.5f}));
    EXPECT_EQ(trophy->pixelsPerUnit, 100);
    EXPECT_EQ(trophy->texture->filterMode, engine::FilterMode::Bilinear);

    GameOverSheet::SetResourceLoaders(nullptr, nullptr);
    auto* sheet = ShowSheet();
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[GAMEOVER] trophy not found at Resources/image 407 (expected Assets/Resources/image "
                             "407.png)"));
    GameObject* root = sheet->gameObject();
    ExpectNear(RectOf(root, "Sheet/Trophy")->sizeDelta(), {1, 1}, "Sheet/Trophy sizeDelta");
    EXPECT_FALSE(On<engine::Image>(root, "Sheet/Trophy")->sprite());
    // The space is reserved for a trophy of 462 x 358 even though none is drawn: 6 + 387.4 + 10
    // puts the title 403.4 below the top, as it would be with the picture.
    EXPECT_NEAR(RectOf(root, "Sheet/Title")->anchoredPosition().y, -(6 + 500.0f * 358 / 462 + 10), 1e-3);
    EXPECT_TRUE(log.Contains("[GAMEOVER] trophy sprite 462x358 -> 500x387"));
}

TEST(GameOverSheetSprites, PixelRules) {
    testsupport::Harness h;
    // Coverage falls off across one pixel at the corner's arc.
    EXPECT_FLOAT_EQ(GameOverSheet::RoundedAlpha(10, 10, 64, 64, 8), 1);
    EXPECT_FLOAT_EQ(GameOverSheet::RoundedAlpha(0, 0, 64, 64, 8), 0);
    // Alpha is the radius less the distance from the corner's centre, held between 0 and 1. From
    // (3, 3) to (8, 8) that is 8 - 7.07 = 0.93; from (0, 0) it is 8 - 11.3, which becomes 0.
    EXPECT_NEAR(GameOverSheet::RoundedAlpha(3, 3, 64, 64, 8), 8 - std::sqrt(50.0f), 1e-5);
    EXPECT_FLOAT_EQ(GameOverSheet::RoundedAlpha(0, 30, 64, 64, 8), 0);  // 8 from the edge's centre line

    auto rounded = GameOverSheet::RoundedSprite(64, 32);
    // A centre is kept for the nine-slice: border 31, not 32.
    EXPECT_EQ(rounded->border.left, 31);
    EXPECT_EQ(rounded->border.top, 31);
    EXPECT_EQ(GameOverSheet::RoundedSprite(64, 12)->border.right, 12);
    EXPECT_EQ(Alpha(*rounded->texture, 32, 32), 255);
    EXPECT_EQ(Alpha(*rounded->texture, 0, 0), 0);
    EXPECT_EQ(rounded->texture->GetPixel(32, 32) & 0xffffffu, 0xffffffu);
    EXPECT_EQ(GameOverSheet::RoundedSprite(64, 32), rounded);  // cached

    const Color top{1, 0, 0, 1}, bottom{0, 0, 1, 0.5f};
    auto gradient = GameOverSheet::RoundedGradientSprite(8, 5, 2, top, bottom);
    const auto& g = *gradient->texture;
    EXPECT_EQ(g.GetPixel(4, 0) & 0xffffffu, 0x0000ffu);  // top row: red
    EXPECT_EQ(g.GetPixel(4, 4) & 0xffffffu, 0xff0000u);  // bottom row: blue
    // The middle of five rows is half way between the two colours, so its alpha is (1 + 0.5) / 2 =
    // 0.75, or 191.25 out of 255.
    EXPECT_EQ(Alpha(g, 4, 2), 191);  // 255 * 0.75
    EXPECT_EQ(Alpha(g, 0, 0), 0);

    auto radial = GameOverSheet::RadialSprite(5);
    const auto& r = *radial->texture;
    EXPECT_EQ(r.GetPixel(2, 2) & 0xffffffu, 0x206078u);  // 120, 96, 32
    EXPECT_EQ(Alpha(r, 2, 2), 128);  // 127.5, halves to even
    // The glow fades evenly from the centre: one pixel out of two leaves half of 127.5, and two
    // pixels out leave nothing.
    EXPECT_EQ(Alpha(r, 1, 2), 64);  // 63.75
    EXPECT_EQ(Alpha(r, 2, 0), 0);
    EXPECT_EQ(radial->texture->filterMode, engine::FilterMode::Bilinear);
    // Two rounded sprites, one gradient and one radial were made; the repeated request added none.
    // The count holds only when the cache is empty at the start of the test.
    EXPECT_EQ(GameOverSheet::spriteCache().size(), 4u);
}

// ---- screenshot ----

uint32_t PixelAt(const engine::Texture& frame, float x, float y) {
    // World rectangles count y upwards from the bottom, picture rows downwards from the top, so y
    // is flipped. Fractions are cut off: 30.7 reads column 30.
    return frame.GetPixel(static_cast<int>(x), frame.height() - 1 - static_cast<int>(y));
}
// Red is the lowest byte of a pixel, then green, then blue, with alpha on top: 0xff336699 has red
// 0x99, green 0x66 and blue 0x33.
int Red(uint32_t p) { return static_cast<int>(p & 0xff); }
int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xff); }
int Blue(uint32_t p) { return static_cast<int>((p >> 16) & 0xff); }

using testsupport::ScreenshotDir;

TEST_F(GameOverSheetTest, ScreenshotOverAMatchScreen) {
    engine::Screen::SetResolution(540, 960);
    // A stand-in match screen: four coloured quarters.
    const Color quarters[4] = {
        {0.85f, 0.15f, 0.15f, 1}, {0.15f, 0.55f, 0.85f, 1}, {0.2f, 0.7f, 0.25f, 1}, {0.95f, 0.8f, 0.15f, 1}};
    for (int i = 0; i < 4; ++i) {
        GameObject* q = engine::CreateUiObject("Quarter", canvas);
        auto* rt = engine::GetRectTransform(q);
        // The remainder picks the column and the whole-number division the row, counted from the
        // bottom. For i = 2 this gives 0 and 1, so the green quarter spans (0, 0.5) to (0.5, 1),
        // the top left.
        rt->SetAnchors({i % 2 * 0.5f, i / 2 * 0.5f}, {i % 2 * 0.5f + 0.5f, i / 2 * 0.5f + 0.5f});
        rt->SetOffsetMin({0, 0});
        rt->SetOffsetMax({0, 0});
        q->AddComponent<engine::Image>()->color = quarters[i];
    }
    engine::render::RenderNow();  // the frame the sheet's backdrop is taken from
    auto* sheet = ShowSheet();
    h.RunFor(0.5);
    auto frame = engine::render::RenderNow();
    std::string error;
    ASSERT_TRUE(engine::SavePNG(*frame, ScreenshotDir() / "result_sheet.png", &error)) << error;

    GameObject* root = sheet->gameObject();
    auto rectOf = [&](const char* path) { return RectOf(root, path)->worldRect(); };
    // The top-left quarter still shows green through the dimmed, blurred backdrop.
    uint32_t backdrop = PixelAt(*frame, 30, 930);
    EXPECT_GT(Green(backdrop), Red(backdrop) + 30);
    EXPECT_LT(Green(backdrop), 150);
    // The trophy's cup is gold.
    auto trophy = rectOf("Sheet/Trophy");
    uint32_t cup = PixelAt(*frame, trophy.x + trophy.width / 2, trophy.y + trophy.height / 2);
    EXPECT_GT(Red(cup), 180);
    EXPECT_GT(Green(cup), 120);
    EXPECT_LT(Blue(cup), 110);
    // EXIT is green at its left end; PLAY AGAIN's gold outline surrounds a dark fill.
    auto exit = rectOf("Sheet/Exit");
    uint32_t exitFill = PixelAt(*frame, exit.x + 12, exit.y + exit.height / 2);
    EXPECT_GT(Green(exitFill), Red(exitFill) + 50);
    auto play = rectOf("Sheet/PlayAgain");
    uint32_t edge = 0;
    // The outermost column may be partly transparent, so the reddest of the first three pixels is
    // taken as the outline's colour.
    for (int dx = 0; dx < 3; ++dx) {
        uint32_t p = PixelAt(*frame, play.x + dx, play.y + play.height / 2);
        if (Red(p) > Red(edge)) edge = p;
    }
    EXPECT_GT(Red(edge), 150);
    EXPECT_GT(Red(edge), Blue(edge) + 60);
    uint32_t playFill = PixelAt(*frame, play.x + 12, play.y + play.height / 2);
    EXPECT_LT(Red(playFill), 50);
    // The sheet's top edge carries the gold line across the middle.
    auto line = rectOf("Sheet/GoldLine");
    uint32_t gold = PixelAt(*frame, line.x + line.width / 2, line.y + line.height / 2);
    EXPECT_GT(Red(gold), 170);
    EXPECT_LT(Blue(gold), 120);
}

}  // namespace
}  // namespace orvistar
