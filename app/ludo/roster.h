#pragma once
// The match roster and seat map as pure functions, applied by
// GameGUIController::Proceed: who plays and in which slot order, which slot
// is the local player's, which server seat each slot holds and whether the
// board can be turned by seat. No engine objects; safe from any thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/graphics/texture.h"

namespace orvistar::roster {

// Empty, an address or a picture file name: not a player id.
bool IsInvalidPlayerId(std::string_view id);
// The first blank-separated word of a display name.
std::string FirstName(std::string_view full);

// What the shared match state knows of the players before the match starts.
struct Input {
    std::string ownId;
    std::string ownName;
    std::shared_ptr<engine::Sprite> ownAvatar;
    std::vector<std::optional<std::string>> opponentIds, opponentNames;
    std::vector<std::shared_ptr<engine::Sprite>> opponentAvatars;
    std::vector<bool> opponentBots;
    bool twoPlayer = false;
};

struct Entry {
    std::string id;
    std::string name;  // first name only
    std::shared_ptr<engine::Sprite> avatar;
    bool isBot = false;
};

// A line for the log, in the order the roster was read.
struct Note {
    engine::LogLevel level;
    std::string text;
};

// The players in join order: the local player (unless its id is invalid),
// then each opponent with a valid id that is neither the local player's nor
// already listed; at most two in a two-player match. Names default to
// "Player"; the bot flag comes from the first opponent entry with the id.
std::vector<Entry> Collect(const Input& input, std::vector<Note>& notes);

// Byte-wise id order, stable, so every device builds the same roster
// whatever its language settings.
void SortById(std::vector<Entry>& entries);

struct LocalSlot {
    int index = 0;  // 0 when not placed
    bool placed = false;
    bool onlyHuman = false;  // placed on the one human slot, the id not being listed
};
LocalSlot FindLocalSlot(const std::vector<Entry>& entries, std::string_view myId);

// The server seat of each slot (-1 where the seat list names no such id).
std::vector<int> SlotSeats(const std::vector<Entry>& entries, const std::vector<std::string>& serverSeatIds);

// The local seat: the announced one, else the seat of the local slot; -1
// when the seat list disagrees with the local slot.
int ResolveMySeat(int announcedSeat, int myIndex, const std::vector<int>& slotSeats);

// Whether the board is turned by server seat: every slot has a seat, the
// seat list has one per slot and the local seat is known.
bool LaidOutBySeat(int seatCount, int mySeat, const std::vector<int>& slotSeats);

}  // namespace orvistar::roster
