#pragma once
// The nine supported countries (with phone rules of their own), the map from
// time-zone ids to them, the detection of the device's region and the
// normalisation of phone numbers to national digits and to E.164.
//
// Tables are built once and never changed; pointers to rows stay valid for
// the whole process. No operation fails: look-ups give null, probes give "",
// region detection always ends in a country ("IN" last). Main thread.
#include <span>
#include <string>
#include <string_view>

#include "app/countries/country.h"
#include "app/countries/country_catalog.h"

namespace orvistar {

class CountryConfig {
public:
    using Country = orvistar::Country;

    // A region detection: the chosen code (upper case, never empty), how it
    // was chosen ("sim", "timezone", "locale" or "default"), and the raw
    // result of each probe (each possibly empty).
    struct RegionDetection {
        std::string iso;
        std::string source;
        std::string simIso;
        std::string tzId;
        std::string localeIso;
    };

    // A supported country by its trimmed code, any letter case.
    static const Country* Get(std::string_view iso);
    static bool IsSupported(std::string_view iso) { return Get(iso) != nullptr; }
    // A supported country, else the world catalog's row.
    static const Country* GetAny(std::string_view iso);
    static std::span<const Country> AllSelectableCountries() { return CountryCatalog::All(); }
    static std::span<const Country> Supported();

    // The country of a time-zone id (exact id, any letter case), "" when unmapped.
    static std::string TimezoneCountry(std::string_view tzId);

    // SIM, else time zone, else locale, else "IN": any catalog country.
    static RegionDetection DetectAnyRegion();
    // The same order, the nine supported countries only.
    static RegionDetection DetectRegion();

    // The national digits of a typed number: separators gone, a leading
    // "00" read as "+", after a "+" the dial code's digits dropped, leading
    // zeros dropped while more than one digit remains.
    static std::string NormalizePhone(std::string_view raw, std::string_view dialCode);
    // "+", the dial code's digits and the national digits; "" without digits.
    static std::string ToE164(std::string_view nationalOrRaw, std::string_view dialCode);
    // The digits as passed (not normalised) are within the country's bounds.
    static bool IsValidPhoneLength(std::string_view iso, std::string_view nationalDigits);
    static bool IsValidPhoneLength(const Country* c, std::string_view nationalDigits);

    // The probes; each "" when the device cannot tell.
    static std::string GetSimCountryIso();
    static std::string GetDeviceTimezoneId();
    static std::string GetLocaleCountryIso();
};

}  // namespace orvistar
