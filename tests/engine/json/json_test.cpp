/*
 * Pins down the JSON reader, its coercions and the writer. Parse gives a ParseResult with ok, an
 * error text and a root Value; lookups on a Value never fail but return an absent Value, which the
 * As... readers turn into their fallback. Numbers keep their source text from parsing through to
 * Raw and Dump, so amounts do not pass through floating point on the way. Object, Array and Item
 * build output, and many tests feed that output back to Parse to show that both sides agree.
 */
#include "engine/json/json.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace engine::json {
namespace {

// Parses text that must be valid and returns the root.
Value MustParse(std::string_view text) {
    ParseResult r = Parse(text);
    // EXPECT and not ASSERT, because ASSERT can only return from a void function. After a failure
    // the test goes on with the value of the failed parse.
    EXPECT_TRUE(r.ok) << "input: " << text << " error: " << r.error;
    // The move is written out because a member of a local is not moved by a plain return; it would
    // be copied.
    return std::move(r.value);
}

// The value of {"v": <literal>}["v"], or an absent value for "absent".
Value Field(std::string_view literal) {
    // JSON has no literal for a missing member, so the tables use this word for it.
    if (literal == "absent") {
        return Value();
    }
    // The literal is pasted in as it stands, so a string case must bring its own quotes: 42 gives
    // {"v":42}, while "42" in quotes gives {"v":"42"}.
    Value root = MustParse("{\"v\":" + std::string(literal) + "}");
    return root["v"];
}

// --- parsing -------------------------------------------------------------

TEST(JsonParse, MalformedInputReportsErrorAndAbsentValue) {
    // Covers cut-off input, missing or extra separators, extensions such as comments and single
    // quotes, text after the root, raw control characters and a byte that is not UTF-8. [1e999]
    // fits the grammar but is too large for a double. The case with an embedded NUL passes its
    // length, 12, because the constructor would otherwise stop at the NUL.
    const std::vector<std::string> cases = {
        "",
        "   ",
        "{",
        "[1,2",
        "{\"a\":}",
        "{\"a\" 1}",
        "{a:1}",
        "{'a':1}",
        "[1,]",
        "{\"a\":1,}",
        "tru",
        "nul",
        "01",
        "1.",
        ".5",
        "+1",
        "-",
        "1e",
        "NaN",
        "Infinity",
        "[1e999]",
        "1 2",
        "{} x",
        "\"unterminated",
        "\"tab\there\"",
        std::string("\"nul\0inside\"", 12),
        "\"\xff\"",
        "\"\\u12\"",
        "\"\\x41\"",
        "// comment\n1",
    };
    for (const std::string& text : cases) {
        ParseResult r = Parse(text);
        EXPECT_FALSE(r.ok) << "input: " << text;
        EXPECT_FALSE(r.error.empty()) << "input: " << text;
        EXPECT_TRUE(r.value.IsAbsent()) << "input: " << text;
        // Lookups may be chained on the value of a failed parse without checking ok first.
        EXPECT_TRUE(r.value["a"][0].IsAbsent());
    }
}

TEST(JsonParse, ErrorTextGivesPositionButNotReplyContents) {
    // The raw control character breaks the string just after the password, so the parser fails
    // with that text freshly read. The message may give the position but must not quote what was
    // read.
    ParseResult r = Parse("{\"password\":\"hunter2\x01\"}");
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.error.find("line 1"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("hunter2"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("json.exception"), std::string::npos) << r.error;

    // The number is well formed and only too large, so the message has to name the range as the
    // reason.
    ParseResult overflow = Parse("[1, 1e999]");
    ASSERT_FALSE(overflow.ok);
    EXPECT_NE(overflow.error.find("out of range"), std::string::npos) << overflow.error;
}

TEST(JsonParse, AnyValueCanBeTheRoot) {
    struct Case {
        std::string text;
        Kind kind;
    };
    // Scalars are allowed as the root, and so are white space around it and a UTF-8 byte order
    // mark in front of it.
    const std::vector<Case> cases = {
        {"null", Kind::Null},
        {" true ", Kind::Bool},
        {"false", Kind::Bool},
        {"0", Kind::Number},
        {"-1.5", Kind::Number},
        {"\"x\"", Kind::String},
        {"[]", Kind::Array},
        {"{}", Kind::Object},
        {"\xEF\xBB\xBF{}", Kind::Object},
        {"\n\t[ 1 , 2 ]\r\n", Kind::Array},
    };
    for (const Case& c : cases) {
        ParseResult r = Parse(c.text);
        ASSERT_TRUE(r.ok) << "input: " << c.text << " error: " << r.error;
        EXPECT_EQ(r.value.GetKind(), c.kind) << "input: " << c.text;
        EXPECT_TRUE(r.error.empty());
    }
}

TEST(JsonParse, NumbersKeepTheirText) {
    // Trailing zeros, the sign of zero and the case of the exponent must survive. The long
    // integers sit at the edges where a conversion would change them: 9007199254740993 is 2^53 +
    // 1, which a double cannot hold, and the next ones are the limits of the 64-bit types and
    // their neighbours.
    const std::vector<std::string> cases = {
        "0",
        "-0",
        "123",
        "-123",
        "1.50",
        "-12.000",
        "0.1",
        "1e3",
        "1E+3",
        "1.5e-7",
        "9007199254740993",
        "9223372036854775807",
        "-9223372036854775808",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775809",
        "123456789012345678901234567890.000001",
    };
    for (const std::string& n : cases) {
        // The number is tried both as an object member and as an array element. The text has no
        // spare white space, so Raw must give back exactly the same bytes.
        Value root = MustParse("{\"n\":" + n + ",\"a\":[" + n + "]}");
        EXPECT_TRUE(root["n"].IsNumber()) << n;
        EXPECT_EQ(root["n"].AsString(), n);
        EXPECT_EQ(root["n"].AsDecimalText(), n);
        EXPECT_EQ(root["a"][0].AsString(), n);
        EXPECT_EQ(root.Raw(), "{\"n\":" + n + ",\"a\":[" + n + "]}");
    }
}

TEST(JsonParse, NumberTextDoesNotDependOnTheProcessLocale) {
    // The parser writes the locale's decimal point into the number text; it
    // must still come out with '.'.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // Locale names differ between systems, so several spellings are tried and the first one
    // installed is used.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    bool switched = false;
    for (const char* name : names) {
        // For an unknown name setlocale returns null and leaves the locale as it was, so failed
        // attempts need no clean-up.
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            switched = true;
            break;
        }
    }
    if (!switched) {
        GTEST_SKIP() << "no locale with a ',' decimal point installed";
    }
    ParseResult r = Parse("{\"fee\":10.50,\"e\":2.5e3}");
    // Restored before the first assertion, because a failing ASSERT leaves the test at once and
    // the locale belongs to the whole process. The old name was copied into a string since a later
    // setlocale call may overwrite the buffer it came from.
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["fee"].AsString(), "10.50");
    EXPECT_DOUBLE_EQ(r.value["fee"].AsDouble(), 10.5);
    EXPECT_EQ(r.value["e"].AsString(), "2.5e3");
}

