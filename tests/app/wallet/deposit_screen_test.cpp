// The deposit screen: the deposit country, the methods a country offers and
// their order and names, and the amount checks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/wallet/payment_limits.h"
#include "tests/app/wallet/deposit_fixture.h"

namespace orvistar::testing_deposit {
namespace {

using engine::Prefs;

// Copies the codes in the order the manager stored them, so comparing the result with an expected
// list checks the sorting as well as the membership.
std::vector<std::string> Codes(const VantrixDepositManager& m) {
    std::vector<std::string> out;
    for (const auto& o : m.availablePaymentMethods) out.push_back(o.systemCode);
    return out;
}

// Null entries in paymentMethodRows are skipped, so the result names just the rows that still
// exist, in list order. An empty result therefore means no live row, even if the vector itself
// still has entries.
std::vector<std::string> RowNames(const VantrixDepositManager& m) {
    std::vector<std::string> out;
    for (const auto& r : m.paymentMethodRows)
        if (r) out.push_back(r->name());
    return out;
}

using DepositScreen = DepositFixture;

// A stored value wins over defaultCountryCode and is trimmed and upper-cased first: " in " becomes
// "IN". The default counts only when no key is stored, and "IN" is used when the default is blank
// too. A stored "NP" gives an empty code although the default is "IN", so a country without
// deposits is not turned into India.
TEST_F(DepositScreen, TheDepositCountryComesFromTheStoredKeysAndOnlyTheThreeDepositCountriesPay) {
    struct Case {
        const char* key;
        const char* value;
        const char* defaultCode;
        const char* expected;
    } cases[] = {
        {"country_code", " in ", "IN", "IN"}, {"CountryCode", "bd", "IN", "BD"}, {"COUNTRY_CODE", "pk", "IN", "PK"},
        {nullptr, nullptr, "", "IN"},         {nullptr, nullptr, "bd", "BD"},    {"country_code", "NP", "IN", ""},
        {"country_code", "MY", "IN", ""},
    };
    Open("", Options(R"("upi_p2p")"));
    for (const auto& c : cases) {
        // All three spellings are removed before each case, because a key left by the case before
        // could answer in place of the one under test.
        for (const char* key : {"country_code", "COUNTRY_CODE", "CountryCode"}) Prefs::DeleteKey(key);
        if (c.key) Prefs::SetString(c.key, c.value);
        m->defaultCountryCode = c.defaultCode;
        // The rows without a key have a null value, so the failure message prints "(none)" for
        // them instead of streaming a null pointer.
        EXPECT_EQ(m->GetAuthoritativeCountryCode(), c.expected) << (c.value ? c.value : "(none)");
    }
}

// The refusal has to come before the options request, which is why the GET count must be zero and
// not just the method list empty. The second half types a plausible amount and presses pay, to
// show that the payment request is held back as well.
TEST_F(DepositScreen, ACountryOutsideTheDepositCountriesIsToldSoAndNothingIsAsked) {
    Open("NP", Options(R"("khalti")"));
    EXPECT_EQ(Requests("GET", "/api/payment-options"), 0);
    EXPECT_TRUE(m->availablePaymentMethods.empty());
    EXPECT_EQ(MethodError(), VantrixDepositManager::CountryUnsupportedText);
    Amount("500");
    m->PayNow();
    // Gives a payment request time to go out; without the wait the zero count below could pass too
    // early.
    h.RunFor(0.5);
    EXPECT_EQ(Requests("POST", "/api/payments/request"), 0);
}

// In the India case five entries become three: "UPI_P2P" and "upi_p2p" merge into one, the blank
// entry is dropped, and upi_p2p moves ahead of imps. Methods with a fixed place come first and the
// others follow alphabetically, so "zeta","Alpha" ends as Alpha, zeta. Codes such as "Easypaisa"
// come back in lower case, while "Alpha" keeps its capital.
TEST_F(DepositScreen, MethodsAreFilteredOrderedAndNamedPerCountry) {
    struct Case {
        const char* country;
        const char* systems;
        std::vector<std::string> codes;
        std::vector<std::string> names;
    } cases[] = {
        {"IN",
         R"("imps","UPI_P2P","upi_p2p","  ","imps_top")",
         {"upi_p2p", "imps", "imps_top"},
         {"PayTM / PhonePe / UPI (P2P)", "IMPS (P2P)", "Imps Top"}},
        {"BD",
         R"("zeta","nagad_b","Alpha","bkash_b")",
         {"bkash_b", "nagad_b", "Alpha", "zeta"},
         {"bKash B", "Nagad B", "Alpha", "Zeta"}},
        {"PK",
         R"("jazzcash_l","Easypaisa","upi_fast_qr")",
         {"easypaisa", "jazzcash_l", "upi_fast_qr"},
         {"Easypaisa", "JazzCash", "UPI Fast QR"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country);
        Prefs::SetString("country_code", c.country);
        h.http().Route("GET", "/api/payment-options", Reply::Ok(Options(c.systems)));
        // The first pass opens the screen; later passes reload the same manager, so they also show
        // that the rows and dropdown entries of the previous country are replaced and not added
        // to.
        if (!m) {
            Open(c.country, Options(c.systems));
        } else {
            m->availablePaymentMethods.clear();
            m->LoadPaymentOptions();
            h.RunFor(0.2);
        }
        EXPECT_EQ(Codes(*m), c.codes);
        std::vector<std::string> names;
        for (const auto& o : m->availablePaymentMethods) names.push_back(o.displayName);
        EXPECT_EQ(names, c.names);
        auto* dropdown = m->paymentMethodDropdown.get();
        // The dropdown holds one entry more than there are methods, because entry 0 is the prompt:
        // three codes make four options. The check is fatal since options[0] is read next.
        ASSERT_EQ(dropdown->options.size(), c.codes.size() + 1);
        EXPECT_EQ(dropdown->options[0].text, VantrixDepositManager::SelectMethodText);
        std::vector<std::string> rows;
        for (const auto& code : c.codes) rows.push_back("Method_" + code);
        EXPECT_EQ(RowNames(*m), rows);
        // With several methods on offer the player has to choose; only a single method is selected
        // by the load itself.
        EXPECT_TRUE(m->selectedPaymentSystem.empty());
    }
}

// Two kinds of failure are told apart. No connection or a 500 status gives LoadFailedText, while a
// 200 reply that yields no usable method gives NoMethodsText, whether it is unreadable, marked
// unsuccessful or holds only blanks. With success false the listed "imps" is ignored.
TEST_F(DepositScreen, FailedOrEmptyOptionsLeaveNoRowAndSayWhy) {
    struct Case {
        Reply reply;
        std::string_view message;
    } cases[] = {
        {Reply::ConnectionFailure(), VantrixDepositManager::LoadFailedText},
        {Reply::Status(500, "{}"), VantrixDepositManager::LoadFailedText},
        {Reply::Ok("not json"), VantrixDepositManager::NoMethodsText},
        {Reply::Ok(R"({"success":false,"payment_systems":["imps"]})"), VantrixDepositManager::NoMethodsText},
        {Reply::Ok(R"({"success":true,"payment_systems":[]})"), VantrixDepositManager::NoMethodsText},
        {Reply::Ok(R"({"success":true,"payment_systems":[" ",""]})"), VantrixDepositManager::NoMethodsText},
    };
    // Starts from a working screen with one method, so the first failing reply has a row and a
    // dropdown entry to take away.
    Open("IN", Options(R"("imps")"));
    for (const auto& c : cases) {
        h.http().Route("GET", "/api/payment-options", c.reply);
        // The list is emptied by hand, so the check on it below shows that the reply added
        // nothing. The rows and dropdown entries are left alone, and their checks show that the
        // load clears them.
        m->availablePaymentMethods.clear();
        m->LoadPaymentOptions();
        h.RunFor(0.2);
        EXPECT_EQ(MethodError(), c.message);
        EXPECT_TRUE(m->availablePaymentMethods.empty());
        EXPECT_TRUE(RowNames(*m).empty());
        // The loading flag has to drop on failure as well as on success.
        EXPECT_FALSE(m->isLoadingPaymentMethods);
        // The one option left is the prompt.
        EXPECT_EQ(m->paymentMethodDropdown->options.size(), 1u);
    }
}

// A list of one needs no choice, so the load selects it. A refused selection then keeps the
// earlier method and only sets the error text.
TEST_F(DepositScreen, OneMethodIsSelectedAtOnceAndOnlyOfferedMethodsAreSelectable) {
    Open("IN", Options(R"("imps")"));
    EXPECT_EQ(m->selectedPaymentSystem, "imps");
    // India does not offer UPay: the fixed button selects nothing.
    m->SelectUpay();
    EXPECT_EQ(m->selectedPaymentSystem, "imps");
    EXPECT_EQ(MethodError(), VantrixDepositManager::MethodNotOfferedText);
}

// Amounts are compared with their fraction: 299.99 is below 300 and 50000.01 is above 50000,
// though both would pass if rounded to whole numbers. With a method range of 500 to 100000 and a
// country minimum of 1000, the higher minimum wins, so 999 fails and 30000 passes. For Easypaisa
// 20000 passes although max_withdraw is 9000.
TEST_F(DepositScreen, AmountChecksPerCountry) {
    struct Case {
        const char* country;
        const char* method;
        const char* limits;  // the options reply's extra keys, or ""
        const char* amount;
        // An empty amount is invalid either way, but the message appears only when this is true,
        // so the field shows no error before the player tries to pay.
        bool onPay;
        bool ok;
        std::string error;
    } cases[] = {
        // Nothing cached: India 300..50000, elsewhere 400..25000 (300 for UPay).
        {"IN", "imps", "", "300", true, true, ""},
        {"IN", "imps", "", "299.99", true, false, "Minimum amount for IMPS (P2P) is 300"},
        {"IN", "imps", "", "300.50", true, true, ""},
        {"IN", "imps", "", "50000", true, true, ""},
        {"IN", "imps", "", "50000.01", true, false, "Maximum amount is 50000"},
        {"IN", "imps", "", "1,000", true, true, ""},
        {"IN", "imps", "", "1,00", true, false, "Enter valid amount"},
        {"IN", "imps", "", "12.345", true, false, "Enter valid amount"},
        {"IN", "imps", "", "", true, false, "Please enter amount"},
        {"IN", "imps", "", "", false, false, ""},
        {"IN", "imps", "", "0", true, false, "Enter valid amount"},
        {"IN", "imps", "", "-5", true, false, "Enter valid amount"},
        {"IN", "imps", "", "abc", true, false, "Enter valid amount"},
        {"BD", "bkash_b", "", "399", true, false, "Minimum amount for bKash B is 400"},
        {"BD", "bkash_b", "", "25001", true, false, "Maximum amount is 25000"},
        {"BD", "upay", "", "300", true, true, ""},
        // Method bounds with a country minimum: the maximum is the method's,
        // never the withdrawal limit.
        {"IN", "imps",
         R"("limits":{"deposit":{"imps":{"min":500,"max":100000}}},"country_limits":{"min_deposit":1000,"max_withdraw":25000})",
         "999", true, false, "Minimum amount for IMPS (P2P) is 1000"},
        {"IN", "imps",
         R"("limits":{"deposit":{"imps":{"min":500,"max":100000}}},"country_limits":{"min_deposit":1000,"max_withdraw":25000})",
         "30000", true, true, ""},
        {"IN", "imps",
         R"("limits":{"deposit":{"imps":{"min":500,"max":100000}}},"country_limits":{"min_deposit":1000,"max_withdraw":25000})",
         "100001", true, false, "Maximum amount is 100000"},
        // Country minimum only.
        {"PK", "easypaisa", R"("country_limits":{"min_deposit":700,"max_withdraw":9000})", "600", true, false,
         "Minimum amount for Easypaisa is 700"},
        {"PK", "easypaisa", R"("country_limits":{"min_deposit":700,"max_withdraw":9000})", "20000", true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.country) + " " + c.method + " '" + c.amount + "'");
        // Each case builds its own harness, canvas and screen, so typed text, the selection and
        // the error of one case do not carry into the next.
        testsupport::Harness device;
        device.On([&] {
            Prefs::SetString("country_code", c.country);
            // The country and the reply must be in place before the panel opens, since opening it
            // starts the load. The extra method "other" keeps the list longer than one, so the
            // selection comes from SelectPaymentMethod below and not from the load.
            device.http().Route("GET", "/api/payment-options",
                                Reply::Ok(Options("\"" + std::string(c.method) + "\",\"other\"", c.limits)));
            auto [canvas, page] = kit::MakePortraitPage();
            auto* manager = BuildDepositScreen(page, page).manager;
            manager->OpenDepositPanel();
            // Lets the reply arrive first; a method that is not yet offered could not be selected.
            device.RunFor(0.2);
            manager->SelectPaymentMethod(c.method);
            manager->amountInput->SetText(c.amount);
            EXPECT_EQ(manager->ValidateAmountForSelectedMethod(c.onPay), c.ok);
            EXPECT_EQ(manager->amountErrorText->text(), c.error);
        });
    }
}

// Text that is no amount counts as zero, so "abc" plus 500 gives 500. The result is written as a
// whole number: 99.5 plus 100 is 199.5 and shows as 200. Adding 0 leaves 250 as it was.
TEST_F(DepositScreen, QuickAmountsAddUpAndClearEmpties) {
    Open("IN", Options(R"("imps","upi_p2p")"));
    struct Case {
        const char* before;
        int add;
        const char* after;
    } cases[] = {{"250", 500, "750"}, {"abc", 500, "500"}, {"", 300, "300"}, {"250", 0, "250"}, {"99.5", 100, "200"}};
    for (const auto& c : cases) {
        Amount(c.before);
        m->AddQuickAmount(c.add);
        EXPECT_EQ(m->amountInput->text(), c.after) << c.before << " + " << c.add;
    }
    m->ClearAmount();
    EXPECT_EQ(m->amountInput->text(), "");
}

// Fallback names split the code at underscores, hyphens and spaces and capitalise each word, with
// upi, qr and api written fully in capitals. DisplayNameFor trims and ignores case before it looks
// up a known name.
TEST(DepositNames, FallbackNamesAndParsedAmounts) {
    struct Name {
        const char* code;
        const char* name;
    } names[] = {{"upi_fast_qr", "UPI Fast QR"},   {"imps_top", "Imps Top"},
                 {"phonepe_fast", "Phonepe Fast"}, {"upi_a", "UPI A"},
                 {"x-api qr", "X API QR"},         {"", ""}};
    for (const auto& n : names) EXPECT_EQ(VantrixDepositManager::FormatFallbackDisplayName(n.code), n.name);
    EXPECT_EQ(VantrixDepositManager::DisplayNameFor(" BKASH_B "), "bKash B");
    // An empty value means the text was refused. Commas must separate groups of three digits, so
    // "1,250.5" becomes "1250.5" but "1,2345" fails. A decimal point needs a digit before it and
    // one or two after it. Leading zeros go, and the thirteen-digit number is too long.
    struct Amount {
        const char* text;
        const char* value;
    } amounts[] = {{" 500 ", "500"}, {"1,250.5", "1250.5"}, {"12,345,678", "12345678"},
                   {"007", "7"},     {"1,2345", ""},        {"1.", ""},
                   {".5", ""},       {"1e3", ""},           {"5 00", ""},
                   {"1.234", ""},    {"9999999999999", ""}};
    for (const auto& a : amounts) EXPECT_EQ(VantrixDepositManager::ParseAmount(a.text), a.value) << a.text;
}

}  // namespace
}  // namespace orvistar::testing_deposit
