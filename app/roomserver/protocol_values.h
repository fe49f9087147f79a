#pragma once
// Leaf values of the room-server protocol: the number rule, reading leaf
// fields from a JSON tree, and the ordered key/value lists used for join
// options and client message payloads.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/json/json.h"

namespace orvistar::colyseus {

// What a number that cannot be an int turns into. Every seat, pawn and
// value range check rejects it.
inline constexpr int kBadInt = std::numeric_limits<int>::min();

// Numbers arrive as doubles. A finite value is truncated toward zero; NaN,
// an infinity, or a value whose integral part lies outside the 32-bit range
// gives `fallback`. (A plain cast is undefined behaviour for those.)
int ToInt(double value, int fallback = kBadInt);
// The same rule applied to every element of a list.
std::vector<int> ToInts(const std::vector<double>& values, int fallback = kBadInt);

// Reading one field of a decoded record. An absent value keeps the field's
// default; a value of the wrong kind is bad input: numbers become NaN (so
// ToInt gives its fallback), texts and booleans keep their default.
double ReadNumber(const engine::json::Value& v, double fallback);
bool ReadBool(const engine::json::Value& v, bool fallback);
std::string ReadText(const engine::json::Value& v, const std::string& fallback);

// An ordered map of string keys to string, 32-bit integer or boolean values.
using FieldValue = std::variant<std::string, std::int32_t, bool>;
using FieldList = std::vector<std::pair<std::string, FieldValue>>;

// The value under `key`, or null when the list has none.
const FieldValue* FindField(const FieldList& fields, std::string_view key);
engine::json::Object FieldsToJsonObject(const FieldList& fields);
// A JSON object text with the keys in list order.
std::string EncodeFields(const FieldList& fields);

}  // namespace orvistar::colyseus
