// Bankwithdraw: the saved bank accounts, their dropdown, the default
// account's summary and the add-bank window.
#include <algorithm>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/auth_session.h"
#include "app/wallet/bank_withdraw.h"
#include "app/wallet/deposit_support.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/canvas.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using deposit::ErrorText;
using engine::GameObject;
using engine::Log;
using engine::LogWarning;
using engine::Prefs;
using engine::SetActive;
using engine::SetText;

// Keeps the last four characters behind a fixed prefix, so "123456789" reads "XXXX6789" and the
// mask doesn't show how long the number was. Anything under five characters comes back whole.
std::string Bankwithdraw::MaskAccountNumber(std::string_view number) {
    if (number.size() < 5) return std::string(number);
    return "XXXX" + std::string(number.substr(number.size() - 4));
}

// WithdrawCountryCode falls back to "IN", so a device with no stored country counts as Indian
// here.
bool Bankwithdraw::IsIndianRegion() { return engine::EqualsIgnoreCase(engine::Trim(WithdrawCountryCode()), "IN"); }

// ValidateWithdrawForm needs a bank name and an account number, so clearing them blocks the
// withdraw button once the form is validated again. The callers here do that afterwards.
void Bankwithdraw::ClearChosenAccount() {
    selectedBankName.clear();
    selectedAccountNumber.clear();
    selectedIfsc.clear();
    selectedAccountHolder.clear();
}

// Stops a load still under way first: each load clears savedBanks when it starts and appends when
// its reply comes, so two overlapping ones could list the same accounts twice.
void Bankwithdraw::ReloadBankAccounts() {
    if (bankLoad_) StopCoroutine(bankLoad_);
    bankLoad_ = StartCoroutine(LoadBankAccounts());
}

engine::Routine Bankwithdraw::LoadBankAccounts() {
    // Emptied before the early exits, so a missing token or a failed request leaves no accounts
    // from an earlier load on offer.
    savedBanks.clear();
    const std::string token(engine::Trim(Prefs::GetString("token")));
    if (token.empty()) {
        LogWarning("JWT token missing. Cannot load bank accounts.");
        SetupBankDropdown();
        co_return;
    }
    auto request = api::WithTimeout(http::Request::Get(api::Url(BanksPath)), RequestTimeoutSeconds);
    request.AddHeader("Authorization", "Bearer " + token);
    const http::Response reply = co_await http::Send(std::move(request));
    if (!api::Succeeded(reply)) {
        LogWarning("Load banks failed: " + ErrorText(reply) + " (HTTP " + std::to_string(reply.status) + ")");
        SetupBankDropdown();
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    for (const auto& b : parsed.value["banks"].items()) {
        SavedBankAccount account;
        account.id = b["id"].AsInt();
        account.bankName = AuthSession::Str(b, "bank_name");
        account.accountNumber = AuthSession::Str(b, "account_number");
        account.ifscCode = AuthSession::Str(b, "ifsc_code");
        account.accountHolder = AuthSession::Str(b, "account_holder");
        const auto& flag = b["is_default"];
        // The flag may arrive as the number 1 or the string "1"; a value of another kind leaves
        // the account not default.
        account.isDefault = (flag.IsNumber() && flag.AsString() == "1") || (flag.IsString() && flag.AsString() == "1");
        savedBanks.push_back(std::move(account));
    }
    SetupBankDropdown();
}

// Lays the entries out in the order OnBankSelected decodes: the prompt at 0, the accounts from 1,
// the add entry last. With two accounts the add entry is 3.
void Bankwithdraw::SetupBankDropdown() {
    auto* dropdown = bankDropdown.get();
    if (!dropdown) return;
    std::vector<std::string> entries = {"Select bank account"};
    for (const auto& b : savedBanks)
        entries.push_back(b.bankName + " - " + MaskAccountNumber(b.accountNumber) + (b.isDefault ? "  Default" : ""));
    entries.push_back("+ Add Bank Account");
    dropdown->ClearOptions();
    dropdown->AddOptions(entries);
    // Set without notifying, so OnBankSelected does not run; the chosen account therefore has to
    // be cleared by hand below.
    dropdown->SetValueWithoutNotify(0);
    dropdown->RefreshShownValue();
    ClearChosenAccount();
    SetActive(BankVerifyBtn, savedBanks.empty());
    SetActive(VerifiedWindow, !savedBanks.empty());
    if (!savedBanks.empty()) {
        // The summary shows the first account flagged as default, or the first in the list when
        // none is. This only displays it; the user still has to pick an account.
        const auto found =
            std::find_if(savedBanks.begin(), savedBanks.end(), [](const auto& b) { return b.isDefault; });
        const auto& shown = found != savedBanks.end() ? *found : savedBanks.front();
        SetText(bankname, shown.bankName);
        SetText(ac_no, MaskAccountNumber(shown.accountNumber));
    }
    ValidateWithdrawForm();
}

void Bankwithdraw::OnBankSelected(int index) {
    Log("Bank dropdown selected index: " + std::to_string(index));
    const int count = static_cast<int>(savedBanks.size());
    if (index == count + 1) {
        Log("Add Bank option selected from dropdown");
        ClearChosenAccount();
        // Returns to the prompt, so the dropdown doesn't show the add entry as if it were an
        // account.
        if (auto* dropdown = bankDropdown.get()) dropdown->SetValueWithoutNotify(0);
        OpenAddBankWindowNextFrame();
    } else if (index >= 1 && index <= count) {
        // Entry 0 is the prompt, so dropdown index 1 is savedBanks[0].
        const auto& b = savedBanks[static_cast<size_t>(index - 1)];
        selectedBankName = b.bankName;
        selectedAccountNumber = b.accountNumber;
        selectedIfsc = b.ifscCode;
        selectedAccountHolder = b.accountHolder;
        Log("Selected bank: " + b.bankName + " / " + MaskAccountNumber(b.accountNumber));
    } else {
        ClearChosenAccount();
    }
    ValidateWithdrawForm();
}

void Bankwithdraw::OpenAddBankWindowNextFrame() {
    struct Later {
        // A static function taking the Ref as a parameter: parameters are copied into the
        // coroutine's frame and outlast the call, which a lambda's captures would not do by
        // themselves.
        static engine::Routine Run(engine::Ref<Bankwithdraw> self) {
            co_await engine::NextFrame();
            if (auto* w = self.get()) w->OpenAddBankWindow();
        }
    };
    StartCoroutine(Later::Run(engine::Ref<Bankwithdraw>(this)));
}

void Bankwithdraw::OpenAddBankWindow() {
    Log("Opening Add Bank Window");
    if (!addBankWindow) {
        LogWarning("Add bank window is not assigned.");
        return;
    }
    // The window comes before its content. Missing content is logged and skipped, and the window
    // still opens.
    for (GameObject* g : {addBankWindow.get(), addBankContent.get()}) {
        if (!g) {
            LogWarning("Add bank content is not assigned.");
            continue;
        }
        g->SetActive(true);
        g->transform()->SetAsLastSibling();
        // An active object whose group was left faded out or not interactable would still be
        // invisible or ignore taps, so the group is reset too.
        if (auto* group = g->GetComponent<engine::CanvasGroup>()) {
            group->alpha = 1;
            group->interactable = true;
            group->blocksRaycasts = true;
        }
    }
}

}  // namespace orvistar
