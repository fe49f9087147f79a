// Pay, the gateway token, the payment request, the payment page, the return
// by link or focus, the status checks and the wallet refresh.
#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/auth_session.h"
#include "app/backend/fcm_push.h"
#include "app/ludo/game_manager.h"
#include "app/wallet/deposit_support.h"
#include "app/wallet/gateway_token.h"
#include "app/wallet/vantrix_deposit_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "platform/url_opener.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using deposit::ErrorText;
using deposit::GatewayMessage;
using deposit::IsTrue;
using engine::Log;
using engine::LogWarning;
using engine::Prefs;
using engine::SetActive;
using engine::SetText;

namespace {

// Holds the last status word the gateway gave. PayNow and a newly created payment blank it, and
// CheckStatusOnce fills it.
constexpr std::string_view kStatusKey = "LAST_VANTRIX_STATUS";
constexpr std::string_view kGatewayTokenKey = "VANTRIX_ACCESS_TOKEN";
constexpr std::string_view kDepositLink = "orvistar4u://wallet/deposit";
constexpr std::string_view kReturnLink = "orvistar4u://payment-return";

// Kept in the runtime's state and not in the manager, so it does not depend on one screen object.
// Nothing here writes it to Prefs.
struct LinkMemory {
    std::string lastHandled;
    // Transactions whose outcome was shown: a repeated return link for one
    // of them changes nothing.
    std::vector<std::string> finished;
};
LinkMemory& Links() { return engine::Runtime::Current().State<LinkMemory>(); }

// Saves at once instead of leaving the value in memory, which matters because the payment flow
// sends the player out of the app.
void StorePref(std::string_view key, std::string_view value) {
    Prefs::SetString(key, value);
    Prefs::Save();
}

// Returns 0 to 15, or -1 for any other character; UrlDecode tests for the -1 before it does
// arithmetic with the digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes a query value: "a%2Bb+c" becomes "a+b c". A "%" without two hex digits after it is kept
// as it stands, so "100%" and "%zz" come out unchanged.
std::string UrlDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            // For "%41" this is 4 * 16 + 1 = 65, the letter "A". The extra step of 2 and the
            // loop's own step together pass the three characters.
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Hands out a reference into the shared state, so a caller can both read and replace the
// remembered link.
std::string& VantrixDepositManager::LastHandledDeepLink() { return Links().lastHandled; }

// Ignores case and outer spaces, so " Paid " is a success. Words outside the lists, and the empty
// word left by a failed request, count as Pending: the loops keep asking instead of declaring an
// unknown answer final.
VantrixDepositManager::StatusWord VantrixDepositManager::Classify(std::string_view word) {
    const std::string w = engine::ToLower(engine::Trim(word));
    if (w == "credited" || w == "success" || w == "completed" || w == "paid") return StatusWord::Success;
    if (w == "cancel" || w == "cancelled" || w == "canceled") return StatusWord::Cancelled;
    if (w == "failed" || w == "fail" || w == "rejected" || w == "expired") return StatusWord::Failed;
    return StatusWord::Pending;
}

// Each piece splits at its first "=", so a value holding "=" (base64
// padding) is kept whole.
std::string VantrixDepositManager::QueryValue(std::string_view url, std::string_view key) {
    const auto q = url.find('?');
    if (q == std::string_view::npos) return {};
    std::string_view query = url.substr(q + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        const auto eq = piece.find('=');
        if (eq != std::string_view::npos && piece.substr(0, eq) == key) return UrlDecode(piece.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

// ---------------------------------------------------------------- Pay

void VantrixDepositManager::PayNow() {
    EnsureActive();
    EnsureDropdownListener();
    Log("[VANTRIX] PayNow selected payment system: " + selectedPaymentSystem);
    // Tested before anything is reset, so a second press does not wipe the running request's
    // status or the stored word.
    if (isRequestingPayment) {
        Log("[VANTRIX] A payment request is already running; this press is ignored.");
        return;
    }
    SetActive(paymentResultPopup, false);
    StorePref(kStatusKey, "");
    SetText(statusText, "");
    SetText(amountErrorText, "");
    if (!amountInput) {
        SetStatus("Amount input not assigned");
        return;
    }
    // Method problems go beside the method choice when the scene has a text for them, otherwise to
    // the general status line.
    auto methodMessage = [this](const std::string& message) {
        if (paymentMethodErrorText)
            SetText(paymentMethodErrorText, message);
        else
            SetStatus(message);
    };
    if (isLoadingPaymentMethods) {
        methodMessage("Please wait, loading payment methods...");
        return;
    }
    if (selectedPaymentSystem.empty()) {
        methodMessage("Select a payment method to proceed");
        return;
    }
    // The selection can outlive the list it was picked from, so it is looked up again in the
    // current one. An empty list offers nothing.
    const bool offered = std::any_of(
        availablePaymentMethods.begin(), availablePaymentMethods.end(),
        [this](const PaymentMethodOption& m) { return engine::EqualsIgnoreCase(m.systemCode, selectedPaymentSystem); });
    if (!offered) {
        methodMessage(std::string(MethodNotOfferedText));
        return;
    }
    if (!ValidateAmountForSelectedMethod(true)) return;
    // The amount that passed the check is the one sent.
    const std::string amount = ParseAmount(amountInput->text());
    // Set before the routine starts, because the routine clears it on its exits; setting it
    // afterwards could undo a clear and block later presses.
    isRequestingPayment = true;
    StartCoroutine(PaymentRequestRoutine(amount));
}

// Runs the payment in order: player id and email, country, gateway token, payment request, payment
// page. A step that fails stops the chain with a status text, and each way out clears both the
// loading display and isRequestingPayment.
engine::Routine VantrixDepositManager::PaymentRequestRoutine(std::string amount) {
    ShowLoading(true);
    SetStatus("Creating payment request...");
    std::string playerId(engine::Trim(Prefs::GetString("PID")));
    std::string email(engine::Trim(Prefs::GetString("g_email")));
    if (playerId.empty() || email.empty()) {
        Log("[VANTRIX] Session keys missing at Pay time → trying silent refresh before failing.");
        bool refreshed = false;
        // One refresh is tried, and the two values are read again only if it succeeded. If either
        // is still empty, the payment ends below.
        co_await api::RefreshAndWait(&refreshed);
        if (refreshed) {
            playerId = engine::Trim(Prefs::GetString("PID"));
            email = engine::Trim(Prefs::GetString("g_email"));
        }
    }
    if (playerId.empty() || email.empty()) {
        ShowLoading(false);
        SetStatus(playerId.empty() ? "Missing player ID"
                                   : "Deposits need an email address. Please sign up with an email to deposit.");
        isRequestingPayment = false;
        co_return;
    }
    const std::string country = GetAuthoritativeCountryCode();
    if (country.empty()) {
        ShowLoading(false);
        SetStatus(std::string(CountryUnsupportedText));
        isRequestingPayment = false;
        co_return;
    }
    Log("[VANTRIX] Deposit country code: " + country);

    // Shared between this routine and the callback, so the string stays valid for whichever of
    // them lasts longer.
    auto token = std::make_shared<std::string>();
    auto onToken = [token](std::string t) { *token = std::move(t); };
    // The token comes back through the callback, not as a result; an empty string after the wait
    // means that none was granted.
    co_await CreateVantrixToken(playerId, email, country, onToken);
    if (token->empty()) {
        ShowLoading(false);
        SetStatus("Vantrix token missing");
        isRequestingPayment = false;
        co_return;
    }

    // The return addresses are built from the same base and paths that IsReturnPage compares with.
    // If one side changed alone, the web view would no longer recognise the end of a payment.
    const std::string base = PaymentBaseUrl();
    const std::string url = base + paymentRequestPath;
    const std::string body = json::Object()
                                 .Set("playerid", playerId)
                                 .Set("useremail", email)
                                 .Set("user_id", playerId)
                                 .SetRawNumber("amount", amount)
                                 .Set("language", "EN")
                                 .Set("return_url", base + returnPagePath)
                                 .Set("failed_return_url", base + failedReturnPagePath)
                                 .Set("payment_system", selectedPaymentSystem)
                                 .Set("country", country)
                                 .Dump();
    // The player's id and e-mail stay out of the log.
    Log("POST URL: " + url);
    Log("Request: amount=" + amount + " payment_system=" + selectedPaymentSystem + " country=" + country);
    Log("Headers: Content-Type = application/json, Authorization = Bearer <hidden>");
    auto request = api::WithTimeout(http::Request::PostJson(url, body), PaymentTimeoutSeconds);
    request.AddHeader("Authorization", "Bearer " + *token);
    const http::Response reply = co_await http::Send(std::move(request));
    // Cleared before the reply is examined, so the exits below need not do it and Pay works again
    // after a refusal.
    ShowLoading(false);
    isRequestingPayment = false;

    if (!api::Succeeded(reply)) {
        LogWarning("CreatePaymentRequest error: " + ErrorText(reply) + " (HTTP " + std::to_string(reply.status) + ")");
        const std::string message = GatewayMessage(reply.body, "Payment request failed");
        SetStatus(message);
        // Recognised by the wording of the gateway's message, in any case. If that wording
        // changes, the player still sees the message but the method list is not reloaded.
        if (engine::ToLower(message).find("not currently enabled") != std::string::npos) {
            Log("[VANTRIX] Method switched off mid-session → refreshing payment options.");
            // With the list empty, PayNow accepts no method until the reload has filled it again.
            availablePaymentMethods.clear();
            ApplyPaymentMethodSelection("");
            // Written again after the selection is reset, so that the gateway's reason is the text
            // shown when the reload begins.
            SetStatus(message);
            LoadPaymentOptions();
        }
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    if (!parsed.ok) {
        SetStatus("Payment request failed");
        co_return;
    }
    // Needs a real JSON true: a reply with "success": "true" or 1 is treated as a refusal, even
    // with a good HTTP status.
    if (!IsTrue(parsed.value["success"])) {
        const std::string message = AuthSession::Str(parsed.value, "message");
        SetStatus(message.empty() ? "Payment request failed" : message);
        co_return;
    }
    // Set before the page opens, because the check on regaining focus does nothing without an id.
    currentTransactionId = AuthSession::Str(parsed.value, "transaction_id");
    // Blanked a second time, since a check of an earlier payment may have stored its word while
    // this request was running.
    StorePref(kStatusKey, "");
    Log("Vantrix Custom Transaction ID: " + currentTransactionId);
    const std::string page = AuthSession::Str(parsed.value, "redirect_url");
    if (page.empty())
        SetStatus("No payment URL returned");
    else
        OpenPaymentPage(page);
}

// Asks for a gateway token and reports through onToken. The callback first gets "", and gets the
// token only when it was granted, so a caller that keeps the last value reads "" after any
// failure. Each failing outcome also sets its own status text.
engine::Routine VantrixDepositManager::CreateVantrixToken(std::string playerId, std::string userEmail,
                                                          std::string countryCode,
                                                          std::function<void(std::string)> onToken) {
    if (onToken) onToken("");
    const std::string body =
        json::Object().Set("playerid", playerId).Set("useremail", userEmail).Set("country", countryCode).Dump();
    GatewayTokenResult result;
    co_await RequestGatewayToken(PaymentBaseUrl() + authTokenPath, body, TokenTimeoutSeconds, &result);
    using Outcome = GatewayTokenResult::Outcome;
    switch (result.outcome) {
        case Outcome::NoSession: SetStatus("Session expired. Please sign in again."); co_return;
        case Outcome::Failed: SetStatus(GatewayMessage(result.reply.body, "Vantrix token failed")); co_return;
        case Outcome::Refused: SetStatus(result.message.empty() ? "Vantrix token failed" : result.message); co_return;
        case Outcome::Empty: SetStatus("Vantrix token missing"); co_return;
        case Outcome::Granted: break;
    }
    Log("Vantrix token created");
    if (onToken) onToken(result.token);
}

// Only web pages and the payment apps' own schemes leave the app: a reply
// must not be able to start any other handler.
void VantrixDepositManager::OpenPaymentPage(const std::string& url) {
    if (url.empty()) {
        SetStatus("No payment URL returned");
        return;
    }
    auto& opener = platform::CurrentUrlOpener();
    // Web addresses go to Open and payment links to OpenApp; anything else is refused before any
    // state changes.
    const bool web = platform::UrlOpener::IsWebAddress(url);
    if (!web && !IsExternalPaymentUrl(url)) {
        LogWarning("[VANTRIX] Payment page address refused: " + deposit::WithoutQuery(url));
        SetStatus("The payment page could not be opened.");
        return;
    }
    // Set before the launch so that a focus change caused by it already finds the payment marked
    // as open. A failed launch takes the mark back.
    paymentPageOpened = true;
    // Also makes this page's host a payment page for IsPaymentPage, so app links from it are
    // accepted in the web view.
    currentPaymentPageUrl = url;
    SetStatus("Opening payment page...");
    Log("Opening payment URL in external browser: " + deposit::WithoutQuery(url));
    if (!(web ? opener.Open(url) : opener.OpenApp(url))) {
        paymentPageOpened = false;
        SetStatus("The payment page could not be opened.");
    }
}

void VantrixDepositManager::ClosePaymentResultPopup() {
    SetActive(paymentResultPopup, false);
    // While a payment is open or being checked, the status line still describes it and is kept;
    // otherwise closing the popup clears it too.
    if (!paymentPageOpened && !isPollingStatus) SetText(statusText, "");
}

// ---------------------------------------------------------------- return

void VantrixDepositManager::OnDeepLinkActivated(const std::string& url) {
    // Handles two links by prefix: one opens the deposit screen, the other starts a status check
    // after a payment. Other links are only logged.
    Log("Deep link received: " + url);
    if (url.empty()) return;
    if (url.starts_with(kDepositLink)) {
        OpenDepositFromDeepLink();
        return;
    }
    if (!url.starts_with(kReturnLink)) return;
    const std::string id = QueryValue(url, "transaction_id");
    const std::string claimed = QueryValue(url, "status");
    // A malformed id drops the whole link, whereas a link without an id goes on with the payment
    // already known.
    if (!id.empty() && !deposit::PlausibleTransactionId(id)) {
        LogWarning("[VANTRIX] Return link with a malformed transaction id ignored.");
        return;
    }
    if (!id.empty()) currentTransactionId = id;
    auto& finished = Links().finished;
    // Checked after the link's id has been taken over, so it is the link's own payment that is
    // looked up. With no id at all the link passes, and ReturnCheckRoutine reports the missing id.
    if (!currentTransactionId.empty() &&
        std::find(finished.begin(), finished.end(), currentTransactionId) != finished.end()) {
        Log("[VANTRIX] Return link for a payment already settled; nothing to do.");
        return;
    }
    // The link's word is not trusted: only the gateway's status answer decides.
    if (!claimed.empty()) Log("[VANTRIX] Return link reports status: " + claimed);
    // If the screen is inactive, StartReturnCheck does nothing and this mark stays, so regaining
    // focus with the screen active can start the check then.
    paymentPageOpened = true;
    SetActive(paymentResultPopup, false);
    SetStatus("Returned from payment. Checking status...");
    StartReturnCheck();
}

void VantrixDepositManager::OnApplicationFocus(bool focused) {
    // Coming back without a return link is enough to start a check. While the payment stays marked
    // as open, each return to the app replaces the running check with a new one and a full time
    // limit.
    if (focused && paymentPageOpened && !currentTransactionId.empty() && gameObject()->activeInHierarchy())
        StartReturnCheck();
}

void VantrixDepositManager::StopCheck() {
    // check_ is shared by the return check and the web view loop, so stopping it before a start
    // keeps the two from running side by side.
    if (check_) StopCoroutine(check_);
    check_ = {};
}

void VantrixDepositManager::StartReturnCheck() {
    if (!gameObject()->activeInHierarchy()) return;
    StopCheck();
    check_ = StartCoroutine(ReturnCheckRoutine());
}

// For outcomes that will not change: besides showing them, it marks the payment settled. A pending
// result must not come through here, or later return links for it would be ignored.
void VantrixDepositManager::ShowFinalPopup(const std::string& title, const std::string& message) {
    SetStatus(title);
    SetText(paymentResultTitleText, title);
    SetText(paymentResultMessageText, message);
    SetActive(paymentResultPopup, true);
    MarkSettled();
}

void VantrixDepositManager::MarkSettled() {
    // With no id there is nothing to remember, as when ReturnCheckRoutine reports a missing
    // transaction.
    if (!currentTransactionId.empty()) Links().finished.push_back(currentTransactionId);
}

// Polls the gateway after the player returns and ends in a popup: success, cancelled, failed or
// still pending. Errors in single requests read as Pending, so they cost one round and do not end
// the check.
engine::Routine VantrixDepositManager::ReturnCheckRoutine() {
    if (currentTransactionId.empty()) {
        paymentPageOpened = false;
        ShowFinalPopup("Payment Status", "Transaction ID is missing. Please check payment history.");
        co_return;
    }
    isPollingStatus = true;
    ShowLoading(true);
    SetStatus("Checking payment status...");
    // Requests count towards the limit as well as the waits, so a stalled
    // gateway cannot keep the check going.
    const double started = engine::Time::realtimeSinceStartup();
    double elapsed = 0;
    std::string lastWord;
    while (elapsed < returnStatusCheckDuration) {
        auto word = std::make_shared<std::string>();
        co_await CheckStatusOnce(word.get());
        // Keeps the last real answer, so a failed final request does not blank the word shown when
        // time runs out.
        if (!word->empty()) lastWord = *word;
        const StatusWord outcome = Classify(*word);
        if (outcome == StatusWord::Success) {
            // Cleared before the wallet request, because regaining focus during that wait would
            // otherwise stop this routine and begin the check again.
            paymentPageOpened = false;
            isPollingStatus = false;
            ShowLoading(false);
            auto refreshed = std::make_shared<bool>(false);
            co_await RefreshWallet(refreshed.get());
            // The payment counts as successful even if the wallet could not be read again; the
            // flag changes only the wording.
            ShowFinalPopup("Payment Successful",
                           *refreshed ? "Your payment was successful and wallet has been updated."
                                      : "Your payment was successful. Your wallet will show it once it has refreshed.");
            co_return;
        }
        if (outcome != StatusWord::Pending) {
            paymentPageOpened = false;
            isPollingStatus = false;
            ShowLoading(false);
            if (outcome == StatusWord::Cancelled)
                ShowFinalPopup("Payment Cancelled", "Your payment was cancelled. No amount was added to your wallet.");
            else
                ShowFinalPopup("Payment Failed", "Your payment failed. Please try again.");
            co_return;
        }
        co_await engine::WaitForSecondsRealtime(returnStatusCheckInterval);
        elapsed = std::max(elapsed + returnStatusCheckInterval, engine::Time::realtimeSinceStartup() - started);
    }
    // Time is up without a final word. The popup is filled by hand instead of through
    // ShowFinalPopup, which would mark the payment settled and shut out a later return link.
    paymentPageOpened = false;
    isPollingStatus = false;
    ShowLoading(false);
    SetText(paymentResultTitleText, "Payment Pending");
    SetText(paymentResultMessageText,
            "Your payment status is still pending. Please check again from payment history after some time.");
    SetActive(paymentResultPopup, true);
    SetStatus("Payment status: " + (lastWord.empty() ? std::string("Pending") : lastWord));
}

// Makes one status request for currentTransactionId. The word is written on the last line, so a
// missing token, a failed request or an invalid reply leaves the caller's string empty, which
// Classify reads as Pending.
engine::Routine VantrixDepositManager::CheckStatusOnce(std::string* word) {
    // Read from Prefs on each call instead of being passed along, so a check does not depend on
    // the routine that created the payment.
    const std::string token(engine::Trim(Prefs::GetString(kGatewayTokenKey)));
    if (token.empty()) {
        SetStatus("Vantrix token missing for status check");
        co_return;
    }
    // The id is escaped because it goes into the query, where a character such as "&" would cut it
    // short.
    auto request = api::WithTimeout(http::Request::Get(PaymentBaseUrl() + paymentStatusPath +
                                                       "?transaction_id=" + http::EscapeQuery(currentTransactionId)),
                                    StatusTimeoutSeconds);
    request.AddHeader("Authorization", "Bearer " + token);
    const http::Response reply = co_await http::Send(std::move(request));
    if (!api::Succeeded(reply)) {
        LogWarning("Check status error: " + ErrorText(reply));
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    if (!parsed.ok || !IsTrue(parsed.value["success"])) {
        LogWarning("Status response invalid (HTTP " + std::to_string(reply.status) + ")");
        co_return;
    }
    const std::string status = parsed.value["transaction"]["status"].AsString();
    Log("Payment transaction status: " + status);
    StorePref(kStatusKey, status);
    SetStatus("Payment status: " + status);
    *word = status;
}

// Fetches the player's details and copies the balances into Prefs and GameManager. The flag
// becomes true on the last line, so the caller must start it at false; on failure, the old
// balances stay as they were.
engine::Routine VantrixDepositManager::RefreshWallet(bool* ok) {
    // This is the player's session token, not the gateway token that CheckStatusOnce sends.
    const std::string bearer(engine::Trim(Prefs::GetString("token")));
    if (bearer.empty()) {
        SetStatus("Payment success, but JWT token missing for wallet refresh");
        co_return;
    }
    auto request = api::WithTimeout(http::Request::PostForm(PlayerDetailsUrl(), {}), WalletTimeoutSeconds);
    request.AddHeader("Authorization", "Bearer " + bearer);
    const http::Response reply = co_await http::Send(std::move(request));
    if (!api::Succeeded(reply)) {
        LogWarning("Refresh wallet error: " + ErrorText(reply) + " (HTTP " + std::to_string(reply.status) + ")");
        SetStatus("Payment success, wallet refresh failed");
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    const json::Value& player = parsed.value["playerdata"][0];
    // Nothing is stored unless the first "playerdata" entry is an object, so an unusable reply
    // does not overwrite the known balances.
    if (!player.IsObject()) {
        SetStatus("Payment success, but player details missing");
        co_return;
    }
    const std::string playcoin = player["playcoin"].AsString();
    Prefs::SetString("Coins", playcoin);
    Prefs::SetString("totalcoin", player["totalcoin"].AsString());
    Prefs::SetString("wincoin", player["wincoin"].AsString());
    Prefs::SetString("refrelCoin", player["refrelCoin"].AsString());
    Prefs::Save();
    // The next join compares the fee with the new balance, not the one Home
    // loaded before the deposit.
    double balance = 0;
    // "250.50" gives 250.5. std::from_chars ignores the locale, so the point is read the same on
    // every device, and it leaves the balance at 0 when the text is not a number.
    const std::string decimal = player["playcoin"].AsDecimalText();
    if (!decimal.empty()) std::from_chars(decimal.data(), decimal.data() + decimal.size(), balance);
    GameManager::Instance().TotalCoins = balance;
    SetStatus("Payment successful. Wallet updated.");
    Log("Wallet refreshed. playcoin=" + playcoin);
    // Called last, so that whatever it refreshes finds the new values already in Prefs and
    // GameManager.
    FcmPush::RefreshWalletIfHome();
    *ok = true;
}

}  // namespace orvistar
