// A list of 1000 rows (card, two labels) in a clipped scrolling view at
// 1080x1920 with about 12 rows in view, laid out by a vertical layout group
// and drawn every frame: a frame where nothing changed (target 50 us), a
// frame where one visible label changed (target 300 us), and frames where a
// row was added, removed or moved to another place in the list (target 300
// us each), in view (argument 3) and out of view (argument 500).
// ratio_to_target: the measured time over the target.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/runtime.h"
#include "engine/frame/frame.h"
#include "engine/render/procedural.h"
#include "engine/ui/ui.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kRows = 1000;

struct List {
    std::unique_ptr<Runtime> runtime;
    std::vector<Text*> fees;
    GameObject* content = nullptr;
    std::shared_ptr<Sprite> card;

    List() : runtime(std::make_unique<Runtime>(RuntimeOptions{std::make_shared<ManualClock>(), {}, true})) {
        GameObject* root = CreateUiObject("Canvas", nullptr);
        root->AddComponent<Canvas>();
        GameObject* bg = CreateUiObject("Background", root);
        GetRectTransform(bg)->SetAnchors({0, 0}, {1, 1});
        GetRectTransform(bg)->SetSizeDelta({0, 0});
        bg->AddComponent<Image>()->color = Color::Rgb(18, 40, 28);

        GameObject* scroll = CreateUiObject("Scroll", root);
        auto* sr = GetRectTransform(scroll);
        sr->SetAnchors({0, 0}, {1, 1});
        sr->SetOffsetMin({0, 0});
        sr->SetOffsetMax({0, -160});
        scroll->AddComponent<RectMask2D>();
        auto* scrollRect = scroll->AddComponent<ScrollRect>();
        scrollRect->horizontal = false;

        content = CreateUiObject("Content", scroll);
        auto* cr = GetRectTransform(content);
        cr->SetAnchors({0, 1}, {1, 1});
        cr->SetPivot({0.5f, 1});
        cr->SetSizeDelta({0, 0});
        auto* vlg = content->AddComponent<VerticalLayoutGroup>();
        vlg->padding = {24, 24, 16, 16};
        vlg->spacing = 16;
        vlg->childForceExpandHeight = false;
        content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
        scrollRect->SetContent(cr);

        card = procedural::SlicedSprite(procedural::RoundedRect(64, 64, 20), 24);
        for (int i = 0; i < kRows; ++i) fees.push_back(AddRow(i, -1));
        render::EnableFrameRendering(1080, 1920);
        for (int i = 0; i < 3; ++i) Tick();
    }

    // A row at `index` in the list (-1: last); returns its fee label.
    Text* AddRow(int i, int index) {
        GameObject* row = CreateUiObject("Row" + std::to_string(i), content);
        if (index >= 0) row->SetSiblingIndex(index);
        auto* img = row->AddComponent<Image>();
        img->SetSprite(card);
        img->type = Image::Type::Sliced;
        row->AddComponent<LayoutElement>()->SetMinHeight(130).SetPreferredHeight(130);
        auto* hlg = row->AddComponent<HorizontalLayoutGroup>();
        hlg->padding = {24, 24, 16, 16};
        hlg->spacing = 12;
        hlg->childAlignment = TextAnchor::MiddleLeft;
        hlg->childForceExpandWidth = false;
        auto* name = CreateUiObject("Name", row)->AddComponent<Text>();
        name->SetText("Classic Ludo " + std::to_string(i));
        name->SetFontSize(36);
        name->color = Color::black();
        name->gameObject()->AddComponent<LayoutElement>()->SetFlexibleWidth(1);
        auto* fee = CreateUiObject("Fee", row)->AddComponent<Text>();
        fee->SetText("Rs " + std::to_string(10 * i));
        fee->SetFontSize(32);
        fee->color = Color::black();
        return fee;
    }

    void Tick() {
        static_cast<ManualClock&>(runtime->clock()).Advance(kFrame);
        runtime->engine().Tick(kFrame);
    }
};

void Report(benchmark::State& state, double target) {
    state.counters["target_us"] = target * 1e6;
    state.counters["ratio_to_target"] = benchmark::Counter(static_cast<double>(state.iterations()) * target,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ThousandRowListIdleFrame(benchmark::State& state) {
    List list;
    for (auto _ : state) list.Tick();
    Report(state, 50e-6);
}
BENCHMARK(BM_ThousandRowListIdleFrame)->Unit(benchmark::kMicrosecond);

void BM_ThousandRowListOneLabelChanged(benchmark::State& state) {
    List list;
    int i = 0;
    for (auto _ : state) {
        // Each of the first ten labels in turn, to a text other than its last.
        list.fees[static_cast<size_t>(i % 10)]->SetText((i / 10) % 2 ? "Rs 10" : "Rs 1,000");
        list.Tick();
        ++i;
    }
    Report(state, 300e-6);
}
BENCHMARK(BM_ThousandRowListOneLabelChanged)->Unit(benchmark::kMicrosecond);

// The list is brought back to 1000 rows outside the timed part, so every
// timed frame sees the same list.
void BM_ThousandRowListRowAdded(benchmark::State& state) {
    List list;
    for (auto _ : state) {
        GameObject* row = list.AddRow(kRows, static_cast<int>(state.range(0)))->gameObject()->parent();
        list.Tick();
        state.PauseTiming();
        DestroyImmediate(row);
        list.Tick();
        state.ResumeTiming();
    }
    Report(state, 300e-6);
}
BENCHMARK(BM_ThousandRowListRowAdded)->Arg(3)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_ThousandRowListRowRemoved(benchmark::State& state) {
    List list;
    for (auto _ : state) {
        state.PauseTiming();
        GameObject* row = list.AddRow(kRows, static_cast<int>(state.range(0)))->gameObject()->parent();
        list.Tick();
        state.ResumeTiming();
        Destroy(row);
        list.Tick();
    }
    Report(state, 300e-6);
}
BENCHMARK(BM_ThousandRowListRowRemoved)->Arg(3)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_ThousandRowListRowMoved(benchmark::State& state) {
    List list;
    int i = 0;
    for (auto _ : state) {
        // A row six places down, then back.
        const int at = static_cast<int>(state.range(0));
        GameObject* row = list.content->GetChild(i % 2 ? at + 6 : at);
        row->SetSiblingIndex(i % 2 ? at : at + 6);
        list.Tick();
        ++i;
    }
    Report(state, 300e-6);
}
BENCHMARK(BM_ThousandRowListRowMoved)->Arg(3)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
