// The country tables, region detection and phone normalisation, as the
// phone sign-in and the wallet rely on them.
#include "app/countries/country_config.h"

#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/device_facts.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

// Equal counts of rows and of distinct codes are what rule out a repeated country. The three
// checks in the loop hold for each row, so a new row needs the deposit minimum of 300, ordered
// phone bounds and a dial code written with its plus.
TEST(CountryCatalog, HoldsEveryCountryOnceInNameOrder) {
    auto all = CountryCatalog::All();
    ASSERT_EQ(all.size(), 198u);
    std::set<std::string> codes;
    for (size_t i = 0; i < all.size(); ++i) {
        // The set drops repeats, so 198 codes from 198 rows means that no code occurs twice.
        codes.insert(all[i].iso);
        EXPECT_EQ(all[i].defaultDepositMin, 300) << all[i].iso;
        EXPECT_LE(all[i].minPhoneDigits, all[i].maxPhoneDigits) << all[i].iso;
        EXPECT_TRUE(all[i].dialCode.starts_with("+")) << all[i].iso;
    }
    EXPECT_EQ(codes.size(), 198u);
    EXPECT_EQ(all.front().name, "Afghanistan");
    EXPECT_EQ(all.back().name, "Zimbabwe");
    const Country* at = CountryCatalog::Get("at");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->name, "Austria");
    EXPECT_EQ(at->minPhoneDigits, 10);
    EXPECT_EQ(at->maxPhoneDigits, 13);
}

// The lookup trims blanks and ignores case before it compares. A code that is blank after
// trimming, or that is not listed, gives null, so callers must check the result before using it.
TEST(CountryCatalog, LooksUpByTrimmedCodeInAnyCase) {
    const Country* india = CountryCatalog::Get(" in ");
    ASSERT_NE(india, nullptr);
    // This compares addresses, not contents: both spellings must lead to the very same row.
    EXPECT_EQ(india, CountryCatalog::Get("IN"));
    EXPECT_NE(india, CountryConfig::Get(" in "));  // the supported row is a row of its own
    EXPECT_EQ(CountryConfig::Get(" in ")->iso, "IN");
    EXPECT_EQ(CountryCatalog::Get("   "), nullptr);
    EXPECT_EQ(CountryCatalog::Get(""), nullptr);
    EXPECT_EQ(CountryCatalog::Get("XX"), nullptr);
}

// Get searches the nine supported rows alone, while GetAny goes on to the catalog when none of
// them matches. France shows the difference, with null from the first and a row from the second.
TEST(CountryConfig, SupportsNineCountriesAndFallsBackToTheCatalog) {
    EXPECT_EQ(CountryConfig::Supported().size(), 9u);
    EXPECT_EQ(CountryConfig::Get("FR"), nullptr);
    ASSERT_NE(CountryConfig::GetAny("fr"), nullptr);
    EXPECT_EQ(CountryConfig::GetAny("fr")->name, "France");
    // Where a country has both kinds of row, the supported one must win, because its phone bounds
    // can be narrower than the catalog's, as they are for Mauritius.
    EXPECT_EQ(CountryConfig::GetAny("mu"), CountryConfig::Get("MU"));
    EXPECT_EQ(CountryConfig::GetAny(""), nullptr);
    EXPECT_EQ(CountryConfig::GetAny(" "), nullptr);
    const Country* jm = CountryConfig::Get("jm");
    ASSERT_NE(jm, nullptr);
    EXPECT_EQ(jm->dialCode, "+1");
    EXPECT_EQ(jm->currency, "JMD");
    // Zone names match in any case, and both IANA and Windows names are known. A zone outside the
    // map gives an empty string, not a default country, so that detection can go on to its next
    // source.
    EXPECT_EQ(CountryConfig::TimezoneCountry("asia/calcutta"), "IN");
    EXPECT_EQ(CountryConfig::TimezoneCountry("E. Africa Standard Time"), "KE");
    EXPECT_EQ(CountryConfig::TimezoneCountry("Europe/Paris"), "");
}

// Several dial codes can fit the start of one number, and the longest must win. "+12684601234"
// begins with both +1 and +1268, and the longer gives AG; "+12025550123" fits +1 alone and gives
// CA. A number without its plus matches nothing, even if its digits would.
TEST(CountryCatalog, FindsTheLongestDialCodePrefix) {
    struct Case {
        const char* what;
        const char* number;
        const char* iso;  // "" for none
    } cases[] = {
        {"+1 without a listed area code", "+12025550123", "CA"},
        {"+1 876 (Jamaica has no area code row)", "+18765550123", "CA"},
        {"+1 268 area code", "+12684601234", "AG"},
        {"+7 shared", "+74951234567", "KZ"},
        {"+880 beats +88x shorter codes", "+8801712345678", "BD"},
        {"no leading plus", "12025550123", ""},
        {"blank", "  ", ""},
    };
    for (const auto& c : cases) {
        const Country* found = CountryCatalog::FindByE164Prefix(c.number);
        // No match comes back as null, which is turned into an empty string here so that it can be
        // compared with the table's "" entries.
        EXPECT_EQ(found ? found->iso : std::string(), c.iso) << c.what;
    }
}

