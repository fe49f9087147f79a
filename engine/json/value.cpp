/*
 * Turns JSON text into a tree of Value nodes, reads values out of it leniently and writes it back
 * as text. Parse feeds nlohmann's SAX events to TreeBuilder, which places each value in the
 * innermost open container and has FinishObject merge repeated keys and index large objects when
 * an object closes. Numbers keep their source text in the node and are converted only when an
 * accessor asks, so large integers and trailing zeros survive. Lookups that miss yield a shared
 * absent value, and conversions that fail yield the caller's fallback, so reading needs no error
 * handling.
 */
#include "engine/json/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/strings.h"
#include "engine/json/detail.h"

namespace engine::json {

namespace {

// Objects with at least this many members get a sorted key index; smaller
// ones are searched linearly, which is faster for the usual reply sizes.
constexpr std::size_t kIndexMin = 16;

// Both operator[] overloads return references, so a miss needs an object that outlives the call.
// Every miss in the program shares this one.
const Value& AbsentValue() {
    static const Value absent;
    return absent;
}

// Gives AsString something lasting to refer to for kinds that have no text.
const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

using engine::EqualsIgnoreCase;
using engine::Trim;

// A number text whose mantissa has no non-zero digit ("0", "-0.00", "0e5").
bool IsZeroText(std::string_view t) {
    // Stops at the exponent, since the 5 in "0e5" says nothing about the value. Working on text
    // keeps "1e-400" non-zero, although as a double it reads as 0.
    for (char c : t) {
        if (c == 'e' || c == 'E') {
            break;
        }
        if (c >= '1' && c <= '9') {
            return false;
        }
    }
    return true;
}

// Number text of a string value: trimmed, with one leading '+' allowed.
std::string_view NumericStringText(std::string_view s) {
    s = Trim(s);
    // std::from_chars rejects a leading '+', so it is dropped here. "+5" becomes "5", while "+-5"
    // and "++5" keep their sign and fail to convert later.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') {
        s.remove_prefix(1);
    }
    return s;
}

// Succeeds only if the whole text is one finite number; "12px" and the empty string give nullopt.
std::optional<double> TextToDouble(std::string_view t) {
    if (t.empty()) {
        return std::nullopt;
    }
    double d = 0;
    const char* end = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(t.data(), end, d, std::chars_format::general);
    // Tested before the range error because from_chars also moves ptr past a number it cannot
    // represent. Leftover characters therefore mean malformed text, whatever ec says.
    if (ptr != end) {
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range) {
        // Either too large or too small to represent. Too small reads as zero;
        // it shows as a negative exponent, or as "0.000…" without one.
        const auto e = t.find_first_of("eE");
        // For "1e-400", e is 1 and t[2] is '-', so the result is 0.0; "-1e-400" gives -0.0.
        // "1e400" has neither sign of smallness and gives nullopt.
        const bool negativeExponent = e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-';
        const std::string_view whole = t.substr(t.front() == '-' ? 1 : 0);
        const bool zeroWhole = e == std::string_view::npos && whole.starts_with("0");
        if (negativeExponent || zeroWhole) {
            return t.front() == '-' ? -0.0 : 0.0;
        }
        return std::nullopt;
    }
    // from_chars accepts "inf" and "nan" as well, which the finite check turns away.
    if (ec != std::errc() || !std::isfinite(d)) {
        return std::nullopt;
    }
    return d;
}

// Tries an exact integer first, so values above 2^53 lose no digits, then falls back to a double
// cut toward zero: "1e3" gives 1000, "1.9" gives 1 and "-2.7" gives -2.
std::optional<std::int64_t> TextToInt64(std::string_view t) {
    if (t.empty()) {
        return std::nullopt;
    }
    std::int64_t n = 0;
    const char* end = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(t.data(), end, n);
    // All characters were consumed, so the text is a plain integer and the answer is final.
    // "9223372036854775808" ends here with nullopt instead of going on as a rounded double.
    if (ptr == end) {
        if (ec == std::errc()) {
            return n;
        }
        return std::nullopt;  // an integer out of range
    }
    const auto d = TextToDouble(t);
    if (!d) {
        return std::nullopt;
    }
    const double whole = std::trunc(*d);
    // 2^63 is exactly representable; every double below it in magnitude fits.
    constexpr double kLimit = 9223372036854775808.0;
    // The bounds differ because -2^63 fits in int64 and 2^63 does not. Casting a double outside
    // the range is undefined behaviour, so this check must come before the cast.
    if (whole >= kLimit || whole < -kLimit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(whole);
}

}  // namespace

// Receives nlohmann's SAX events and builds the tree. nlohmann's parser keeps
// its own nesting state on the heap, so only our depth limit bounds recursion.
class TreeBuilder {
public:
    using Json = nlohmann::json;

