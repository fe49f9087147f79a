// Images from outside on any bytes: the header check and the decoder never
// crash, and a decoded picture has the size its header promised.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/render/image_header.h"
#include "engine/render/image_io.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    engine::ImageHeader header;
    const bool sized = engine::ReadImageHeader(bytes, header);
    auto texture = engine::DecodeImage(bytes);
    if (texture) {
        FUZZ_CHECK(sized);
        FUZZ_CHECK(texture->width() == header.width && texture->height() == header.height);
    }
    return 0;
}
