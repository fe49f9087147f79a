// The kit's opening helpers, on panels built by hand.
#include "app/uikit/builder_kit.h"

#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace orvistar {
namespace {

// Has no behaviour; it gives OpenPanel a component type that one panel has and the other lacks.
struct Marker : engine::Component {};

TEST(BuilderKit, OpenPanelShowsOnlyAPanelOfThatNameWithWhatItNeeds) {
    testsupport::Harness h;
    auto page = kit::MakePortraitPage();
    auto* bare = kit::Fill("Bare", page.page);
    auto* marked = kit::Fill("Marked", page.page);
    marked->AddComponent<Marker>();
    // Added last so that it is drawn on top at first. Opening a panel must then really move it to
    // the end of the children for the checks below to pass.
    kit::Fill("Later", page.page);
    for (auto* panel : {bare, marked}) panel->SetActive(false);

    EXPECT_FALSE(kit::OpenPanel<>("Missing"));
    // The name matches but the component is missing, so the call fails and must leave the panel
    // hidden.
    EXPECT_FALSE(kit::OpenPanel<Marker>("Bare"));
    EXPECT_FALSE(bare->activeSelf());
    ASSERT_TRUE(kit::OpenPanel<Marker>("Marked"));
    EXPECT_TRUE(marked->activeSelf());
    EXPECT_EQ(page.page->children().back(), marked);  // drawn over its siblings
    EXPECT_TRUE(kit::OpenPanel<>("Bare"));
    EXPECT_EQ(page.page->children().back(), bare);
}

TEST(BuilderKit, OpenOverPausedMatchShowsHiddenParentsAndTakesTaps) {
    testsupport::Harness h;
    auto page = kit::MakePortraitPage();
    auto* layer = kit::Fill("Layer", page.page);
    auto* panel = kit::Fill("Result", layer);
    kit::Fill("Sibling", layer);
    auto* group = panel->AddComponent<engine::CanvasGroup>();
    group->alpha = 0;
    group->interactable = false;
    group->blocksRaycasts = false;
    panel->SetActive(false);
    // Both the panel and its parent are off, and the group is invisible and deaf to taps.
    // Activating the panel alone would not show it, so the call has to undo all of these.
    layer->SetActive(false);

    kit::OpenOverPausedMatch(panel);
    EXPECT_TRUE(panel->activeInHierarchy());
    EXPECT_EQ(layer->children().back(), panel);
    EXPECT_EQ(group->alpha, 1);
    EXPECT_TRUE(group->interactable);
    EXPECT_TRUE(group->blocksRaycasts);
}

}  // namespace
}  // namespace orvistar
