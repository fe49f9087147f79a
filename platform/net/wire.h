#pragma once
// The room server's wire format: the byte reader for its number and string
// encodings, the frames of its WebSocket protocol, and message payloads
// between msgpack and JSON text.
//
// Every decoder here returns an error value for malformed input (a short
// buffer, an unknown tag, a bad length) and never reads past its buffer.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/room_client.h"

namespace orvistar::platform::net {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Reads the encodings of numbers (msgpack-like tags, little-endian payloads),
// strings and fixed-width primitives. After a failure `ok()` stays false and
// every read returns a zero value.
class ByteReader {
public:
    explicit ByteReader(ByteView bytes) : bytes_(bytes) {}

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    size_t position() const { return pos_; }
    size_t remaining() const { return ok() ? bytes_.size() - pos_ : 0; }
    // The next byte without taking it; -1 at the end.
    int Peek() const { return ok() && pos_ < bytes_.size() ? bytes_[pos_] : -1; }

    std::uint8_t U8();
    double Number();
    std::string String();
    bool Boolean() { return U8() != 0; }
    // A fixed-width primitive by its schema name ("int8" ... "float64",
    // "int64", "uint64", "bigint64", "biguint64"); false for another name.
    bool Fixed(std::string_view type, double& out);
    ByteView Take(size_t n);

    void Fail(std::string why);

private:
    template <class T>
    T Le();

    ByteView bytes_;
    size_t pos_ = 0;
    std::string error_;
};

// Protocol codes (byte 0 of a frame, low five bits).
enum class Code : std::uint8_t {
    JoinRoom = 10,
    Error = 11,
    LeaveRoom = 12,
    RoomData = 13,
    RoomState = 14,
    RoomStatePatch = 15,
    RoomDataBytes = 17,
    Ping = 18,
};

// ---- server to client ----
struct JoinRoomFrame {
    std::string reconnectionToken;
    std::string serializer;
    Bytes reflection;  // empty when the client already holds it
};
struct ErrorFrame {
    int code = 0;
    std::string message;
};
struct RoomDataFrame {
    std::string type;  // a numeric type arrives as its decimal text
    // The payload as JSON text; absent when the message had none. Raw-bytes
    // messages carry {"bytes":[...]}.
    std::optional<std::string> payloadJson;
};
struct StateFrame {
    bool full = false;  // ROOM_STATE, else a patch
    Bytes body;
};
struct PingFrame {};

using ServerFrame = std::variant<JoinRoomFrame, ErrorFrame, RoomDataFrame, StateFrame, PingFrame>;

struct FrameResult {
    std::optional<ServerFrame> frame;  // absent on error
    std::string error;
};
FrameResult DecodeServerFrame(ByteView bytes);

// ---- client to server ----
Bytes EncodeJoinAck();
Bytes EncodeLeave();
Bytes EncodePing();
// A message with no payload, or with a msgpack map of the fields in order.
Bytes EncodeRoomData(std::string_view type, const RoomFields* payload);

// msgpack bytes as JSON text (maps with string keys only; bin as
// {"bytes":[...]}; integers beyond 2^53 keep their digits). Error on
// anything malformed or nested too deep.
struct JsonResult {
    std::string json;
    std::string error;
};
JsonResult MsgpackToJson(ByteView bytes);

// Appends the schema encodings (number and string), for tests and tools.
void AppendNumber(Bytes& out, double value);
void AppendString(Bytes& out, std::string_view text);

}  // namespace orvistar::platform::net
