// Frames of the room server's wire that carry numbers no field can hold.
#include "platform/net/wire.h"

#include <gtest/gtest.h>

#include <limits>
#include <variant>

namespace orvistar::platform::net {
namespace {

// The first byte, 0x0a, is the 10 in the message, and byte 3 is the zero-based position of 0xff.
// Taken as an unsigned size, -1 would become a huge length.
TEST(Wire, AJoinFrameWithANegativeReflectionLengthIsRefused) {
    // Empty token and serializer, then a reflection length of -1.
    const FrameResult result = DecodeServerFrame(Bytes{0x0a, 0x00, 0x00, 0xff});
    EXPECT_FALSE(result.frame);
    EXPECT_EQ(result.error, "malformed frame 10: bad reflection length at byte 3");
}

// Converting a double to an int that cannot hold it is undefined in C++, so such codes have to be
// caught before the conversion.
TEST(Wire, AnErrorFrameWhoseCodeNoIntHoldsReadsAsCodeZero) {
    for (double code : {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e12}) {
        SCOPED_TRACE(code);
        Bytes frame{0x0b};
        AppendNumber(frame, code);
        // The message follows the code, so reading it back shows that the odd number was consumed
        // at its full width.
        AppendString(frame, "room is full");
        const FrameResult result = DecodeServerFrame(frame);
        ASSERT_TRUE(result.frame) << result.error;
        const auto& error = std::get<ErrorFrame>(*result.frame);
        EXPECT_EQ(error.code, 0);
        EXPECT_EQ(error.message, "room is full");
    }
}

TEST(Wire, ADateInAMessageReadsAsMillisecondsAndOtherExtensionsAreRefused) {
    struct Case {
        const char* what;
        Bytes ext;  // the msgpack value after the message type
        const char* json;
    };
    // Extension type 0xff is -1, the msgpack timestamp. In the 64-bit form 0x77359400 is
    // 2000000000, which is 500000000 nanoseconds shifted left by two; with 3 seconds that makes
    // 3500 ms. The last entry has the timestamp type but two bytes of data, not 4, 8 or 12.
    const Case cases[] = {
        {"timestamp 32", {0xd6, 0xff, 0x00, 0x00, 0x00, 0x02}, "2000"},
        // 64: 500 ms in nanoseconds above 34 bits of seconds (3).
        {"timestamp 64", {0xd7, 0xff, 0x77, 0x35, 0x94, 0x00, 0x00, 0x00, 0x00, 0x03}, "3500"},
        {"timestamp 96",
         {0xc7, 0x0c, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07},
         "7000"},
        {"another extension", {0xd6, 0x05, 0x00, 0x00, 0x00, 0x02}, nullptr},
        {"a timestamp of another size", {0xd5, 0xff, 0x00, 0x01}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Frame byte 0x0d, then the message type as a one-character string, then the value under
        // test.
        Bytes frame{0x0d, 0xa1, 't'};
        frame.insert(frame.end(), c.ext.begin(), c.ext.end());
        const FrameResult result = DecodeServerFrame(frame);
        // A null json marks a case that must be refused.
        if (!c.json) {
            EXPECT_FALSE(result.frame);
            EXPECT_NE(result.error.find("extension"), std::string::npos) << result.error;
            continue;
        }
        ASSERT_TRUE(result.frame) << result.error;
        EXPECT_EQ(std::get<RoomDataFrame>(*result.frame).payloadJson, std::optional<std::string>(c.json));
    }
}

}  // namespace
}  // namespace orvistar::platform::net
