/*
 * Turns the loose player lists into one slot list, then relates those slots to server seats.
 * Collect filters and names the players, and SortById fixes their order. Slot indexes from
 * FindLocalSlot and SlotSeats refer to that order, so sorting has to come before them.
 * ResolveMySeat and LaidOutBySeat then work on the seat map alone.
 */
#include "app/ludo/roster.h"

#include <algorithm>

#include "engine/core/strings.h"

namespace orvistar::roster {

// The tests use a trimmed view, but Collect stores the id as it came, with its blanks.
bool IsInvalidPlayerId(std::string_view id) {
    if (id.empty()) return true;
    const std::string_view trimmed = engine::Trim(id);
    if (engine::StartsWithIgnoreCase(trimmed, "http")) return true;
    if (trimmed.find("/Avatar/") != std::string_view::npos) return true;
    return engine::EndsWithIgnoreCase(trimmed, ".png") || engine::EndsWithIgnoreCase(trimmed, ".jpg") ||
           engine::EndsWithIgnoreCase(trimmed, ".jpeg");
}

std::string FirstName(std::string_view full) { return std::string(engine::FirstWord(full)); }

std::vector<Entry> Collect(const Input& in, std::vector<Note>& notes) {
    std::vector<Entry> out;
    if (IsInvalidPlayerId(in.ownId))
        notes.push_back({engine::LogLevel::Error, "[PROCEED] My PID is invalid: " + in.ownId});
    else
        out.push_back({in.ownId, in.ownName, in.ownAvatar});

    for (size_t i = 0; i < in.opponentIds.size(); ++i) {
        const std::string id = in.opponentIds[i].value_or("");
        if (IsInvalidPlayerId(id)) {
            notes.push_back({engine::LogLevel::Warning, "[PROCEED] Ignoring invalid opponent id: " + id});
            continue;
        }
        if (id == in.ownId) {
            notes.push_back({engine::LogLevel::Warning, "[PROCEED] Ignoring opponent because it is my own PID: " + id});
            continue;
        }
        if (std::any_of(out.begin(), out.end(), [&](const Entry& e) { return e.id == id; })) {
            notes.push_back({engine::LogLevel::Warning, "[PROCEED] Ignoring duplicate opponent id: " + id});
            continue;
        }
        std::string name = "Player";
        // i is the position in the input lists, so skipped opponents do not shift names or
        // avatars; either list may be shorter than the id list.
        if (i < in.opponentNames.size() && in.opponentNames[i] && !in.opponentNames[i]->empty())
            name = *in.opponentNames[i];
        out.push_back({id, name, i < in.opponentAvatars.size() ? in.opponentAvatars[i] : nullptr});
    }

    // Trimming before any sort keeps the local player: own id "B" with opponents "A" and "C"
    // leaves "B" and "A".
    if (in.twoPlayer && out.size() > 2) {
        notes.push_back({engine::LogLevel::Warning, "[PROCEED] TwoPlayer had extra IDs. Trimming to 2."});
        out.resize(2);
    }
    for (auto& e : out) {
        e.name = FirstName(e.name);
        // Skipped ids mean an entry's index no longer matches opponentBots, so the flag is looked
        // up by id.
        for (size_t j = 0; j < in.opponentIds.size(); ++j) {
            if (in.opponentIds[j] && *in.opponentIds[j] == e.id) {
                if (j < in.opponentBots.size()) e.isBot = in.opponentBots[j];
                break;
            }
        }
    }
    return out;
}

// Ids compare as text, not as numbers: "P10" sorts before "P9".
void SortById(std::vector<Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
}

LocalSlot FindLocalSlot(const std::vector<Entry>& entries, std::string_view myId) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id == myId) return {static_cast<int>(i), true, false};
    // An unlisted id is placed only when a single human slot exists. One human at slot 2 among
    // bots gives index 2 with onlyHuman set; two humans are ambiguous and give an unplaced result.
    std::vector<int> humans;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].isBot && (entries[i].id.empty() || entries[i].id.find("_BOT") == std::string::npos))
            humans.push_back(static_cast<int>(i));
    if (humans.size() == 1) return {humans[0], true, true};
    return {};
}

// If the seat list repeats an id, its last seat wins.
std::vector<int> SlotSeats(const std::vector<Entry>& entries, const std::vector<std::string>& serverSeatIds) {
    std::vector<int> seats(entries.size(), -1);
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t s = 0; s < serverSeatIds.size(); ++s)
            if (serverSeatIds[s] == entries[i].id) seats[i] = static_cast<int>(s);
    return seats;
}

// Announced -1 with slot seat 3 gives 3; announced 2 with slot seat 1 gives -1. When myIndex is
// out of range, the announced seat is returned unchecked.
int ResolveMySeat(int announcedSeat, int myIndex, const std::vector<int>& slotSeats) {
    const bool valid = myIndex >= 0 && myIndex < static_cast<int>(slotSeats.size());
    int mySeat = announcedSeat;
    if (mySeat < 0 && valid) mySeat = slotSeats[myIndex];
    if (valid && slotSeats[myIndex] != mySeat) mySeat = -1;
    return mySeat;
}

bool LaidOutBySeat(int seatCount, int mySeat, const std::vector<int>& slotSeats) {
    const int n = static_cast<int>(slotSeats.size());
    // n > 0 is needed because all_of is true for an empty list.
    return n > 0 && n == seatCount && mySeat >= 0 &&
           std::all_of(slotSeats.begin(), slotSeats.end(), [](int s) { return s >= 0; });
}

}  // namespace orvistar::roster
