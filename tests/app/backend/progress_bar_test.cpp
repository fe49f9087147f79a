// The linear progress bar: its parts found by layout, the clamped value,
// the caption, the alert colour and the repeating alert sound.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/backend/progress_bar.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::Color;
using engine::GameObject;

// The layout the bar expects; each part can be left out.
struct BarParts {
    // Without arguments a bar gets a fill, a background and a plain label; a test names just the
    // parts it changes.
    bool fill = true, background = true, plainText = true, richText = false, audio = false;
};

ProgressBar* MakeBar(BarParts parts = {}) {
    auto* root = engine::CreateUiObject("ProgressBar");
    // Leaving out the background drops both its name and its image but keeps the object, so
    // FillArea and Fill stay at the same depth and the fill can still be found.
    auto* first = engine::CreateUiObject(parts.background ? "BarBackground" : "Frame", root);
    if (parts.background) first->AddComponent<engine::Image>();
    auto* area = engine::CreateUiObject("FillArea", first);
    auto* fill = engine::CreateUiObject("Fill", area);
    if (parts.fill) fill->AddComponent<engine::Image>()->type = engine::Image::Type::Filled;
    auto* text = engine::CreateUiObject("Text", root);
    // Both labels can sit on the same object and are of the same type; the rich-text flag tells
    // them apart, the plain one coming back as legacyText() and the rich one as tmpText().
    if (parts.plainText) text->AddComponent<engine::Text>()->SetRichText(false);
    if (parts.richText) text->AddComponent<engine::Text>()->SetRichText(true);
    if (parts.audio) root->AddComponent<engine::AudioSource>();  // found when the bar wakes
    // Added last, because the bar looks for its parts as soon as it is added: the first test reads
    // them, and the log line about them, without running a frame.
    return root->AddComponent<ProgressBar>();
}

class ProgressBarTest : public ::testing::Test {
protected:
    testsupport::Harness h;
    engine::LogCapture log;
};

TEST_F(ProgressBarTest, FindsItsPartsByLayoutAndSaysWhichItFound) {
    auto* bar = MakeBar({.fill = true, .background = false, .plainText = false, .richText = true});
    EXPECT_TRUE(bar->bar());
    EXPECT_FALSE(bar->barBackground());
    EXPECT_FALSE(bar->legacyText());
    EXPECT_TRUE(bar->tmpText());
    EXPECT_TRUE(log.Contains("ProgressBar Awake -> bar:True, bg:False, legacyText:False, tmpText:True"));
}

TEST_F(ProgressBarTest, ValuesAreClampedAndCaptionedWithTwoDecimals) {
    auto* bar = MakeBar({.richText = true});
    h.Step();
    // Set after the bar has started, so the caption has to be put together again at each
    // SetBarValue.
    bar->Title = "Checking Version";
    struct Case {
        float written, stored;
        const char* caption;
    } cases[] = {
        {15, 15, "Checking Version 15.00%"},
        {150, 100, "Checking Version 100.00%"},
        {-5, 0, "Checking Version 0.00%"},
        {41.666f, 41.666f, "Checking Version 41.67%"},
    };
    for (const auto& c : cases) {
        bar->SetBarValue(c.written);
        EXPECT_FLOAT_EQ(bar->BarValue(), c.stored);
        // The fill runs from 0 to 1: a written 150 is stored as 100 and fills 1, and 41.666 fills
        // 0.41666 while its caption is rounded to 41.67%.
        EXPECT_FLOAT_EQ(bar->bar()->fillAmount(), c.stored / 100);
        EXPECT_EQ(bar->legacyText()->text(), c.caption);
        EXPECT_EQ(bar->tmpText()->text(), c.caption);
    }
}

TEST_F(ProgressBarTest, AtOrBelowTheAlertThresholdTheFillTakesTheAlertColour) {
    auto* bar = MakeBar();
    bar->BarColor = Color::Rgb(0, 200, 0);
    bar->BarAlertColor = Color::Rgb(200, 0, 0);
    h.Step();
    // The threshold keeps its default here. The alert colour still holds at exactly 20 and is gone
    // at 20.5, so the limit itself belongs to the alert range.
    for (float v : {5.0f, 15.0f, 20.0f}) {
        bar->SetBarValue(v);
        EXPECT_EQ(bar->bar()->color, bar->BarAlertColor) << v;
    }
    bar->SetBarValue(20.5f);
    EXPECT_EQ(bar->bar()->color, bar->BarColor);
}

TEST_F(ProgressBarTest, StartAppliesTheSettingsToTheParts) {
    auto* bar = MakeBar({.richText = true});
    // These are set after the bar woke and before the step that starts it, which is when they are
    // carried over to the parts.
    bar->TitleColor = Color::Rgb(250, 250, 0);
    bar->TitleFontSize = 36;
    bar->TitleFont = "DejaVuSans-Bold";
    bar->BarBackGroundColor = Color::Rgb(10, 20, 30);
    bar->legacyText()->SetFont("Kept");
    // The title font goes to the plain label only, so this name has to survive the start while
    // "Kept" is replaced.
    bar->tmpText()->SetFont("KeptToo");
    h.Step();
    EXPECT_EQ(bar->legacyText()->color, bar->TitleColor);
    EXPECT_EQ(bar->legacyText()->fontSize(), 36);
    EXPECT_EQ(bar->legacyText()->font(), "DejaVuSans-Bold");
    EXPECT_EQ(bar->tmpText()->fontSize(), 36);
    EXPECT_EQ(bar->tmpText()->font(), "KeptToo");
    EXPECT_EQ(bar->barBackground()->color, bar->BarBackGroundColor);
    // With an empty title the blank between title and number remains, hence the leading space.
    EXPECT_EQ(bar->legacyText()->text(), " 0.00%");
}

TEST_F(ProgressBarTest, ABarWithoutSomePartsStillUpdatesTheRest) {
    auto* noLabels = MakeBar({.plainText = false});
    // Has no fill image but keeps its label, the reverse of the bar above, so each must skip its
    // own missing part.
    auto* noFill = MakeBar({.fill = false});
    h.Step();
    noLabels->SetBarValue(60);
    noFill->Title = "Loading";
    noFill->SetBarValue(60);
    EXPECT_FLOAT_EQ(noLabels->bar()->fillAmount(), 0.6f);
    EXPECT_EQ(noFill->legacyText()->text(), "Loading 60.00%");
}

TEST_F(ProgressBarTest, TheAlertSoundRepeatsAtItsRateOnlyWhileAtOrBelowTheThreshold) {
    auto& rec = engine::Audio::Record();
    auto* bar = MakeBar({.audio = true});
    bar->sound = engine::AudioClip::Silent("alert", 0.1);
    bar->RepeatRate = 1;
    // It shares the clip and is set to 15 as well, so any sound from it would raise the count of
    // three.
    auto* mute = MakeBar();  // a clip but no audio source
    mute->sound = bar->sound;
    h.Step();
    bar->SetBarValue(15);
    mute->SetBarValue(15);
    // At one play a second, 2.5 s holds the plays at 0, 1 and 2 s. After the value goes to 50,
    // three more seconds must add none.
    h.RunFor(2.5);
    EXPECT_EQ(rec.Played().size(), 3u);  // at once, then every second
    bar->SetBarValue(50);
    h.RunFor(3);
    EXPECT_EQ(rec.Played().size(), 3u);
}

}  // namespace
}  // namespace orvistar
