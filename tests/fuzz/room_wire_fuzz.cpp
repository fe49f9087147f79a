// The room server's wire on any bytes: frames, msgpack payloads, the type
// reflection and state patches applied to a decoder of a captured schema
// with maps, arrays, sets and shared instances. None may crash or read past
// its buffer, and what decodes to JSON text is JSON the reader takes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "engine/json/json.h"
#include "platform/net/schema_decoder.h"
#include "platform/net/wire.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace orvistar::platform::net;

// The join frame of a captured session whose schema uses every collection.
constexpr std::string_view kJoinHex =
    "0a09544f614a4e6c30665706736368656d61cdf3018001ff0180000280010c80021880031dff0280008203ff03800004800105800206800307"
    "80040880050980060a80070bff0480a57469746c6581a6737472696e67ff0580a16e81a66e756d626572ff0680a4666c616781a7626f6f6c65"
    "616eff0780a57072696d7381a37265668201ff0880a7706c617965727381a561727261798202ff0980a46279496481a36d61708202ff0a80a4"
    "6e756d7381a5617272617982ff83a66e756d626572ff0b80a5776f72647381a373657482ff83a6737472696e67ff0c8001820dff0d80000e80"
    "010f800210800311800412800513800614800715800816800917ff0e80a2693881a4696e7438ff0f80a2753881a575696e7438ff1080a36931"
    "3681a5696e743136ff1180a375313681a675696e743136ff1280a369333281a5696e743332ff1380a375333281a675696e743332ff1480a369"
    "363481a5696e743634ff1580a375363481a675696e743634ff1680a366333281a7666c6f61743332ff1780a366363481a7666c6f61743634ff"
    "1880028219ff1980001a80011b80021cff1a80a46e616d6581a6737472696e67ff1b80a57061776e7381a561727261798203ff1c80a4746167"
    "7381a36d617082ff83a6737472696e67ff1d8003821eff1e80001f800120ff1f80a3706f7381a4696e7438ff2080a866696e697368656481a7"
    "626f6f6c65616e";

Bytes FromHex(std::string_view hex) {
    Bytes out;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    return out;
}

const TypeTable& CapturedTypes() {
    static const TypeTable table = [] {
        auto frame = DecodeServerFrame(FromHex(kJoinHex));
        FUZZ_CHECK(frame.frame && std::holds_alternative<JoinRoomFrame>(*frame.frame));
        auto reflection = DecodeReflection(std::get<JoinRoomFrame>(*frame.frame).reflection);
        FUZZ_CHECK(reflection.table.has_value());
        return *reflection.table;
    }();
    return table;
}

void CheckJson(const std::string& text) { FUZZ_CHECK(engine::json::Parse(text).ok); }

// The tree as JSON; empty while no state has built a root.
void CheckTree(const SchemaDecoder& decoder) {
    const std::string tree = decoder.ToJson();
    if (!tree.empty()) CheckJson(tree);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::QuietLog();
    (void)CapturedTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    const FrameResult frame = DecodeServerFrame(bytes);
    if (frame.frame) {
        if (const auto* message = std::get_if<RoomDataFrame>(&*frame.frame); message && message->payloadJson)
            CheckJson(*message->payloadJson);
        if (const auto* state = std::get_if<StateFrame>(&*frame.frame)) {
            SchemaDecoder decoder(CapturedTypes());
            if (decoder.Apply(state->body).empty()) CheckTree(decoder);
        }
    }
    // The same bytes as a state body, as a payload and as a reflection.
    SchemaDecoder decoder(CapturedTypes());
    if (decoder.Apply(bytes).empty()) CheckTree(decoder);
    const JsonResult payload = MsgpackToJson(bytes);
    if (payload.error.empty()) CheckJson(payload.json);
    (void)DecodeReflection(bytes);
    return 0;
}
