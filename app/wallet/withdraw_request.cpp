// Bankwithdraw: the checks of a press of Withdraw, the gateway token, the
// winnings check and the withdrawal request.
#include <charconv>
#include <memory>
#include <random>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/auth_session.h"
#include "app/wallet/bank_withdraw.h"
#include "app/wallet/deposit_support.h"
#include "app/wallet/gateway_token.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using deposit::ErrorText;
using deposit::IsTrue;
using engine::Log;
using engine::LogWarning;
using engine::Prefs;
using engine::SetActive;
using engine::SetText;

namespace {

// Used when the reply status is 0, the one case in which SendWithdrawRequest keeps the request id,
// so pressing again with the same details sends the same key.
constexpr const char* kNoAnswerText =
    "No answer came in time. Press Withdraw again to retry this withdrawal; it will not be paid twice.";

// Takes the low four bits of each draw as one digit, giving 32 lower-case hex characters. The
// generator is seeded once per thread, on the first call there.
std::string NewRequestId() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) id += kHex[rng() & 15];
    return id;
}

// The whole units of a decimal text ("1000.50" gives 1000, "-5" gives -5);
// nullopt for anything else (exponents included).
std::optional<long long> WholeUnits(std::string_view text) {
    // Without a dot, find gives npos and whole is the full text, so the size test below is true
    // just when a dot was present. "1000." fails for its empty fraction and "1.2.3" for the second
    // dot.
    const std::string_view whole = text.substr(0, text.find('.'));
    if (whole.size() < text.size()) {
        const std::string_view fraction = text.substr(whole.size() + 1);
        if (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    }
    long long value = 0;
    // Accepts a leading minus but no plus sign or spaces, and reports overflow as an error. The
    // fraction is dropped, not rounded: "99.99" gives 99, so a withdrawal of 100 is refused later.
    const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
    if (whole.empty() || error != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
    return value;
}

// The withdrawal whose answer never came.
struct PendingWithdrawal {
    // Kept beside the intent so that a different player on the same device does not pick up this
    // key for an identical withdrawal.
    std::string playerId;
    Bankwithdraw::WithdrawIntent intent;
    std::string requestId;
};

// The record belongs to the current Runtime, not to a Bankwithdraw object, so a retry can find its
// key even from a newly built screen.
PendingWithdrawal& Pending() { return engine::Runtime::Current().State<PendingWithdrawal>(); }

}  // namespace

// Empty before the first request and after an answered one; otherwise the key of the request under
// way or left unanswered.
const std::string& Bankwithdraw::pendingRequestId() { return Pending().requestId; }

void Bankwithdraw::Alert(const std::string& message) { deposit::ShowAlert(AlertWindow, alerttext, message); }

// Runs the checks that need no network, stopping at the first that fails, and then starts
// SendWithdrawRequest. A press while a request is under way is ignored.
void Bankwithdraw::WithdrawNow() {
    if (isSubmitting) return;
    const std::string_view text = amount ? engine::Trim(amount->text()) : std::string_view{};
    if (!amount || text.empty()) return Alert("Please enter withdrawal amount.");
    const auto value = ParseAmount(text);
    if (!value) return Alert("Please enter a valid withdrawal amount.");
    int min = 0, max = 0;
    GetBounds(min, max);
    // A bound of 0 or less means no limit on that side. Both ends are allowed: with a minimum of
    // 100, 99 is refused and 100 passes.
    if (min > 0 && *value < min) return Alert("Minimum withdrawal amount is " + std::to_string(min));
    if (max > 0 && *value > max) return Alert("Maximum withdrawal amount is " + std::to_string(max));
    // The winnings are checked against the back-end's figure once the
    // request starts (SendWithdrawRequest), never against a cached one.
    if (selectedBankName.empty() || selectedAccountNumber.empty()) return Alert("Please select bank account.");
    if (selectedPaymentSystem.empty()) {
        SetText(paymentMethodErrorText, "Select withdrawal method.");
        return Alert("Please select withdrawal method.");
    }
    // The choices are copied into the intent, so changing the form during the awaits does not
    // alter what is sent. The values must follow the field order of WithdrawIntent; most are
    // strings, so a swap would still compile.
    StartCoroutine(SendWithdrawRequest(
        {*value, selectedPaymentSystem, selectedAccountHolder, selectedAccountNumber, selectedBankName, selectedIfsc}));
}

// Hands its result back through the two pointers, which must stay valid until the routine ends.
// Each early exit leaves *known untouched, so the caller sets it to false first and reads *balance
// only when it has become true.
engine::Routine Bankwithdraw::FetchWinBalance(std::string playerId, long long* balance, bool* known) {
    auto request =
        api::WithTimeout(api::WithBearer(http::Request::PostForm(api::Url(DetailsPath), {{"playerid", playerId}})),
                         RequestTimeoutSeconds);
    const http::Response reply = co_await http::Send(std::move(request));
    if (!api::Succeeded(reply)) {
        LogWarning("[WITHDRAW] win balance check failed: " + ErrorText(reply) + " (HTTP " +
                   std::to_string(reply.status) + ")");
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    const json::Value& data = parsed.value["playerdata"];
    // The card may arrive as a list or as a single object; for a list the first entry is used.
    const json::Value& player = data.IsArray() ? data[0] : data;
    // Another player's card carries no winnings of ours.
    const std::string id = AuthSession::Str(player, "playerid");
    // A card without an id is accepted; only an id that differs from the requested one is refused.
    if (!player.IsObject() || (!id.empty() && id != playerId)) co_return;
    const std::string text = player["wincoin"].AsDecimalText();
    const auto units = WholeUnits(text);
    if (!units) co_return;
    // Stored only once the text has parsed, and with its fraction: "1000.50" is kept as it is
    // while *balance becomes 1000.
    Prefs::SetString("wincoin", text);
    *balance = *units;
    *known = true;
}

// Gets the gateway token, then the win balance, then sends the withdrawal, each step waiting for
// the one before. isSubmitting stays true throughout, and each way out has to clear it, or
// WithdrawNow would ignore later presses.
engine::Routine Bankwithdraw::SendWithdrawRequest(WithdrawIntent intent) {
    isSubmitting = true;
    SetActive(loadingPopup, true);
    ValidateWithdrawForm();
    // For exits before the withdrawal is sent. It only restores the form and shows the message, so
    // the caller must co_return after it; a key kept from an earlier try stays in place.
    auto stop = [this](const std::string& message) {
        isSubmitting = false;
        SetActive(loadingPopup, false);
        ValidateWithdrawForm();
        Alert(message);
    };
    const std::string playerId(engine::Trim(Prefs::GetString("PID")));
    const std::string email(engine::Trim(Prefs::GetString("g_email")));
    if (playerId.empty()) {
        stop("Missing player ID.");
        co_return;
    }
    if (email.empty()) {
        stop("Missing user email.");
        co_return;
    }
    auto token = std::make_shared<std::string>();
    // CreateVantrixToken calls this with an empty string first, so a token still empty after the
    // await means none was granted.
    auto onToken = [token](std::string t) { *token = std::move(t); };
    co_await CreateVantrixToken(playerId, email, onToken);
    if (token->empty()) {
        stop("Vantrix token missing.");
        co_return;
    }
    long long balance = 0;
    bool known = false;
    co_await FetchWinBalance(playerId, &balance, &known);
    if (!known) {
        stop("Could not check your win balance. Please try again.");
        co_return;
    }
    // Compares whole units, and an amount equal to the balance passes.
    if (balance < intent.amount) {
        stop("You don't have enough win balance.");
        co_return;
    }
    // One key per withdrawal: the retry of a withdrawal whose answer never
    // came carries the key of the first try.
    auto& pending = Pending();
    // After an unanswered withdrawal of 500, the same 500 to the same account reuses the key.
    // Changing the amount, the method, an account detail or the player makes a new one, which
    // replaces the old record.
    if (pending.requestId.empty() || pending.playerId != playerId || !(pending.intent == intent))
        pending = {playerId, intent, NewRequestId()};
    const std::string requestId = pending.requestId;
    Log("[WITHDRAW] submitting " + std::to_string(intent.amount) + " via " + intent.method + " requestId=" + requestId);
    const std::string body = json::Object()
                                 .Set("playerid", playerId)
                                 .Set("useremail", email)
                                 .Set("user_id", playerId)
                                 .Set("request_id", requestId)
                                 .Set("amount", intent.amount)
                                 .Set("payment_method", intent.method)
                                 .Set("account_holder", intent.accountHolder)
                                 .Set("account_number", intent.accountNumber)
                                 .Set("bank_name", intent.bankName)
                                 .Set("ifsc_code", intent.ifsc)
                                 .Dump();
    auto request =
        api::WithTimeout(http::Request::PostJson(PaymentBaseUrl() + withdrawRequestPath, body), WithdrawTimeoutSeconds);
    // Set by hand instead of through api::WithBearer, because this call carries the gateway token
    // fetched above.
    request.AddHeader("Authorization", "Bearer " + *token);
    // The same id as request_id in the body; keep the two equal.
    request.AddHeader("Idempotency-Key", requestId);
    const http::Response reply = co_await http::Send(std::move(request));
    // The form is released before the reply is examined, so success, refusal and failure all leave
    // it usable.
    isSubmitting = false;
    SetActive(loadingPopup, false);
    ValidateWithdrawForm();
    // Any answer settles the key; only a silence leaves it for the retry.
    if (reply.status != 0) Pending().requestId.clear();
    const auto parsed = json::Parse(reply.body);
    if (api::Succeeded(reply)) {
        // A successful HTTP status is not enough: the body must also be an object whose success
        // field is true.
        if (parsed.value.IsObject() && IsTrue(parsed.value["success"])) {
            // The id and the status are each looked up at the top level first, then inside
            // "withdrawal". A missing status is shown as "Pending", a missing id is left out of
            // the message.
            std::string id = AuthSession::Str(parsed.value, "transaction_id");
            if (id.empty()) id = AuthSession::Str(parsed.value["withdrawal"], "transaction_id");
            std::string status = AuthSession::Str(parsed.value, "database_status");
            if (status.empty()) status = AuthSession::Str(parsed.value["withdrawal"], "status");
            if (status.empty()) status = "Pending";
            if (amount) amount->SetText("");
            // Setting the value this way raises no change event, so the chosen account is cleared
            // explicitly next.
            if (auto* dropdown = bankDropdown.get()) dropdown->SetValueWithoutNotify(0);
            ClearChosenAccount();
            selectedPaymentSystem.clear();
            RefreshSelectionMarks();
            // Validated again because the fields have been emptied since the earlier call.
            ValidateWithdrawForm();
            Alert("Withdrawal request submitted. Status: " + status + (id.empty() ? "" : "\nTransaction ID: " + id));
        } else {
            // A refusal keeps the form filled in, but its key is already cleared, so another press
            // counts as a new withdrawal.
            const std::string message = AuthSession::Str(parsed.value, "message");
            Alert(message.empty() ? "Withdrawal request unsuccessful." : message);
        }
        co_return;
    }
    LogWarning("[WITHDRAW] request failed: " + ErrorText(reply) + " (HTTP " + std::to_string(reply.status) + ")");
    Alert(deposit::GatewayMessage(reply.body,
                                  reply.status == 0 ? kNoAnswerText : "Withdrawal request failed. Please try again."));
}

// Reports through onToken: first an empty string, then the token if one is granted. On any other
// outcome the empty string is the last value the caller receives.
engine::Routine Bankwithdraw::CreateVantrixToken(std::string playerId, std::string userEmail,
                                                 std::function<void(std::string)> onToken) {
    if (onToken) onToken("");
    const std::string body = json::Object().Set("playerid", playerId).Set("useremail", userEmail).Dump();
    // Lives in the coroutine frame, so the pointer passed below stays valid while the request is
    // awaited.
    GatewayTokenResult result;
    co_await RequestGatewayToken(PaymentBaseUrl() + authTokenPath, body, TokenTimeoutSeconds, &result);
    if (result.outcome != GatewayTokenResult::Outcome::Granted) co_return;
    Log("Vantrix withdrawal token created");
    if (onToken) onToken(result.token);
}

}  // namespace orvistar
