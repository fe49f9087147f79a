/*
 * Turns the room server's frames into typed values and builds the frames the client sends back.
 * DecodeServerFrame picks a case from the first byte and reads the rest through a ByteReader,
 * whose first failure sticks, so a case can read several fields and check ok() once at the end.
 * Two encodings meet here: the reader and the Append functions use msgpack-like tags with
 * little-endian payloads, while message bodies are real msgpack, big-endian, and go through the
 * msgpack library. MsgpackToJson unpacks such a body, and AppendJson walks the resulting object
 * recursively to write JSON text.
 */
#include "platform/net/wire.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#ifndef MSGPACK_NO_BOOST
#define MSGPACK_NO_BOOST
#endif
#include <msgpack.hpp>

#include "engine/json/json.h"

namespace orvistar::platform::net {

// ---- ByteReader ----

void ByteReader::Fail(std::string why) {
    // Only the first reason is kept, because later reads fail merely as a consequence of it. The
    // position counts bytes already taken: an unknown tag in byte 0 is reported at byte 1.
    if (error_.empty()) error_ = why + " at byte " + std::to_string(pos_);
}

// All reads end up here, so this is the one bounds check. It compares n with the bytes left rather
// than adding n to pos_, which a huge length could overflow. The result is a view into the
// caller's buffer, not a copy. Take(0) succeeds with an empty view, so callers that accept a zero
// length must ask ok() whether a read failed.
ByteView ByteReader::Take(size_t n) {
    if (!ok() || bytes_.size() - pos_ < n) {
        Fail("truncated input");
        return {};
    }
    auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
}

std::uint8_t ByteReader::U8() {
    auto b = Take(1);
    return b.empty() ? 0 : b[0];
}

// Assembles the value byte by byte, so neither the host's byte order nor the buffer's alignment
// matters: 2c 01 read as uint16 gives 0x2c + 0x01 * 256 = 300.
template <class T>
T ByteReader::Le() {
    auto b = Take(sizeof(T));
    if (b.empty()) return T{};
    std::uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    if constexpr (std::is_floating_point_v<T>) {
        if constexpr (sizeof(T) == 4)
            return std::bit_cast<float>(static_cast<std::uint32_t>(v));
        else
            return std::bit_cast<double>(v);
    } else {
        using U = std::make_unsigned_t<T>;
        // The unsigned type of the same width drops the upper bits before the sign is applied: the
        // byte ff becomes 255 and then, as int8, -1.
        return static_cast<T>(static_cast<U>(v));
    }
}

// The tag byte either is the value or names the width that follows. Up to 0x7f it stands for
// itself, and from 0xe0 it is a small negative number: 0xff gives 255 - 256 = -1 and 0xe0 gives
// -32.
double ByteReader::Number() {
    const std::uint8_t tag = U8();
    if (!ok()) return 0;
    if (tag < 0x80) return tag;
    if (tag >= 0xe0) return static_cast<int>(tag) - 0x100;
    switch (tag) {
        case 0xca: return Le<float>();
        case 0xcb: return Le<double>();
        case 0xcc: return Le<std::uint8_t>();
        case 0xcd: return Le<std::uint16_t>();
        case 0xce: return Le<std::uint32_t>();
        case 0xcf: {
            // The low word comes first on the wire. It is read in its own statement because C++
            // leaves the order of the operands of + open, and two reads in one expression could
            // swap the halves. The sum is a double, so integers beyond 2^53 may be rounded.
            const double low = Le<std::uint32_t>();
            return Le<std::uint32_t>() * 4294967296.0 + low;
        }
        case 0xd0: return Le<std::int8_t>();
        case 0xd1: return Le<std::int16_t>();
        case 0xd2: return Le<std::int32_t>();
        case 0xd3: {
            // Only the high word carries the sign. Eight ff bytes give -1 * 4294967296 +
            // 4294967295 = -1.
            const double low = Le<std::uint32_t>();
            return Le<std::int32_t>() * 4294967296.0 + low;
        }
        default: Fail("unknown number tag " + std::to_string(tag)); return 0;
    }
}

// Short strings keep their length in the tag's low five bits, so 0xa3 means three bytes follow.
// The longer forms carry a little-endian length of one, two or four bytes. The length counts
// bytes, and the text is not checked as UTF-8.
std::string ByteReader::String() {
    const std::uint8_t tag = U8();
    if (!ok()) return {};
    size_t n = 0;
    if ((tag & 0xe0) == 0xa0)
        n = tag & 0x1f;
    else if (tag == 0xd9)
        n = Le<std::uint8_t>();
    else if (tag == 0xda)
        n = Le<std::uint16_t>();
    else if (tag == 0xdb)
        n = Le<std::uint32_t>();
    else {
        Fail("unknown string tag " + std::to_string(tag));
        return {};
    }
    auto b = Take(n);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// The result only says whether the type name is known. A short buffer still returns true, with the
// failure recorded in the reader, so callers need to check ok() as well. An unknown name takes no
// bytes and leaves out untouched.
bool ByteReader::Fixed(std::string_view type, double& out) {
    if (type == "int8")
        out = Le<std::int8_t>();
    else if (type == "uint8")
        out = Le<std::uint8_t>();
    else if (type == "int16")
        out = Le<std::int16_t>();
    else if (type == "uint16")
        out = Le<std::uint16_t>();
    else if (type == "int32")
        out = Le<std::int32_t>();
    else if (type == "uint32")
        out = Le<std::uint32_t>();
    else if (type == "float32")
        out = Le<float>();
    else if (type == "float64")
        out = Le<double>();
    else if (type == "int64" || type == "bigint64") {
        const double low = Le<std::uint32_t>();
        out = Le<std::int32_t>() * 4294967296.0 + low;
    } else if (type == "uint64" || type == "biguint64") {
        const double low = Le<std::uint32_t>();
        out = Le<std::uint32_t>() * 4294967296.0 + low;
    } else {
        return false;
    }
    return true;
}

// Picks the shortest form it supports: one byte for -32 to 127, tag 0xd2 with an int32 for other
// whole numbers, and a double for the rest. The value 200 becomes d2 c8 00 00 00. NaN fails the
// floor comparison and infinity the size check, so neither reaches an integer cast; -2147483648
// also goes out as a double, since the bound is strict.
void AppendNumber(Bytes& out, double value) {
    const bool whole = std::floor(value) == value && std::fabs(value) < 2147483648.0;
    if (whole && value >= 0 && value < 128) {
        out.push_back(static_cast<std::uint8_t>(value));
        return;
    }
    if (whole && value < 0 && value >= -32) {
        out.push_back(static_cast<std::uint8_t>(static_cast<int>(value) + 0x100));
        return;
    }
    auto le = [&out](std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    if (whole) {
        out.push_back(0xd2);
        le(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)), 4);
        return;
    }
    out.push_back(0xcb);
    le(std::bit_cast<std::uint64_t>(value), 8);
}

// Mirrors ByteReader::String. The length is little-endian, unlike in real msgpack: 300 bytes start
// with da 2c 01.
void AppendString(Bytes& out, std::string_view text) {
    const size_t n = text.size();
    if (n < 32) {
        out.push_back(static_cast<std::uint8_t>(0xa0 | n));
    } else if (n < 0x100) {
        out.push_back(0xd9);
        out.push_back(static_cast<std::uint8_t>(n));
    } else if (n < 0x10000) {
        out.push_back(0xda);
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
    } else {
        out.push_back(0xdb);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    }
    out.insert(out.end(), text.begin(), text.end());
}

// ---- msgpack payloads ----

namespace {

// Bounds the recursion of AppendJson, so that a deeply nested payload gives an error instead of
// exhausting the stack. The outermost value has depth 0.
constexpr int kMaxPayloadDepth = 32;

// Msgpack extension data is big-endian, the reverse of what ByteReader reads: 01 2c gives 300.
std::uint64_t BigEndian(const char* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
    return v;
}

// A msgpack timestamp (4, 8 or 12 bytes) in milliseconds.
std::optional<double> TimestampMs(const char* p, std::uint32_t size) {
    if (size == 4) return static_cast<double>(BigEndian(p, 4)) * 1000;
    if (size == 8) {
        const std::uint64_t v = BigEndian(p, 8);
        // The 8-byte form packs seconds into the low 34 bits and nanoseconds into the 30 bits
        // above. With 10 seconds and 500000000 nanoseconds this gives 10000 + 500 = 10500.
        return static_cast<double>(v & 0x3ffffffffULL) * 1000 + static_cast<double>(v >> 34) / 1e6;
    }
    if (size == 12) {
        // The 12-byte form puts the nanoseconds first, then signed 64-bit seconds, so times before
        // 1970 come out negative.
        const auto nanos = BigEndian(p, 4);
        const auto seconds = static_cast<std::int64_t>(BigEndian(p + 4, 8));
        return static_cast<double>(seconds) * 1000 + static_cast<double>(nanos) / 1e6;
    }
    return std::nullopt;
}

// Appends one value and calls itself for the elements of arrays and maps. On failure it sets error
// and leaves a partial text in out, which the caller has to discard.
bool AppendJson(const msgpack::object& o, std::string& out, int depth, std::string& error) {
    if (depth > kMaxPayloadDepth) {
        error = "message payload nested too deep";
        return false;
    }
    switch (o.type) {
        case msgpack::type::NIL: out += "null"; return true;
        case msgpack::type::BOOLEAN: out += o.via.boolean ? "true" : "false"; return true;
        // Integers are printed straight from their 64-bit form, because a detour through double
        // would change digits beyond 2^53.
        case msgpack::type::POSITIVE_INTEGER: out += std::to_string(o.via.u64); return true;
        case msgpack::type::NEGATIVE_INTEGER: out += std::to_string(o.via.i64); return true;
        case msgpack::type::FLOAT32:
        case msgpack::type::FLOAT64: {
            // The JSON writer formats the number inside a one-element array, and the brackets are
            // then cut off. The library widens a float32 to f64 when unpacking, so both cases can
            // read that member.
            engine::json::Array one;
            one.Add(o.via.f64);
            const std::string text = one.Dump();  // "[x]"; NaN and infinities as null
            out.append(text, 1, text.size() - 2);
            return true;
        }
        case msgpack::type::STR:
            out += engine::json::Quote(std::string_view(o.via.str.ptr, o.via.str.size));
            return true;
        case msgpack::type::BIN: {
            out += "{\"bytes\":[";
            for (std::uint32_t i = 0; i < o.via.bin.size; ++i) {
                if (i) out += ',';
                out += std::to_string(static_cast<std::uint8_t>(o.via.bin.ptr[i]));
            }
            out += "]}";
            return true;
        }
        case msgpack::type::ARRAY:
            out += '[';
            for (std::uint32_t i = 0; i < o.via.array.size; ++i) {
                if (i) out += ',';
                if (!AppendJson(o.via.array.ptr[i], out, depth + 1, error)) return false;
            }
            out += ']';
            return true;
        case msgpack::type::MAP:
            out += '{';
            for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
                const auto& kv = o.via.map.ptr[i];
                // JSON object keys have to be strings, so a map with integer or other keys is
                // refused rather than converted.
                if (kv.key.type != msgpack::type::STR) {
                    error = "message payload has a map key that is not a string";
                    return false;
                }
                if (i) out += ',';
                out += engine::json::Quote(std::string_view(kv.key.via.str.ptr, kv.key.via.str.size));
                out += ':';
                if (!AppendJson(kv.val, out, depth + 1, error)) return false;
            }
            out += '}';
            return true;
        case msgpack::type::EXT:
            // The timestamp extension (a JavaScript Date, e.g. in the lobby's
            // room listings) reads as milliseconds since the epoch.
            if (o.via.ext.type() == -1) {
                if (auto ms = TimestampMs(o.via.ext.data(), o.via.ext.size)) {
                    engine::json::Array one;
                    one.Add(*ms);
                    const std::string text = one.Dump();
                    out.append(text, 1, text.size() - 2);
                    return true;
                }
            }
            error = "message payload holds a msgpack extension";
            return false;
        default: error = "message payload holds a msgpack extension"; return false;
    }
}

}  // namespace

