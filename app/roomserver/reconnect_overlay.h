#pragma once
// The animated "reconnecting" widget shown over a Ludo match while the
// player's own connection to the room server is down: an arrow ring that
// turns clockwise, a pulsing halo and a row of signal bars lighting up in a
// wave. The component only animates the three parts of its art.
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace orvistar::zandoro::ui {

class ZandoroReconnect : public engine::Component {
public:
    // Where the art lives among the app's resources.
    static constexpr std::string_view ResourcePath = "Zandoro/Reconnect/ZandoroReconnect";
    static constexpr float MinimumPeriod = 0.1f;
    static constexpr float WifiLagSeconds = 0.16f;

    // Builds the art under `parent` (a 320 x 320 root carrying this
    // component, with the ring, the halo and four bars wired in) and returns
    // its component.
    static ZandoroReconnect* Instantiate(engine::GameObject* parent);

    engine::Ref<engine::RectTransform> arrows;
    engine::Ref<engine::Image> halo;
    std::vector<engine::Ref<engine::Image>> wifi = std::vector<engine::Ref<engine::Image>>(4);
    float rotationSeconds = 2.4f;  // one full turn of the ring
    float wifiSeconds = 1.6f;  // one bar's pulse
    float haloSeconds = 2.0f;  // the halo's pulse
    float minimumWifiAlpha = 0.3f;
    float minimumHaloAlpha = 0.55f;
    // Off: a still picture (everything opaque, the ring unturned).
    bool animate = true;
    // Seconds since the widget was last shown.
    float elapsed = 0;

    void Show();
    void Hide();
    // Draws the picture of time t (seconds since shown).
    void Draw(float t);

    void OnEnable() override;
    void Update() override;
};

}  // namespace orvistar::zandoro::ui
