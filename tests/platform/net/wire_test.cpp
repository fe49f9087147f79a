// Frames of the room server's wire that carry numbers no field can hold.
#include "platform/net/wire.h"

#include <gtest/gtest.h>

#include <limits>
#include <variant>

namespace orvistar::platform::net {
namespace {

TEST(Wire, AJoinFrameWithANegativeReflectionLengthIsRefused) {
    // Empty token and serializer, then a reflection length of -1.
    const FrameResult result = DecodeServerFrame(Bytes{0x0a, 0x00, 0x00, 0xff});
    EXPECT_FALSE(result.frame);
    EXPECT_EQ(result.error, "malformed frame 10: bad reflection length at byte 3");
}

TEST(Wire, AnErrorFrameWhoseCodeNoIntHoldsReadsAsCodeZero) {
    for (double code : {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e12}) {
        SCOPED_TRACE(code);
        Bytes frame{0x0b};
        AppendNumber(frame, code);
        AppendString(frame, "room is full");
        const FrameResult result = DecodeServerFrame(frame);
        ASSERT_TRUE(result.frame) << result.error;
        const auto& error = std::get<ErrorFrame>(*result.frame);
        EXPECT_EQ(error.code, 0);
        EXPECT_EQ(error.message, "room is full");
    }
}

}  // namespace
}  // namespace orvistar::platform::net
