#pragma once
// The withdrawal screen of scene "Home": the player types an amount, picks
// a saved bank account and a method the country offers, and sends a
// withdrawal through the back-end's payment gateway. The screen shows the
// allowed range and the fee, checks the amount against the country's bounds
// and against the player's winnings as the back-end states them just before
// the request (a cached figure may be stale or another account's), and sends
// one idempotency key per withdrawal: a retry of the same withdrawal after
// an answer that never came carries the key of the first try (for the rest
// of the app's run, by the same player), so the back-end pays it once.
//
// Files: bank_withdraw.cpp (figures, method buttons, life cycle),
// withdraw_request.cpp (the checks, the gateway token and the request),
// bank_accounts.cpp (the saved accounts, their dropdown and the add-bank
// window). The add-bank form is UpdateBankDetails (update_bank_details.h).
// Main thread only; the requests are routines of this component.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace orvistar {

class Bankwithdraw : public engine::Component {
public:
    struct SavedBankAccount {
        int id = 0;
        std::string bankName, accountNumber, ifscCode, accountHolder;
        bool isDefault = false;
    };
    struct DynamicWithdrawRow {
        std::string code;
        engine::Ref<engine::GameObject> go;
        engine::Ref<engine::GameObject> mark;
    };
    // What one press of Withdraw asks for, fixed when the checks pass: the
    // request sends exactly this, whatever is typed or picked meanwhile.
    struct WithdrawIntent {
        int amount = 0;
        std::string method, accountHolder, accountNumber, bankName, ifsc;
        bool operator==(const WithdrawIntent&) const = default;
    };

    static constexpr std::string_view NoWithdrawMethodsMessage =
        "No withdrawal methods available in your region right now.";
    static constexpr std::string_view BanksPath = "api/player/banks";
    static constexpr std::string_view DetailsPath = "api/player/details";
    static constexpr int TokenTimeoutSeconds = 20;
    static constexpr int WithdrawTimeoutSeconds = 20;
    // The bank list and the winnings check: a stalled request must not keep
    // the screen waiting for good.
    static constexpr int RequestTimeoutSeconds = 15;
    static const std::vector<std::string>& LegacyWithdrawMethods();
    static const std::vector<std::string>& BrandLogoHints();

    // ---- settings ----
    std::string paymentBackendBaseUrl;  // empty or the default host: the current back-end
    std::string withdrawRequestPath = "/api/withdrawals/request";
    std::string authTokenPath = "/api/auth/token";

    // ---- scene references (each may be missing) ----
    engine::Ref<engine::InputField> amount;
    engine::Ref<engine::Button> withdrawButton;
    engine::Ref<engine::Text> amountHintLabel, feeExampleLabel;
    engine::Ref<engine::GameObject> AlertWindow;
    engine::Ref<engine::Text> alerttext;
    engine::Ref<engine::Text> paymentMethodErrorText;
    engine::Ref<engine::GameObject> loadingPopup;
    engine::Ref<engine::GameObject> bkashBSelectedMark, nagadBSelectedMark, bkashP2PSelectedMark, nagadApiSelectedMark,
        bkashApiSelectedMark, upaySelectedMark;
    engine::Ref<engine::Dropdown> bankDropdown;
    engine::Ref<engine::GameObject> addBankWindow, addBankContent, BankVerifyBtn, VerifiedWindow;
    engine::Ref<engine::Text> bankname, ac_no;

    // ---- state ----
    std::vector<SavedBankAccount> savedBanks;
    std::string selectedBankName, selectedAccountNumber, selectedIfsc, selectedAccountHolder;
    std::string selectedPaymentSystem;
    bool isSubmitting = false;
    bool showingNoWithdrawMethods = false;
    std::vector<DynamicWithdrawRow> dynamicWithdrawRows;
    int dynamicStackCount = 0;

    // ---- handlers ----
    void SelectBkashB() { SelectPaymentSystem("bkash_b"); }
    void SelectNagadB() { SelectPaymentSystem("nagad_b"); }
    void SelectBkashP2P() { SelectPaymentSystem("bkash_p2p"); }
    void SelectNagadApi() { SelectPaymentSystem("nagad_api_v"); }
    void SelectBkashApi() { SelectPaymentSystem("bkash_api_v"); }
    void SelectUpay() { SelectPaymentSystem("upay"); }
    void SelectPaymentSystem(const std::string& code);
    void WithdrawNow();
    void OnAmountChanged(const std::string& text);

    // ---- accounts ----
    // Reloads the saved accounts; a load already running is replaced.
    void ReloadBankAccounts();
    engine::Routine LoadBankAccounts();
    void OnBankSelected(int index);
    void SetupBankDropdown();
    void OpenAddBankWindowNextFrame();
    void OpenAddBankWindow();
    static std::string MaskAccountNumber(std::string_view number);
    static bool IsIndianRegion();

    // ---- figures ----
    static std::string WithdrawCountryCode();
    static std::string CurrencyFor(std::string_view country);
    // -1 when the country has no fee.
    static double WithdrawFeePercent(std::string_view country, std::string_view method);
    // The fee in whole currency units, the remainder dropped.
    static long long FeeFor(long long amount, double percent);
    int WithdrawMin() const;
    int WithdrawMax() const;
    void RefreshCountryTexts();
    void UpdateFeeExample();
    void ValidateWithdrawForm();
    void RefreshWithdrawMethodButtons();
    // The amount text as a 32-bit whole number above 0; nullopt otherwise.
    static std::optional<int> ParseAmount(std::string_view text);
    std::string PaymentBaseUrl() const;
    // The key a retry of the unanswered withdrawal carries; "" when none is
    // pending. Kept for the whole run of the app, not just this screen's
    // life: Home and its screens are built anew after every match.
    static const std::string& pendingRequestId();

    void OnEnable() override;
    void OnDisable() override;

private:
    void Alert(const std::string& message);
    void RefreshSelectionMarks();
    void ClearChosenAccount();
    void GetBounds(int& min, int& max) const;
    engine::GameObject* CreateDynamicWithdrawRow(const std::string& code, engine::RectTransform* slot);
    std::vector<std::pair<std::string, engine::Ref<engine::GameObject>>> FixedMarks() const;
    engine::Routine SendWithdrawRequest(WithdrawIntent intent);
    engine::Routine CreateVantrixToken(std::string playerId, std::string userEmail,
                                       std::function<void(std::string)> onToken);
    // The signed-in player's winnings in whole units, as the back-end states
    // them now; *known stays false when they could not be read.
    engine::Routine FetchWinBalance(std::string playerId, long long* balance, bool* known);

    engine::Coroutine bankLoad_;
};

}  // namespace orvistar
