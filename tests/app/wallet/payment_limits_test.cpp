// The payment-options cache: which pairs of bounds are kept, fees, ranges,
// method lists and the once-per-process load of a country.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/wallet/payment_limits.h"
#include "engine/core/object.h"
#include "engine/json/json.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::http::Reply;

// An empty component whose only use is to run the coroutine that EnsureForCountry returns.
struct Caller : engine::Component {};

// Feeds a reply straight into the cache without a request. The methods list limits which codes are
// read from it. A failed parse ends only this helper, not the calling test, so later checks in
// that test may fail as well.
void Store(const std::string& country, const std::string& reply, const std::vector<std::string>& methods) {
    const auto parsed = engine::json::Parse(reply);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    PaymentLimits::UpdateFromResponse(country, parsed.value, &methods);
}

// The test framework creates a new fixture object for each test, so each one starts with its own
// harness.
class PaymentLimitsTest : public ::testing::Test {
protected:
    testsupport::Harness h;
};

// The first reply gives all five methods 100 to 900 and the second tries to replace them. Only "a"
// changes, since a minimum of 0 is allowed. The others are refused whole: "b" has a maximum of 0,
// "c" has its minimum above its maximum, "d" is negative and "e" has a fraction in its minimum.
// "b" therefore keeps 100 and does not take the new 500.
TEST_F(PaymentLimitsTest, OnlyValidBoundsPairsAreStoredAndAnEarlierPairStays) {
    Store("in", R"({"limits":{"deposit":{"a":{"min":100,"max":900},"b":{"min":100,"max":900},
                   "c":{"min":100,"max":900},"d":{"min":100,"max":900},"e":{"min":100,"max":900}}}})",
          {"a", "b", "c", "d", "e"});
    // Stored under "IN" where the first reply used "in": both spellings must reach the same entry,
    // or no earlier pair would be there to keep.
    Store("IN", R"({"limits":{"deposit":{"a":{"min":0,"max":5000},"b":{"min":500,"max":0},
                   "c":{"min":600,"max":500},"d":{"min":-1,"max":500},"e":{"min":"300.5","max":"900"}}}})",
          {"a", "b", "c", "d", "e"});
    struct Case {
        const char* method;
        int min, max;
    } cases[] = {{"a", 0, 5000}, {"B", 100, 900}, {"c", 100, 900}, {"d", 100, 900}, {" e ", 100, 900}};
    for (const auto& c : cases) {
        // Starts at a value no case expects, so an output that was never written shows up as a
        // failure.
        int min = -7, max = -7;
        EXPECT_TRUE(PaymentLimits::TryGetDeposit(" in ", c.method, min, max)) << c.method;
        EXPECT_EQ(min, c.min) << c.method;
        EXPECT_EQ(max, c.max) << c.method;
    }
    // Both start at 1 because a failed lookup must write zeros and not leave the caller's values
    // in place.
    int min = 1, max = 1;
    EXPECT_FALSE(PaymentLimits::TryGetDeposit("IN", "zzz", min, max));
    EXPECT_EQ(min + max, 0);
    // Deposit and withdrawal bounds are kept apart; "a" has only deposit bounds.
    EXPECT_FALSE(PaymentLimits::TryGetWithdraw("IN", "a", min, max));
    EXPECT_FALSE(PaymentLimits::TryGetDeposit("", "a", min, max));
}

