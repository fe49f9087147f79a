#pragma once
// The withdrawal screen of scene "Home": the "Withdraw" panel (amount with
// its range hint and fee line, the saved-account dropdown and the default
// account's summary, the six method buttons with their marks, Withdraw),
// its alert and loading windows, and the add-bank form.
#include "engine/core/object.h"

namespace orvistar {

class Bankwithdraw;
class UpdateBankDetails;

struct WithdrawScreenObjects {
    Bankwithdraw* screen = nullptr;
    UpdateBankDetails* addBank = nullptr;
    engine::GameObject* panel = nullptr;
    engine::GameObject* alert = nullptr;
    engine::GameObject* addBankWindow = nullptr;
};

// The panel goes into `layer`, hidden until opened.
WithdrawScreenObjects BuildWithdrawScreen(engine::GameObject* layer);

}  // namespace orvistar
