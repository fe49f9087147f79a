// A list of 1000 rows (card, two labels) in a clipped scrolling view at
// 1080x1920 with about 12 rows in view, laid out by a vertical layout group
// and drawn every frame: a frame where nothing changed (target 50 us) and a
// frame where one visible label changed (target 300 us).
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

        GameObject* content = CreateUiObject("Content", scroll);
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

        auto card = procedural::SlicedSprite(procedural::RoundedRect(64, 64, 20), 24);
        for (int i = 0; i < kRows; ++i) {
            GameObject* row = CreateUiObject("Row" + std::to_string(i), content);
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
            fees.push_back(fee);
        }
        render::EnableFrameRendering(1080, 1920);
        for (int i = 0; i < 3; ++i) Tick();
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

}  // namespace

BENCHMARK_MAIN();
