// Finding the player's own seat and mapping server seats onto the match
// controller's local slots, for two and four seats, the player in each seat,
// bots, and an id that matches no seat.
#include <string>
#include <vector>

#include "app/backend/api_endpoints.h"
#include "engine/http/fake_client.h"
#include "engine/render/image_io.h"
#include "engine/ui/graphic.h"
#include "tests/app/roomserver/adapter_fixture.h"

namespace orvistar::adapter_testing {
namespace {

// The seats stand in server order, so a seat's number is its index in the list and mySeat is the
// index of "me". The label becomes the end of the test's name, so it has to be unique and hold no
// spaces or punctuation.
struct SeatMapCase {
    const char* label;
    std::vector<SeatSpec> seats;
    int mySeat;  // expected
};

class SeatMapTest : public AdapterTest, public ::testing::WithParamInterface<SeatMapCase> {};

TEST_P(SeatMapTest, EverySeatReachesItsOwnPanelAndThePlayerSitsBottomLeft) {
    const auto& c = GetParam();
    JoinAndLoad(MakeState(c.seats, "playing", 0));
    auto* a = Adapter();
    auto* gui = Gui();
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(a->mySeat, c.mySeat);
    ASSERT_EQ(gui->playerObjects.size(), c.seats.size());
    ASSERT_EQ(a->seatToPlayerObject.size(), c.seats.size());

    // The counts checked above and these flags together prove that the map is one to one: with as
    // many panels as seats, and no slot reached twice, no panel is left without a seat.
    std::vector<bool> used(c.seats.size(), false);
    for (int s = 0; s < static_cast<int>(c.seats.size()); ++s) {
        const int slot = SlotOf(s);
        ASSERT_GE(slot, 0) << "seat " << s;
        EXPECT_FALSE(used[slot]) << "slot " << slot << " mapped twice";
        used[slot] = true;
        auto& po = *gui->playerObjects[slot];
        // Bots too sit at their own seat: its id, its name.
        EXPECT_EQ(po.id, c.seats[s].ref) << "seat " << s;
        // A seat listed without a name is checked by its id alone; what name such a seat falls
        // back to is the subject of the display name test below.
        if (!c.seats[s].name.empty()) {
            EXPECT_EQ(po.name, c.seats[s].name) << "seat " << s;
        }
        if (c.seats[s].bot) {
            EXPECT_TRUE(po.isBot) << "seat " << s;
            // The bot flag is kept in three places, the player object, its four pawns and its
            // panel, and a bot seat has to set it in each of them.
            for (int j = 0; j < 4; ++j) EXPECT_TRUE(PawnOfSeat(s, j)->isBot) << "seat " << s << " pawn " << j;
            EXPECT_TRUE(PanelOfSeat(s)->isBot);
        } else {
            EXPECT_FALSE(po.isBot);
        }
        // Pawns carry the slot and their number, so a message's pawn j of
        // seat s is the pawn the board shows for it.
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(PawnOfSeat(s, j)->GetPawnIndex(), j);
            EXPECT_EQ(PawnOfSeat(s, j)->GetPlayerIndex(), slot);
        }
    }
    // One bot is enough to make the whole match a bot match. With four humans both flags must come
    // out false, so the comparison also catches a flag that is simply left on.
    const bool anyBot = std::any_of(c.seats.begin(), c.seats.end(), [](const SeatSpec& x) { return x.bot; });
    EXPECT_EQ(GameManager::Instance().isBotMatch, anyBot);
    EXPECT_EQ(GameManager::Instance().isPlayingWithComputer, anyBot);
    // The player's own panel is the bottom-left one, whatever the seat.
    EXPECT_EQ(SeatObject(c.mySeat)->AvatarObject, gui->Players[0]);
    EXPECT_TRUE(Logged("[COLYSEUS SEATMAP] myPid=me mySeat=" + std::to_string(c.mySeat)));
}

// The four FourMeInSeat cases are one table turned by a seat at a time: me, b1, a2, human becomes
// human, me, b1, a2 and so on. The neighbours stay the same while the player's seat number
// changes, so a map that works for seat 0 alone fails in the other three.
INSTANTIATE_TEST_SUITE_P(
    Seats, SeatMapTest,
    ::testing::Values(
        SeatMapCase{"TwoHumansMeFirst", {{"me"}, {"zed"}}, 0}, SeatMapCase{"TwoHumansMeSecond", {{"abe"}, {"me"}}, 1},
        SeatMapCase{"MeAgainstABot", {{"me"}, {"bot_7", true}}, 0},
        SeatMapCase{"ABotAgainstMe", {{"bot_7", true}, {"me"}}, 1},
        // Ids sort differently from seat order (a2 < b1 < human < me).
        SeatMapCase{"FourMeInSeat0", {{"me"}, {"b1", true, "Bea"}, {"a2", true, "Al"}, {"human", false, "Hu"}}, 0},
        SeatMapCase{"FourMeInSeat1", {{"human", false, "Hu"}, {"me"}, {"b1", true, "Bea"}, {"a2", true, "Al"}}, 1},
        SeatMapCase{"FourMeInSeat2", {{"a2", true, "Al"}, {"human", false, "Hu"}, {"me"}, {"b1", true, "Bea"}}, 2},
        SeatMapCase{"FourMeInSeat3", {{"b1", true, "Bea"}, {"a2", true, "Al"}, {"human", false, "Hu"}, {"me"}}, 3},
        SeatMapCase{"FourThreeBots", {{"z9", true, "Zo"}, {"me"}, {"a1", true, "Ann"}, {"m5", true, "Mo"}}, 1},
        SeatMapCase{
            "FourBotsAroundTwoHumans", {{"c3", true, "Cy"}, {"amy", false, "Amy"}, {"b2", true, "Bo"}, {"me"}}, 3},
        SeatMapCase{"FourHumans", {{"dan"}, {"me"}, {"cat"}, {"amy"}}, 1}),
    [](const ::testing::TestParamInfo<SeatMapCase>& info) { return std::string(info.param.label); });

TEST_F(AdapterTest, AnIdMatchingNoSeatLeavesMySeatUnknownEvenWithOneHumanSeat) {
    // Another person sits in the only human seat; the player must not take it.
    Prefs::SetString("PID", "ghost");
    // The stored id has to be replaced before this call, because the adapter works out the
    // player's seat while the match loads.
    JoinAndLoad(MakeState({{"stranger"}, {"bot_1", true}}, "playing", 0));
    auto* a = Adapter();
    EXPECT_EQ(a->mySeat, -1);
    // Asking again must not fall back to a guess either, such as the one human seat that is there.
    EXPECT_EQ(a->ResolveMySeat(), -1);
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] PID mismatch: myPid=ghost"));
    // No seat, human or bot, is shown on the player's own panel.
    auto* gui = Gui();
    // The player keeps a panel of their own even without a seat, so the lookup succeeds here, and
    // the loop below can check that no seat was mapped onto it.
    const int own = gui->GetPlayerPosition("ghost");
    ASSERT_GE(own, 0);
    for (const auto& [seat, slot] : a->seatToPlayerObject) EXPECT_NE(slot, own) << "seat " << seat;
    EXPECT_FALSE(gui->playerObjects[own]->isBot);
    // The state says it is seat 0's turn. With mySeat at -1 that turn belongs to the stranger, and
    // both requests below have to stop before anything reaches the room.
    EXPECT_FALSE(GameManager::Instance().isMyTurn);
    a->RequestRoll();
    a->RequestMove(0);
    h.Frames(2);
    EXPECT_EQ(Rolls(), 0);
    EXPECT_TRUE(MovesSent().empty());
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] move ignored: my seat is unknown."));
}

