#pragma once
// The values the relay carries: event contents, remote-call arguments and
// room and player properties. A value is null, a bool, a 32-bit int, a
// float, a double, a text, a 2-D or 3-D vector, an array of mixed values,
// a typed array (ints, floats, bools, 2-D vectors) or a map of properties.
// Values are immutable once made; copies share their arrays and maps.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/math.h"

namespace orvistar::platform {

class RelayValue;
using RelayProps = std::map<std::string, RelayValue>;
using RelayArray = std::vector<RelayValue>;

enum class RelayType { Null, Bool, Int, Float, Double, String, Vec2, Vec3, Array, Ints, Floats, Bools, Vec2s, Map };

class RelayValue {
public:
    RelayValue() = default;
    RelayValue(bool v) : v_(v) {}
    RelayValue(std::int32_t v) : v_(v) {}
    RelayValue(float v) : v_(v) {}
    RelayValue(double v) : v_(v) {}
    RelayValue(std::string v) : v_(std::move(v)) {}
    RelayValue(const char* v) : v_(std::string(v)) {}
    RelayValue(engine::Vector2 v) : v_(v) {}
    RelayValue(engine::Vector3 v) : v_(v) {}
    RelayValue(RelayArray items);
    RelayValue(std::vector<std::int32_t> v) : v_(std::move(v)) {}
    RelayValue(std::vector<float> v) : v_(std::move(v)) {}
    RelayValue(std::vector<bool> v) : v_(std::move(v)) {}
    RelayValue(std::vector<engine::Vector2> v) : v_(std::move(v)) {}
    RelayValue(RelayProps map);

    RelayType type() const { return static_cast<RelayType>(v_.index()); }
    bool isNull() const { return type() == RelayType::Null; }

    // Null when the value has another type.
    const bool* AsBool() const { return std::get_if<bool>(&v_); }
    const std::int32_t* AsInt() const { return std::get_if<std::int32_t>(&v_); }
    const float* AsFloat() const { return std::get_if<float>(&v_); }
    const double* AsDouble() const { return std::get_if<double>(&v_); }
    const std::string* AsString() const { return std::get_if<std::string>(&v_); }
    const engine::Vector2* AsVec2() const { return std::get_if<engine::Vector2>(&v_); }
    const engine::Vector3* AsVec3() const { return std::get_if<engine::Vector3>(&v_); }
    const RelayArray* AsArray() const;
    const std::vector<std::int32_t>* AsInts() const { return std::get_if<std::vector<std::int32_t>>(&v_); }
    const std::vector<float>* AsFloats() const { return std::get_if<std::vector<float>>(&v_); }
    const std::vector<bool>* AsBools() const { return std::get_if<std::vector<bool>>(&v_); }
    const std::vector<engine::Vector2>* AsVec2s() const { return std::get_if<std::vector<engine::Vector2>>(&v_); }
    const RelayProps* AsMap() const;

    bool operator==(const RelayValue& other) const;
    // A readable form for logs and test failures, e.g. [3, "x", true].
    std::string ToString() const;

private:
    std::variant<std::monostate, bool, std::int32_t, float, double, std::string, engine::Vector2, engine::Vector3,
                 std::shared_ptr<const RelayArray>, std::vector<std::int32_t>, std::vector<float>, std::vector<bool>,
                 std::vector<engine::Vector2>, std::shared_ptr<const RelayProps>>
        v_;
};

// The value under `key`, or null when absent.
const RelayValue* FindProp(const RelayProps& props, const std::string& key);

}  // namespace orvistar::platform