// --- absent, null and lookups ---------------------------------------------

TEST(JsonRead, AbsentIsToldFromNullAndBothReadEmpty) {
    Value root = MustParse(R"({"nothing":null,"empty":"","zero":0,"obj":{"inner":1},"list":[10,20]})");

    const Value& null = root["nothing"];
    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(null.Exists());
    EXPECT_FALSE(null.IsAbsent());
    EXPECT_TRUE(root.Has("nothing"));

    const Value& missing = root["missing"];
    EXPECT_TRUE(missing.IsAbsent());
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.IsNull());
    EXPECT_FALSE(root.Has("missing"));

    // Null and absent differ in the tests above and in Raw, but the readers treat them alike: both
    // give the fallback, which is empty, zero or false here.
    for (const Value* v : {&null, &missing}) {
        EXPECT_EQ(v->AsString(), "");
        EXPECT_EQ(v->AsInt(), 0);
        EXPECT_EQ(v->AsInt64(), 0);
        EXPECT_EQ(v->AsDouble(), 0.0);
        EXPECT_FALSE(v->AsBool());
        EXPECT_FALSE(v->AsLooseBool());
        EXPECT_EQ(v->size(), 0U);
        EXPECT_TRUE(v->keys().empty());
        EXPECT_TRUE(v->items().empty());
    }
    EXPECT_EQ(null.Raw(), "null");
    EXPECT_EQ(missing.Raw(), "");

    // Chains through missing parts, wrong kinds and bad indexes stay absent.
    EXPECT_TRUE(root["missing"]["b"][3]["c"].IsAbsent());
    EXPECT_TRUE(root["nothing"]["b"].IsAbsent());
    EXPECT_TRUE(root["zero"]["b"].IsAbsent());
    EXPECT_TRUE(root["empty"][0].IsAbsent());
    EXPECT_TRUE(root["obj"][0].IsAbsent());
    EXPECT_TRUE(root["list"]["inner"].IsAbsent());
    EXPECT_TRUE(root["list"][2].IsAbsent());
    // The largest possible index: a bounds check that adds 1 to it would wrap round to 0 and let
    // it through.
    EXPECT_TRUE(root["list"][static_cast<std::size_t>(-1)].IsAbsent());
    // Array positions are not keys, so a string with a digit does not find an element.
    EXPECT_FALSE(root["list"].Has("0"));
    EXPECT_EQ(root["obj"]["inner"].AsInt(), 1);
    EXPECT_EQ(root["list"][1].AsInt(), 20);
}