TEST_F(AdapterTest, AHumanSeatWithoutAPanelIsLoggedAndLooksUpAsNoSlot) {
    JoinAndLoad(MakeState({{"me"}, {"zed"}}, "playing", 0));
    // A third seat appears that the roster never saw.
    state.seats.push_back({});
    state.seats.back().playerRef = "late";
    Push();
    Send("seat_taken", R"({"seat":2,"bot":false})");
    Deliver();
    // The message may already have caused a lookup of seat 2. Clearing the log ties the error
    // checked below to the explicit call.
    logs.Clear();
    EXPECT_EQ(Adapter()->PlayerObjectForSeat(2), -1);
    EXPECT_TRUE(Logged(LogLevel::Error, "[COLYSEUS] seat 2 (late, bot=False) has no local slot"));
    // The unknown seat costs the two known ones nothing: they keep the slots they had.
    EXPECT_GE(SlotOf(0), 0);
    EXPECT_GE(SlotOf(1), 0);
}

// Each source is cut to its first word. Seat 0 gives "Mia" from the start message and "Me" from
// the state when no message is passed. The two seats without a name differ: the bot in seat 1 is
// called by its number plus one, "Player2", and the human in seat 2 by the first word of the id,
// "zed". A seat that does not exist gives an empty name.
TEST_F(AdapterTest, DisplayNamesComeFromTheStartMessageThenTheStateThenTheSeat) {
    JoinAndLoad(MakeState({{"me", false, "Me Myself"}, {"bot_1", true}, {"zed  lee"}, {"amy", false, "  Amy Pond "}},
                          "waiting", 0));
    auto* a = Adapter();
    const std::vector<std::string> names{"Mia Wallace", "", "", ""};
    EXPECT_EQ(a->SeatDisplayName(0, &names), "Mia");
    EXPECT_EQ(a->SeatDisplayName(0, nullptr), "Me");
    EXPECT_EQ(a->SeatDisplayName(1, &names), "Player2");
    EXPECT_EQ(a->SeatDisplayName(2, &names), "zed");
    EXPECT_EQ(a->SeatDisplayName(3, &names), "Amy");
    EXPECT_EQ(a->SeatDisplayName(9, &names), "");
    EXPECT_EQ(LudoColyseusAdapter::FirstName("  "), "");
}

