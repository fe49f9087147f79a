// Layout and software render of a 300-node screen at 1080x1920: a header,
// and a list of 59 rows (rounded sliced card, round icon, two labels and a
// badge), the shape of the lobby and leaderboard screens. Every iteration
// changes one label so the layout pass runs, then draws the whole frame.
// Counters: frame_ms (per-frame cost) and share_of_60hz (that cost over a
// 16.7 ms frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/object.h"
#include "engine/core/runtime.h"
#include "engine/frame/frame.h"
#include "engine/render/font_metrics.h"
#include "engine/render/procedural.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"

namespace {

using namespace engine;

// Five nodes come before the rows (canvas, background, header, title, list) and each row adds
// five: 5 + 59 * 5 = 300.
constexpr int kRows = 59;

struct ScreenFixture {
    // The Value label of each row, in row order; the benchmark changes one per frame.
    std::vector<Text*> values;
    int nodes = 0;
};

// Every object of the screen is made through here, which keeps the nodes counter true.
GameObject* Node(const char* name, GameObject* parent, ScreenFixture& f) {
    ++f.nodes;
    return CreateUiObject(name, parent);
}

// Anchors on the parent's corners with zero offsets give the node exactly its parent's rectangle.
void Stretch(RectTransform* rt) {
    rt->SetAnchors({0, 0}, {1, 1});
    rt->SetOffsetMin({0, 0});
    rt->SetOffsetMax({0, 0});
}

ScreenFixture BuildScreen() {
    ScreenFixture f;
    // One card and one circle serve all rows. The slice border equals the corner radius of 16, so
    // the round corners lie outside the part that stretches.
    auto card = procedural::SlicedSprite(procedural::RoundedRect(64, 64, 16), 16);
    auto circle = Sprite::FromTexture(procedural::Circle(64));

    GameObject* root = Node("Canvas", nullptr, f);
    root->AddComponent<Canvas>();
    root->AddComponent<CanvasScaler>();

    GameObject* bg = Node("Background", root, f);
    Stretch(GetRectTransform(bg));
    bg->AddComponent<Image>()->color = Color::Rgb(18, 40, 28);

    GameObject* header = Node("Header", root, f);
    auto* hrt = GetRectTransform(header);
    hrt->SetAnchors({0, 1}, {1, 1});
    // With the pivot on the top edge, the height of 160 extends downward from the top of the
    // screen.
    hrt->SetPivot({0.5f, 1});
    hrt->SetSizeDelta({0, 160});
    header->AddComponent<Image>()->color = Color::Rgb(10, 24, 16);
    GameObject* title = Node("Title", header, f);
    Stretch(GetRectTransform(title));
    auto* tt = title->AddComponent<Text>();
    tt->SetText("<b>Leaderboard</b>");
    tt->SetFontSize(56);
    tt->SetAlignment(TextAnchor::MiddleCenter);
    tt->color = Color::white();

    GameObject* list = Node("List", root, f);
    auto* lrt = GetRectTransform(list);
    lrt->SetAnchors({0, 0}, {1, 1});
    lrt->SetOffsetMin({24, 0});
    // The 180 left free at the top covers the header's 160 and a gap of 20.
    lrt->SetOffsetMax({-24, -180});
    auto* group = list->AddComponent<VerticalLayoutGroup>();
    group->spacing = 8;
    // Rows keep the height of 96 they set themselves. With 8 between them they take 59 * 96 + 58 *
    // 8 = 6128 units, so at a scale of 1 the later rows lie below the 1920-pixel frame.
    group->childControlHeight = false;
    group->childForceExpandHeight = false;

    for (int i = 0; i < kRows; ++i) {
        GameObject* row = Node("Row", list, f);
        GetRectTransform(row)->SetSizeDelta({0, 96});
        auto* img = row->AddComponent<Image>();
        img->SetSprite(card);
        img->type = Image::Type::Sliced;
        img->color = i % 2 ? Color::Rgb(40, 70, 52) : Color::Rgb(34, 62, 46);

        GameObject* icon = Node("Icon", row, f);
        auto* irt = GetRectTransform(icon);
        irt->SetAnchors({0, 0.5f}, {0, 0.5f});
        irt->SetAnchoredPosition({60, 0});
        irt->SetSizeDelta({72, 72});
        auto* ii = icon->AddComponent<Image>();
        ii->SetSprite(circle);
        ii->color = Color::Rgb(230, 190, 60);

        GameObject* name = Node("Name", row, f);
        auto* nrt = GetRectTransform(name);
        nrt->SetAnchors({0, 0}, {1, 1});
        nrt->SetOffsetMin({120, 0});
        nrt->SetOffsetMax({-260, 0});
        auto* nt = name->AddComponent<Text>();
        nt->SetText("Player " + std::to_string(i + 1));
        nt->SetFontSize(36);
        nt->SetAlignment(TextAnchor::MiddleLeft);
        nt->color = Color::white();

        GameObject* value = Node("Value", row, f);
        auto* vrt = GetRectTransform(value);
        vrt->SetAnchors({1, 0}, {1, 1});
        // Pivot and anchors sit on the row's right side, so the label spans from 300 to 80 units
        // left of that edge.
        vrt->SetPivot({1, 0.5f});
        vrt->SetSizeDelta({220, 0});
        vrt->SetAnchoredPosition({-80, 0});
        auto* vt = value->AddComponent<Text>();
        vt->SetText("Rs " + std::to_string(1000 - i * 7));
        vt->SetFontSize(34);
        vt->SetAlignment(TextAnchor::MiddleRight);
        vt->color = Color::Rgb(255, 215, 90);
        f.values.push_back(vt);

        GameObject* badge = Node("Badge", row, f);
        auto* brt = GetRectTransform(badge);
        brt->SetAnchors({1, 0.5f}, {1, 0.5f});
        brt->SetAnchoredPosition({-36, 0});
        brt->SetSizeDelta({40, 40});
        auto* bi = badge->AddComponent<Image>();
        bi->SetSprite(circle);
        bi->type = Image::Type::Filled;
        // Runs from 0.3 in the first row to 0.88 in the last, so every badge is partly filled,
        // each by a different amount.
        bi->SetFillAmount(0.3f + 0.01f * static_cast<float>(i));
        bi->color = Color::Rgb(90, 200, 120);
    }
    return f;
}

void BM_LayoutAndRender300Nodes(benchmark::State& state) {
    Runtime runtime(RuntimeOptions{.clock = std::make_shared<ManualClock>()});
    // Must match the size of the frame texture below, and is set before the screen is built.
    Screen::SetResolution(1080, 1920);
    InstallFontTextMetrics();
    ScreenFixture f = BuildScreen();
    Renderer renderer;
    Texture frame(1080, 1920);
    render::RenderTree(renderer, frame);  // warm the font caches
    int i = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The new text differs from the old one each time. On the first round row r goes from 1000
        // - 7r to r, which would be equal only at r = 125, past the last row; later rounds bring
        // larger numbers.
        f.values[static_cast<size_t>(i) % f.values.size()]->SetText("Rs " + std::to_string(i));
        ++i;
        render::RenderTree(renderer, frame);
        benchmark::DoNotOptimize(frame.pixels().data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The average comes from the sum kept in the loop; the check avoids a division by zero when no
    // iteration ran.
    const double perFrame = state.iterations() ? seconds / static_cast<double>(state.iterations()) : 0;
    state.counters["nodes"] = f.nodes;
    state.counters["frame_ms"] = perFrame * 1000.0;
    // Multiplying by 60 divides by the length of a frame: 5 ms per frame gives 0.3.
    state.counters["share_of_60hz"] = perFrame * 60.0;
}
// Reports wall time, in line with the steady_clock sum behind the counters, rather than the CPU
// time of this thread.
BENCHMARK(BM_LayoutAndRender300Nodes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