TEST(JsonRead, NestedReplyIsWalkedInDocumentOrder) {
    // The three entries differ on purpose: the fee is a string, a number or missing, and the title
    // is text, null or missing.
    Value root = MustParse(R"({
        "status": true,
        "data": {
            "contests": [
                {"id": 7, "fee": "10.00", "title": "Evening \u00e9"},
                {"id": 8, "fee": 25.50, "title": null},
                {"id": 9}
            ]
        }
    })");
    const Value& contests = root["data"]["contests"];
    ASSERT_TRUE(contests.IsArray());
    ASSERT_EQ(contests.size(), 3U);

    std::vector<std::string> ids;
    for (const Value& c : contests.items()) {
        ids.push_back(c["id"].AsString());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"7", "8", "9"}));
    EXPECT_EQ(contests[0]["title"].AsString(), "Evening \xC3\xA9");
    EXPECT_EQ(contests[0]["fee"].AsDecimalText(), "10.00");
    EXPECT_EQ(contests[1]["fee"].AsDecimalText(), "25.50");
    EXPECT_TRUE(contests[1]["title"].IsNull());
    EXPECT_TRUE(contests[2]["title"].IsAbsent());
    EXPECT_TRUE(contests[3]["id"].IsAbsent());

    std::vector<std::string> memberKeys;
    for (const Member& m : contests[0].members()) {
        memberKeys.push_back(m.key);
    }
    EXPECT_EQ(memberKeys, (std::vector<std::string>{"id", "fee", "title"}));
    EXPECT_EQ(contests[0]["id"].AsInt(), 7);
}

TEST(JsonRead, MembersKeepDocumentOrder) {
    const std::string text = R"({"zeta":1,"alpha":{"y":true,"b":null},"mid":[3,"x"],"":"empty key"})";
    Value root = MustParse(text);
    // The keys are neither sorted nor filtered: "zeta" stays first, and the empty string is a key
    // like the others.
    EXPECT_EQ(root.keys(), (std::vector<std::string_view>{"zeta", "alpha", "mid", ""}));
    EXPECT_EQ(root["alpha"].keys(), (std::vector<std::string_view>{"y", "b"}));
    EXPECT_EQ(root[""].AsString(), "empty key");
    EXPECT_EQ(root.Raw(), text);
}

