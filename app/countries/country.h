#pragma once
// One country record of the country tables: code, name, dial code, currency
// and the allowed length of a national phone number. Rows are built once
// and never changed; the tables hand out pointers to them.
#include <cstdint>
#include <string>

namespace orvistar {

struct Country {
    Country(std::string iso, std::string name, std::string dialCode, std::string currency, int32_t minPhone,
            int32_t maxPhone, int32_t depositMin)
        : iso(std::move(iso)),
          name(std::move(name)),
          dialCode(std::move(dialCode)),
          currency(std::move(currency)),
          minPhoneDigits(minPhone),
          maxPhoneDigits(maxPhone),
          defaultDepositMin(depositMin) {}

    std::string iso;  // ISO 3166-1 alpha-2, upper case
    std::string name;  // English short name, shown to the player
    std::string dialCode;  // "+" and the calling-code digits
    std::string currency;  // ISO 4217
    int32_t minPhoneDigits;  // national number, after the dial code, no leading 0
    int32_t maxPhoneDigits;
    int32_t defaultDepositMin;  // in the country's currency
};

}  // namespace orvistar
