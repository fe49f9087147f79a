/*
 * Answers lookups of countries by code and by the start of an international phone number, from a
 * table compiled into the program. The constant rows are turned into Country records once, on the
 * first call that needs them, and an index by code is laid over the same records. All, Get and
 * FindByE164Prefix each call EnsureBuilt before they touch the tables. The records then stay in
 * place for the rest of the run, so the pointers and the span handed out remain valid.
 */
#include "app/countries/country_catalog.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/strings.h"

namespace orvistar {

namespace {

// A plain form of a record made of literals, so the whole table can be constexpr; the Country
// strings are made from it later. It has no deposit field, because every record gets the same
// DefaultDepositMin.
struct Row {
    const char* iso;
    const char* name;
    // May hold more than the bare country code: "+1268" includes the area digits. The phone
    // lengths have to match that choice, so the "+1268" row allows 7 digits while the "+1" rows
    // allow 10.
    const char* dialCode;
    const char* currency;
    // Equal bounds mean one fixed length, as in 9, 9; a pair such as 10, 13 accepts every length
    // between them, ends included.
    int32_t minPhone;
    int32_t maxPhone;
};

// clang-format off
constexpr Row kRows[] = {
    {"AF", "Afghanistan", "+93", "AFN", 9, 9},
    {"AL", "Albania", "+355", "ALL", 9, 9},
    {"DZ", "Algeria", "+213", "DZD", 9, 9},
    {"AD", "Andorra", "+376", "EUR", 6, 9},
    {"AO", "Angola", "+244", "AOA", 9, 9},
    {"AG", "Antigua and Barbuda", "+1268", "XCD", 7, 7},
    {"AR", "Argentina", "+54", "ARS", 10, 11},
    {"AM", "Armenia", "+374", "AMD", 8, 8},
    {"AU", "Australia", "+61", "AUD", 9, 9},
    {"AT", "Austria", "+43", "EUR", 10, 13},
    {"AZ", "Azerbaijan", "+994", "AZN", 9, 9},
    {"BS", "Bahamas", "+1242", "BSD", 7, 7},
    {"BH", "Bahrain", "+973", "BHD", 8, 8},
    {"BD", "Bangladesh", "+880", "BDT", 10, 10},
    {"BB", "Barbados", "+1246", "BBD", 7, 7},
    {"BY", "Belarus", "+375", "BYN", 9, 9},
    {"BE", "Belgium", "+32", "EUR", 9, 9},
    {"BZ", "Belize", "+501", "BZD", 7, 7},
    {"BJ", "Benin", "+229", "XOF", 8, 8},
    {"BT", "Bhutan", "+975", "BTN", 8, 8},
    {"BO", "Bolivia", "+591", "BOB", 8, 8},
    {"BA", "Bosnia and Herzegovina", "+387", "BAM", 8, 9},
    {"BW", "Botswana", "+267", "BWP", 8, 8},
    {"BR", "Brazil", "+55", "BRL", 10, 11},
    {"BN", "Brunei", "+673", "BND", 7, 7},
    {"BG", "Bulgaria", "+359", "BGN", 8, 9},
    {"BF", "Burkina Faso", "+226", "XOF", 8, 8},
    {"BI", "Burundi", "+257", "BIF", 8, 8},
    {"KH", "Cambodia", "+855", "KHR", 8, 9},
    {"CM", "Cameroon", "+237", "XAF", 9, 9},
    {"CA", "Canada", "+1", "CAD", 10, 10},
    {"CV", "Cape Verde", "+238", "CVE", 7, 7},
    {"CF", "Central African Republic", "+236", "XAF", 8, 8},
    {"TD", "Chad", "+235", "XAF", 8, 8},
    {"CL", "Chile", "+56", "CLP", 9, 9},
    {"CN", "China", "+86", "CNY", 11, 11},
    {"CO", "Colombia", "+57", "COP", 10, 10},
    {"KM", "Comoros", "+269", "KMF", 7, 7},
    {"CG", "Congo", "+242", "XAF", 9, 9},
    {"CD", "Congo (DRC)", "+243", "CDF", 9, 9},
    {"CR", "Costa Rica", "+506", "CRC", 8, 8},
    {"HR", "Croatia", "+385", "EUR", 8, 9},
    {"CU", "Cuba", "+53", "CUP", 8, 8},
    {"CY", "Cyprus", "+357", "EUR", 8, 8},
    {"CZ", "Czech Republic", "+420", "CZK", 9, 9},
    {"DK", "Denmark", "+45", "DKK", 8, 8},
    {"DJ", "Djibouti", "+253", "DJF", 8, 8},
    {"DM", "Dominica", "+1767", "XCD", 7, 7},
    {"DO", "Dominican Republic", "+1809", "DOP", 7, 10},
    {"EC", "Ecuador", "+593", "USD", 9, 9},
    {"EG", "Egypt", "+20", "EGP", 10, 10},
    {"SV", "El Salvador", "+503", "USD", 8, 8},
    {"GQ", "Equatorial Guinea", "+240", "XAF", 9, 9},
    {"ER", "Eritrea", "+291", "ERN", 7, 7},
    {"EE", "Estonia", "+372", "EUR", 7, 8},
    {"SZ", "Eswatini", "+268", "SZL", 8, 8},
    {"ET", "Ethiopia", "+251", "ETB", 9, 9},
    {"FJ", "Fiji", "+679", "FJD", 7, 7},
    {"FI", "Finland", "+358", "EUR", 7, 11},
    {"FR", "France", "+33", "EUR", 9, 9},
    {"GA", "Gabon", "+241", "XAF", 7, 8},
    {"GM", "Gambia", "+220", "GMD", 7, 7},
    {"GE", "Georgia", "+995", "GEL", 9, 9},
    {"DE", "Germany", "+49", "EUR", 10, 11},
    {"GH", "Ghana", "+233", "GHS", 9, 9},
    {"GR", "Greece", "+30", "EUR", 10, 10},
    {"GD", "Grenada", "+1473", "XCD", 7, 7},
    {"GT", "Guatemala", "+502", "GTQ", 8, 8},
    {"GN", "Guinea", "+224", "GNF", 9, 9},
    {"GW", "Guinea-Bissau", "+245", "XOF", 7, 9},
    {"GY", "Guyana", "+592", "GYD", 7, 7},
    {"HT", "Haiti", "+509", "HTG", 8, 8},
    {"HN", "Honduras", "+504", "HNL", 8, 8},
    {"HK", "Hong Kong", "+852", "HKD", 8, 8},
    {"HU", "Hungary", "+36", "HUF", 9, 9},
    {"IS", "Iceland", "+354", "ISK", 7, 7},
    {"IN", "India", "+91", "INR", 10, 10},
    {"ID", "Indonesia", "+62", "IDR", 9, 12},
    {"IR", "Iran", "+98", "IRR", 10, 10},
    {"IQ", "Iraq", "+964", "IQD", 10, 10},
    {"IE", "Ireland", "+353", "EUR", 9, 9},
    {"IL", "Israel", "+972", "ILS", 9, 9},
    {"IT", "Italy", "+39", "EUR", 9, 10},
    {"CI", "Ivory Coast", "+225", "XOF", 10, 10},
    {"JM", "Jamaica", "+1", "JMD", 10, 10},
    {"JP", "Japan", "+81", "JPY", 10, 10},
    {"JO", "Jordan", "+962", "JOD", 9, 9},
    {"KZ", "Kazakhstan", "+7", "KZT", 10, 10},
    {"KE", "Kenya", "+254", "KES", 9, 9},
    {"KI", "Kiribati", "+686", "AUD", 5, 8},
    {"KW", "Kuwait", "+965", "KWD", 8, 8},
    {"KG", "Kyrgyzstan", "+996", "KGS", 9, 9},
    {"LA", "Laos", "+856", "LAK", 8, 10},
    {"LV", "Latvia", "+371", "EUR", 8, 8},
    {"LB", "Lebanon", "+961", "LBP", 7, 8},
    {"LS", "Lesotho", "+266", "LSL", 8, 8},
    {"LR", "Liberia", "+231", "LRD", 7, 9},
    {"LY", "Libya", "+218", "LYD", 9, 9},
    {"LI", "Liechtenstein", "+423", "CHF", 7, 9},
    {"LT", "Lithuania", "+370", "EUR", 8, 8},
    {"LU", "Luxembourg", "+352", "EUR", 8, 9},
    {"MO", "Macau", "+853", "MOP", 8, 8},
    {"MG", "Madagascar", "+261", "MGA", 9, 9},
    {"MW", "Malawi", "+265", "MWK", 9, 9},
    {"MY", "Malaysia", "+60", "MYR", 9, 10},
    {"MV", "Maldives", "+960", "MVR", 7, 7},
    {"ML", "Mali", "+223", "XOF", 8, 8},
    {"MT", "Malta", "+356", "EUR", 8, 8},
    {"MH", "Marshall Islands", "+692", "USD", 7, 7},
    {"MR", "Mauritania", "+222", "MRU", 8, 8},
    {"MU", "Mauritius", "+230", "MUR", 7, 8},
    {"MX", "Mexico", "+52", "MXN", 10, 10},
    {"FM", "Micronesia", "+691", "USD", 7, 7},
    {"MD", "Moldova", "+373", "MDL", 8, 8},
    {"MC", "Monaco", "+377", "EUR", 8, 9},
    {"MN", "Mongolia", "+976", "MNT", 8, 8},
    {"ME", "Montenegro", "+382", "EUR", 8, 8},
    {"MA", "Morocco", "+212", "MAD", 9, 9},
    {"MZ", "Mozambique", "+258", "MZN", 9, 9},
    {"MM", "Myanmar", "+95", "MMK", 8, 10},
    {"NA", "Namibia", "+264", "NAD", 9, 9},
    {"NR", "Nauru", "+674", "AUD", 7, 7},
    {"NP", "Nepal", "+977", "NPR", 10, 10},
    {"NL", "Netherlands", "+31", "EUR", 9, 9},
    {"NZ", "New Zealand", "+64", "NZD", 8, 10},
    {"NI", "Nicaragua", "+505", "NIO", 8, 8},
    {"NE", "Niger", "+227", "XOF", 8, 8},
    {"NG", "Nigeria", "+234", "NGN", 10, 10},
    {"KP", "North Korea", "+850", "KPW", 8, 10},
    {"MK", "North Macedonia", "+389", "MKD", 8, 8},
    {"NO", "Norway", "+47", "NOK", 8, 8},
    {"OM", "Oman", "+968", "OMR", 8, 8},
    {"PK", "Pakistan", "+92", "PKR", 10, 10},
    {"PW", "Palau", "+680", "USD", 7, 7},
    {"PS", "Palestine", "+970", "ILS", 9, 9},
    {"PA", "Panama", "+507", "PAB", 8, 8},
    {"PG", "Papua New Guinea", "+675", "PGK", 8, 8},
    {"PY", "Paraguay", "+595", "PYG", 9, 9},
    {"PE", "Peru", "+51", "PEN", 9, 9},
    {"PH", "Philippines", "+63", "PHP", 10, 10},
    {"PL", "Poland", "+48", "PLN", 9, 9},
    {"PT", "Portugal", "+351", "EUR", 9, 9},
    {"QA", "Qatar", "+974", "QAR", 8, 8},
    {"RO", "Romania", "+40", "RON", 9, 9},
    {"RU", "Russia", "+7", "RUB", 10, 10},
    {"RW", "Rwanda", "+250", "RWF", 9, 9},
    {"KN", "Saint Kitts and Nevis", "+1869", "XCD", 7, 7},
    {"LC", "Saint Lucia", "+1758", "XCD", 7, 7},
    {"VC", "Saint Vincent", "+1784", "XCD", 7, 7},
    {"WS", "Samoa", "+685", "WST", 5, 7},
    {"SM", "San Marino", "+378", "EUR", 8, 10},
    {"ST", "Sao Tome and Principe", "+239", "STN", 7, 7},
    {"SA", "Saudi Arabia", "+966", "SAR", 9, 9},
    {"SN", "Senegal", "+221", "XOF", 9, 9},
    {"RS", "Serbia", "+381", "RSD", 8, 9},
    {"SC", "Seychelles", "+248", "SCR", 7, 7},
    {"SL", "Sierra Leone", "+232", "SLL", 8, 8},
    {"SG", "Singapore", "+65", "SGD", 8, 8},
    {"SK", "Slovakia", "+421", "EUR", 9, 9},
    {"SI", "Slovenia", "+386", "EUR", 8, 8},
    {"SB", "Solomon Islands", "+677", "SBD", 5, 7},
    {"SO", "Somalia", "+252", "SOS", 8, 9},
    {"ZA", "South Africa", "+27", "ZAR", 9, 9},
    {"KR", "South Korea", "+82", "KRW", 9, 10},
    {"SS", "South Sudan", "+211", "SSP", 9, 9},
    {"ES", "Spain", "+34", "EUR", 9, 9},
    {"LK", "Sri Lanka", "+94", "LKR", 9, 9},
    {"SD", "Sudan", "+249", "SDG", 9, 9},
    {"SR", "Suriname", "+597", "SRD", 7, 7},
    {"SE", "Sweden", "+46", "SEK", 7, 10},
    {"CH", "Switzerland", "+41", "CHF", 9, 9},
    {"SY", "Syria", "+963", "SYP", 9, 9},
    {"TW", "Taiwan", "+886", "TWD", 9, 9},
    {"TJ", "Tajikistan", "+992", "TJS", 9, 9},
    {"TZ", "Tanzania", "+255", "TZS", 9, 9},
    {"TH", "Thailand", "+66", "THB", 9, 9},
    {"TL", "Timor-Leste", "+670", "USD", 7, 8},
    {"TG", "Togo", "+228", "XOF", 8, 8},
    {"TO", "Tonga", "+676", "TOP", 5, 7},
    {"TT", "Trinidad and Tobago", "+1868", "TTD", 7, 7},
    {"TN", "Tunisia", "+216", "TND", 8, 8},
    {"TR", "Turkey", "+90", "TRY", 10, 10},
    {"TM", "Turkmenistan", "+993", "TMT", 8, 8},
    {"TV", "Tuvalu", "+688", "AUD", 5, 6},
    {"UG", "Uganda", "+256", "UGX", 9, 9},
    {"UA", "Ukraine", "+380", "UAH", 9, 9},
    {"AE", "United Arab Emirates", "+971", "AED", 9, 9},
    {"GB", "United Kingdom", "+44", "GBP", 10, 10},
    {"US", "United States", "+1", "USD", 10, 10},
    {"UY", "Uruguay", "+598", "UYU", 8, 8},
    {"UZ", "Uzbekistan", "+998", "UZS", 9, 9},
    {"VU", "Vanuatu", "+678", "VUV", 5, 7},
    {"VA", "Vatican City", "+379", "EUR", 6, 10},
    {"VE", "Venezuela", "+58", "VES", 10, 10},
    {"VN", "Vietnam", "+84", "VND", 9, 10},
    {"YE", "Yemen", "+967", "YER", 9, 9},
    {"ZM", "Zambia", "+260", "ZMW", 9, 9},
    {"ZW", "Zimbabwe", "+263", "ZWL", 9, 9},
};
// clang-format on

struct Tables {
    // Owns the records. The index below points into this vector, so it must not grow, shrink or be
    // reordered once the index is filled.
    std::vector<Country> all;
    std::map<std::string, const Country*> byIso;  // upper-case keys
};

// Holds the one set of tables, null until EnsureBuilt fills it. It returns a reference to the
// pointer itself so that EnsureBuilt can store the result, and being a local static it is ready
// even if another static's constructor asks first.
std::unique_ptr<Tables>& Built() {
    static std::unique_ptr<Tables> tables;
    return tables;
}

// Used for the index keys and for the codes looked up, so both sides always agree: " in " and "IN"
// give the same key. A change to it affects both at once.
std::string TrimmedUpper(std::string_view text) { return engine::ToUpper(engine::Trim(text)); }

}  // namespace

// Cheap to call again: once the tables exist it returns at the first test, and they are not
// rebuilt, which is what keeps earlier pointers valid.
void CountryCatalog::EnsureBuilt() {
    auto& tables = Built();
    if (tables) return;
    // Built aside and stored only when complete. If an allocation throws halfway, the shared
    // pointer is still null and the next call starts over.
    auto fresh = std::make_unique<Tables>();
    // Room for every row up front, so the strings are not moved about while the vector fills.
    fresh->all.reserve(std::size(kRows));
    for (const Row& r : kRows)
        fresh->all.emplace_back(r.iso, r.name, r.dialCode, r.currency, r.minPhone, r.maxPhone, DefaultDepositMin);
    // Runs only after the vector is full, since adding records could move them and leave the index
    // pointing at freed memory. If a code stood in two rows, the index would keep the later one
    // while the vector held both.
    for (const Country& c : fresh->all) fresh->byIso[TrimmedUpper(c.iso)] = &c;
    // Moves only the pointer; the records stay where they are, so the addresses in the index still
    // hold.
    tables = std::move(fresh);
}

// Gives the records in the order of the rows, which is roughly by English name and not by code.
std::span<const Country> CountryCatalog::All() {
    EnsureBuilt();
    return Built()->all;
}

// Case and outer spaces in the code do not matter. The caller gets a pointer into the shared
// table, or null for a code that is not listed, and must not delete it.
const Country* CountryCatalog::Get(std::string_view iso) {
    const std::string key = TrimmedUpper(iso);
    // An empty or blank code is answered without building the tables.
    if (key.empty()) return nullptr;
    EnsureBuilt();
    const auto& byIso = Built()->byIso;
    auto it = byIso.find(key);
    return it == byIso.end() ? nullptr : it->second;
}

// Picks the record whose dial code is the longest match at the start of the number. For a number
// starting "+1268", both "1" and "1268" match and the four-digit code wins, whatever the row
// order. Null means that no dial code fits.
const Country* CountryCatalog::FindByE164Prefix(std::string_view e164) {
    // The plus sign is required: a national number, or one written with leading zeros in place of
    // the plus, is not matched.
    if (e164.empty() || e164.front() != '+') return nullptr;
    EnsureBuilt();
    // A lone "+" leaves this empty; no dial code matches it and the result is null.
    const std::string_view number = e164.substr(1);
    const Country* best = nullptr;
    size_t bestLength = 0;
    for (const Country& c : Built()->all) {
        // A view into the record's own string, so nothing is copied. The plus is taken off here as
        // it was from the number, and the length compared below counts digits only.
        std::string_view digits = c.dialCode;
        while (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        // The strict comparison settles ties by row order: Canada and the United States both have
        // "+1", so a number that matches nothing longer gives Canada, the earlier row. In the same
        // way "+7" gives Kazakhstan before Russia. Moving rows that share a code changes the
        // answer. Since bestLength starts at 0, a record with an empty dial code could not match
        // either.
        if (digits.size() > bestLength && number.starts_with(digits)) {
            best = &c;
            bestLength = digits.size();
        }
    }
    return best;
}

}  // namespace orvistar