    // A SAX handler that returns false stops the parse. Place returns the address of a stored
    // value, so the scalar handlers let parsing go on.
    bool null() { return Place(Scalar(Kind::Null)) != nullptr; }

    bool boolean(bool b) {
        Value v = Scalar(Kind::Bool);
        v.bool_ = b;
        return Place(std::move(v)) != nullptr;
    }

    // The lexer hands out non-negative integers as unsigned, so the only zero
    // that arrives here was written "-0".
    bool number_integer(Json::number_integer_t n) { return Number(n == 0 ? std::string("-0") : std::to_string(n)); }

    bool number_unsigned(Json::number_unsigned_t n) { return Number(std::to_string(n)); }

    // Takes the source text instead of the parsed double, so "0.10" keeps its zero. Integers too
    // large for 64 bits also arrive here, with all their digits.
    bool number_float(Json::number_float_t /*parsed*/, const Json::string_t& text) {
        std::string t = text;
        // The lexer stores the C locale's decimal point in place of '.', which
        // is not '.' when the program has switched LC_NUMERIC.
        for (char& c : t) {
            if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E')) {
                c = '.';
            }
        }
        return Number(std::move(t));
    }

    bool string(Json::string_t& s) {
        Value v = Scalar(Kind::String);
        v.text_ = std::move(s);
        return Place(std::move(v)) != nullptr;
    }

    bool binary(Json::binary_t& /*unused*/) { return false; }  // not produced by the text parser

    bool start_object(std::size_t /*unknown*/) { return Open(Kind::Object); }

    bool key(Json::string_t& k) {
        // One slot is enough despite nesting: Open places a nested container, which uses up this
        // key, before the keys inside it arrive.
        pendingKey_ = std::move(k);
        return true;
    }

    bool end_object() {
        // FinishObject may move members around, which would break pointers into them. By now every
        // child container has closed and left stack_, so none remain.
        stack_.back()->FinishObject();
        stack_.pop_back();
        return true;
    }

    bool start_array(std::size_t /*unknown*/) { return Open(Kind::Array); }

    bool end_array() {
        stack_.pop_back();
        return true;
    }

    bool parse_error(std::size_t position, const std::string& /*lastToken*/, const nlohmann::detail::exception& ex) {
        // nlohmann reports a number too large for a double, such as 1e400, with id 406. Its
        // message would quote the number, so a message with only the position replaces it.
        if (ex.id == 406) {
            error_ = "number out of range at byte " + std::to_string(position);
            return false;
        }
        std::string msg = ex.what();
        if (msg.starts_with("[json.exception.")) {
            const auto close = msg.find("] ");
            if (close != std::string::npos) {
                msg.erase(0, close + 2);
            }
        }
        // The echoed token can be a piece of the reply (a token, a password),
        // so it is left out of the message.
        const auto echo = msg.find("; last read: '");
        if (echo != std::string::npos) {
            msg.erase(echo);
        }
        error_ = std::move(msg);
        return false;
    }

    // Moves the tree out, so call it once, after the parse has succeeded and no container is open.
    Value TakeRoot() { return std::move(root_); }
    const std::string& Error() const { return error_; }

private:
    static Value Scalar(Kind kind) {
        Value v;
        v.kind_ = kind;
        return v;
    }

    bool Number(std::string text) {
        Value v = Scalar(Kind::Number);
        v.text_ = std::move(text);
        return Place(std::move(v)) != nullptr;
    }