// The dial code is removed only after a plus or a 00, since a bare 91 may belong to the national
// number itself. "00 91 98765-43210" loses its separators, then 00, then 91, and leaves
// 9876543210. Leading zeros go too, but "000" still yields "0", whereas input without a digit
// yields an empty string. A different country's code stays in the result, where the length check
// can catch it.
TEST(CountryConfig, NormalizesTypedNumbersToNationalDigits) {
    const std::string n = "9876543210";
    struct Case {
        const char* what;
        std::string raw;
        const char* dial;
        std::string want;
    } cases[] = {
        {"00 and code with a blank and a dash", "00 91 98765-43210", "+91", n},
        {"plus and code with parentheses", "+91 (98765) 43210", "+91", n},
        {"one leading zero", "0" + n, "+91", n},
        {"several leading zeros", "000" + n, "+91", n},
        {"code without plus or 00 stays", "91" + n, "+91", "91" + n},
        {"000 keeps one zero", "000", "+91", "0"},
        {"lone plus", "+", "+91", ""},
        {"empty", "", "+91", ""},
        {"letters and dots dropped", " 98.765.abc43210 ", "+91", n},
        {"other country's code after plus is kept", "+44 7911 123456", "+91", "447911123456"},
        {"dial code given without plus", "+919876543210", "91", n},
        {"dial code with blanks", "+919876543210", " +91 ", n},
        {"empty dial code keeps every digit", "+919876543210", "", "919876543210"},
        {"Jamaica shares +1", "+1 (876) 555-0123", "+1", "8765550123"},
        {"Jamaica typed with 00", "001-876-555-0123", "+1", "8765550123"},
    };
    for (const auto& c : cases) EXPECT_EQ(CountryConfig::NormalizePhone(c.raw, c.dial), c.want) << c.what;
}

// The number is normalised first and the dial code put in front afterwards, so an international
// number does not get its code twice. "08765550123" with +1 loses its zero and becomes
// +18765550123. Without digits the result is empty, never a bare "+91"; without a dial code it is
// a plus and the digits.
TEST(CountryConfig, WritesE164FromNationalOrRawNumbers) {
    struct Case {
        const char* what;
        const char* raw;
        const char* dial;
        const char* want;
    } cases[] = {
        {"blank inside, dial code without plus", "98765 43210", "91", "+919876543210"},
        {"already international", "+91 98765 43210", "+91", "+919876543210"},
        {"no digits", "abc", "+91", ""},
        {"empty dial code", "9876543210", "", "+9876543210"},
        {"dial code with blanks", "9876543210", " +880 ", "+8809876543210"},
        {"leading zero of a national number", "08765550123", "+1", "+18765550123"},
    };
    for (const auto& c : cases) EXPECT_EQ(CountryConfig::ToE164(c.raw, c.dial), c.want) << c.what;
}

// The bounds come from the supported row if there is one, and from the catalog otherwise. Eight
// digits therefore fail for Mauritius although its catalog row allows them. The check counts
// characters, not digits: "98765 4321" has nine digits and a blank, which makes ten and passes for
// India, so callers must normalise first.
TEST(CountryConfig, ChecksPhoneLengthAgainstTheCountryBounds) {
    struct Case {
        const char* what;
        const char* iso;
        const char* digits;
        bool valid;
    } cases[] = {
        {"India ten", "IN", "9876543210", true},
        {"India twelve (code kept)", "IN", "919876543210", false},
        {"Mauritius seven", "MU", "5251234", true},
        {"Mauritius seven, lower-case code", "mu", "5251234", true},
        {"Mauritius eight (catalog allows, supported row does not)", "MU", "52512345", false},
        {"Malaysia nine and ten", "MY", "123456789", true},
        {"Malaysia eleven", "MY", "12345678901", false},
        {"catalog country", "AT", "1234567890123", true},
        {"unknown code", "XX", "1234567", false},
        {"empty digits", "IN", "", false},
        {"not normalised: blanks count", "IN", "98765 4321", true},
    };
    for (const auto& c : cases) EXPECT_EQ(CountryConfig::IsValidPhoneLength(c.iso, c.digits), c.valid) << c.what;
    // The cast gives the null the type of a country pointer, so the call goes to the overload that
    // takes a row. A missing row makes any number invalid.
    EXPECT_FALSE(CountryConfig::IsValidPhoneLength(static_cast<const Country*>(nullptr), "9876543210"));
}

