#pragma once
// Decoding and encoding of the protocol records. A record lists its fields
// once, in wire order, in a static VisitFields(self, visit); decoding and
// encoding both walk that list, so the two can never disagree.
//
// Decoding matches fields by name. A missing field keeps its default. A
// record given as something other than an object is malformed: its numbers
// read as NaN, so every index taken from it fails its range check, rather
// than reading as seat 0 or pawn 0.
#include <concepts>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "app/roomserver/protocol_values.h"
#include "engine/json/json.h"

namespace orvistar::colyseus {

namespace detail {

struct NoVisit {
    template <class T>
    void operator()(std::string_view, T&) const {}
};

}  // namespace detail

template <class T>
concept Record = requires(T& t) {
    T::VisitFields(t, detail::NoVisit{});
};

template <Record T>
T FromJson(const engine::json::Value& v);
template <Record T>
engine::json::Object ToJsonObject(const T& record);
template <Record T>
std::string ToJson(const T& record) {
    return ToJsonObject(record).Dump();
}

namespace detail {

inline double ReadNumberField(const engine::json::Value& v, double fallback, bool malformed) {
    return malformed ? std::numeric_limits<double>::quiet_NaN() : ReadNumber(v, fallback);
}

class Reader {
public:
    explicit Reader(const engine::json::Value& object)
        : object_(object), malformed_(object.Exists() && !object.IsObject()) {}

    void operator()(std::string_view key, double& field) const {
        field = ReadNumberField(object_[key], field, malformed_);
    }
    void operator()(std::string_view key, bool& field) const { field = ReadBool(object_[key], field); }
    void operator()(std::string_view key, std::string& field) const { field = ReadText(object_[key], field); }
    void operator()(std::string_view key, std::vector<double>& field) const {
        const auto& list = object_[key];
        if (list.IsAbsent()) return;
        field.clear();
        for (const auto& item : list.items())
            field.push_back(ReadNumberField(item, std::numeric_limits<double>::quiet_NaN(), false));
    }
    void operator()(std::string_view key, std::vector<std::string>& field) const {
        const auto& list = object_[key];
        if (list.IsAbsent()) return;
        field.clear();
        for (const auto& item : list.items()) field.push_back(ReadText(item, std::string()));
    }
    template <Record R>
    void operator()(std::string_view key, std::vector<R>& field) const {
        const auto& list = object_[key];
        if (list.IsAbsent()) return;
        field.clear();
        for (const auto& item : list.items()) field.push_back(FromJson<R>(item));
    }

private:
    const engine::json::Value& object_;
    bool malformed_;
};

class Writer {
public:
    explicit Writer(engine::json::Object& out) : out_(out) {}

    void operator()(std::string_view key, const double& field) const { out_.Set(key, field); }
    void operator()(std::string_view key, const bool& field) const { out_.Set(key, field); }
    void operator()(std::string_view key, const std::string& field) const { out_.Set(key, field); }
    void operator()(std::string_view key, const std::vector<double>& field) const {
        engine::json::Array list;
        for (double d : field) list.Add(d);
        out_.Set(key, list);
    }
    void operator()(std::string_view key, const std::vector<std::string>& field) const {
        engine::json::Array list;
        for (const auto& s : field) list.Add(s);
        out_.Set(key, list);
    }
    template <Record R>
    void operator()(std::string_view key, const std::vector<R>& field) const {
        engine::json::Array list;
        for (const auto& r : field) list.Add(ToJsonObject(r));
        out_.Set(key, list);
    }

private:
    engine::json::Object& out_;
};

}  // namespace detail

template <Record T>
T FromJson(const engine::json::Value& v) {
    T record;
    T::VisitFields(record, detail::Reader(v));
    return record;
}

template <Record T>
engine::json::Object ToJsonObject(const T& record) {
    engine::json::Object out;
    T::VisitFields(record, detail::Writer(out));
    return out;
}

// Parses JSON text into a record; false (and a default record) when the
// text is not JSON.
template <Record T>
bool ParseRecord(std::string_view text, T& out) {
    auto parsed = engine::json::Parse(text);
    out = parsed.ok ? FromJson<T>(parsed.value) : T{};
    return parsed.ok;
}

}  // namespace orvistar::colyseus