    // Puts a value into the container being built, or makes it the root.
    // Pointers on stack_ stay valid: a container's parent gains no elements
    // while the container is still open.
    Value* Place(Value&& v) {
        // With nothing open the value is the document itself. A container placed here becomes the
        // first entry on stack_, pointing at root_.
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Value* top = stack_.back();
        if (top->kind_ == Kind::Array) {
            top->items_.push_back(std::move(v));
            return &top->items_.back();
        }
        // Only arrays and objects get onto stack_, so this is an object and pendingKey_ holds the
        // key read just before the value.
        top->members_.push_back(Member{std::move(pendingKey_), std::move(v)});
        return &top->members_.back().value;
    }

    bool Open(Kind kind) {
        // Checked before placing, so a refused container leaves no trace in the tree. Exactly
        // kMaxDepth containers may be open at once; the next one ends the parse with this error.
        if (stack_.size() >= kMaxDepth) {
            error_ = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        // The empty container goes into its parent first and is then filled in place through the
        // pointer.
        stack_.push_back(Place(Scalar(kind)));
        return true;
    }

    Value root_;
    // Open containers, outermost first. The first pointer refers to this object's own root_, so a
    // builder must not be copied or moved during a parse.
    std::vector<Value*> stack_;
    std::string pendingKey_;
    std::string error_;
};

// Reports every failure through the result and lets no exception out, including one for lack of
// memory. The value is taken from the builder only on success, so a half-built tree is not handed
// to the caller.
ParseResult Parse(std::string_view text) {
    ParseResult result;
    try {
        TreeBuilder builder;
        if (nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) {
            result.value = builder.TakeRoot();
            result.ok = true;
        } else {
            result.error = builder.Error().empty() ? std::string("parse error") : builder.Error();
        }
    } catch (const std::exception& e) {
        result.value = Value();
        result.ok = false;
        result.error = std::string("parse failed: ") + e.what();
    } catch (...) {
        result.value = Value();
        result.ok = false;
        result.error = "parse failed";
    }
    return result;
}

// Checks the JSON number grammar in one pass without converting: "-0.5e+3" passes, while "+1",
// ".5", "1." and the empty string fail.
bool IsNumberText(std::string_view t) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    auto digit = [&](std::size_t at) { return at < n && t[at] >= '0' && t[at] <= '9'; };
    if (i < n && t[i] == '-') {
        ++i;
    }
    if (!digit(i)) {
        return false;
    }
    // A leading zero must stand alone. In "01" the scan stops after the 0, and the final length
    // comparison rejects the text.
    if (t[i] == '0') {
        ++i;
    } else {
        while (digit(i)) {
            ++i;
        }
    }
    if (i < n && t[i] == '.') {
        ++i;
        if (!digit(i)) {
            return false;
        }
        while (digit(i)) {
            ++i;
        }
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) {
            ++i;
        }
        if (!digit(i)) {
            return false;
        }
        while (digit(i)) {
            ++i;
        }
    }
    return i == n;
}

namespace detail {

// The grammar test keeps out "inf" and "nan", which from_chars would accept; the conversion keeps
// out "1e400", which is well formed but has no finite double.
bool IsReadableNumber(std::string_view text) { return IsNumberText(text) && TextToDouble(text).has_value(); }

}  // namespace detail