// Objects of every size, with keys out of order and some repeated: a repeated
// key keeps its first place and its last value, so lookups, keys() and Raw()
// agree. Sizes cover both sides of the switch to an indexed lookup.
TEST(JsonRead, RepeatedKeysKeepFirstPlaceAndLastValue) {
    for (int n : {2, 3, 14, 15, 16, 17, 40, 300}) {
        std::string text = "{";
        std::vector<std::string_view> expectedKeys;
        std::vector<std::string> names;
        // Names are made from the highest number down, so document order is the reverse of numeric
        // order and an accidental sort would show.
        for (int i = n - 1; i >= 0; --i) {
            names.push_back("k" + std::to_string(i));
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The value matches the number in the key. For n = 3 the text starts
            // {"k2":2,"k1":1,"k0":0.
            text += (i ? "," : "") + std::string("\"") + names[i] + "\":" + std::to_string(n - 1 - static_cast<int>(i));
        }
        // Repeat the first and the last key; the later value must win.
        text += ",\"" + names.front() + "\":-1,\"" + names.back() + "\":-2,\"" + names.front() + "\":-3}";
        // For n = 3 the repeats add "k2":-1,"k0":-2,"k2":-3. The object must then hold three
        // members in the order k2, k1, k0, with k2 reading -3 and k0 reading -2.
        Value root = MustParse(text);

        ASSERT_EQ(root.size(), static_cast<std::size_t>(n)) << "n=" << n;
        const auto keys = root.keys();
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(keys[i], names[i]) << "n=" << n;
        }
        // Skips k0 and the highest key, whose values were replaced by the repeats. For n = 2 no
        // key is left to check.
        for (int i = 1; i + 1 < n; ++i) {
            EXPECT_EQ(root["k" + std::to_string(i)].AsInt(99), i) << "n=" << n;
        }
        EXPECT_EQ(root[names.front()].AsInt(), -3) << "n=" << n;
        EXPECT_EQ(root[names.back()].AsInt(), -2) << "n=" << n;
        // Misses of different kinds: the next number up, a bare prefix of the real keys, and names
        // that sort before and after them.
        EXPECT_TRUE(root["k" + std::to_string(n)].IsAbsent());
        EXPECT_TRUE(root["k"].IsAbsent());
        EXPECT_TRUE(root["a"].IsAbsent());
        EXPECT_TRUE(root["z"].IsAbsent());

        // A copy looks up the same way.
        Value copy = root;
        EXPECT_EQ(copy[names.back()].AsInt(), -2);
        // Raw writes the members without the repeats, and parsing that text again must give the
        // same text.
        EXPECT_EQ(MustParse(copy.Raw()).Raw(), copy.Raw());
    }
}

// --- coercions -------------------------------------------------------------

TEST(JsonCoerce, AsString) {
    // Numbers and booleans give their literal text, while null, absent and containers give an
    // empty string. String contents come back untouched: " pad " keeps its blanks, and the string
    // "null" is not taken for null.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("text")", "text"}, {R"("")", ""},      {"1.50", "1.50"},      {"-0", "-0"},
        {"true", "true"},      {"false", "false"}, {"null", ""},          {"absent", ""},
        {"[1]", ""},           {R"({"a":1})", ""}, {R"("null")", "null"}, {R"(" pad ")", " pad "},
    };
    for (const auto& [literal, expected] : cases) {
        EXPECT_EQ(Field(literal).AsString(), expected) << literal;
    }
}

