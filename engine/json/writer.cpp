/*
 * Builds JSON text from C++ values and supplies the string quoting that parsed values use too. An
 * Item holds finished JSON text from the moment it is made, so Object and Array only store those
 * texts and join them with commas. Nesting a container therefore captures its content at that
 * moment, and later changes to it do not show. Whatever JSON cannot express, such as NaN or a null
 * pointer, becomes null.
 */
#include <charconv>
#include <cmath>

#include "engine/json/detail.h"
#include "engine/json/json.h"

namespace engine::json {

namespace detail {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when the
// bytes there are not one (overlong forms, surrogates and values past
// U+10FFFF included).
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    // Plain char may be signed, and the range tests below need values from 0 to 255.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    const std::size_t left = s.size() - i;
    // Lead bytes start at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms. A
    // continuation byte without a lead matches no range and reaches the final 0.
    if (c >= 0xC2 && c <= 0xDF) {
        return left >= 2 && IsContinuation(at(i + 1)) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !IsContinuation(at(i + 1)) || !IsContinuation(at(i + 2))) {
            return 0;
        }
        const unsigned char c1 = at(i + 1);
        // After 0xE0, a second byte below 0xA0 would encode a value under U+0800, which fits in
        // two bytes. After 0xED, one above 0x9F would encode a surrogate.
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) {
            return 0;
        }
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !IsContinuation(at(i + 1)) || !IsContinuation(at(i + 2)) || !IsContinuation(at(i + 3))) {
            return 0;
        }
        const unsigned char c1 = at(i + 1);
        // The same idea for four bytes: 0xF0 needs at least 0x90 to reach U+10000, and 0xF4 allows
        // at most 0x8F to stay within U+10FFFF.
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) {
            return 0;
        }
        return 4;
    }
    return 0;
}

}  // namespace

// Appends to out without clearing it, and the result is valid UTF-8 whatever bytes s holds.
void AppendQuoted(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + s.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        // Copy a run of characters that need no escaping in one go.
        std::size_t run = i;
        while (run < s.size()) {
            const auto c = static_cast<unsigned char>(s[run]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
                break;
            }
            ++run;
        }
        out.append(s, i, run - i);
        i = run;
        if (i == s.size()) {
            break;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t len = Utf8Length(s, i);
            if (len == 0) {
                out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
                // Moves on by one byte only, so valid text after a bad byte is kept. A three-byte
                // sequence cut off after two bytes gives two replacement characters.
                ++i;
            } else {
                out.append(s, i, len);
                i += len;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0x0F];
                break;
        }
        ++i;
    }
    out += '"';
}

}  // namespace detail

std::string Quote(std::string_view text) {
    std::string out;
    detail::AppendQuoted(out, text);
    return out;
}

namespace {

// A template so that a float is formatted as a float: 0.1f gives "0.1", where widening it to
// double first would give "0.10000000149011612".
template <class T>
std::string ShortestText(T value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char buf[64];
    // Without a format, to_chars gives the shortest text that reads back to
    // the same value: 1.0 -> "1", 0.1 -> "0.1", 1e21 -> "1e+21".
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

}  // namespace

Item::Item(double d) : text_(ShortestText(d)) {}

Item::Item(float f) : text_(ShortestText(f)) {}

// The null test must come first, because building a string_view from a null pointer is undefined.
Item::Item(const char* s) : text_(s == nullptr ? std::string("null") : Quote(s)) {}

Item::Item(std::string_view s) : text_(Quote(s)) {}

Item::Item(const std::string& s) : text_(Quote(s)) {}

Item::Item(const Object& o) : text_(o.Dump()) {}

Item::Item(const Array& a) : text_(a.Dump()) {}

// Raw() of an absent value is empty, which would leave a key with nothing after its colon.
Item::Item(const Value& v) : text_(v.IsAbsent() ? std::string("null") : v.Raw()) {}

// Keeps the digits as given, so "1.10" is written as 1.10. Text that is not a finite JSON number,
// such as "abc" or "1e400", becomes null.
Item Item::RawNumber(std::string_view text) {
    return Item(RawTag{}, detail::IsReadableNumber(text) ? std::string(text) : std::string("null"));
}

std::string Item::IntegerText(std::int64_t n) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, res.ptr);
}

std::string Item::UnsignedText(std::uint64_t n) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, res.ptr);
}

// Setting a key again replaces its text but keeps its place in the output. Each call scans the
// existing members, so cost grows with the object's size.
Object& Object::Set(std::string_view key, const Item& value) {
    for (auto& [k, v] : members_) {
        if (k == key) {
            v = value.Text();
            return *this;
        }
    }
    members_.emplace_back(std::string(key), value.Text());
    return *this;
}

std::string Object::Dump() const {
    std::string out = "{";
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        // Keys are stored unescaped, which lets Set compare them directly, and are quoted only
        // here. The values are JSON already, and quoting them again would turn them into strings.
        detail::AppendQuoted(out, members_[i].first);
        out += ':';
        out += members_[i].second;
    }
    out += '}';
    return out;
}

Array::Array(std::initializer_list<Item> items) {
    items_.reserve(items.size());
    for (const Item& item : items) {
        items_.push_back(item.Text());
    }
}

Array& Array::Add(const Item& value) {
    items_.push_back(value.Text());
    return *this;
}

std::string Array::Dump() const {
    std::string out = "[";
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += items_[i];
    }
    out += ']';
    return out;
}

}  // namespace engine::json