// Leaves each key once, at its first position with its last value: {"a":1,"b":2,"a":3} becomes
// {"a":3,"b":2}. Below kIndexMin members it compares keys pairwise and builds no index; from there
// on, one sort serves both to find repeats and to build index_.
void Value::FinishObject() {
    const std::size_t n = members_.size();
    if (n < 2) {
        return;
    }
    if (n < kIndexMin) {
        bool repeated = false;
        // Pairwise comparison costs at most 105 key comparisons for 15 members and allocates
        // nothing in the usual case of no repeats.
        for (std::size_t i = 1; i < n && !repeated; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (members_[j].key == members_[i].key) {
                    repeated = true;
                    break;
                }
            }
        }
        if (!repeated) {
            return;
        }
        std::vector<Member> merged;
        merged.reserve(n);
        for (Member& m : members_) {
            auto same = std::find_if(merged.begin(), merged.end(), [&](const Member& x) { return x.key == m.key; });
            if (same != merged.end()) {
                same->value = std::move(m.value);
            } else {
                merged.push_back(std::move(m));
            }
        }
        members_ = std::move(merged);
        return;
    }

    // Sorts positions, not members, so members_ keeps document order for keys() and AppendRaw.
    auto sortedPositions = [this] {
        std::vector<std::uint32_t> order(members_.size());
        std::iota(order.begin(), order.end(), 0U);
        // Stable, so equal keys stay in document order.
        std::stable_sort(order.begin(), order.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return members_[a].key < members_[b].key; });
        return order;
    };
    std::vector<std::uint32_t> order = sortedPositions();
    bool repeated = false;
    std::vector<bool> drop(n, false);
    // Each pass handles one group of equal keys, order[g] up to order[e - 1]. If a key sits at
    // positions 2 and 9, member 2 takes the value of member 9, and 9 is marked for removal.
    for (std::size_t g = 0; g < n;) {
        std::size_t e = g + 1;
        while (e < n && members_[order[e]].key == members_[order[g]].key) {
            ++e;
        }
        if (e - g > 1) {
            // The first position keeps its place and takes the last value.
            repeated = true;
            members_[order[g]].value = std::move(members_[order[e - 1]].value);
            for (std::size_t k = g + 1; k < e; ++k) {
                drop[order[k]] = true;
            }
        }
        g = e;
    }
    if (repeated) {
        // Closes the gaps in place, keeping the order. The w != r test avoids moving a member onto
        // itself.
        std::size_t w = 0;
        for (std::size_t r = 0; r < n; ++r) {
            if (!drop[r]) {
                if (w != r) {
                    members_[w] = std::move(members_[r]);
                }
                ++w;
            }
        }
        members_.resize(w);
        // Sixteen members with one repeat leave fifteen; index_ then stays empty, which tells Find
        // to search linearly.
        if (w < kIndexMin) {
            return;
        }
        // Removing members shifted the positions behind them, so the earlier order no longer
        // matches members_.
        order = sortedPositions();
    }
    index_ = std::move(order);
}

// Returns nullptr for a missing key and for any kind other than an object. A key whose value is
// null is found, so callers can tell the two apart.
const Value* Value::Find(std::string_view key) const {
    if (kind_ != Kind::Object) {
        return nullptr;
    }
    if (!index_.empty()) {
        // Relies on index_ being sorted by the same byte order as this comparison. lower_bound
        // gives the first key not less than the one sought, so equality still has to be checked.
        auto it = std::lower_bound(index_.begin(), index_.end(), key,
                                   [this](std::uint32_t pos, std::string_view k) { return members_[pos].key < k; });
        if (it != index_.end() && members_[*it].key == key) {
            return &members_[*it].value;
        }
        return nullptr;
    }
    for (const Member& m : members_) {
        if (m.key == key) {
            return &m.value;
        }
    }
    return nullptr;
}

// Never fails, so lookups can be chained: if "a" is missing, v["a"]["b"] looks up "b" in the
// absent value and gets the absent value again.
const Value& Value::operator[](std::string_view key) const {
    const Value* v = Find(key);
    return v != nullptr ? *v : AbsentValue();
}

const Value& Value::operator[](std::size_t index) const {
    if (kind_ != Kind::Array || index >= items_.size()) {
        return AbsentValue();
    }
    return items_[index];
}

bool Value::Has(std::string_view key) const { return Find(key) != nullptr; }

std::size_t Value::size() const {
    switch (kind_) {
        case Kind::Array: return items_.size();
        case Kind::Object: return members_.size();
        default: return 0;
    }
}

std::span<const Member> Value::members() const { return members_; }

// The views point into this value's members, so they must not outlive it.
std::vector<std::string_view> Value::keys() const {
    std::vector<std::string_view> out;
    out.reserve(members_.size());
    for (const Member& m : members_) {
        out.emplace_back(m.key);
    }
    return out;
}

// Numbers come back as they were written. Null, absent, arrays and objects give an empty string,
// which looks the same as an empty JSON string.
const std::string& Value::AsString() const {
    static const std::string kTrue = "true";
    static const std::string kFalse = "false";
    switch (kind_) {
        case Kind::String:
        case Kind::Number: return text_;
        case Kind::Bool: return bool_ ? kTrue : kFalse;
        default: return EmptyText();
    }
}

