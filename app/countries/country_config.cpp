/*
 * Answers country questions from two constant tables, one of country rows and one that maps
 * time-zone ids to their codes. Region detection reads three device probes, then tests their
 * results in a fixed order through a predicate, so the narrow and the wide detection share one
 * path and differ only in which codes they accept. Phone text goes through a single normaliser,
 * and the E.164 form is built on its output. Apart from the rows, built on first use, no state is
 * kept between calls.
 */
#include "app/countries/country_config.h"

#include <utility>
#include <vector>

#include "engine/core/strings.h"
#include "platform/device_facts.h"

namespace orvistar {

namespace {

// The function-local static is built on the first call and kept from then on, so the pointers that
// Get returns and the span from Supported stay usable after the call.
const std::vector<Country>& SupportedRows() {
    static const std::vector<Country> rows = {
        {"IN", "India", "+91", "INR", 10, 10, 300},    {"BD", "Bangladesh", "+880", "BDT", 10, 10, 300},
        {"PK", "Pakistan", "+92", "PKR", 10, 10, 400}, {"NP", "Nepal", "+977", "NPR", 10, 10, 400},
        {"LK", "Sri Lanka", "+94", "LKR", 9, 9, 400},  {"MU", "Mauritius", "+230", "MUR", 7, 7, 400},
        {"MY", "Malaysia", "+60", "MYR", 9, 10, 400},  {"KE", "Kenya", "+254", "KES", 9, 9, 400},
        {"JM", "Jamaica", "+1", "JMD", 10, 10, 400},
    };
    return rows;
}

// IANA ids first, then Windows-style ids.
constexpr std::pair<std::string_view, std::string_view> kTimezones[] = {
    {"Asia/Kolkata", "IN"},
    {"Asia/Calcutta", "IN"},
    {"Asia/Dhaka", "BD"},
    {"Asia/Dacca", "BD"},
    {"Asia/Karachi", "PK"},
    {"Asia/Kathmandu", "NP"},
    {"Asia/Katmandu", "NP"},
    {"Asia/Colombo", "LK"},
    {"Indian/Mauritius", "MU"},
    {"Asia/Kuala_Lumpur", "MY"},
    {"Asia/Kuching", "MY"},
    {"Africa/Nairobi", "KE"},
    {"America/Jamaica", "JM"},
    {"India Standard Time", "IN"},
    {"Bangladesh Standard Time", "BD"},
    {"Pakistan Standard Time", "PK"},
    {"Nepal Standard Time", "NP"},
    {"Sri Lanka Standard Time", "LK"},
    {"Mauritius Standard Time", "MU"},
    {"Malay Peninsula Standard Time", "MY"},
    {"E. Africa Standard Time", "KE"},
};

using engine::EqualsIgnoreCase;
using engine::Trim;

std::string Upper(std::string_view text) { return engine::ToUpper(text); }

// The region subtag of a language tag: "en-IN" -> "IN", "zh-Hant-TW" -> "TW".
std::string RegionOfTag(std::string_view tag) {
    // The search starts behind the first separator, so the language part is never taken for a
    // region. Parts of another length are passed over: "Hant" is skipped, and a tag such as
    // "es-419" ends with an empty result.
    size_t start = tag.find_first_of("-_");
    while (start != std::string_view::npos) {
        const size_t end = tag.find_first_of("-_", start + 1);
        // The last part has no closing separator, so npos is passed as the length and takes the
        // rest of the tag. The same npos then ends the loop.
        std::string_view part = tag.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        if (part.size() == 2) return std::string(part);
        start = end;
    }
    return {};
}

using Acceptor = bool (*)(std::string_view);

// All three probes run before the first test, so the result carries each raw value even when the
// SIM already decides.
CountryConfig::RegionDetection Detect(Acceptor accepts) {
    CountryConfig::RegionDetection out;
    out.simIso = CountryConfig::GetSimCountryIso();
    out.tzId = CountryConfig::GetDeviceTimezoneId();
    out.localeIso = CountryConfig::GetLocaleCountryIso();

    // An empty probe needs no test of its own here, because both predicates look the code up and a
    // blank code finds no row.
    if (accepts(out.simIso)) {
        out.iso = Upper(out.simIso);
        out.source = "sim";
        return out;
    }
    // The map leads only to supported countries, so the wide detection gains nothing from other
    // zones: with "Europe/Paris" it moves on to the locale. The id is trimmed here because
    // TimezoneCountry compares it as passed.
    if (std::string mapped = CountryConfig::TimezoneCountry(Trim(out.tzId)); !mapped.empty() && accepts(mapped)) {
        out.iso = Upper(mapped);
        out.source = "timezone";
        return out;
    }
    if (accepts(out.localeIso)) {
        out.iso = Upper(out.localeIso);
        out.source = "locale";
        return out;
    }
    out.iso = "IN";
    out.source = "default";
    return out;
}

}  // namespace

std::span<const Country> CountryConfig::Supported() { return SupportedRows(); }

const Country* CountryConfig::Get(std::string_view iso) {
    const std::string_view key = Trim(iso);
    if (key.empty()) return nullptr;
    for (const Country& c : SupportedRows())
        if (EqualsIgnoreCase(c.iso, key)) return &c;
    return nullptr;
}

// The supported rows are asked first, so such a country is judged by its own phone bounds even
// where the catalog lists the same code.
const Country* CountryConfig::GetAny(std::string_view iso) {
    if (const Country* c = Get(iso)) return c;
    return CountryCatalog::Get(iso);
}

std::string CountryConfig::TimezoneCountry(std::string_view tzId) {
    if (tzId.empty()) return {};
    for (const auto& [id, iso] : kTimezones)
        if (EqualsIgnoreCase(id, tzId)) return std::string(iso);
    return {};
}

CountryConfig::RegionDetection CountryConfig::DetectAnyRegion() {
    return Detect([](std::string_view iso) { return GetAny(iso) != nullptr; });
}

CountryConfig::RegionDetection CountryConfig::DetectRegion() {
    return Detect([](std::string_view iso) { return IsSupported(iso); });
}

// With dial code "+91", "0091 98765-43210" becomes "00919876543210", then "+919876543210", then
// "9876543210". Without "+" or "00" the dial code's digits stay, since a national number may begin
// with them.
std::string CountryConfig::NormalizePhone(std::string_view raw, std::string_view dialCode) {
    if (raw.empty()) return {};
    std::string text;
    for (char c : Trim(raw))
        if (c != ' ' && c != '-' && c != '(' && c != ')') text += c;
    if (text.starts_with("00")) text.replace(0, 2, "+");
    if (text.starts_with("+")) {
        text.erase(0, 1);
        std::string_view code = Trim(dialCode);
        while (code.starts_with("+")) code.remove_prefix(1);
        if (!code.empty() && text.starts_with(code)) text.erase(0, code.size());
    }
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    // The last digit is kept, so "000" gives "0". The size test also keeps the loop from indexing
    // an empty string.
    size_t zeros = 0;
    while (digits.size() - zeros > 1 && digits[zeros] == '0') ++zeros;
    return digits.substr(zeros);
}

// A number typed nationally and one typed with its code meet in the same result: "09876543210" and
// "+919876543210" both give "+919876543210" for "+91".
std::string CountryConfig::ToE164(std::string_view nationalOrRaw, std::string_view dialCode) {
    const std::string digits = NormalizePhone(nationalOrRaw, dialCode);
    if (digits.empty()) return {};
    std::string prefix(Trim(dialCode));
    if (!prefix.starts_with("+")) prefix.insert(0, "+");
    return prefix + digits;
}

bool CountryConfig::IsValidPhoneLength(std::string_view iso, std::string_view nationalDigits) {
    return IsValidPhoneLength(GetAny(iso), nationalDigits);
}

bool CountryConfig::IsValidPhoneLength(const Country* c, std::string_view nationalDigits) {
    if (!c || nationalDigits.empty()) return false;
    // Both bounds are inclusive: for Malaysia 9 and 10 digits pass, 8 and 11 fail. A null country,
    // as an unknown code gives, has already been refused.
    const auto length = static_cast<int64_t>(nationalDigits.size());
    return c->minPhoneDigits <= length && length <= c->maxPhoneDigits;
}

std::string CountryConfig::GetSimCountryIso() {
    auto& facts = platform::CurrentDeviceFacts();
    std::string iso = facts.SimCountryIso();
    // The network's country stands in for a missing SIM country, so a detection marked "sim" may
    // rest on the network.
    if (iso.empty()) iso = facts.NetworkCountryIso();
    return Upper(Trim(iso));
}

std::string CountryConfig::GetDeviceTimezoneId() { return platform::CurrentDeviceFacts().TimeZoneId(); }

std::string CountryConfig::GetLocaleCountryIso() {
    auto& facts = platform::CurrentDeviceFacts();
    if (std::string country = Upper(Trim(facts.DefaultLocaleCountry())); !country.empty()) return country;
    // The locale name is used only when it holds a hyphen; otherwise the device's current region
    // is asked. A hyphenated name without a two-character part leaves the probe empty.
    const std::string name = facts.CurrentLocaleName();
    const std::string region =
        name.empty() || name.find('-') == std::string::npos ? facts.CurrentRegion() : RegionOfTag(name);
    return Upper(Trim(region));
}

}  // namespace orvistar