TEST(JsonCoerce, AsIntAndAsInt64) {
    constexpr int kFb = -7;
    struct Case {
        std::string literal;
        int asInt;
        std::int64_t asInt64;
    };
    // Fractions are cut towards zero, so 7.9 gives 7. Strings may have blanks around them and a
    // leading plus, but must be a number as a whole: "42abc" gives the fallback, not 42. A value
    // out of range gives the fallback too and is not clamped: 2147483648 is refused by AsInt but
    // read by AsInt64. 9007199254740993 must come out exact, which a detour through double would
    // spoil.
    const std::vector<Case> cases = {
        {"42", 42, 42},
        {"-42", -42, -42},
        {"-0", 0, 0},
        {"7.9", 7, 7},
        {"-7.9", -7, -7},
        {"1e3", 1000, 1000},
        {"1.5E+3", 1500, 1500},
        {"1e-400", 0, 0},
        {R"("42")", 42, 42},
        {R"(" 7.5 ")", 7, 7},
        {R"("+5")", 5, 5},
        {R"("-5")", -5, -5},
        {R"("1e2")", 100, 100},
        {R"("42abc")", kFb, kFb},
        {R"("abc")", kFb, kFb},
        {R"("")", kFb, kFb},
        {R"("  ")", kFb, kFb},
        {R"("+-5")", kFb, kFb},
        {R"("++5")", kFb, kFb},
        {R"("0x10")", kFb, kFb},
        {R"("nan")", kFb, kFb},
        {R"("inf")", kFb, kFb},
        {R"("1e999")", kFb, kFb},
        {"true", 1, 1},
        {"false", 0, 0},
        {"null", kFb, kFb},
        {"absent", kFb, kFb},
        {"[1]", kFb, kFb},
        {R"({"a":1})", kFb, kFb},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", std::numeric_limits<int>::min(), -2147483648LL},
        {"2147483648", kFb, 2147483648LL},
        {"-2147483649", kFb, -2147483649LL},
        {"9007199254740993", kFb, 9007199254740993LL},
        {"9223372036854775807", kFb, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", kFb, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", kFb, kFb},
        {"18446744073709551615", kFb, kFb},
        {"9.3e18", kFb, kFb},
        {"-9.3e18", kFb, kFb},
        {"123456789012345678901234567890", kFb, kFb},
    };
    for (const Case& c : cases) {
        const Value v = Field(c.literal);
        EXPECT_EQ(v.AsInt(kFb), c.asInt) << c.literal;
        EXPECT_EQ(v.AsInt64(kFb), c.asInt64) << c.literal;
    }
}

TEST(JsonCoerce, AsDouble) {
    constexpr double kFb = -1.25;
    // Values too small for a double read as 0, whether written as 1e-400 or as a long row of
    // zeros, while strings too large or not finite give the fallback. A comma is not accepted as
    // the decimal point.
    const std::vector<std::pair<std::string, double>> cases = {
        {"1.50", 1.5},
        {"-0.5", -0.5},
        {"1e3", 1000.0},
        {"0.1", 0.1},
        {"1e-400", 0.0},
        {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
         0.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"18446744073709551615", 18446744073709551615.0},
        {R"(" 7.5")", 7.5},
        {R"("-2")", -2.0},
        {R"("+2.5")", 2.5},
        {R"("2,5")", kFb},
        {R"("x")", kFb},
        {R"("")", kFb},
        {R"("nan")", kFb},
        {R"("inf")", kFb},
        {R"("-infinity")", kFb},
        {R"("1e999")", kFb},
        {"true", 1.0},
        {"false", 0.0},
        {"null", kFb},
        {"absent", kFb},
        {"[]", kFb},
        {"{}", kFb},
    };
    for (const auto& [literal, expected] : cases) {
        EXPECT_DOUBLE_EQ(Field(literal).AsDouble(kFb), expected) << literal;
    }
}

TEST(JsonCoerce, AsBoolWithBothFallbacks) {
    // Expected result, or nullopt where the fallback must come back.
    const std::vector<std::pair<std::string, std::optional<bool>>> cases = {
        {"true", true},
        {"false", false},
        {"1", true},
        {"-3", true},
        {"0.5", true},
        {"1e-400", true},
        {"0", false},
        {"-0", false},
        {"0.000", false},
        {"0e5", false},
        {R"("true")", true},
        {R"("TRUE")", true},
        {R"(" True ")", true},
        {R"("1")", true},
        {R"("false")", false},
        {R"("FaLsE")", false},
        {R"("0")", false},
        {R"("yes")", std::nullopt},
        {R"("2")", std::nullopt},
        {R"("")", std::nullopt},
        {"null", std::nullopt},
        {"absent", std::nullopt},
        {"[]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& [literal, expected] : cases) {
        // Asking with both fallbacks tells a real answer from a returned fallback. "yes" gives
        // false and then true, so it was not understood; "1" gives true both times.
        const Value v = Field(literal);
        EXPECT_EQ(v.AsBool(false), expected.value_or(false)) << literal;
        // Numbers are true when they are not zero, but strings are read only as true, false, 1 or
        // 0, so the string "2" gets the fallback. 1e-400 counts as true although AsDouble reads it
        // as 0, so the test for zero must not go through a double.
        EXPECT_EQ(v.AsBool(true), expected.value_or(true)) << literal;
    }
}

TEST(JsonCoerce, AsLooseBool) {
    // Only false, the word "false" in any letter case, an empty string, null and absent are false.
    // The number 0 and the string "0" are therefore true, unlike in AsBool, and blanks are not
    // trimmed, so " false" is true as well.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"true", true},   {"false", false},  {R"("true")", true},   {R"("TRUE")", true}, {R"("False")", false},
        {R"("")", false}, {"null", false},   {"absent", false},     {"0", true},         {"1", true},
        {R"("0")", true}, {R"("no")", true}, {R"(" false")", true}, {"[]", true},        {"{}", true},
    };
    for (const auto& [literal, expected] : cases) {
        EXPECT_EQ(Field(literal).AsLooseBool(), expected) << literal;
    }
}

