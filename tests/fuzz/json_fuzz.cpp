// The JSON reader on any bytes: it never throws or crashes, whatever it
// reads writes out as JSON it reads again the same way, and whatever the
// writer makes of the text the reader takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/json/json.h"
#include "tests/fuzz/fuzz_support.h"

namespace json = engine::json;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const json::ParseResult parsed = json::Parse(text);
    if (parsed.ok) {
        const std::string raw = parsed.value.Raw();
        const json::ParseResult again = json::Parse(raw);
        FUZZ_CHECK(again.ok);
        FUZZ_CHECK(again.value.Raw() == raw);
        // The lenient accessors on every member and element.
        for (const auto& member : parsed.value.members()) {
            (void)member.value.AsInt64();
            (void)member.value.AsDouble();
            (void)member.value.AsDecimalText();
            (void)member.value.AsLooseBool();
        }
        for (const auto& item : parsed.value.items()) (void)item.AsBool();
    }
    // Text handed to the writer always reads back.
    FUZZ_CHECK(json::Parse(json::Array{}.Add(text).AddRawNumber(text).Dump()).ok);
    return 0;
}
