#pragma once
// A linear progress bar: a value from 0 to 100 drawn as a filled horizontal
// bar with a caption ("Title 15.00%"), the fill turning to an alert colour
// at or below a threshold, where an alert sound (when given) repeats.
//
// The component finds its parts by the layout of its object:
//
//   ProgressBar            this component (and the alert's AudioSource)
//     <first child>        - its first child's first child is the fill
//       <first child>        Image (Filled, horizontal)
//         <first child>
//     "BarBackground"      background Image (may be the first child itself)
//     "Text"               caption: a plain Text and/or a rich Text
//
// Any part may be missing; what is there still updates. Callers set Title
// before BarValue, which redraws. Main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class ProgressBar : public engine::Component {
public:
    // ---- settings ----
    std::string Title;
    engine::Color TitleColor = engine::Color::white();
    std::string TitleFont;  // empty: the label keeps its font
    std::int32_t TitleFontSize = 10;
    engine::Color BarColor{0, 1, 0, 1};
    engine::Color BarBackGroundColor{0.5f, 0.5f, 0.5f, 1};
    std::shared_ptr<engine::Sprite> BarBackGroundSprite;
    std::int32_t Alert = 20;
    engine::Color BarAlertColor{1, 0, 0, 1};
    std::shared_ptr<engine::AudioClip> sound;
    bool repeat = false;  // not consulted
    float RepeatRate = 1;

    // Clamped to 0..100, stored and redrawn.
    float BarValue() const { return barValue; }
    void SetBarValue(float value);

    // "Title 15.00%": the caption, a blank, the value with two decimals.
    static std::string Caption(const std::string& title, float value);

    engine::Image* bar() const { return bar_.get(); }
    engine::Image* barBackground() const { return barBackground_.get(); }
    engine::Text* legacyText() const { return legacyText_.get(); }
    engine::Text* tmpText() const { return tmpText_.get(); }

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void UpdateValue(float v);

    engine::Ref<engine::Image> bar_, barBackground_;
    engine::Ref<engine::Text> legacyText_, tmpText_;
    engine::Ref<engine::AudioSource> audiosource_;
    float barValue = 0;
    double nextPlay = 0;
};

}  // namespace orvistar
