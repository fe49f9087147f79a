#pragma once
// The "Insufficient Balance" popup the contest screens open when the wallet
// balance is below an entry fee, and the one entry point into the deposit
// screen (ADD CASH opens it through VantrixDepositManager).
//
// The first time a popup root is shown it is wired: its text named
// "TitleTextDialog (1)" becomes the title, "TextDialog" the body, and its
// button "Button" turns into CANCEL beside a new ADD CASH button. Showing the
// same root again only refreshes the texts.
#include <string>
#include <string_view>

#include "engine/core/object.h"

namespace orvistar {

class InsufficientBalanceDialog {
public:
    static constexpr std::string_view Title = "Insufficient Balance";
    static constexpr std::string_view AddCashName = "AddCashButton";

    // No root: a warning and nothing shown. Never stops the caller.
    static void Show(engine::GameObject* dialogRoot, double required, double current);
    // "Rs 12,500", "Tk 10", "USD 3": rounded half to even, grouped by
    // thousands, prefixed by the stored "currency" (default INR).
    static std::string Money(double amount);
    // The root wired last (null after it is destroyed).
    static engine::GameObject* WiredPopup();
};

}  // namespace orvistar
