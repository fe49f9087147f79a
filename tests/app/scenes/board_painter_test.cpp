// The board's painter counts its samples in whole numbers; here it is held
// against the same painting done in floating point, sample by sample, over
// the same geometry on its 1/256-pixel grid.
#include "app/scenes/board_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace orvistar {
namespace {

using engine::Color;
using engine::Texture;
using engine::Vector2;

double Snap(float v) { return std::round(static_cast<double>(v) * 256) / 256; }

// The float painting: 4 x 4 samples a pixel, each tested on its own, and the
// colour blended over the pixel at the share of samples inside.
void FloatShape(Texture& t, Color c, const std::function<bool(double, double)>& inside) {
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
            if (hits == 0) continue;
            const int row = t.height() - 1 - y;
            const Color d = t.GetPixelColor(x, row);
            const float a = c.a * static_cast<float>(hits) / 16;
            const float out = a + d.a * (1 - a);
            if (out <= 0) continue;
            auto mix = [&](float s, float dd) { return (s * a + dd * d.a * (1 - a)) / out; };
            t.SetPixelColor(x, row, {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), out});
        }
}

std::function<bool(double, double)> FloatCircle(float cx, float cy, float r) {
    const double x = Snap(cx), y = Snap(cy), rr = Snap(r) * Snap(r);
    return [=](double px, double py) { return (px - x) * (px - x) + (py - y) * (py - y) <= rr; };
}

std::function<bool(double, double)> FloatPolygon(const std::vector<Vector2>& pts) {
    std::vector<std::pair<double, double>> v;
    for (const Vector2& p : pts) v.emplace_back(Snap(p.x), Snap(p.y));
    return [v](double x, double y) {
        bool in = false;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++)
            if ((v[i].second > y) != (v[j].second > y) &&
                x < (v[j].first - v[i].first) * (y - v[i].second) / (v[j].second - v[i].second) + v[i].first)
                in = !in;
        return in;
    };
}

std::vector<Vector2> StarPoints(float cx, float cy, float outer, float inner) {
    std::vector<Vector2> pts;
    for (int i = 0; i < 10; ++i) {
        float r = (i % 2 == 0) ? outer : inner;
        float a = engine::mathf::PI / 2 + i * engine::mathf::PI / 5;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

struct Case {
    std::string name;
    std::function<void(BoardPainter&)> paint;
    std::function<bool(double, double)> inside;
};

std::vector<Case> Cases() {
    std::vector<Case> out;
    auto circle = [&](std::string name, float cx, float cy, float r) {
        out.push_back({std::move(name), [=](BoardPainter& p) { p.Circle(cx, cy, r, Color::Rgb(200, 40, 90)); },
                       FloatCircle(cx, cy, r)});
    };
    auto polygon = [&](std::string name, std::vector<Vector2> pts) {
        out.push_back(
            {std::move(name), [=](BoardPainter& p) { p.Polygon(pts, Color::Rgb(200, 40, 90)); }, FloatPolygon(pts)});
    };
    circle("circle on whole pixels", 32, 32, 20);
    circle("circle off the grid", 30.37f, 33.81f, 17.29f);
    circle("tiny circle", 10.1f, 50.6f, 0.7f);
    circle("circle cut by the edges", 2.5f, 61, 14.2f);
    polygon("triangle", {{4, 60}, {60, 60}, {32, 6}});
    polygon("thin sliver", {{3.3f, 5.1f}, {61.7f, 9.4f}, {3.3f, 5.6f}});
    polygon("star", StarPoints(32.2f, 31.7f, 27.5f, 11.3f));
    polygon("concave, edges on sample rows", {{8, 8}, {56, 8}, {56, 56}, {32, 20.125f}, {8, 56}});
    polygon("reaching outside", {{-10, -4}, {70, 20}, {20, 80}});
    return out;
}

int Worst(const Texture& a, const Texture& b, int& x, int& y) {
    int worst = 0;
    for (int j = 0; j < a.height(); ++j)
        for (int i = 0; i < a.width(); ++i)
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(static_cast<int>((a.GetPixel(i, j) >> (8 * c)) & 0xff) -
                                       static_cast<int>((b.GetPixel(i, j) >> (8 * c)) & 0xff));
                if (d > worst) worst = d, x = i, y = j;
            }
    return worst;
}

TEST(BoardPainter, ShapesMatchTheFloatPaintingWithinOneStep) {
    // Opaque, transparent and half-transparent ground, the last in a colour.
    const uint32_t grounds[] = {engine::PackRgba(Color::white()), 0u, engine::PackRgba(Color(0.1f, 0.7f, 0.3f, 0.5f))};
    for (const Case& c : Cases())
        for (uint32_t ground : grounds) {
            SCOPED_TRACE(c.name + ", ground " + std::to_string(ground));
            Texture painted(64, 64, ground), expected(64, 64, ground);
            BoardPainter p(painted);
            c.paint(p);
            FloatShape(expected, Color::Rgb(200, 40, 90), c.inside);
            int x = 0, y = 0;
            EXPECT_LE(Worst(painted, expected, x, y), 1) << "at (" << x << ", " << y << ")";
            EXPECT_NE(painted.pixels(), Texture(64, 64, ground).pixels());  // something was painted
        }
}

TEST(BoardPainter, PartialCoverageBlendsOverWhatIsThere) {
    // A pixel half covered (8 of 16 samples): the left half of pixel 0.
    Texture t(2, 1, engine::PackRgba(Color::Rgb(0, 0, 255)));
    BoardPainter p(t);
    p.Polygon({{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}}, Color::Rgb(255, 0, 0));
    EXPECT_EQ(t.GetPixel(0, 0), 0xff800080u);  // red over blue at half, halves rounded up
    EXPECT_EQ(t.GetPixel(1, 0), 0xffff0000u);  // untouched

    // Over nothing, the colour keeps its own channels at a share of its alpha.
    Texture clear(1, 1, 0u);
    BoardPainter(clear).Blend(0, 0, engine::PackRgba(Color::Rgb(10, 20, 30)), 4);
    EXPECT_EQ(clear.GetPixel(0, 0), 0x401e140au);
    BoardPainter(clear).Blend(5, 0, 0xffffffffu, 16);  // outside: nothing
    EXPECT_EQ(clear.GetPixel(0, 0), 0x401e140au);
}

}  // namespace
}  // namespace orvistar
