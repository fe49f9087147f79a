#pragma once
// The add-bank form: checks the typed details (the bank or branch code is
// required in India only) and posts them to the back-end. A reply that
// reports a failure, whatever its status, is a failure; after an account is
// added, onAdded runs (the withdrawal screen reloads its account list).
// Main thread only; the post is a routine of this component.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"

namespace orvistar {

class UpdateBankDetails : public engine::Component {
public:
    static constexpr std::string_view AddPath = "api/player/banks/add";
    // A stalled post must not keep the form waiting for good.
    static constexpr int RequestTimeoutSeconds = 15;

    engine::Ref<engine::InputField> bankname, accountnumber, reaccountnumber, ifsc, holdername;
    engine::Ref<engine::GameObject> Alertwindow;
    engine::Ref<engine::Text> AlertText;
    engine::Ref<engine::GameObject> BankDetailsWIndow;
    std::function<void()> onAdded;

    void UpdateBank();
    engine::Routine SendBankdata();

    void OnDisable() override { sending_ = false; }

private:
    void Alert(const std::string& message);
    bool sending_ = false;
};

}  // namespace orvistar
