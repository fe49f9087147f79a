// UI cost of a 300-node screen at 1080x1920 (a header and a scrolling
// contest list of 49 rows: card, icon, two labels, a Join button with its
// label): a full layout pass after a label changed, the per-frame check
// when nothing changed, one tap's hit-test, and the draw-order traversal
// the renderer walks. Rendering itself is measured in bench/render.cpp.
// Counter pct_of_60Hz_frame: the cost as a share of a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/runtime.h"
#include "engine/ui/ui.h"

using namespace engine;

namespace {

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
// Six nodes come before the rows (canvas, background, header, title, scroll, content) and each row
// adds six: 6 + 49 * 6 = 300.
constexpr int kRows = 49;

// An inverted rate is elapsed time over the value, here time / (iterations * budget / 100), a
// percentage. 1000 iterations in 0.1667 s take 166.7 us each and give 1. Call it after the loop,
// when the iteration count is final.
void FrameShare(benchmark::State& state) {
    state.counters["pct_of_60Hz_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameBudgetSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Builds the whole screen in its constructor. Each benchmark makes its own before its timed loop,
// so none sees the changes of another.
struct Screen300 {
    // Declared first, so it exists before the nodes are made and is destroyed after the other
    // members.
    std::unique_ptr<Runtime> runtime;
    std::vector<Text*> fees;
    int nodes = 0;

    // Every object of the screen is made through here, which keeps the nodes counter true.
    GameObject* Node(const std::string& name, GameObject* parent) {
        ++nodes;
        return CreateUiObject(name, parent);
    }

    Screen300() : runtime(std::make_unique<Runtime>(RuntimeOptions{std::make_shared<ManualClock>(), {}, true})) {
        GameObject* root = Node("Canvas", nullptr);
        root->AddComponent<Canvas>();
        root->AddComponent<CanvasScaler>();

        GameObject* bg = Node("Background", root);
        auto* bgr = GetRectTransform(bg);
        bgr->SetAnchors({0, 0}, {1, 1});
        bgr->SetSizeDelta({0, 0});
        bg->AddComponent<Image>()->color = Color::Rgb(18, 40, 28);

        GameObject* header = Node("Header", root);
        auto* hr = GetRectTransform(header);
        hr->SetAnchors({0, 1}, {1, 1});
        hr->SetPivot({0.5f, 1});
        hr->SetSizeDelta({0, 160});
        header->AddComponent<Image>();
        auto* title = Node("Title", header)->AddComponent<Text>();
        title->SetText("<b>Contests</b>");
        title->SetFontSize(48);
        title->SetAlignment(TextAnchor::MiddleCenter);

        GameObject* scroll = Node("Scroll", root);
        auto* sr = GetRectTransform(scroll);
        sr->SetAnchors({0, 0}, {1, 1});
        sr->SetOffsetMin({0, 0});
        // Leaves the header's 160 units free at the top.
        sr->SetOffsetMax({0, -160});
        scroll->AddComponent<Image>();
        scroll->AddComponent<RectMask2D>();
        auto* scrollRect = scroll->AddComponent<ScrollRect>();
        scrollRect->horizontal = false;

        GameObject* content = Node("Content", scroll);
        auto* cr = GetRectTransform(content);
        cr->SetAnchors({0, 1}, {1, 1});
        // Held at the top edge, so the content grows downward as the fitter below sets its height.
        cr->SetPivot({0.5f, 1});
        cr->SetSizeDelta({0, 0});
        auto* vlg = content->AddComponent<VerticalLayoutGroup>();
        vlg->padding = {24, 24, 16, 16};
        vlg->spacing = 16;
        vlg->childForceExpandHeight = false;
        // The height follows from the rows: 49 * 140 + 48 * 16 = 7628 units before padding, far
        // more than the view shows, so the list does scroll.
        content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
        scrollRect->SetContent(cr);

        for (int i = 0; i < kRows; ++i) {
            GameObject* row = Node("Row" + std::to_string(i), content);
            row->AddComponent<Image>()->type = Image::Type::Sliced;
            row->AddComponent<LayoutElement>()->SetMinHeight(140).SetPreferredHeight(140);
            auto* hlg = row->AddComponent<HorizontalLayoutGroup>();
            hlg->padding = {16, 16, 16, 16};
            hlg->spacing = 12;
            hlg->childAlignment = TextAnchor::MiddleLeft;
            hlg->childForceExpandWidth = false;

            GameObject* icon = Node("Icon", row);
            icon->AddComponent<Image>();
            icon->AddComponent<LayoutElement>()->SetPreferredWidth(108);
            auto* name = Node("Name", row)->AddComponent<Text>();
            name->SetText("Classic Ludo " + std::to_string(i));
            name->SetFontSize(36);
            // Name alone has a flexible width and takes what Icon, Fee and Join leave over. A
            // longer fee text therefore also makes Name narrower.
            name->gameObject()->AddComponent<LayoutElement>()->SetFlexibleWidth(1);
            auto* fee = Node("Fee", row)->AddComponent<Text>();
            fee->SetText("Rs " + std::to_string(10 * i));
            fee->SetFontSize(32);
            fees.push_back(fee);
            GameObject* join = Node("Join", row);
            join->AddComponent<Image>();
            join->AddComponent<Button>();
            join->AddComponent<LayoutElement>()->SetPreferredWidth(200);
            auto* label = Node("JoinLabel", join)->AddComponent<Text>();
            label->SetText("JOIN");
            label->SetAlignment(TextAnchor::MiddleCenter);
        }
        // Without this tick and the layout after it, the first timed iteration would carry the
        // cost of starting the components and laying out the whole screen.
        runtime->engine().Tick(kFrameBudgetSeconds);  // Awake, Start and a first layout
        ui::UpdateLayout();
    }
};

void BM_LayoutAfterALabelChanged(benchmark::State& state) {
    Screen300 s;
    int i = 0;
    for (auto _ : state) {
        // The odd row count matters: a row comes up again 49 steps later with the other parity, so
        // from its second visit on its text flips. Row 0 gets "Rs 1,000" at i = 0 and "Rs 10" at i
        // = 49. With an even count each row would get the same text again and leave nothing to lay
        // out.
        s.fees[i % kRows]->SetText(i % 2 ? "Rs 10" : "Rs 1,000");
        ui::UpdateLayout();
        ++i;
    }
    state.counters["nodes"] = s.nodes;
    FrameShare(state);
}
BENCHMARK(BM_LayoutAfterALabelChanged)->Unit(benchmark::kMicrosecond);

void BM_LayoutCheckWhenNothingChanged(benchmark::State& state) {
    Screen300 s;
    // The constructor has already laid out the screen and nothing changes here, so this times the
    // check alone.
    for (auto _ : state) ui::UpdateLayout();
    state.counters["nodes"] = s.nodes;
    FrameShare(state);
}
BENCHMARK(BM_LayoutCheckWhenNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_HitTestOneTap(benchmark::State& state) {
    Screen300 s;
    // On a canvas 1080 wide, x = 900 falls in the Join column, which runs from 840 to 1040: 200
    // wide, and 24 + 16 of padding from the right edge.
    for (auto _ : state) benchmark::DoNotOptimize(ui::Raycast({900, 1500}));
    state.counters["nodes"] = s.nodes;
    FrameShare(state);
}
BENCHMARK(BM_HitTestOneTap)->Unit(benchmark::kMicrosecond);

void BM_DrawTraversal(benchmark::State& state) {
    Screen300 s;
    int drawn = 0;
    for (auto _ : state) {
        // Reset on each pass, so that the counter shows the items of one traversal and not the sum
        // over all iterations.
        drawn = 0;
        ui::ForEachDrawable([&](const ui::DrawItem&) { ++drawn; });
    }
    state.counters["drawables"] = drawn;
    FrameShare(state);
}
BENCHMARK(BM_DrawTraversal)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