// Covers three kinds of address. A path such as "/avatars/b1.png" is put behind the current API
// base without doubling the slash, an ftp address causes no request at all, and a full https
// address is used as it stands.
TEST_F(AdapterTest, BotPicturesAreFetchedOneAfterAnotherFromWebAddressesOnly) {
    ApiEndpoints::SetCurrent("https://api.example.test/");
    engine::Texture picture(4, 4, 0xFF00FF00u);
    // A real PNG is served, so the picture has to pass through the decoder; the width of 4 checked
    // further down shows that it did.
    const auto png = engine::EncodeToPNG(picture);
    h.http().Route("GET", "https://api.example.test/avatars/b1.png",
                   engine::http::Reply::Ok(std::string(png.begin(), png.end())));
    h.http().Route("GET", "https://cdn.example.test/b3.png", engine::http::Reply::Status(404, "gone"));

    auto st = MakeState({{"me"}, {"b1", true}, {"b2", true}, {"b3", true}}, "playing", 0);
    st.seats[1].avatar = "/avatars/b1.png";
    st.seats[2].avatar = "ftp://files.example.test/b2.png";
    st.seats[3].avatar = "https://cdn.example.test/b3.png";
    JoinAndLoad(st);
    h.RunFor(1.0);

    std::vector<std::string> fetched;
    for (const auto& r : h.http().requests()) fetched.push_back(r.url);
    EXPECT_EQ(fetched,
              (std::vector<std::string>{"https://api.example.test/avatars/b1.png", "https://cdn.example.test/b3.png"}));
    // Because the pictures are fetched in turn, a request without a time limit could hold up those
    // queued behind it.
    for (const auto& r : h.http().requests()) EXPECT_GT(r.timeoutSeconds, 0) << r.url;
    auto* po = SeatObject(1);
    ASSERT_TRUE(po->avatar);
    EXPECT_EQ(po->avatar->texture->width(), 4);
    auto* image = PanelOfSeat(1)->Avatar->GetComponent<engine::Image>();
    // The panel must show the very sprite stored on the player object, not a second one made from
    // the same picture.
    EXPECT_EQ(image->sprite(), po->avatar);
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] bot avatar failed: https://cdn.example.test/b3.png ("));
}

TEST_F(AdapterTest, TheMatchScreenShowsTheAdaptersPing) {
    JoinAndLoad(MakeState({{"me"}, {"zed"}}, "playing", 0));
    h.Step();
    const std::string shown = Gui()->PingText->text();
    // The figure is random within a range, so the label is compared with the adapter's current
    // value and not with a fixed number.
    EXPECT_EQ(shown, std::to_string(Adapter()->simulatedPingMs) + " ms");
}

}  // namespace
}  // namespace orvistar::adapter_testing
