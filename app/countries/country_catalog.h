#pragma once
// The world table of countries: 198 rows in alphabetical order of name,
// each with a least deposit of 300. Built on first use, never changed.
// Main thread (the lazy build has no guard of its own).
#include <span>
#include <string_view>

#include "app/countries/country.h"

namespace orvistar {

class CountryCatalog {
public:
    static constexpr int32_t DefaultDepositMin = 300;

    // Every row in table order.
    static std::span<const Country> All();
    // The row of that code (trimmed, any letter case); null for a blank or
    // unknown code.
    static const Country* Get(std::string_view iso);
    // The row whose dial code is the longest prefix of a "+"-number; the
    // first row in table order wins a tie ("+1" is Canada, "+7" Kazakhstan).
    // Null without a leading "+". Separators in the number are not removed.
    static const Country* FindByE164Prefix(std::string_view e164);
    // Builds the table; later calls return at once.
    static void EnsureBuilt();
};

}  // namespace orvistar
