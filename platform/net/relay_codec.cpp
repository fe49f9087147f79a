/*
 * Turns relay values into tagged JSON text and back. Encode and Decode mirror each other and
 * recurse through arrays and maps, so a tag added to one needs a matching branch in the other.
 * Decoding refuses the whole value as soon as one part is malformed and hands back no partial
 * result. The props functions work one level up: there a value is itself a JSON string holding
 * encoded text, so it is parsed a second time.
 */
#include "platform/net/relay_codec.h"

#include <cmath>
#include <limits>

namespace orvistar::platform::net {

namespace json = engine::json;

namespace {

json::Item Encode(const RelayValue& v);

json::Array Tagged(const char* tag) { return json::Array{json::Item(tag)}; }

template <class T, class F>
json::Array ListOf(const std::vector<T>& items, F&& one) {
    json::Array list;
    for (const auto& x : items) one(list, x);
    return list;
}

// Null, bools, ints, strings and maps use the plain JSON form; the rest become an array that
// starts with a tag. The tag keeps the number types apart: a float 1 written bare would come back
// as an int.
json::Item Encode(const RelayValue& v) {
    switch (v.type()) {
        case RelayType::Null: return nullptr;
        case RelayType::Bool: return *v.AsBool();
        case RelayType::Int: return *v.AsInt();
        case RelayType::String: return json::Item(*v.AsString());
        case RelayType::Float: return Tagged("f").Add(*v.AsFloat());
        case RelayType::Double: return Tagged("d").Add(*v.AsDouble());
        case RelayType::Vec2: return Tagged("v2").Add(v.AsVec2()->x).Add(v.AsVec2()->y);
        case RelayType::Vec3: return Tagged("v3").Add(v.AsVec3()->x).Add(v.AsVec3()->y).Add(v.AsVec3()->z);
        case RelayType::Array:
            return Tagged("a").Add(ListOf(*v.AsArray(), [](json::Array& l, const RelayValue& x) { l.Add(Encode(x)); }));
        case RelayType::Ints:
            return Tagged("I").Add(ListOf(*v.AsInts(), [](json::Array& l, std::int32_t x) { l.Add(x); }));
        case RelayType::Floats:
            return Tagged("F").Add(ListOf(*v.AsFloats(), [](json::Array& l, float x) { l.Add(x); }));
        case RelayType::Bools: {
            json::Array l;
            for (bool b : *v.AsBools()) l.Add(b);
            return Tagged("B").Add(l);
        }
        case RelayType::Vec2s:
            // The vectors are flattened into one list: (1, 2) and (3, 4) become ["V2", [1, 2, 3,
            // 4]].
            return Tagged("V2").Add(
                ListOf(*v.AsVec2s(), [](json::Array& l, engine::Vector2 x) { l.Add(x.x).Add(x.y); }));
        case RelayType::Map: {
            json::Object o;
            for (const auto& [k, x] : *v.AsMap()) o.Set(k, Encode(x));
            return o;
        }
    }
    return nullptr;
}

// Accepts only whole numbers in the 32-bit range: 12 passes, 12.5 and 2147483648 do not.
std::optional<std::int32_t> Int(const json::Value& v) {
    if (!v.IsNumber()) return std::nullopt;
    const double d = v.AsDouble(std::nan(""));
    // The range test is negated as a whole so that NaN, for which both comparisons are false, is
    // refused too. It has to come before the cast, which is undefined for a value out of range.
    if (!(d >= std::numeric_limits<std::int32_t>::min() && d <= std::numeric_limits<std::int32_t>::max()) ||
        d != std::floor(d))
        return std::nullopt;
    return static_cast<std::int32_t>(d);
}

// Narrows to float, so a number with more digits is rounded rather than refused.
std::optional<float> Float(const json::Value& v) {
    if (!v.IsNumber()) return std::nullopt;
    return static_cast<float>(v.AsDouble());
}

// Decodes every item of a list with `one`, or fails as a whole.
template <class T, class F>
std::optional<std::vector<T>> Items(const json::Value& list, F&& one) {
    if (!list.IsArray()) return std::nullopt;
    std::vector<T> out;
    out.reserve(list.size());
    for (const auto& x : list.items()) {
        auto item = one(x);
        if (!item) return std::nullopt;
        out.push_back(std::move(*item));
    }
    return out;
}

// The depth counts the maps and "a" arrays around this value. The outermost value is at 0 and 32
// is the last level accepted, which bounds the recursion.
std::optional<RelayValue> Decode(const json::Value& j, int depth) {
    if (depth > 32) return std::nullopt;
    if (j.IsNull()) return RelayValue();
    if (j.IsBool()) return RelayValue(j.AsBool());
    if (j.IsString()) return RelayValue(j.AsString());
    if (j.IsNumber()) {
        // A bare number can only be an int; a fractional one without a tag fails the whole value.
        auto n = Int(j);
        if (!n) return std::nullopt;
        return RelayValue(*n);
    }
    if (j.IsObject()) {
        RelayProps map;
        for (const auto& key : j.keys()) {
            auto v = Decode(j[key], depth + 1);
            if (!v) return std::nullopt;
            map[std::string(key)] = std::move(*v);
        }
        return RelayValue(std::move(map));
    }
    // From here on the value must be a tagged array with a payload, so a plain list such as [1, 2]
    // or a lone ["f"] is refused.
    if (!j.IsArray() || j.size() < 2 || !j[0].IsString()) return std::nullopt;
    const std::string& tag = j[0].AsString();
    const size_t n = j.size();
    // Reads the numbers after the tag and insists on the exact count: ["v2", 1, 2] has size 3 for
    // a count of 2, and one more entry would fail it.
    auto floats = [&](size_t count) -> std::optional<std::vector<float>> {
        if (n != count + 1) return std::nullopt;
        std::vector<float> out;
        for (size_t i = 1; i <= count; ++i) {
            auto f = Float(j[i]);
            if (!f) return std::nullopt;
            out.push_back(*f);
        }
        return out;
    };
    if (tag == "f") {
        auto f = floats(1);
        return f ? std::optional(RelayValue((*f)[0])) : std::nullopt;
    }
    // Does not go through floats(), which would round the value to float precision.
    if (tag == "d") {
        if (n != 2 || !j[1].IsNumber()) return std::nullopt;
        return RelayValue(j[1].AsDouble());
    }
    if (tag == "v2") {
        auto f = floats(2);
        return f ? std::optional(RelayValue(engine::Vector2{(*f)[0], (*f)[1]})) : std::nullopt;
    }
    if (tag == "v3") {
        auto f = floats(3);
        return f ? std::optional(RelayValue(engine::Vector3{(*f)[0], (*f)[1], (*f)[2]})) : std::nullopt;
    }
    // The remaining tags carry one list as their only payload; Items refuses anything that is not
    // an array.
    if (n != 2) return std::nullopt;
    const json::Value& list = j[1];
    if (tag == "a") {
        auto items = Items<RelayValue>(list, [&](const json::Value& x) { return Decode(x, depth + 1); });
        return items ? std::optional(RelayValue(std::move(*items))) : std::nullopt;
    }
    if (tag == "I") {
        auto items = Items<std::int32_t>(list, Int);
        return items ? std::optional(RelayValue(std::move(*items))) : std::nullopt;
    }
    if (tag == "F") {
        auto items = Items<float>(list, Float);
        return items ? std::optional(RelayValue(std::move(*items))) : std::nullopt;
    }
    if (tag == "B") {
        auto items = Items<bool>(list, [](const json::Value& x) -> std::optional<bool> {
            if (!x.IsBool()) return std::nullopt;
            return x.AsBool();
        });
        return items ? std::optional(RelayValue(std::move(*items))) : std::nullopt;
    }
    if (tag == "V2") {
        auto items = Items<float>(list, Float);
        // The list holds x and y in turn, so an odd number of entries leaves a vector without its
        // y.
        if (!items || items->size() % 2 != 0) return std::nullopt;
        std::vector<engine::Vector2> out;
        for (size_t i = 0; i < items->size(); i += 2) out.push_back({(*items)[i], (*items)[i + 1]});
        return RelayValue(std::move(out));
    }
    return std::nullopt;
}

}  // namespace

std::string EncodeRelayValue(const RelayValue& value) { return Encode(value).Text(); }

std::optional<RelayValue> DecodeRelayValue(const json::Value& j) { return Decode(j, 0); }

std::optional<RelayValue> DecodeRelayValue(std::string_view text) {
    auto parsed = json::Parse(text);
    if (!parsed.ok) return std::nullopt;
    return Decode(parsed.value, 0);
}

std::string EncodeRelayProps(const RelayProps& props) {
    json::Object o;
    for (const auto& [k, v] : props) {
        if (v.isNull())
            o.SetNull(k);
        else
            o.Set(k, EncodeRelayValue(v));
    }
    return o.Dump();
}

std::optional<RelayProps> DecodeRelayProps(const json::Value& object) {
    RelayProps out;
    if (object.IsAbsent() || object.IsNull()) return out;
    if (!object.IsObject()) return std::nullopt;
    for (const auto& key : object.keys()) {
        const auto& v = object[key];
        if (v.IsNull()) {
            out[std::string(key)] = RelayValue();
            continue;
        }
        if (!v.IsString()) return std::nullopt;
        // The string_view picks the overload that parses text. Passing v itself would pick the
        // other one and give back the encoded text as a plain string value.
        auto decoded = DecodeRelayValue(std::string_view(v.AsString()));
        if (!decoded) return std::nullopt;
        out[std::string(key)] = std::move(*decoded);
    }
    return out;
}

}  // namespace orvistar::platform::net
