#pragma once
// JSON reading and writing for server replies and request bodies.
//
// Reading: Parse() builds a read-only tree of Value. Lookups never throw and
// never fail: a missing key or index yields an Absent value, so chains like
// v["a"]["b"][3]["c"] are always safe, and an absent value reads as empty
// ("" / 0 / false). JSON null is a kind of its own, told from absent.
//
// Numbers keep the exact text they had in the document ("123" stays "123",
// "1.50" stays "1.50"). Money must never go through float or double: read it
// with AsDecimalText() (or AsString(), which gives the same text for numbers)
// and hand that text to a decimal type.
//
// Writing: Object and Array build compact JSON with keys in insertion order.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine::json {

enum class Kind { Absent, Null, Bool, Number, String, Array, Object };

struct Member;

class Value {
public:
    // An Absent value.
    Value() = default;

    Kind GetKind() const { return kind_; }
    bool Exists() const { return kind_ != Kind::Absent; }
    bool IsAbsent() const { return kind_ == Kind::Absent; }
    bool IsNull() const { return kind_ == Kind::Null; }
    bool IsBool() const { return kind_ == Kind::Bool; }
    bool IsNumber() const { return kind_ == Kind::Number; }
    bool IsString() const { return kind_ == Kind::String; }
    bool IsArray() const { return kind_ == Kind::Array; }
    bool IsObject() const { return kind_ == Kind::Object; }

    // Member of an object; Absent when this is not an object or has no such key.
    const Value& operator[](std::string_view key) const;
    // Element of an array; Absent when this is not an array or the index is out of range.
    const Value& operator[](std::size_t index) const;
    bool Has(std::string_view key) const;

    // Elements of an array, members of an object; 0 for everything else.
    std::size_t size() const;
    // Array elements in order; empty for anything but an array.
    std::span<const Value> items() const { return items_; }
    // Object members in document order; empty for anything but an object.
    // A key repeated in the document appears once, at its first position,
    // holding the last value given for it.
    std::span<const Member> members() const;
    std::vector<std::string_view> keys() const;

    // Strings as themselves, numbers as their original text, bools as
    // "true"/"false"; null, absent, objects and arrays as "".
    const std::string& AsString() const;

    // Numbers from their text; strings holding a number (surrounding blanks
    // allowed, e.g. " 7.5") as that number; bools as 1/0. Anything else, a
    // value out of range, or a non-finite value gives the fallback. A
    // fractional value read as an integer is truncated toward zero.
    int AsInt(int fallback = 0) const;
    std::int64_t AsInt64(std::int64_t fallback = 0) const;
    double AsDouble(double fallback = 0) const;

    // Bools as themselves; numbers true when non-zero; strings "true"/"1"
    // true and "false"/"0" false (any letter case, surrounding blanks
    // allowed). Anything else gives the fallback.
    bool AsBool(bool fallback = false) const;

    // The loose rule used for reply flags: bools as sent; a string "true" or
    // "false" in any letter case as it reads; an empty string, null or absent
    // false; anything else (any number, any other string, objects, arrays) true.
    bool AsLooseBool() const;

    // Decimal text for money and other exact quantities: a number's original
    // text, or a string holding a JSON-style number (trimmed, e.g. "10.50").
    // Anything else gives "". Never converted through floating point.
    std::string AsDecimalText() const;

    // Compact JSON text of this value; numbers keep their original text.
    // An Absent value gives "".
    std::string Raw() const;

private:
    friend class TreeBuilder;

    void AppendRaw(std::string& out) const;
    const Value* Find(std::string_view key) const;
    void FinishObject();

    Kind kind_ = Kind::Absent;
    bool bool_ = false;
    std::string text_;  // string contents or number text
    std::vector<Value> items_;  // array elements
    std::vector<Member> members_;  // object members, document order
    std::vector<std::uint32_t> index_;  // members_ positions sorted by key (large objects only)
};

struct Member {
    std::string key;
    Value value;
};

// Objects and arrays nested deeper than this are refused with an error, which
// keeps every recursive walk of the tree (copy, Raw, destruction) shallow.
inline constexpr std::size_t kMaxDepth = 512;

struct ParseResult {
    Value value;  // Absent when ok is false
    bool ok = false;
    std::string error;  // position and cause; never contains string contents
};

// Strict JSON (RFC 8259, UTF-8; a leading byte-order mark is skipped). Never
// throws. The tree is read-only, so one parsed Value may be read from any thread.
ParseResult Parse(std::string_view text);

// True when text is a number by JSON grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsNumberText(std::string_view text);

// A quoted, escaped JSON string literal. Quotes, backslashes and control
// characters are escaped; valid UTF-8 passes through; invalid UTF-8 bytes
// become U+FFFD so that the output is always valid JSON.
std::string Quote(std::string_view text);

class Object;
class Array;

template <class T>
concept CharLike = std::same_as<T, char> || std::same_as<T, signed char> || std::same_as<T, unsigned char> ||
    std::same_as<T, wchar_t> || std::same_as<T, char8_t> || std::same_as<T, char16_t> || std::same_as<T, char32_t>;

// One encoded JSON value, ready to be placed in an Object or an Array. It
// converts implicitly from the supported C++ types.
class Item {
public:
    Item(std::nullptr_t) : text_("null") {}
    template <std::same_as<bool> T>
    Item(T b) : text_(b ? "true" : "false") {}
    // Characters are refused: write them as strings.
    template <std::integral T>
    requires(!std::same_as<T, bool> && !CharLike<T>) Item(T n) {
        if constexpr (std::is_signed_v<T>) {
            text_ = IntegerText(static_cast<std::int64_t>(n));
        } else {
            text_ = UnsignedText(static_cast<std::uint64_t>(n));
        }
    }
    // Shortest text that reads back to the same value; NaN and infinities as null.
    Item(double d);
    Item(float f);
    // A null pointer writes null.
    Item(const char* s);
    Item(std::string_view s);
    Item(const std::string& s);
    Item(const Object& o);
    Item(const Array& a);
    // A parsed value as it was read; an Absent value writes null.
    Item(const Value& v);

    // A number given as text, e.g. a money amount "10.50", written without
    // quotes and unchanged. Text that is not a JSON number, or one beyond
    // the range Parse accepts ("1e400"), writes null.
    static Item RawNumber(std::string_view text);

    const std::string& Text() const { return text_; }

private:
    struct RawTag {};
    Item(RawTag, std::string text) : text_(std::move(text)) {}
    static std::string IntegerText(std::int64_t n);
    static std::string UnsignedText(std::uint64_t n);

    std::string text_;
};

class Object {
public:
    Object() = default;

    // Adds a member at the end, or replaces the value of an existing key in
    // its place, so a key is never written twice.
    Object& Set(std::string_view key, const Item& value);
    Object& SetNull(std::string_view key) { return Set(key, nullptr); }
    Object& SetRawNumber(std::string_view key, std::string_view text) { return Set(key, Item::RawNumber(text)); }

    std::size_t size() const { return members_.size(); }
    bool empty() const { return members_.empty(); }
    std::string Dump() const;

private:
    std::vector<std::pair<std::string, std::string>> members_;  // key, encoded value
};

class Array {
public:
    Array() = default;
    Array(std::initializer_list<Item> items);

    Array& Add(const Item& value);
    Array& AddNull() { return Add(nullptr); }
    Array& AddRawNumber(std::string_view text) { return Add(Item::RawNumber(text)); }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    std::string Dump() const;

private:
    std::vector<std::string> items_;  // encoded values
};

}  // namespace engine::json
