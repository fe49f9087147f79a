#pragma once
// The resend countdown of the code panel: 60 s from each enabling and each
// resendOTP, the seconds left in `Timer` ("42 s"), the resend button shown
// when it reaches 0. It sends nothing itself. One countdown runs at a time:
// a restart replaces the running one.
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class TimerOTP : public engine::Component {
public:
    static constexpr int Seconds = 60;

    engine::Ref<engine::Text> Timer;
    engine::Ref<engine::GameObject> resendButton;
    int Timeer = Seconds;

    void resendOTP() { ResetTimer(); }
    // The countdown still runs: a new code may not be asked for yet.
    bool IsCountingDown() const { return isActiveAndEnabled() && Timeer > 0; }

    void OnEnable() override { ResetTimer(); }

private:
    void ResetTimer();
    void Clock();
    engine::Routine Run();
    engine::Coroutine running_;
};

}  // namespace orvistar
