/*
 * Validates the bank form, posts it and copies the accepted details into the game manager.
 * UpdateBank does the checks that need no network and starts SendBankdata, which reads the fields
 * again, sends them and judges the reply. The two share `sending_`, which keeps a second tap from
 * posting twice while a reply is awaited; disabling the component clears it.
 */
#include "app/wallet/update_bank_details.h"

#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/auth_session.h"
#include "app/ludo/game_manager.h"
#include "app/wallet/bank_withdraw.h"
#include "app/wallet/deposit_support.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using deposit::ErrorText;
using engine::Log;
using engine::LogWarning;
using engine::Prefs;
using engine::SetActive;
using engine::SetText;

namespace {

// An unassigned field reads as empty text, so the form reports it as not filled in instead of
// failing on a null reference.
std::string Typed(const engine::Ref<engine::InputField>& field) {
    return field ? std::string(engine::Trim(field->text())) : std::string();
}

}  // namespace

void UpdateBankDetails::Alert(const std::string& message) { deposit::ShowAlert(Alertwindow, AlertText, message); }

void UpdateBankDetails::UpdateBank() {
    const auto& text = Typed;
    const bool india = Bankwithdraw::IsIndianRegion();
    // Outside India the code may stay blank; it is then posted as empty text.
    if (text(bankname).empty() || text(accountnumber).empty() || text(reaccountnumber).empty() ||
        text(holdername).empty() || (india && text(ifsc).empty()))
        return Alert("Please fill all details..!");
    if (text(accountnumber) != text(reaccountnumber)) return Alert("Account numbers not matched..!");
    // Lengths count trimmed characters: an account number needs at least 5, an Indian code at
    // least 3.
    if (text(accountnumber).size() < 5) return Alert("Please enter valid Account Number..!");
    if (india && text(ifsc).size() <= 2) return Alert("Please enter valid Bank Code / Branch Code..!");
    if (sending_) return;
    StartCoroutine(SendBankdata());
}

engine::Routine UpdateBankDetails::SendBankdata() {
    const auto& text = Typed;
    const std::string token(engine::Trim(Prefs::GetString("token")));
    if (token.empty()) {
        Alert("Login token missing. Please login again.");
        co_return;
    }
    // Set after the token check, so leaving early there does not lock the form.
    sending_ = true;
    // Copied before the wait, because the player can edit the fields meanwhile: what is stored
    // after success is what was posted.
    const std::string name = text(bankname), number = text(accountnumber), code = text(ifsc), holder = text(holdername);
    auto request = api::WithTimeout(http::Request::PostForm(api::Url(AddPath), {{"playerid", Prefs::GetString("PID")},
                                                                                {"bankname", name},
                                                                                {"ac_no", number},
                                                                                {"ifsc", code},
                                                                                {"holder", holder}}),
                                    RequestTimeoutSeconds);
    request.AddHeader("Authorization", "Bearer " + token);
    const http::Response reply = co_await http::Send(std::move(request));
    // Cleared before the reply is judged, so the player can try again after either result.
    sending_ = false;
    Log("Update bank status: " + std::to_string(reply.status));
    const auto parsed = json::Parse(reply.body);
    const std::string message = AuthSession::Str(parsed.value, "message");
    // A 2xx whose body says it failed is a failure.
    const bool refused =
        api::StatusSaysFalse(parsed.value) || (parsed.value["success"].Exists() && !parsed.value["success"].IsNull() &&
                                               !parsed.value["success"].AsLooseBool());
    const bool delivered = api::Succeeded(reply);
    if (!delivered || refused) {
        LogWarning("UpdateBank error: " + ErrorText(reply) + " (HTTP " + std::to_string(reply.status) + ")");
        // The server's message is shown for a delivered refusal; after a transport or HTTP error
        // the player gets the general text.
        Alert(delivered && !message.empty() ? message : "Bank update failed. Please try again.");
        co_return;
    }
    Alert(message.empty() ? "Bank details updated." : message);
    SetActive(BankDetailsWIndow, false);
    auto& gm = GameManager::Instance();
    gm.bankname = name;
    gm.ac_no = number;
    gm.ifsc = code;
    gm.holdername = holder;
    Prefs::SetString("Bank2", "1");
    Prefs::Save();
    // Runs last, so the callback finds the new details and the preference already stored.
    if (onAdded) onAdded();
}

}  // namespace orvistar
