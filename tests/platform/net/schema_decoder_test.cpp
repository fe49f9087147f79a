/*
 * Feeds recorded server frames through the decoding chain and compares the resulting state trees
 * with recorded JSON. A join frame carries a reflection, the reflection yields a type table, the
 * table builds a SchemaDecoder, and state frames are then applied to that decoder in order. Order
 * matters because a patch only makes sense on top of the state before it. Further tests apply
 * malformed bytes and a reference cycle to check that the decoder reports or survives them.
 */
#include "platform/net/schema_decoder.h"

#include <gtest/gtest.h>

#include <map>

#include "net_test_support.h"

namespace orvistar::platform::net {
namespace {

using testing::FromHex;
using testing::ReadJsonFile;
using testing::SameJson;

// Replays a captured session: each client's frames through its own decoder,
// every decoded state compared with what the reference client decoded.
int ReplayStates(const engine::json::Value& session) {
    // What one client has learned so far. The decoder is built from the types, so it stays unset
    // until a join frame with a reflection arrives.
    struct Client {
        std::optional<TypeTable> types;
        std::optional<SchemaDecoder> decoder;
    };
    std::map<std::string, Client> clients;
    int compared = 0;
    for (const auto& entry : session.items()) {
        // Only frames from server to client carry state to decode.
        if (entry["dir"].AsString() != "S>C") continue;
        SCOPED_TRACE("seq " + entry["seq"].AsString());
        // The first frame of a client creates its entry, so interleaved clients never share a
        // tree.
        auto& client = clients[entry["who"].AsString()];
        const Bytes bytes = FromHex(entry["hex"].AsString());
        auto frame = DecodeServerFrame(bytes);
        // An EXPECT followed by a continue is used because gtest's ASSERT macros need a function
        // returning void, and this one returns a count.
        EXPECT_TRUE(frame.error.empty()) << frame.error;
        if (!frame.frame) continue;
        if (auto* join = std::get_if<JoinRoomFrame>(&*frame.frame)) {
            EXPECT_EQ(join->serializer, "schema");
            if (join->reflection.empty()) continue;  // rejoined: keeps the types it has
            auto reflection = DecodeReflection(join->reflection);
            EXPECT_TRUE(reflection.table) << reflection.error;
            client.types = reflection.table;
            client.decoder.emplace(*client.types);
        } else if (auto* state = std::get_if<StateFrame>(&*frame.frame)) {
            EXPECT_TRUE(client.decoder.has_value());
            if (!client.decoder) continue;
            // A full state describes the whole tree, so the old one is dropped first; a patch is
            // applied to what is there.
            if (state->full) client.decoder->Reset();
            EXPECT_EQ(client.decoder->Apply(state->body), "");
            auto decoded = engine::json::Parse(client.decoder->ToJson());
            EXPECT_TRUE(decoded.ok) << client.decoder->ToJson();
            EXPECT_TRUE(SameJson(decoded.value, entry["stateAfter"]))
                << "decoded  " << client.decoder->ToJson() << "\nexpected " << entry["stateAfter"].Raw();
            // Counts only states that were really compared. Skipped frames lower the total, which
            // the callers check.
            ++compared;
        }
    }
    return compared;
}

TEST(SchemaDecoder, ReproducesEveryStateOfTheCapturedLudoSession) {
    // The fixed count keeps the test from passing with nothing compared, for example when the file
    // could not be read.
    EXPECT_EQ(ReplayStates(ReadJsonFile("named/index.json")), 17);
}

TEST(SchemaDecoder, ReproducesEveryStateOfTheEncodingZoo) {
    EXPECT_EQ(ReplayStates(ReadJsonFile("zoo/index.json")), 22);
}

TEST(SchemaDecoder, TheLudoReflectionNamesTheRoomsTypes) {
    const auto session = ReadJsonFile("named/index.json");
    // Entry 3 of this recording is the join frame; the entry after it holds the first full state,
    // which OneSeatDecoder uses.
    auto frame = DecodeServerFrame(FromHex(session[3]["hex"].AsString()));
    ASSERT_TRUE(frame.frame);
    auto& join = std::get<JoinRoomFrame>(*frame.frame);
    EXPECT_EQ(join.reconnectionToken, "NGCOzDiBZ");
    auto reflection = DecodeReflection(join.reflection);
    ASSERT_TRUE(reflection.table) << reflection.error;
    const auto& types = reflection.table->types;
    ASSERT_EQ(types.size(), 2u);
    ASSERT_EQ(types.at(0).fields.size(), 7u);
    EXPECT_EQ(types.at(0).fields[2].name, "seats");
    EXPECT_EQ(types.at(0).fields[2].collection, CollectionKind::Map);
    // The map's values are structures of type 1, the type checked below.
    EXPECT_EQ(types.at(0).fields[2].childType, 1);
    ASSERT_EQ(types.at(1).fields.size(), 6u);
    EXPECT_EQ(types.at(1).fields[4].name, "movable");
    EXPECT_EQ(types.at(1).fields[4].collection, CollectionKind::Array);
    // A collection of plain values has no child type: -1 stands in its place and primitive names
    // the element kind.
    EXPECT_EQ(types.at(1).fields[4].childType, -1);
    EXPECT_EQ(types.at(1).fields[4].primitive, "number");
}

// A decoder holding the one-seat full state of the captured session.
SchemaDecoder OneSeatDecoder() {
    const auto session = ReadJsonFile("named/index.json");
    auto join = DecodeServerFrame(FromHex(session[3]["hex"].AsString()));
    auto table = DecodeReflection(std::get<JoinRoomFrame>(*join.frame).reflection).table;
    SchemaDecoder decoder(*table);
    auto full = DecodeServerFrame(FromHex(session[4]["hex"].AsString()));
    EXPECT_EQ(decoder.Apply(std::get<StateFrame>(*full.frame).body), "");
    return decoder;
}

TEST(SchemaDecoder, RefusesMalformedStatesWithAMessage) {
    struct Case {
        const char* what;
        const char* hex;
        const char* error;
    };
    // Two traced: the low six bits of 0xbf are 63, the field number in the message. In 80a97761
    // the byte a9 announces a string of nine bytes, but only two follow.
    const Case cases[] = {
        {"unknown reference", "ff09", "unknown reference id"},
        {"field the type lacks", "bf00", "field 63 is not defined"},
        {"truncated string", "80a97761", "truncated"},
        {"truncated number", "84cb0000", "truncated"},
        {"unknown number tag", "84c1", "unknown number tag"},
        {"unknown type id", "ff018005a17809d563", "unknown type id"},
        {"a collection where a structure belongs", "ff018005a17801", "is not a structure"},
        {"huge array index", "ff0380ce0000000105", "bad array index"},
        {"a map entry without a key", "ff01000502", "has no key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new decoder, so nothing a refused state left behind can affect
        // the next one.
        auto decoder = OneSeatDecoder();
        const std::string error = decoder.Apply(FromHex(c.hex));
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        // Whatever happened, the tree still reads back as JSON.
        EXPECT_TRUE(engine::json::Parse(decoder.ToJson()).ok);
    }
}

TEST(SchemaDecoder, ARefCycleCannotRecurseWithoutEnd) {
    TypeTable table;
    // Field 0 of type 0 is again of type 0, which is what lets the data form a loop.
    table.types[0].fields = {SchemaField{"child", {}, 0, CollectionKind::None}};
    SchemaDecoder decoder(table);
    // The root's child is refId 1, whose child is the root again.
    EXPECT_EQ(decoder.Apply(FromHex("8001ff018000")), "");
    // Apply accepts the loop, as each reference is known; ToJson is the one that walks it and has
    // to come back instead of exhausting the stack.
    EXPECT_EQ(decoder.ToJson(), "");
}

}  // namespace
}  // namespace orvistar::platform::net

namespace orvistar::platform::net {
namespace {

// The server's own room state, as its encoder writes it (tools/ in server/).
TEST(SchemaDecoder, DecodesTheLudoRoomsFourSeatStateAndARoll) {
    const auto sample = ReadJsonFile("ludo-four-seats.json");
    auto reflection = DecodeReflection(FromHex(sample["reflection"].AsString()));
    ASSERT_TRUE(reflection.table) << reflection.error;
    // This sample's seat type has 12 fields with movable at index 8, while the captured session
    // has 6 with movable at 4. Field positions therefore have to come from the reflection.
    const auto& seat = reflection.table->types.at(1).fields;
    ASSERT_EQ(seat.size(), 12u);
    EXPECT_EQ(seat[8].name, "movable");
    SchemaDecoder decoder(*reflection.table);
    // Must succeed before going on, because the patch below is applied to this same tree without a
    // reset.
    ASSERT_EQ(decoder.Apply(FromHex(sample["full"].AsString())), "");
    EXPECT_TRUE(SameJson(engine::json::Parse(decoder.ToJson()).value, sample["stateFull"])) << decoder.ToJson();
    ASSERT_EQ(decoder.Apply(FromHex(sample["patch"].AsString())), "");
    EXPECT_TRUE(SameJson(engine::json::Parse(decoder.ToJson()).value, sample["stateAfterPatch"])) << decoder.ToJson();
}

}  // namespace
}  // namespace orvistar::platform::net
