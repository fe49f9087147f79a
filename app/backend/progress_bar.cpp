/*
 * Keeps the bar's parts in step with one stored value. Awake looks the parts up and holds
 * references to them, Start applies the style settings and draws the first value, and each later
 * SetBarValue goes through UpdateValue, which writes fill amount, fill colour and caption
 * together. Update stands apart from the drawing and only repeats the alert sound while the value
 * is low.
 */
#include "app/backend/progress_bar.h"

#include <algorithm>
#include <charconv>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"

namespace orvistar {

namespace {

engine::GameObject* FirstChild(engine::GameObject* go) {
    return go && go->childCount() > 0 ? go->GetChild(0) : nullptr;
}

}  // namespace

std::string ProgressBar::Caption(const std::string& title, float value) {
    // The longest finite float takes 43 characters here: a sign, 39 digits, the point and two
    // decimals.
    char digits[64];
    // to_chars is locale-free: always "15.00", never "15,00".
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    std::string number = ec == std::errc() ? std::string(digits, end) : "0.00";
    return title + " " + number + "%";
}

void ProgressBar::Awake() {
    auto* self = gameObject();
    // FirstChild passes null through, so a hierarchy with fewer than three levels just leaves bar_
    // empty.
    if (auto* fill = FirstChild(FirstChild(FirstChild(self)))) bar_ = fill->GetComponent<engine::Image>();
    if (auto* t = transform()->Find("BarBackground")) barBackground_ = t->gameObject()->GetComponent<engine::Image>();
    if (auto* t = transform()->Find("Text")) {
        for (auto* label : t->gameObject()->GetComponents<engine::Text>()) {
            if (label->richText()) {
                // The first label of each kind wins; further ones are never updated.
                if (!tmpText_) tmpText_ = label;
            } else if (!legacyText_) {
                legacyText_ = label;
            }
        }
    }
    audiosource_ = GetComponent<engine::AudioSource>();
    engine::Log("ProgressBar Awake -> bar:" + engine::TrueFalse(bool(bar_)) + ", bg:" +
                engine::TrueFalse(bool(barBackground_)) + ", legacyText:" + engine::TrueFalse(bool(legacyText_)) +
                ", tmpText:" + engine::TrueFalse(bool(tmpText_)));
}

void ProgressBar::Start() {
    if (auto* label = legacyText_.get()) {
        label->color = TitleColor;
        if (!TitleFont.empty()) label->SetFont(TitleFont);
        label->SetFontSize(TitleFontSize);
    }
    if (auto* label = tmpText_.get()) {
        label->color = TitleColor;
        label->SetFontSize(TitleFontSize);
    }
    if (auto* fill = bar_.get()) fill->color = BarColor;
    if (auto* bg = barBackground_.get()) {
        bg->color = BarBackGroundColor;
        bg->SetSprite(BarBackGroundSprite);
    }
    // Must come after the styling: the redraw picks the fill colour again, so the default value 0
    // (at or below Alert 20) starts in BarAlertColor.
    UpdateValue(barValue);
}

void ProgressBar::SetBarValue(float value) {
    barValue = std::clamp(value, 0.0f, 100.0f);
    UpdateValue(barValue);
}

void ProgressBar::UpdateValue(float v) {
    if (auto* fill = bar_.get()) {
        fill->SetFillAmount(v / 100.0f);
        fill->color = v <= static_cast<float>(Alert) ? BarAlertColor : BarColor;
    }
    const std::string caption = Caption(Title, v);
    if (auto* label = legacyText_.get()) label->SetText(caption);
    if (auto* label = tmpText_.get()) label->SetText(caption);
}

void ProgressBar::Update() {
    if (barValue > static_cast<float>(Alert)) return;
    const double now = engine::Time::time();
    if (now <= nextPlay || !sound || !audiosource_) return;
    // nextPlay is not reset when the value recovers, so a quick second dip waits out the rest of
    // the interval.
    nextPlay = now + RepeatRate;
    audiosource_->PlayOneShot(sound);
}

}  // namespace orvistar