// The range spans all withdrawal methods: the lowest minimum, 100 from bkash_b, and the highest
// maximum, 25000 from nagad_b. The country's max_withdraw of 20000 does not cut it down, so a
// caller has to apply that bound itself. Whole numbers sent as text, such as "100", are accepted.
TEST_F(PaymentLimitsTest, WithdrawRangeCountryBoundsAndFees) {
    Store("BD", R"({"limits":{"withdrawal":{"bkash_b":{"min":"100","max":"5000"},"nagad_b":{"min":500,"max":25000}}},
                   "country_limits":{"max_withdraw":20000,"min_deposit":null},
                   "gateway_fees":{"bkash_b":{"withdrawal_fee_percent":2.5},"nagad_b":{"withdrawal_fee_percent":"3.5"},
                                   "upay":{"withdrawal_fee_percent":4}}})",
          {"bkash_b", "nagad_b"});
    int min = 0, max = 0;
    ASSERT_TRUE(PaymentLimits::TryGetWithdrawRange("bd", min, max));
    EXPECT_EQ(min, 100);
    EXPECT_EQ(max, 25000);
    // The -1 start values show that a null min_deposit and an absent min_withdraw are both written
    // as 0, which stands for no bound given.
    int minDeposit = -1, minWithdraw = -1, maxWithdraw = -1;
    ASSERT_TRUE(PaymentLimits::TryGetCountryBounds("BD", minDeposit, minWithdraw, maxWithdraw));
    EXPECT_EQ(minDeposit, 0);
    EXPECT_EQ(minWithdraw, 0);
    EXPECT_EQ(maxWithdraw, 20000);

    // The gateway's fee is kept to its precision; a code outside the list is ignored.
    double fee = 0;
    ASSERT_TRUE(PaymentLimits::TryGetWithdrawalFeePercent("BD", "BKASH_B", fee));
    EXPECT_DOUBLE_EQ(fee, 2.5);
    ASSERT_TRUE(PaymentLimits::TryGetWithdrawalFeePercent("BD", "nagad_b", fee));
    EXPECT_DOUBLE_EQ(fee, 3.5);
    EXPECT_FALSE(PaymentLimits::TryGetWithdrawalFeePercent("BD", "upay", fee));

    // A reply without country limits keeps the stored ones.
    Store("BD", R"({"withdrawal_systems":"bkash_b"})", {});
    ASSERT_TRUE(PaymentLimits::TryGetCountryBounds("BD", minDeposit, minWithdraw, maxWithdraw));
    EXPECT_EQ(maxWithdraw, 20000);
    // A text in place of the list empties it; no key keeps it.
    std::vector<std::string> methods = {"x"};
    // True with an empty list means the country's list is known and has nothing in it. A country
    // that was never stored, such as NP below, returns false instead.
    ASSERT_TRUE(PaymentLimits::TryGetWithdrawMethods("BD", methods));
    EXPECT_TRUE(methods.empty());
    Store("PK", R"({"withdrawal_systems":["easypaisa","","jazzcash_l"]})", {});
    // This reply has no withdrawal_systems key, so the two codes stored just before must survive
    // it. The blank code in that earlier list was dropped.
    Store("PK", R"({"payment_systems":["easypaisa"]})", {});
    ASSERT_TRUE(PaymentLimits::TryGetWithdrawMethods("pk", methods));
    EXPECT_EQ(methods, (std::vector<std::string>{"easypaisa", "jazzcash_l"}));
    EXPECT_FALSE(PaymentLimits::TryGetWithdrawMethods("NP", methods));
}

// The first two loads fail, on success false and on unreadable text, and neither marks the country
// as fetched, so the third load asks again and succeeds. The fourth is answered from the cache:
// its callback still gets true, but the request count stays at 3.
TEST_F(PaymentLimitsTest, ACountryLoadsOnceAndAFailedLoadAsksAgain) {
    int asked = 0;
    std::vector<std::string> bodies = {R"({"success":false})", "not json",
                                       R"({"success":true,"withdrawal_systems":["imps"],
                                           "limits":{"withdrawal":{"imps":{"min":200,"max":20000}}}})"};
    h.http().Route("GET", "api/payment-options", [&](const engine::http::Request& r) {
        EXPECT_NE(r.url.find("country=IN"), std::string::npos) << r.url;
        EXPECT_GT(r.timeoutSeconds, 0);
        // The index stops at the last body, so an unexpected fourth request gets a valid reply and
        // is caught by the count instead of reading past the end.
        return Reply::Ok(bodies[static_cast<size_t>(std::min(asked++, 2))]);
    });
    auto* caller = engine::GameObject::Create("screen")->AddComponent<Caller>();
    std::vector<bool> results;
    auto load = [&](const char* country) {
        // The callback must run exactly once per load, cached or not, because the results are
        // compared as a list of four.
        caller->StartCoroutine(PaymentLimits::EnsureForCountry(country, PaymentLimits::AllKnownMethods(),
                                                               [&](bool ok) { results.push_back(ok); }));
        h.RunFor(0.2);
    };
    load("IN");
    load("in");
    load("");  // the empty code loads India
    load(" in ");
    EXPECT_EQ(results, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(asked, 3);
    int min = 0, max = 0;
    EXPECT_TRUE(PaymentLimits::TryGetWithdraw("IN", "imps", min, max));
    EXPECT_EQ(max, 20000);
    EXPECT_TRUE(PaymentLimits::IsFetched("in"));
}

}  // namespace
}  // namespace orvistar
