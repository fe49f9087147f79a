/*
 * Builds relay values, compares them and turns them into text. Arrays and maps sit behind shared
 * pointers to const data, so copying a value shares the block, while equality and printing look
 * through the pointer at the contents. Both recurse through the elements, and both rely on the
 * type tag being the index of the variant's active alternative.
 */
#include "platform/relay_value.h"

#include <cstdio>

namespace orvistar::platform {

// An empty array still gets its own block, so AsArray returns a non-null pointer to an empty
// vector; null means only that the type differs.
RelayValue::RelayValue(RelayArray items) : v_(std::make_shared<const RelayArray>(std::move(items))) {}
RelayValue::RelayValue(RelayProps map) : v_(std::make_shared<const RelayProps>(std::move(map))) {}

const RelayArray* RelayValue::AsArray() const {
    auto* p = std::get_if<std::shared_ptr<const RelayArray>>(&v_);
    return p ? p->get() : nullptr;
}

const RelayProps* RelayValue::AsMap() const {
    auto* p = std::get_if<std::shared_ptr<const RelayProps>>(&v_);
    return p ? p->get() : nullptr;
}

// The type check comes first so that the other side's pointer can be dereferenced below. Nothing
// converts: Int 3 and Double 3.0 differ. Arrays and maps need their own branches because comparing
// v_ directly would compare shared pointers by address, making two separately built [1, 2] arrays
// unequal.
bool RelayValue::operator==(const RelayValue& other) const {
    if (type() != other.type()) return false;
    if (auto* a = AsArray()) return *a == *other.AsArray();
    if (auto* m = AsMap()) return *m == *other.AsMap();
    return v_ == other.v_;
}

namespace {

// %g keeps six significant digits, so 1234567.0 prints as 1.23457e+06 and the text can't restore
// the exact number.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string Vec(engine::Vector2 v) { return "(" + Number(v.x) + ", " + Number(v.y) + ")"; }

template <class T, class F>
std::string List(const std::vector<T>& items, F&& one) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += one(items[i]);
    }
    return out + "]";
}

}  // namespace

std::string RelayValue::ToString() const {
    // Each dereference relies on the case matching the active alternative, so RelayType and the
    // variant's list must stay in the same order.
    switch (type()) {
        case RelayType::Null: return "null";
        case RelayType::Bool: return *AsBool() ? "true" : "false";
        case RelayType::Int: return std::to_string(*AsInt());
        case RelayType::Float: return Number(*AsFloat()) + "f";
        case RelayType::Double: return Number(*AsDouble());
        case RelayType::String: return "\"" + *AsString() + "\"";
        case RelayType::Vec2: return Vec(*AsVec2());
        case RelayType::Vec3: {
            auto v = *AsVec3();
            return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")";
        }
        case RelayType::Array: return List(*AsArray(), [](const RelayValue& v) { return v.ToString(); });
        case RelayType::Ints: return List(*AsInts(), [](std::int32_t v) { return std::to_string(v); });
        case RelayType::Floats: return List(*AsFloats(), [](float v) { return Number(v) + "f"; });
        case RelayType::Bools: return List(*AsBools(), [](bool v) { return std::string(v ? "true" : "false"); });
        case RelayType::Vec2s: return List(*AsVec2s(), Vec);
        case RelayType::Map: {
            std::string out = "{";
            bool first = true;
            for (const auto& [k, v] : *AsMap()) {
                if (!first) out += ", ";
                first = false;
                out += k + ": " + v.ToString();
            }
            return out + "}";
        }
    }
    return "?";
}

// The pointer refers into the map and lasts only as long as that entry. A key stored with a null
// value gives a non-null pointer, unlike an absent key.
const RelayValue* FindProp(const RelayProps& props, const std::string& key) {
    auto it = props.find(key);
    return it == props.end() ? nullptr : &it->second;
}

}  // namespace orvistar::platform