TEST(JsonCoerce, AsDecimalTextNeverGoesThroughFloatingPoint) {
    // Strings are trimmed and must then follow the JSON number grammar, which is stricter than
    // AsInt: "+1" is refused here. Anything else gives an empty string. 12345678901234567.89 has
    // more digits than a double can keep, so a conversion on the way would be noticed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"10.50", "10.50"},
        {"0.10", "0.10"},
        {"12345678901234567.89", "12345678901234567.89"},
        {R"("10.50")", "10.50"},
        {R"(" 10.50 ")", "10.50"},
        {R"("-3")", "-3"},
        {R"("10,50")", ""},
        {R"("+1")", ""},
        {R"("1.")", ""},
        {R"("abc")", ""},
        {R"("")", ""},
        {"true", ""},
        {"null", ""},
        {"absent", ""},
        {"[1]", ""},
    };
    for (const auto& [literal, expected] : cases) {
        EXPECT_EQ(Field(literal).AsDecimalText(), expected) << literal;
    }
}

TEST(JsonNumberText, FollowsJsonGrammar) {
    // The check covers the whole text and trims nothing, so " 1" and "1 " fail below although some
    // readers accept them inside strings.
    for (std::string_view good : {"0", "-0", "7", "10.50", "-0.5", "1e3", "1E-3", "1e+03", "123456789012345678901"}) {
        EXPECT_TRUE(IsNumberText(good)) << good;
    }
    for (std::string_view bad :
         {"", "-", "+1", "01", "1.", ".5", "1e", "1e+", "0x10", " 1", "1 ", "1,5", "NaN", "--1"}) {
        EXPECT_FALSE(IsNumberText(bad)) << bad;
    }
}

// --- nesting ---------------------------------------------------------------