namespace {

std::optional<std::int64_t> ToInt64(const Value& v) {
    switch (v.GetKind()) {
        case Kind::Bool: return v.AsBool() ? 1 : 0;
        case Kind::Number: return TextToInt64(v.AsString());
        // Only strings need trimming and the '+' rule; a parsed number's text has neither spaces
        // nor a plus sign.
        case Kind::String: return TextToInt64(NumericStringText(v.AsString()));
        default: return std::nullopt;
    }
}

std::optional<double> ToDouble(const Value& v) {
    switch (v.GetKind()) {
        case Kind::Bool: return v.AsBool() ? 1.0 : 0.0;
        case Kind::Number: return TextToDouble(v.AsString());
        case Kind::String: return TextToDouble(NumericStringText(v.AsString()));
        default: return std::nullopt;
    }
}

}  // namespace

int Value::AsInt(int fallback) const {
    const auto n = ToInt64(*this);
    // The range is tested in 64 bits before narrowing, so 3000000000 gives the fallback with a
    // 32-bit int instead of a wrapped value.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) {
        return fallback;
    }
    return static_cast<int>(*n);
}

std::int64_t Value::AsInt64(std::int64_t fallback) const { return ToInt64(*this).value_or(fallback); }

double Value::AsDouble(double fallback) const { return ToDouble(*this).value_or(fallback); }

// Any non-zero number is true. Strings must match exactly after trimming, so "1.0" and "yes" give
// the fallback, as do null, absent, arrays and objects.
bool Value::AsBool(bool fallback) const {
    switch (kind_) {
        case Kind::Bool: return bool_;
        case Kind::Number: return !IsZeroText(text_);
        case Kind::String: {
            const std::string_view t = Trim(text_);
            if (EqualsIgnoreCase(t, "true") || t == "1") {
                return true;
            }
            if (EqualsIgnoreCase(t, "false") || t == "0") {
                return false;
            }
            return fallback;
        }
        default: return fallback;
    }
}

// Looser than AsBool: there is no fallback, strings are not trimmed, and whatever is not listed as
// false is true. That includes the number 0, the string "0" and empty containers.
bool Value::AsLooseBool() const {
    switch (kind_) {
        case Kind::Absent:
        case Kind::Null: return false;
        case Kind::Bool: return bool_;
        case Kind::String:
            if (text_.empty() || EqualsIgnoreCase(text_, "false")) {
                return false;
            }
            return true;
        default: return true;
    }
}

// Returns the digits without going through a double, so "1.10" stays "1.10". A string must follow
// the JSON grammar: " 12.5 " gives "12.5", but "+5" gives an empty result although AsDouble
// accepts it.
std::string Value::AsDecimalText() const {
    if (kind_ == Kind::Number) {
        return text_;
    }
    if (kind_ == Kind::String) {
        const std::string_view t = Trim(text_);
        if (IsNumberText(t)) {
            return std::string(t);
        }
    }
    return std::string();
}

// Writes compact JSON, recursing once per nesting level and sharing one buffer throughout. An
// absent value adds nothing, so a caller that needs valid JSON must handle that case itself.
void Value::AppendRaw(std::string& out) const {
    switch (kind_) {
        case Kind::Absent: return;
        case Kind::Null: out += "null"; return;
        case Kind::Bool: out += bool_ ? "true" : "false"; return;
        case Kind::Number: out += text_; return;
        case Kind::String: detail::AppendQuoted(out, text_); return;
        case Kind::Array:
            out += '[';
            for (std::size_t i = 0; i < items_.size(); ++i) {
                if (i > 0) {
                    out += ',';
                }
                items_[i].AppendRaw(out);
            }
            out += ']';
            return;
        case Kind::Object:
            out += '{';
            for (std::size_t i = 0; i < members_.size(); ++i) {
                if (i > 0) {
                    out += ',';
                }
                detail::AppendQuoted(out, members_[i].key);
                out += ':';
                members_[i].value.AppendRaw(out);
            }
            out += '}';
            return;
    }
}

std::string Value::Raw() const {
    std::string out;
    AppendRaw(out);
    return out;
}

}  // namespace engine::json
