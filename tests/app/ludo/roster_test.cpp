// The roster and seat map a match starts from, as pure functions.
#include "app/ludo/roster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvistar;
using roster::Entry;

namespace {

// Keeps the order of the entries, so comparing its result checks the order as well as the content.
std::vector<std::string> Ids(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.id);
    return out;
}

// Names and bot flags of the opponents stay unset unless a test fills them in. The own name has
// two words so that the cut to a first name can be seen.
roster::Input Players(std::string own, std::vector<std::optional<std::string>> opponents, bool twoPlayer = false) {
    roster::Input in;
    in.ownId = std::move(own);
    in.ownName = "Asha Rao";
    in.opponentIds = std::move(opponents);
    in.twoPlayer = twoPlayer;
    return in;
}

TEST(Roster, CollectKeepsValidDistinctPlayersInJoinOrder) {
    struct Case {
        const char* what;
        roster::Input in;
        std::vector<std::string> ids;
        std::vector<std::string> notes;
    };
    // A missing seat and an empty id give the same note, ending in nothing. "Avatar.JPG" shows
    // that a picture name is refused in upper case and without an address in front. An invalid own
    // id is left out and the opponents move up, so the first entry is not always the local player.
    // In the trimmed case me, b, c becomes me, b with one note.
    const Case cases[] = {
        {"all valid", Players("me", {"b", "a", "c"}), {"me", "b", "a", "c"}, {}},
        {"empty seats dropped",
         Players("me", {"b", std::nullopt, ""}),
         {"me", "b"},
         {"[PROCEED] Ignoring invalid opponent id: ", "[PROCEED] Ignoring invalid opponent id: "}},
        {"an avatar address is no id",
         Players("me", {"https://x/a.png", "Avatar.JPG", "b"}),
         {"me", "b"},
         {"[PROCEED] Ignoring invalid opponent id: https://x/a.png",
          "[PROCEED] Ignoring invalid opponent id: Avatar.JPG"}},
        {"own id among the opponents",
         Players("me", {"me", "b"}),
         {"me", "b"},
         {"[PROCEED] Ignoring opponent because it is my own PID: me"}},
        {"duplicates", Players("me", {"b", "b"}), {"me", "b"}, {"[PROCEED] Ignoring duplicate opponent id: b"}},
        {"invalid own id", Players("", {"b", "c"}), {"b", "c"}, {"[PROCEED] My PID is invalid: "}},
        {"two-player match trimmed",
         Players("me", {"b", "c"}, true),
         {"me", "b"},
         {"[PROCEED] TwoPlayer had extra IDs. Trimming to 2."}},
    };
    for (const auto& c : cases) {
        // Collect reports through this argument, so a new vector per case keeps the notes apart.
        std::vector<roster::Note> notes;
        const auto entries = roster::Collect(c.in, notes);
        EXPECT_EQ(Ids(entries), c.ids) << c.what;
        std::vector<std::string> texts;
        for (const auto& n : notes) texts.push_back(n.text);
        EXPECT_EQ(texts, c.notes) << c.what;
    }
}

TEST(Roster, NamesAreFirstNamesWithPlayerForAMissingOneAndBotFlagsFollowTheirIds) {
    auto in = Players("me", {"b", "c", "d"});
    // The names run parallel to the opponent ids, while the entries start with the own player.
    // Opponent i is therefore entry i + 1: the bot flag at index 1 shows up on entries[2].
    in.opponentNames = {"Ravi Kumar", std::nullopt, ""};
    in.opponentBots = {false, true};  // shorter than the ids: "d" is no bot
    std::vector<roster::Note> notes;
    const auto entries = roster::Collect(in, notes);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "Asha");
    EXPECT_EQ(entries[1].name, "Ravi");
    EXPECT_EQ(entries[2].name, "Player");
    EXPECT_EQ(entries[3].name, "Player");
    EXPECT_FALSE(entries[1].isBot);
    EXPECT_TRUE(entries[2].isBot);
    EXPECT_FALSE(entries[3].isBot);
    EXPECT_EQ(notes.size(), 0u);
}

TEST(Roster, SortingIsByteWiseAndStable) {
    // The names only serve as tags here. By byte value "B" (66) comes before "a" (97) and "b"
    // (98), and the two "b" entries must keep "1" ahead of "4".
    std::vector<Entry> entries = {{"b", "1"}, {"B", "2"}, {"a", "3"}, {"b", "4"}};
    roster::SortById(entries);
    EXPECT_EQ(Ids(entries), (std::vector<std::string>{"B", "a", "b", "b"}));
    EXPECT_EQ(entries[2].name, "1");
    EXPECT_EQ(entries[3].name, "4");
}

TEST(Roster, TheLocalSlotIsTheOwnIdElseTheOnlyHuman) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        int index;
        bool placed, onlyHuman;
    };
    // A bot is known by its flag or by its id: "x_BOT1" has no flag set and still does not count
    // as human, which leaves "other" at index 1. With two unknown humans, index 0 is only a
    // fallback, and placed is false to say so.
    const Case cases[] = {
        {"listed", {{"a"}, {"me"}}, 1, true, false},
        {"one human beside bots", {{"x_BOT1"}, {"other"}, {"y", "", nullptr, true}}, 1, true, true},
        {"two humans: unknown", {{"p"}, {"q"}}, 0, false, false},
        {"no players", {}, 0, false, false},
    };
    for (const auto& c : cases) {
        const auto slot = roster::FindLocalSlot(c.entries, "me");
        EXPECT_EQ(slot.index, c.index) << c.what;
        EXPECT_EQ(slot.placed, c.placed) << c.what;
        EXPECT_EQ(slot.onlyHuman, c.onlyHuman) << c.what;
    }
}

TEST(Roster, SeatsComeFromTheServerListAndTurnTheBoardOnlyWhenEverySlotHasOne) {
    const std::vector<Entry> entries = {{"a"}, {"me"}, {"c"}};
    struct Case {
        const char* what;
        std::vector<std::string> serverSeats;
        int announced;
        std::vector<int> slotSeats;
        int mySeat;
        bool bySeat;
    };
    // A seat is the position in the server list. For me, c, a the slots a, me, c get seats 2, 0,
    // 1. An announcement of -1 means none, so the local slot's seat 0 is used; an announcement of
    // 2 contradicts that 0 and gives -1. When a is missing from the list, the own seat is still
    // known, but the board is not laid out by seat.
    const Case cases[] = {
        {"announced seat", {"me", "c", "a"}, 0, {2, 0, 1}, 0, true},
        {"seat taken from the local slot", {"me", "c", "a"}, -1, {2, 0, 1}, 0, true},
        {"announcement disagrees with the list", {"me", "c", "a"}, 2, {2, 0, 1}, -1, false},
        {"a slot without seat", {"me", "c"}, 0, {-1, 0, 1}, 0, false},
        {"no server list", {}, -1, {-1, -1, -1}, -1, false},
    };
    for (const auto& c : cases) {
        const auto seats = roster::SlotSeats(entries, c.serverSeats);
        EXPECT_EQ(seats, c.slotSeats) << c.what;
        // The 1 is the index of "me" in entries, the local slot.
        const int mySeat = roster::ResolveMySeat(c.announced, 1, seats);
        EXPECT_EQ(mySeat, c.mySeat) << c.what;
        EXPECT_EQ(roster::LaidOutBySeat(static_cast<int>(c.serverSeats.size()), mySeat, seats), c.bySeat) << c.what;
    }
}

}  // namespace