// The json member is set only after the whole payload has converted, so a failed result never
// holds partial text.
JsonResult MsgpackToJson(ByteView bytes) {
    JsonResult result;
    try {
        std::size_t offset = 0;
        // The limits are, in order, array and map elements, then bytes of a string, a bin and an
        // extension, then depth. Exceeding one makes the library throw, as truncated input does,
        // and the catch below turns that into an error.
        const msgpack::unpack_limit limits(100000, 100000, 1 << 20, 1 << 20, 1 << 20, kMaxPayloadDepth + 1);
        auto handle = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset, nullptr,
                                      nullptr, limits);
        // unpack stops after one value, so leftover bytes need their own check: c0 c0 ends at
        // offset 1 of 2 and is refused.
        if (offset != bytes.size()) {
            result.error = "message payload has trailing bytes";
            return result;
        }
        std::string out;
        if (!AppendJson(handle.get(), out, 0, result.error)) return result;
        result.json = std::move(out);
    } catch (const std::exception& e) {
        result.error = std::string("unreadable message payload: ") + e.what();
    }
    return result;
}

// ---- frames ----

FrameResult DecodeServerFrame(ByteView bytes) {
    FrameResult result;
    if (bytes.empty()) {
        result.error = "empty frame";
        return result;
    }
    // The code sits in the low five bits, so 0x2d is read as 13, RoomData. Cases leave the switch
    // with break only when the reader has failed, which leads to the shared malformed-frame error
    // at the end.
    const std::uint8_t code = bytes[0] & 0x1f;
    ByteReader r(bytes.subspan(1));
    switch (static_cast<Code>(code)) {
        case Code::JoinRoom: {
            JoinRoomFrame f;
            // Both strings are preceded by a plain length byte, not by a string tag, so String()
            // would misread them.
            auto token = r.Take(r.U8());
            f.reconnectionToken.assign(token.begin(), token.end());
            auto serializer = r.Take(r.U8());
            f.serializer.assign(serializer.begin(), serializer.end());
            if (r.ok() && !r.AtEnd()) {
                const double n = r.Number();
                // The length arrives as a double, so negative, fractional and oversized values are
                // ruled out before the cast below.
                if (r.ok() && (n < 0 || n > static_cast<double>(r.remaining()) || std::floor(n) != n))
                    r.Fail("bad reflection length");
                // A refused length is never converted: -1 or NaN has no size_t.
                auto reflection = r.Take(r.ok() ? static_cast<size_t>(n) : 0);
                f.reflection.assign(reflection.begin(), reflection.end());
            }
            // Input sections for rooms with defined inputs follow; this room has none.
            if (!r.ok()) break;
            result.frame = std::move(f);
            return result;
        }
        case Code::Error: {
            ErrorFrame f;
            const double code = r.Number();
            // Only a code an int holds converts; NaN and huge values read as 0.
            f.code = std::fabs(code) < 2147483648.0 ? static_cast<int>(code) : 0;
            f.message = r.String();
            if (!r.ok()) break;
            result.frame = std::move(f);
            return result;
        }
        case Code::RoomData:
        case Code::RoomDataBytes: {
            RoomDataFrame f;
            // The type is a string or a number. Peek looks at the tag without taking it, since
            // String() and Number() each read the tag themselves.
            const int tag = r.Peek();
            if (tag < 0) {
                r.Fail("missing message type");
            } else if ((tag & 0xe0) == 0xa0 || tag == 0xd9 || tag == 0xda || tag == 0xdb) {
                f.type = r.String();
                if (r.ok() && f.type.empty()) r.Fail("empty message type");
            } else {
                const double n = r.Number();
                engine::json::Array one;
                one.Add(n);
                const std::string text = one.Dump();
                f.type = text.substr(1, text.size() - 2);
            }
            if (!r.ok()) break;
            auto rest = r.Take(r.remaining());
            // A raw message with no bytes still yields an empty bytes list, whereas a RoomData
            // message with no body leaves payloadJson unset.
            if (static_cast<Code>(code) == Code::RoomDataBytes) {
                std::string json = "{\"bytes\":[";
                for (size_t i = 0; i < rest.size(); ++i) json += (i ? "," : "") + std::to_string(rest[i]);
                f.payloadJson = json + "]}";
            } else if (!rest.empty()) {
                auto payload = MsgpackToJson(rest);
                if (!payload.error.empty()) {
                    // Returns here instead of using break, because the reader itself has not
                    // failed and r.error() would be empty.
                    result.error = "message \"" + f.type + "\": " + payload.error;
                    return result;
                }
                f.payloadJson = std::move(payload.json);
            }
            result.frame = std::move(f);
            return result;
        }
        case Code::RoomState:
        case Code::RoomStatePatch: {
            StateFrame f;
            f.full = static_cast<Code>(code) == Code::RoomState;
            // The body is copied undecoded, so the frame does not depend on the caller's buffer
            // afterwards.
            f.body.assign(bytes.begin() + 1, bytes.end());
            result.frame = std::move(f);
            return result;
        }
        case Code::Ping: result.frame = PingFrame{}; return result;
        default: result.error = "unknown frame code " + std::to_string(code); return result;
    }
    result.error = "malformed frame " + std::to_string(code) + ": " + r.error();
    return result;
}

Bytes EncodeJoinAck() { return {static_cast<std::uint8_t>(Code::JoinRoom)}; }
Bytes EncodeLeave() { return {static_cast<std::uint8_t>(Code::LeaveRoom)}; }
Bytes EncodePing() { return {static_cast<std::uint8_t>(Code::Ping)}; }

// The type uses the schema string encoding, the fields real msgpack. A null payload adds nothing
// after the type, while an empty one adds an empty map, the byte 80.
Bytes EncodeRoomData(std::string_view type, const RoomFields* payload) {
    Bytes out{static_cast<std::uint8_t>(Code::RoomData)};
    AppendString(out, type);
    if (!payload) return out;
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> pk(buffer);
    // The map header announces the count, so exactly that many key and value pairs must follow.
    pk.pack_map(static_cast<std::uint32_t>(payload->size()));
    for (const auto& [key, value] : *payload) {
        pk.pack(key);
        std::visit([&pk](const auto& v) { pk.pack(v); }, value);
    }
    out.insert(out.end(), buffer.data(), buffer.data() + buffer.size());
    return out;
}

}  // namespace orvistar::platform::net
