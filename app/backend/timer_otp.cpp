/*
 * Counts down in a coroutine, updating the label and the button at each one-second step.
 */
#include "app/backend/timer_otp.h"

#include <string>

namespace orvistar {

void TimerOTP::ResetTimer() {
    // The old coroutine must stop first: two running together would take 2 off each second.
    if (running_) StopCoroutine(running_);
    Timeer = Seconds;
    if (resendButton) resendButton->SetActive(false);
    if (Timer) Timer->SetText(std::to_string(Timeer) + " s");
    running_ = StartCoroutine(Run());
}

void TimerOTP::Clock() {
    --Timeer;
    if (Timeer == 0 && resendButton) resendButton->SetActive(true);
    if (Timer) Timer->SetText(std::to_string(Timeer) + " s");
}

engine::Routine TimerOTP::Run() {
    while (Timeer >= 1) {
        co_await engine::WaitForSeconds(1);
        Clock();
    }
}

}  // namespace orvistar
