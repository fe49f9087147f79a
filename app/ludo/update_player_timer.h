#pragma once
// The turn ring of a seat: a radial image that drains over one turn while
// the seat has the turn, with a warning sound when little time is left. It
// only paints the time; the server ends turns.
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class UpdatePlayerTimer : public engine::Component {
public:
    static constexpr float kWarningFill = 0.35f;

    engine::Ref<engine::Image> timer;
    std::vector<engine::Ref<engine::AudioSource>> audioSources;  // [0]: time running out
    float playerTime = 20;
    bool paused = false;
    bool changed = false;

    void Pause();
    void restartTimer();

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    engine::AudioSource* Warning() const;
    void StopWarning();
};

}  // namespace orvistar