TEST(JsonParse, DeepNestingIsRefusedWithoutCrashing) {
    struct Case {
        std::size_t depth;
        bool ok;
    };
    // kMaxDepth itself is still allowed and one more is refused. The last two depths are far
    // beyond the limit and must end in an error, not in a stack overflow.
    for (const Case& c : {Case{1, true}, Case{kMaxDepth, true}, Case{kMaxDepth + 1, false}, Case{10'000, false},
                          Case{1'000'000, false}}) {
        // Depth 3 gives [[[]]] here and {"a":{"a":{"a":1}}} below, so both container kinds are
        // counted the same way.
        const std::string arrays = std::string(c.depth, '[') + std::string(c.depth, ']');
        std::string objects;
        for (std::size_t i = 0; i < c.depth; ++i) {
            objects += "{\"a\":";
        }
        objects += "1" + std::string(c.depth, '}');

        // The cast gives both pointers the same type, const std::string*; without it the type of
        // the list could not be deduced.
        for (const std::string* text : {&arrays, static_cast<const std::string*>(&objects)}) {
            ParseResult r = Parse(*text);
            EXPECT_EQ(r.ok, c.ok) << "depth " << c.depth << ": " << r.error;
            if (c.ok) {
                EXPECT_EQ(r.value.Raw(), *text);
                // Copying, like Raw, has to cope with the deepest value that the parser lets
                // through.
                Value copy = r.value;
                EXPECT_TRUE(copy.Exists());
            } else {
                EXPECT_NE(r.error.find("nesting"), std::string::npos) << r.error;
                EXPECT_TRUE(r.value.IsAbsent());
            }
        }
    }
    // Never closed: an error, not a crash.
    EXPECT_FALSE(Parse(std::string(10'000, '[')).ok);
    EXPECT_FALSE(Parse(std::string(100, '[')).ok);
}

// --- writing ---------------------------------------------------------------

TEST(JsonWrite, ObjectKeepsInsertionOrderAndReplacesInPlace) {
    Object o;
    // Set returns the object, which allows the chain. The last value lies beyond 2^53, so it must
    // be written as an integer and not through a double.
    o.Set("zeta", 1).Set("alpha", "x").Set("flag", true).SetNull("none").Set("big", std::int64_t{-9007199254740993});
    EXPECT_EQ(o.Dump(), R"({"zeta":1,"alpha":"x","flag":true,"none":null,"big":-9007199254740993})");

    // Replacing changes the value and even its type, from string to number, but the key stays in
    // second place and the size stays 5.
    o.Set("alpha", 2.5);
    EXPECT_EQ(o.Dump(), R"({"zeta":1,"alpha":2.5,"flag":true,"none":null,"big":-9007199254740993})");
    EXPECT_EQ(o.size(), 5U);

    EXPECT_EQ(Object().Dump(), "{}");
    EXPECT_EQ(Array().Dump(), "[]");
}

TEST(JsonWrite, NestedValuesAndParsedValues) {
    Value parsed = MustParse(R"({"fee":10.50,"who":{"id":123,"name":"A\"B"},"gone":null})");

    Object o;
    // Mixes fresh values with parts of the parsed document. The parsed fee keeps its text, so
    // 10.50 does not turn into 10.5. Three inputs have no value to write and become null, so the
    // output remains valid JSON: the absent member, the malformed raw number "9,90" and the null C
    // string.
    o.Set("list", Array{1, "two", false, nullptr, 0.5, Object().Set("k", "v"), Array{}})
        .Set("who", parsed["who"])
        .Set("fee", parsed["fee"])
        .Set("gone", parsed["gone"])
        .Set("missing", parsed["missing"])
        .SetRawNumber("amount", "99.90")
        .SetRawNumber("bad", "9,90")
        .Set("cstr", static_cast<const char*>(nullptr))
        .Set("str", std::string("s"))
        .Set("view", std::string_view("v"));
    EXPECT_EQ(o.Dump(), R"({"list":[1,"two",false,null,0.5,{"k":"v"},[]],"who":{"id":123,"name":"A\"B"},"fee":10.50,)"
                        R"("gone":null,"missing":null,"amount":99.90,"bad":null,"cstr":null,"str":"s","view":"v"})");

    Array a;
    // A whole parsed document can be added as a single element, and it is written exactly as its
    // own Raw text.
    a.Add(1).AddNull().AddRawNumber("1e3").Add(parsed);
    EXPECT_EQ(a.Dump(), "[1,null,1e3," + parsed.Raw() + "]");
    ASSERT_TRUE(Parse(a.Dump()).ok);
}

TEST(JsonWrite, NumbersUseShortestExactText) {
    struct Case {
        Item item;
        std::string text;
    };
    // The text is the shortest that reads back to the same number, so 0.1 + 0.2 needs 17 digits. A
    // float is shortened as a float: 0.1F gives 0.1, while widening it to double first would give
    // 0.10000000149011612. JSON cannot express NaN or infinity, so these become null.
    const std::vector<Case> cases = {
        {0, "0"},
        {-1, "-1"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {static_cast<unsigned short>(65535), "65535"},
        {1.0, "1"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {100.0, "100"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1e+21"},
        {1e-7, "1e-07"},
        {0.1F, "0.1"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.item.Text(), c.text);
    }

    for (double d : {0.1 + 0.2, 1.0 / 3.0, 1e-300, 5e-324, std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::min(), -123456.789, 9007199254740993.0}) {
        const std::string text = Array{d}.Dump();
        const Value back = MustParse(text);
        // Compares for exact equality, not with a tolerance, from the smallest subnormal 5e-324 up
        // to the largest double.
        EXPECT_EQ(back[0].AsDouble(), d) << text;
    }
}

TEST(JsonWrite, RawNumberAcceptsOnlyNumbersTheReaderReads) {
    // Accepted text is kept as it is. 1e-400 passes because it only underflows, which the reader
    // accepts.
    for (std::string_view good : {"0", "10.50", "-3", "1e3", "123456789012345678901234567890.01", "1e-400"}) {
        EXPECT_EQ(Item::RawNumber(good).Text(), good);
    }
    // A valid number by its grammar, but far above the range of a double. The reader would refuse
    // it, so the writer must not let it out.
    const std::string huge = "1" + std::string(400, '0');
    // The list type is spelled out because literals and a std::string cannot be deduced to one
    // type. Text such as 1} or 1,"x":2 would change the structure around it if it were written
    // unchecked.
    for (std::string_view bad : std::initializer_list<std::string_view>{
             "", "10,50", "+1", "1.", "01", "1}", "1,\"x\":2", "null", "1e400", "-1E+309", huge}) {
        EXPECT_EQ(Item::RawNumber(bad).Text(), "null") << bad;
        // Whatever is written reads back.
        EXPECT_TRUE(Parse(Array{}.AddRawNumber(bad).Dump()).ok) << bad;
    }
}

TEST(JsonWrite, QuoteEscapesWhatJsonRequires) {
    // Only quotes, backslashes and control characters below 0x20 are escaped; the slash, 0x7F and
    // valid UTF-8 go through as they are. The NUL case needs its length, or the string would be
    // empty. The bad byte runs are a cut-off sequence, an overlong form, a surrogate, a code point
    // above U+10FFFF and a lone continuation byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"a\"b", R"("a\"b")"},
        {"back\\slash", R"("back\\slash")"},
        {"/", "\"/\""},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\x01\x1f", R"("\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        // Bytes that are not UTF-8 become U+FFFD, one per byte.
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\x80", "\"\xEF\xBF\xBD\""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Quote(in), out);
        // Input that is not valid UTF-8 must give readable JSON too, because Parse refuses such
        // bytes.
        EXPECT_TRUE(Parse(Quote(in)).ok) << out;
    }
}

TEST(JsonWrite, WrittenStringsReadBackUnchanged) {
    std::string every;
    // Stops at 0x7F because a single byte from 0x80 up is not UTF-8 and would be replaced when
    // written, so it could not read back unchanged.
    for (int c = 0; c < 0x80; ++c) {
        every += static_cast<char>(c);
    }
    const std::vector<std::string> samples = {
        every,
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xB9"
        "100 \xE2\x9C\x85 \xE2\x86\x92 \xF0\x9F\x8E\xB2",
        "line1\nline2\r\n\ttab \"quoted\" \\back\\",
        "\xEF\xBF\xBF\xF4\x8F\xBF\xBF\xE0\xA0\x80",
        "",
    };
    for (const std::string& s : samples) {
        Object o;
        // The sample serves as a key, a value and an array element, so one round covers the three
        // places a string can stand. The empty sample also tests the empty key.
        o.Set(s, s).Set("list", Array{s, s});
        const ParseResult back = Parse(o.Dump());
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.value[s].AsString(), s);
        EXPECT_EQ(back.value["list"][1].AsString(), s);
        // None of the samples is "list", so the two members stay apart and the count is 2.
        ASSERT_EQ(back.value.keys().size(), 2U);
        EXPECT_EQ(back.value.keys()[0], s);
        // Raw() of what was read is the same text again.
        EXPECT_EQ(back.value.Raw(), o.Dump());
    }
}

TEST(JsonWrite, RawOfParsedValueIsCompactAndStable) {
    const std::string text = R"( { "a" : [ 1 , 2.50 , "x\u0041\n" ] , "b" : { } , "c" : null , "d" : false } )";
    Value v = MustParse(text);
    EXPECT_EQ(v.Raw(), R"({"a":[1,2.50,"xA\n"],"b":{},"c":null,"d":false})");
    EXPECT_EQ(v["a"].Raw(), R"([1,2.50,"xA\n"])");
    // Raw works on any part of the tree, and the number keeps its trailing zero there as well.
    EXPECT_EQ(v["a"][1].Raw(), "2.50");
    // Once compact, the text no longer changes when it is parsed and written again.
    EXPECT_EQ(MustParse(v.Raw()).Raw(), v.Raw());
}

}  // namespace
}  // namespace engine::json
