/*
 * Converts loosely typed protocol values into C++ ones without throwing on a wrong kind: numbers
 * pass through NaN to ToInt's fallback, and key/value lists become JSON objects for sending.
 */
#include "app/roomserver/protocol_values.h"

#include <cmath>

namespace orvistar::colyseus {

int ToInt(double value, int fallback) {
    if (!std::isfinite(value)) return fallback;
    const double whole = std::trunc(value);
    // The check follows truncation, so 2147483647.9 passes as 2147483647 while 2147483648.0 gives
    // the fallback. Both int limits are exact as doubles.
    if (whole < static_cast<double>(std::numeric_limits<int>::min()) ||
        whole > static_cast<double>(std::numeric_limits<int>::max())) {
        return fallback;
    }
    return static_cast<int>(whole);
}

std::vector<int> ToInts(const std::vector<double>& values, int fallback) {
    std::vector<int> out;
    out.reserve(values.size());
    for (double v : values) out.push_back(ToInt(v, fallback));
    return out;
}

double ReadNumber(const engine::json::Value& v, double fallback) {
    if (v.IsAbsent()) return fallback;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A present non-number, such as the text "3", gives NaN rather than the default, which keeps
    // bad input apart from a missing field.
    return v.IsNumber() ? v.AsDouble(nan) : nan;
}

bool ReadBool(const engine::json::Value& v, bool fallback) { return v.IsBool() ? v.AsBool(fallback) : fallback; }

std::string ReadText(const engine::json::Value& v, const std::string& fallback) {
    return v.IsString() ? v.AsString() : fallback;
}

// The first match wins if a key repeats. The pointer refers into the list and is invalid once the
// list changes or goes away.
const FieldValue* FindField(const FieldList& fields, std::string_view key) {
    for (const auto& [k, value] : fields)
        if (k == key) return &value;
    return nullptr;
}

engine::json::Object FieldsToJsonObject(const FieldList& fields) {
    engine::json::Object out;
    // Named members, not a structured binding: clang 14 cannot capture one.
    for (const auto& field : fields) {
        std::visit([&](const auto& v) { out.Set(field.first, engine::json::Item(v)); }, field.second);
    }
    return out;
}

std::string EncodeFields(const FieldList& fields) { return FieldsToJsonObject(fields).Dump(); }

}  // namespace orvistar::colyseus
