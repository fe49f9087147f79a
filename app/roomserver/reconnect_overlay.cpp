/*
 * Builds the reconnect widget from generated sprites and animates it as a pure function of elapsed
 * time. Instantiate creates the objects and wires them into the component; Update then advances
 * the clock and hands it to Draw, which sets the ring's angle and the alpha of the halo and bars.
 * Showing or enabling the widget restarts the clock at zero.
 */
#include "app/roomserver/reconnect_overlay.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/render/procedural.h"

namespace orvistar::zandoro::ui {

namespace {

double Frac(double x) { return x - std::floor(x); }
// A ramp from -1 to 1 over one period.
double Tri(double p) { return 2.0 * std::min(p, 1.0) - 1.0; }
// The lower limit keeps a zero or negative duration from dividing by zero in Draw.
double Period(float seconds) {
    return std::max(static_cast<double>(seconds), static_cast<double>(ZandoroReconnect::MinimumPeriod));
}

void SetAlpha(const engine::Ref<engine::Image>& image, double alpha) {
    if (!image) return;
    engine::Color c = image->color;
    c.a = static_cast<float>(alpha);
    image->color = c;
}

// Anchors and pivot sit at the centre, so the position is an offset from the middle of the parent.
engine::RectTransform* Place(engine::GameObject* go, engine::Vector2 position, engine::Vector2 size) {
    auto* rt = engine::EnsureRectTransform(go);
    rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt->SetPivot({0.5f, 0.5f});
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    return rt;
}

}  // namespace

ZandoroReconnect* ZandoroReconnect::Instantiate(engine::GameObject* parent) {
    using engine::Color;
    namespace art = engine::procedural;
    auto* root = engine::CreateUiObject("ZandoroReconnect", parent);
    Place(root, {0, 0}, {320, 320});

    auto* haloObject = engine::CreateUiObject("Halo", root);
    Place(haloObject, {0, 20}, {260, 260});
    auto* haloImage = haloObject->AddComponent<engine::Image>();
    haloImage->SetSprite(engine::Sprite::FromTexture(art::Circle(256)));
    haloImage->color = Color::Rgb(255, 196, 64);
    haloImage->raycastTarget = false;

    auto* ringObject = engine::CreateUiObject("Arrows", root);
    auto* ring = Place(ringObject, {0, 20}, {200, 200});
    auto* ringImage = ringObject->AddComponent<engine::Image>();
    ringImage->SetSprite(engine::Sprite::FromTexture(art::Ring(200, 14)));
    ringImage->raycastTarget = false;

    auto* row = engine::CreateUiObject("Wifi", root);
    Place(row, {0, -120}, {120, 48});
    std::vector<engine::Ref<engine::Image>> bars;
    for (int i = 0; i < 4; ++i) {
        auto* bar = engine::CreateUiObject("Bar" + std::to_string(i), row);
        // Heights run 12, 24, 36, 48 and left edges 0, 32, 64, 96; the last bar ends at 118,
        // inside the 120-wide row.
        const float height = 12.0f + 12.0f * static_cast<float>(i);
        auto* rt = engine::EnsureRectTransform(bar);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0, 0});
        rt->SetSizeDelta({22, height});
        rt->SetAnchoredPosition({static_cast<float>(i) * 32.0f, 0});
        auto* image = bar->AddComponent<engine::Image>();
        image->SetSprite(engine::Sprite::FromTexture(art::RoundedRect(22, 48, 6)));
        image->raycastTarget = false;
        bars.emplace_back(image);
    }

    auto* widget = root->AddComponent<ZandoroReconnect>();
    widget->arrows = ring;
    widget->halo = haloImage;
    widget->wifi = std::move(bars);
    // The parts are wired in only after the component exists, so the first picture is drawn once
    // they are in place.
    widget->Draw(0);
    return widget;
}

void ZandoroReconnect::Show() {
    gameObject()->SetActive(true);
    // Reset here as well as in OnEnable, so that showing an already active widget also restarts
    // it.
    elapsed = 0;
    Draw(0);
}

void ZandoroReconnect::Hide() { gameObject()->SetActive(false); }

void ZandoroReconnect::OnEnable() {
    elapsed = 0;
    Draw(0);
}

void ZandoroReconnect::Update() {
    if (animate) {
        // Unscaled time keeps the widget moving when game time is slowed or paused.
        elapsed += static_cast<float>(engine::Time::unscaledDeltaTime());
        Draw(elapsed);
    } else {
        Draw(0);
    }
}

void ZandoroReconnect::Draw(float time) {
    const double t = time;
    if (arrows) {
        const double p = Frac(t / Period(rotationSeconds));
        // Negative angles turn clockwise: 0.6 s into a 2.4 s turn gives -90 degrees.
        arrows->SetLocalRotation(static_cast<float>(-360.0 * std::min(p, 1.0)));
    }
    {
        const double p = Frac(t / Period(haloSeconds));
        const double dim = minimumHaloAlpha;
        // Dimmest at the ends of the period and opaque in the middle. With the defaults, 0.5 s
        // gives p 0.25, a ramp of -0.5 and alpha 0.55 + 0.5 * 0.45 = 0.775.
        SetAlpha(halo, animate ? dim + std::clamp(1.0 - std::abs(Tri(p)), 0.0, 1.0) * (1.0 - dim) : 1.0);
    }
    const double dim = minimumWifiAlpha;
    for (size_t i = 0; i < wifi.size(); ++i) {
        // Each bar starts 0.16 s after the one before; bar 3 stays opaque until 0.48 s because a
        // negative time is held at 0. The pulse is the halo's inverted, so bar 0 is dimmest at 0.8
        // s.
        const double u = std::max(t - WifiLagSeconds * static_cast<double>(i), 0.0) / Period(wifiSeconds);
        const double p = Frac(u);
        SetAlpha(wifi[i], animate ? dim + std::min(std::abs(Tri(p)), 1.0) * (1.0 - dim) : 1.0);
    }
}

}  // namespace orvistar::zandoro::ui
