#pragma once
// What the back-end's payment options say about a country, cached for the
// whole process: the deposit and withdrawal methods offered, each method's
// least and greatest amount, the country's own limits and the withdrawal fee
// of each method. The withdrawal screen fills it with EnsureForCountry, the
// deposit screen hands its own options reply to UpdateFromResponse; both
// read it through the Try* queries. Country keys are trimmed and upper-cased,
// method codes compared ignoring case. Main thread only.
//
// The options reply (GET .../api/payment-options?country=XX):
//   success              true, else the whole reply is a failure
//   payment_systems      deposit method codes
//   withdrawal_systems   withdrawal method codes, in display order
//   limits               {"deposit"|"withdrawal": {code: {"min", "max"}}}
//   country_limits       {"min_deposit", "min_withdraw", "max_withdraw"}, 0 = none
//   gateway_fees         {code: {"withdrawal_fee_percent"}}
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/routine.h"
#include "engine/json/json.h"

namespace orvistar {

class PaymentLimits {
public:
    struct Bounds {
        int min = 0;
        int max = 0;
    };
    struct CountryBounds {
        int minDeposit = 0;
        int minWithdraw = 0;
        int maxWithdraw = 0;
    };

    static constexpr std::string_view OptionsPath = "api/payment-options";
    static constexpr int OptionsTimeoutSeconds = 20;

    // The 37 method codes the withdrawal screen reads bounds and fees for.
    static const std::vector<std::string>& AllKnownMethods();

    // Loads the country ("IN" when empty) once per process; done(true) when
    // its data is in the cache. A failed load stores nothing and asks again
    // next time. Start it on the caller's component.
    static engine::Routine EnsureForCountry(std::string countryCode, std::vector<std::string> methods,
                                            std::function<void(bool)> done);

    // Stores a parsed reply; bounds and fees are read for `limitMethods`
    // only (none when null). Method lists and country bounds are replaced
    // whole when the reply carries them, bounds and fees method by method.
    static void UpdateFromResponse(std::string_view countryCode, const engine::json::Value& reply,
                                   const std::vector<std::string>* limitMethods);

    static bool TryGetDeposit(std::string_view countryCode, std::string_view method, int& min, int& max);
    static bool TryGetWithdraw(std::string_view countryCode, std::string_view method, int& min, int& max);
    // The widest range over the country's stored withdrawal bounds.
    static bool TryGetWithdrawRange(std::string_view countryCode, int& min, int& max);
    static bool TryGetWithdrawMethods(std::string_view countryCode, std::vector<std::string>& methods);
    static bool TryGetCountryBounds(std::string_view countryCode, int& minDeposit, int& minWithdraw, int& maxWithdraw);
    // The fee as the gateway states it (2.5 stays 2.5), so what is shown is
    // what is charged.
    static bool TryGetWithdrawalFeePercent(std::string_view countryCode, std::string_view method, double& percent);
    // Replaces either list with a copy; null leaves the stored one.
    static void UpdateMethodLists(std::string_view countryCode, const std::vector<std::string>* depositMethods,
                                  const std::vector<std::string>* withdrawMethods);

    // Whether EnsureForCountry has loaded the country.
    static bool IsFetched(std::string_view countryCode);
    static std::string NormalizeCountry(std::string_view countryCode);
};

}  // namespace orvistar
