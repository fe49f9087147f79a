/*
 * Checks the small text helpers: trimming, case changes and comparisons that ignore case, taking
 * the first word and writing flags. Inputs include empty text, text made only of blanks and bytes
 * outside ASCII.
 */
#include "engine/core/strings.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace engine;

namespace {

TEST(Strings, TrimDropsEveryKindOfBlankOnBothSidesOnly) {
    struct Case {
        // Printed when a row fails, since the loop's check would not otherwise say which case it
        // was.
        const char* what;
        std::string_view in, out;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"only blanks", " \t\r\n\f\v", ""},
        {"both sides", "  https://a.b/ \r\n", "https://a.b/"},
        {"inner blanks kept", " Ravi  Kumar ", "Ravi  Kumar"},
        {"nothing to trim", "x", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(Trim(c.in), c.out) << c.what;
}

TEST(Strings, CaseFoldingIsAsciiOnlyAndLeavesOtherBytesAlone) {
    // The bytes of Ä come through unchanged in both directions, so UTF-8 text is not damaged by
    // folding.
    EXPECT_EQ(ToLower("LudoGame-ÄB"), "ludogame-Äb");
    EXPECT_EQ(ToUpper("in-Äb"), "IN-ÄB");
    EXPECT_TRUE(EqualsIgnoreCase("Content-Type", "content-TYPE"));
    EXPECT_FALSE(EqualsIgnoreCase("Content-Type", "Content-Typ"));
    EXPECT_FALSE(EqualsIgnoreCase("[", "{"));  // 0x5B and 0x7B differ only by the case bit
    EXPECT_TRUE(StartsWithIgnoreCase("HTTPS://host", "https://"));
    EXPECT_FALSE(StartsWithIgnoreCase("http", "https://"));
    EXPECT_TRUE(EndsWithIgnoreCase("avatar.PNG", ".png"));
    // The text is shorter than the suffix, so the length has to be checked before the ends are
    // compared.
    EXPECT_FALSE(EndsWithIgnoreCase("png", ".png"));
}

TEST(Strings, FirstWordIsTheFirstBlankSeparatedWord) {
    EXPECT_EQ(FirstWord("  Ravi Kumar "), "Ravi");
    EXPECT_EQ(FirstWord("Asha"), "Asha");
    // Nothing but blanks gives an empty result, not an error.
    EXPECT_EQ(FirstWord("   "), "");
    EXPECT_EQ(FirstWord("Dev\tPatel"), "Dev");
}

TEST(Strings, FlagsReadAsLogsWriteThem) {
    EXPECT_EQ(TrueFalse(true), "True");
    EXPECT_EQ(TrueFalse(false), "False");
}

}  // namespace
