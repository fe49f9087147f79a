/*
 * Keeps per-country payment data in one per-runtime cache and answers queries from it. Replies
 * enter through UpdateFromResponse, either from EnsureForCountry's own request or from a caller
 * that already has one; UpdateMethodLists can set the method lists directly. Writers and readers
 * build their keys with the same two functions, NormalizeCountry and MethodKey, so spelling and
 * spaces do not split entries. Values that fail their checks are dropped, and the queries return
 * false for what is not there.
 */
#include "app/wallet/payment_limits.h"

#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "app/backend/api_request.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;

namespace {

// Method codes are keys ignoring case: stored lower-cased.
using MethodMap = std::map<std::string, PaymentLimits::Bounds>;

// The outer keys are normalized country codes, and the inner keys of the bounds and fee maps come
// from MethodKey.
struct Cache {
    std::map<std::string, MethodMap> depositBounds;
    std::map<std::string, MethodMap> withdrawBounds;
    // Marks the countries EnsureForCountry has loaded itself. Data stored by the other writers
    // does not set the mark, so a country can have bounds here and still be requested once.
    std::set<std::string> fetchedCountries;
    std::map<std::string, std::vector<std::string>> depositMethodsByCountry;
    std::map<std::string, std::vector<std::string>> withdrawMethodsByCountry;
    std::map<std::string, PaymentLimits::CountryBounds> countryBoundsByCountry;
    std::map<std::string, std::map<std::string, double>> withdrawalFeePercentByCountry;
};

Cache& State() { return engine::Runtime::Current().State<Cache>(); }

// Used for storing and for looking up alike: " UPI_A " and "upi_a" are the same entry.
std::string MethodKey(std::string_view method) { return engine::ToLower(engine::Trim(method)); }

// A whole number as a JSON number or a numeric text; nothing else.
bool ReadInt32(const json::Value& node, int& out) {
    // Both 500 and "500" are accepted, while "500.0" is not, since parsing must reach the end of
    // the text.
    if (!node.IsNumber() && !node.IsString()) return false;
    std::string_view text = engine::Trim(node.AsString());
    // from_chars does not accept a leading plus, so it is taken off first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // On false `out` may still have been written: "12abc" leaves 12 there. Callers must not use it
    // after a failure.
    return error == std::errc() && end == text.data() + text.size();
}

bool ReadDecimal(const json::Value& node, double& out) {
    const std::string text = node.AsDecimalText();
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars also reads "inf" and "nan" as numbers, which the last test turns away.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// Looks the code up as spelled by the caller but stores it under its MethodKey. An entry that is
// missing or invalid changes nothing, so bounds stored earlier for the method stay.
void ReadBounds(const json::Value& section, const std::string& code, MethodMap& into) {
    const json::Value& entry = section[code];
    if (!entry.IsObject()) return;
    PaymentLimits::Bounds b;
    if (!ReadInt32(entry["min"], b.min) || !ReadInt32(entry["max"], b.max)) return;
    // A minimum of 0 is valid, a maximum of 0 is not: 0 to 500 is stored, while 0 to 0 and 100 to
    // 50 are dropped.
    if (b.min < 0 || b.max <= 0 || b.max < b.min) return;
    into[MethodKey(code)] = b;
}

// Keeps the order of the reply and leaves out empty texts and items that are not strings.
std::vector<std::string> Texts(const json::Value& node) {
    std::vector<std::string> out;
    for (const auto& item : node.items())
        if (item.IsString() && !item.AsString().empty()) out.push_back(item.AsString());
    return out;
}

bool Lookup(const std::map<std::string, MethodMap>& table, std::string_view country, std::string_view method, int& min,
            int& max) {
    // Zeroed first, so a caller that gets false sees 0 and 0, not old values.
    min = max = 0;
    const std::string c = PaymentLimits::NormalizeCountry(country);
    const std::string m = MethodKey(method);
    if (c.empty() || m.empty()) return false;
    const auto byCountry = table.find(c);
    if (byCountry == table.end()) return false;
    const auto bounds = byCountry->second.find(m);
    if (bounds == byCountry->second.end()) return false;
    min = bounds->second.min;
    max = bounds->second.max;
    return true;
}

}  // namespace

// " in " becomes "IN".
std::string PaymentLimits::NormalizeCountry(std::string_view countryCode) {
    return engine::ToUpper(engine::Trim(countryCode));
}

const std::vector<std::string>& PaymentLimits::AllKnownMethods() {
    static const std::vector<std::string> methods = {
        "upi_p2p",       "upi_a",       "upi_fast",     "upi_fast_v", "upi_fast_qr", "upi_fast_vip", "upi_link",
        "upi_push",      "phonepe",     "phonepe_fast", "paytm",      "imps",        "imps_top",     "inr_p2p",
        "inr_p2c",       "bkash_api_v", "bkash_b",      "bkash_p2p",  "bkash_a",     "nagad_api_v",  "nagad_b",
        "nagad_a",       "nagad_p2p",   "upay",         "tap_p2p",    "vantrixbdt",  "easypaisa",    "easypaisa_l",
        "jazzcash_fast", "jazzcash_l",  "nayapay_l",    "ipay_1",     "ipay_fast",   "khalti",       "esewa",
        "kbzpay",        "wavepay"};
    return methods;
}

bool PaymentLimits::IsFetched(std::string_view countryCode) {
    return State().fetchedCountries.contains(NormalizeCountry(countryCode));
}

// The arguments are taken by value because the routine still needs them after it has been
// suspended. `done` is optional; for a country already loaded it runs at once, without a request.
engine::Routine PaymentLimits::EnsureForCountry(std::string countryCode, std::vector<std::string> methods,
                                                std::function<void(bool)> done) {
    const std::string country = engine::Trim(countryCode).empty() ? "IN" : NormalizeCountry(countryCode);
    if (State().fetchedCountries.contains(country)) {
        if (done) done(true);
        co_return;
    }
    auto request = api::WithTimeout(
        http::Request::Get(api::Url(std::string(OptionsPath) + "?country=" + http::EscapeQuery(country))),
        OptionsTimeoutSeconds);
    http::Response reply = co_await http::Send(std::move(request));
    bool ok = false;
    if (reply.Succeeded()) {
        const auto parsed = json::Parse(reply.body);
        // `success` must be the JSON boolean true; the text "true" or the number 1 counts as a
        // failed load.
        if (parsed.ok && parsed.value["success"].IsBool() && parsed.value["success"].AsBool()) {
            UpdateFromResponse(country, parsed.value, &methods);
            // Marked only after the data is stored, so IsFetched means that a successful reply has
            // gone through the cache.
            State().fetchedCountries.insert(country);
            ok = true;
        }
    }
    // Runs after the cache is filled, so the callback can query the limits directly.
    if (done) done(ok);
}

// The sections are handled independently: one missing from the reply leaves what is stored for it
// untouched.
void PaymentLimits::UpdateFromResponse(std::string_view countryCode, const json::Value& reply,
                                       const std::vector<std::string>* limitMethods) {
    const std::string country = NormalizeCountry(countryCode);
    if (country.empty() || !reply.Exists() || reply.IsNull()) return;
    auto& s = State();

    const json::Value& limits = reply["limits"];
    if (limitMethods && limits.Exists()) {
        // This creates the country's maps even if no method passes ReadBounds, so a country that
        // is present may still have no bounds. TryGetWithdrawRange checks for that.
        auto& deposit = s.depositBounds[country];
        auto& withdraw = s.withdrawBounds[country];
        for (const auto& code : *limitMethods) {
            if (engine::Trim(code).empty()) continue;
            ReadBounds(limits["deposit"], code, deposit);
            ReadBounds(limits["withdrawal"], code, withdraw);
        }
    }
    // A list that is present but empty replaces the stored one; a query then succeeds and returns
    // no methods, which differs from a country nothing is known about.
    if (reply.Has("payment_systems")) s.depositMethodsByCountry[country] = Texts(reply["payment_systems"]);
    if (reply.Has("withdrawal_systems")) s.withdrawMethodsByCountry[country] = Texts(reply["withdrawal_systems"]);

    const json::Value& cl = reply["country_limits"];
    if (cl.Exists() && !cl.IsNull()) {
        CountryBounds b;
        // Set back to 0 on failure, because ReadInt32 may leave a partly read number behind.
        if (!ReadInt32(cl["min_deposit"], b.minDeposit)) b.minDeposit = 0;
        if (!ReadInt32(cl["min_withdraw"], b.minWithdraw)) b.minWithdraw = 0;
        if (!ReadInt32(cl["max_withdraw"], b.maxWithdraw)) b.maxWithdraw = 0;
        s.countryBoundsByCountry[country] = b;
    }

    const json::Value& fees = reply["gateway_fees"];
    if (limitMethods && fees.Exists() && !fees.IsNull()) {
        auto& byMethod = s.withdrawalFeePercentByCountry[country];
        for (const auto& code : *limitMethods) {
            if (engine::Trim(code).empty()) continue;
            const json::Value& entry = fees[code];
            if (!entry.Exists() || entry.IsNull()) continue;
            double percent = 0;
            // Numbers go through their decimal text, so fractions such as 2.5 survive. One that
            // cannot be read leaves the method's earlier fee in place.
            if (ReadDecimal(entry["withdrawal_fee_percent"], percent)) byMethod[MethodKey(code)] = percent;
        }
    }
}

bool PaymentLimits::TryGetDeposit(std::string_view countryCode, std::string_view method, int& min, int& max) {
    return Lookup(State().depositBounds, countryCode, method, min, max);
}

bool PaymentLimits::TryGetWithdraw(std::string_view countryCode, std::string_view method, int& min, int& max) {
    return Lookup(State().withdrawBounds, countryCode, method, min, max);
}

// Takes the smallest minimum and the largest maximum separately. With one method at 100 to 500 and
// another at 1000 to 5000 the range is 100 to 5000, so 700 lies inside it though neither method
// accepts it; the method's own bounds still have to be checked.
bool PaymentLimits::TryGetWithdrawRange(std::string_view countryCode, int& min, int& max) {
    min = max = 0;
    const std::string country = NormalizeCountry(countryCode);
    const auto found = State().withdrawBounds.find(country);
    if (country.empty() || found == State().withdrawBounds.end() || found->second.empty()) return false;
    // Starting from the first entry needs a map that is not empty, which the test above ensures.
    int least = found->second.begin()->second.min, greatest = found->second.begin()->second.max;
    for (const auto& [code, b] : found->second) {
        least = std::min(least, b.min);
        greatest = std::max(greatest, b.max);
    }
    if (greatest <= 0 || greatest < least) return false;
    min = least;
    max = greatest;
    return true;
}

// The caller gets a copy, emptied first, so false comes with an empty list.
bool PaymentLimits::TryGetWithdrawMethods(std::string_view countryCode, std::vector<std::string>& methods) {
    methods.clear();
    const std::string country = NormalizeCountry(countryCode);
    const auto found = State().withdrawMethodsByCountry.find(country);
    if (country.empty() || found == State().withdrawMethodsByCountry.end()) return false;
    methods = found->second;
    return true;
}

bool PaymentLimits::TryGetCountryBounds(std::string_view countryCode, int& minDeposit, int& minWithdraw,
                                        int& maxWithdraw) {
    // On true a single value may still be 0, when the reply gave none for it that could be read.
    minDeposit = minWithdraw = maxWithdraw = 0;
    const auto found = State().countryBoundsByCountry.find(NormalizeCountry(countryCode));
    if (found == State().countryBoundsByCountry.end()) return false;
    minDeposit = found->second.minDeposit;
    minWithdraw = found->second.minWithdraw;
    maxWithdraw = found->second.maxWithdraw;
    return true;
}

// Unlike the bounds queries this leaves `percent` untouched on false, so the caller must
// initialize it or check the result. A stored fee of 0 returns true.
bool PaymentLimits::TryGetWithdrawalFeePercent(std::string_view countryCode, std::string_view method, double& percent) {
    const std::string country = NormalizeCountry(countryCode);
    const std::string code = MethodKey(method);
    if (country.empty() || code.empty()) return false;
    const auto byCountry = State().withdrawalFeePercentByCountry.find(country);
    if (byCountry == State().withdrawalFeePercentByCountry.end()) return false;
    const auto fee = byCountry->second.find(code);
    if (fee == byCountry->second.end()) return false;
    percent = fee->second;
    return true;
}

// Does not mark the country as loaded, so a later EnsureForCountry still sends its request and may
// replace these lists.
void PaymentLimits::UpdateMethodLists(std::string_view countryCode, const std::vector<std::string>* depositMethods,
                                      const std::vector<std::string>* withdrawMethods) {
    const std::string country = NormalizeCountry(countryCode);
    if (country.empty()) return;
    if (depositMethods) State().depositMethodsByCountry[country] = *depositMethods;
    if (withdrawMethods) State().withdrawMethodsByCountry[country] = *withdrawMethods;
}

}  // namespace orvistar
