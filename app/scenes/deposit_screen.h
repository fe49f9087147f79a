#pragma once
// The deposit screen of scene "Home": the "Deposit" panel (amount field,
// quick amounts, the method slot with the legacy dropdown the method card
// is built beside, Pay and the status line), and, outside it so that a
// return from the payment page is shown whether the panel is open or not,
// the deposit manager, its loading popup and its result popup.
#include "engine/core/object.h"

namespace orvistar {

class VantrixDepositManager;

struct DepositScreenObjects {
    VantrixDepositManager* manager = nullptr;
    engine::GameObject* panel = nullptr;
    engine::GameObject* resultPopup = nullptr;
    engine::GameObject* loadingPopup = nullptr;
};

// `layer` holds the panel (hidden until opened); `page` the manager and the
// popups. The manager starts when this returns.
DepositScreenObjects BuildDepositScreen(engine::GameObject* layer, engine::GameObject* page);

}  // namespace orvistar
