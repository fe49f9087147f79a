/*
 * Checks deep copying of a UI tree with Instantiate. Each test starts from the dialog that SetUp
 * builds under a canvas, copies it, and looks up the copy's parts by path to compare them with the
 * originals. Two things need care: a reference inside the tree, such as a button's target graphic,
 * has to point into the copy, while a copied listener still acts on whatever it captured, here the
 * fixture's click counter.
 */
#include "engine/ui/instantiate.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_data.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

// A component type Instantiate does not know how to copy.
struct Counter : Component {};

class InstantiateTest : public ::testing::Test {
protected:
    // A dialog: a panel with a title, and a row holding a button whose
    // target graphic is a child image.
    void SetUp() override {
        canvas = CreateUiObject("Canvas");
        canvas->AddComponent<Canvas>();
        dialog = CreateUiObject("Dialog", canvas);
        dialog->SetTag("Popup");
        auto* panel = dialog->AddComponent<Image>();
        panel->color = Color{0.1f, 0.2f, 0.3f, 0.9f};
        panel->type = Image::Type::Sliced;
        dialog->AddComponent<CanvasGroup>()->alpha = 0.5f;
        auto* rect = GetRectTransform(dialog);
        rect->SetAnchors({0.5f, 1}, {0.5f, 1});
        rect->SetPivot({0.5f, 1});
        rect->SetAnchoredPosition({10, -20});
        rect->SetSizeDelta({700, 420});

        auto* title = CreateUiObject("Title", dialog)->AddComponent<Text>();
        title->SetText("Insufficient Balance");
        title->SetFontSize(44);
        title->SetFont("Baloo.ttf");
        title->SetBold(true);
        title->SetAutoSizeRange(12, 50);

        row = CreateUiObject("Row", dialog);
        GameObject* buttonObject = CreateUiObject("Button", row);
        auto* face = CreateUiObject("Face", buttonObject)->AddComponent<Image>();
        button = buttonObject->AddComponent<Button>();
        // The target lies inside the tree being copied, so copying the pointer as it is would tie
        // the copied button to the original's face.
        button->SetTargetGraphic(face);
        button->colors.pressedColor = Color{0.5f, 0.5f, 0.5f, 1};
        // Captures the fixture, so clicks on the original and on a copy add to the same counter.
        button->onClick.AddListener([this] { ++clicks; }, "Close");
        GameObject* hidden = CreateUiObject("Hidden", dialog);
        hidden->SetActive(false);
    }

    testsupport::Harness h;
    GameObject* canvas = nullptr;
    GameObject* dialog = nullptr;
    GameObject* row = nullptr;
    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(InstantiateTest, TheCopyHasTheTreeItsPlacementAndItsComponentSettings) {
    GameObject* copy = Instantiate(*dialog, canvas);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, dialog);
    EXPECT_EQ(copy->name(), "Dialog");
    EXPECT_EQ(copy->tag(), "Popup");
    EXPECT_EQ(copy->parent(), canvas);
    // The copy goes in as the last child, after the original.
    EXPECT_EQ(copy->siblingIndex(), canvas->childCount() - 1);
    EXPECT_TRUE(copy->activeSelf());
    ASSERT_NE(copy->FindChild("Hidden"), nullptr);
    // Active state is copied per object: the inactive child stays inactive under an active copy.
    EXPECT_FALSE(copy->FindChild("Hidden")->activeSelf());

    auto* rect = GetRectTransform(copy);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->anchorMin(), (Vector2{0.5f, 1}));
    EXPECT_EQ(rect->pivot(), (Vector2{0.5f, 1}));
    EXPECT_EQ(rect->anchoredPosition(), (Vector2{10, -20}));
    EXPECT_EQ(rect->sizeDelta(), (Vector2{700, 420}));

    auto* panel = copy->GetComponent<Image>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->color, (Color{0.1f, 0.2f, 0.3f, 0.9f}));
    EXPECT_EQ(panel->type, Image::Type::Sliced);
    EXPECT_FLOAT_EQ(copy->GetComponent<CanvasGroup>()->alpha, 0.5f);

    auto* title = copy->FindChild("Title")->GetComponent<Text>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Insufficient Balance");
    EXPECT_EQ(title->fontSize(), 44);
    EXPECT_EQ(title->font(), "Baloo.ttf");
    EXPECT_TRUE(title->bold());
    EXPECT_EQ(title->autoSizeMax(), 50);
}

TEST_F(InstantiateTest, ACopiedButtonTargetsItsOwnCopyAndKeepsItsListeners) {
    GameObject* copy = Instantiate(*dialog, canvas);
    auto* copiedButton = copy->FindChild("Row/Button")->GetComponent<Button>();
    ASSERT_NE(copiedButton, nullptr);
    EXPECT_EQ(copiedButton->targetGraphic(), copy->FindChild("Row/Button/Face")->GetComponent<Image>());
    EXPECT_EQ(copiedButton->colors.pressedColor, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(copiedButton->onClick.GetPersistentEventCount(), 1);
    PointerEventData tap;
    copiedButton->OnPointerClick(tap);
    EXPECT_EQ(clicks, 1);

    // Changing the copy leaves the original as it was.
    copiedButton->onClick = {};
    copy->FindChild("Title")->GetComponent<Text>()->SetText("Reset Password");
    // The original's listener survives the clearing of the copy's, so clicks goes from 1 to 2.
    button->OnPointerClick(tap);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(dialog->FindChild("Title")->GetComponent<Text>()->text(), "Insufficient Balance");
    EXPECT_EQ(button->targetGraphic(), dialog->FindChild("Row/Button/Face")->GetComponent<Image>());
}

TEST_F(InstantiateTest, AComponentItCannotCopyIsLeftOutWithAWarning) {
    // Placed on an inner node, which shows that copying goes on past it: Row itself and its Button
    // child still arrive, and just the Counter is missing.
    row->AddComponent<Counter>();
    // Created before the call whose warning it has to catch.
    LogCapture log;
    // With a null parent the copy becomes a root object.
    GameObject* copy = Instantiate(*dialog, nullptr);
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_EQ(copy->FindChild("Row")->GetComponent<Counter>(), nullptr);
    EXPECT_NE(copy->FindChild("Row/Button")->GetComponent<Button>(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "'Row' holds a component that cannot be copied"));
}

}  // namespace