// Each test gets device facts of its own that it can change while it runs. SetDeviceFacts takes
// over the object and the fixture keeps a plain pointer to it, so the pointer is good only while
// those facts stay installed.
class RegionDetection : public ::testing::Test {
protected:
    platform::FixedDeviceFacts& Facts() { return *facts_; }

    void SetUp() override {
        auto facts = std::make_unique<platform::FixedDeviceFacts>();
        // The pointer must be taken before the move, which leaves the unique_ptr empty.
        facts_ = facts.get();
        platform::SetDeviceFacts(std::move(facts));
    }

    testsupport::Harness h_;
    platform::FixedDeviceFacts* facts_ = nullptr;
};

// The sources are tried in order, and one that names no listed country is passed over instead of
// ending the search: SIM "zz" leads on to the time zone. A country from the mobile network is also
// reported as "sim". A locale name gives its last part, so "zh-Hant-TW" means TW, and the
// platform's region helps out when the name has no dash.
TEST_F(RegionDetection, TakesSimThenTimeZoneThenLocaleThenIndia) {
    struct Case {
        const char* what;
        const char* sim;
        const char* network;
        const char* tz;
        const char* localeName;
        const char* region;
        const char* iso;
        const char* source;
    } cases[] = {
        {"sim", " us ", "", "Asia/Kolkata", "en-GB", "GB", "US", "sim"},
        {"network when the SIM gives none", "", "ke", "Asia/Kolkata", "", "", "KE", "sim"},
        {"unknown SIM country falls through", "zz", "", " asia/calcutta ", "", "", "IN", "timezone"},
        {"time zone", "", "", "asia/calcutta", "en-GB", "GB", "IN", "timezone"},
        {"Windows time zone", "", "", "Pakistan Standard Time", "", "", "PK", "timezone"},
        {"locale tag", "", "", "Europe/London", "en-GB", "", "GB", "locale"},
        {"locale tag with script", "", "", "", "zh-Hant-TW", "", "TW", "locale"},
        {"platform region for a name without a dash", "", "", "", "en", "fr", "FR", "locale"},
        {"nothing known", "", "", "Mars/Olympus", "xx-QQ", "", "IN", "default"},
        {"no probe answers", "", "", "", "", "", "IN", "default"},
    };
    for (const auto& c : cases) {
        // One facts object serves all cases, so each of the table's five inputs is written every
        // time; otherwise an earlier answer would decide a later case.
        Facts().sim = c.sim;
        Facts().network = c.network;
        Facts().timeZone = c.tz;
        Facts().localeName = c.localeName;
        Facts().region = c.region;
        auto r = CountryConfig::DetectAnyRegion();
        EXPECT_EQ(r.iso, c.iso) << c.what;
        EXPECT_EQ(r.source, c.source) << c.what;
        // The zone is reported as the device gave it, blanks and all, even though the lookup trims
        // " asia/calcutta " to find IN.
        EXPECT_EQ(r.tzId, c.tz) << c.what;
    }
}

// The result carries what each source said, even when the SIM has already decided the region.
// Country codes are trimmed and put in upper case, but the time zone keeps its blanks.
TEST_F(RegionDetection, KeepsTheRawProbeResults) {
    Facts().sim = "us";
    Facts().timeZone = " Asia/Dhaka ";
    Facts().defaultLocaleCountry = " np ";
    auto r = CountryConfig::DetectAnyRegion();
    EXPECT_EQ(r.simIso, "US");
    EXPECT_EQ(r.tzId, " Asia/Dhaka ");
    EXPECT_EQ(r.localeIso, "NP");  // the default locale's country comes first
}

// DetectRegion accepts supported countries only. The US SIM does not end the search, and the time
// zone's LK is taken instead.
TEST_F(RegionDetection, RestrictedDetectionPassesOverUnsupportedCountries) {
    Facts().sim = "us";
    Facts().timeZone = "Asia/Colombo";
    auto r = CountryConfig::DetectRegion();
    EXPECT_EQ(r.iso, "LK");
    EXPECT_EQ(r.source, "timezone");

    // The SIM still says "us". Without a zone, the GB locale is the last candidate, and as it is
    // unsupported too, the default remains, while DetectAnyRegion still answers US from the same
    // facts.
    Facts().timeZone = "";
    Facts().localeName = "en-GB";
    EXPECT_EQ(CountryConfig::DetectRegion().source, "default");
    EXPECT_EQ(CountryConfig::DetectAnyRegion().iso, "US");
}

}  // namespace
}  // namespace orvistar
