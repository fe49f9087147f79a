#pragma once
// Enumerations of the shared match state. Their numbers are stored and sent
// as 32-bit ints, so they must not change.
#include <cstdint>
#include <string>

namespace orvistar {

enum class MyGameType : std::int32_t { TwoPlayer = 0, FourPlayer = 1, Private = 2 };

// Classic Ludo, Skill Ludo (Master) and Timer Ludo (Quick).
enum class MyGameMode : std::int32_t { Classic = 0, Master = 1, Quick = 2 };

enum class MyGameSubType : std::int32_t { PrivateTwoPlayer = 0, PrivateFourPlayer = 1 };

// Relay event codes of the board game.
enum class EnumGame : std::int32_t { DiceRoll = 50, PawnMove = 51, PawnRemove = 52 };

// Relay event codes of the room match.
enum class EnumPhoton : std::int32_t {
    SyncState = 5,
    RequestSync = 6,
    PlayerReconnecting = 15,
    ReconnectCountdown = 16,
    CarromVoluntaryQuit = 17,
    BeginPrivateGame = 171,
    NextPlayerTurn = 172,
    StartWithBots = 173,
    StartGame = 174,
    SendChatMessage = 175,
    SendChatEmojiMessage = 176,
    AddFriend = 177,
    FinishedGame = 178,
    ReadyToPlay = 179,
    AddBot = 180,
    DiceRoll = 181,
    MatchResult = 182,
};

// The member name ("TwoPlayer", "FourPlayer", "Private"); a value outside the
// enumeration gives its number, so a key built from it is never empty.
std::string MyGameTypeName(MyGameType type);

// The Ludo variant of a mode choice: Classic when Classic is chosen, else
// Master when Skill is chosen, else Quick.
MyGameMode LudoModeFor(bool classicLudoMode, bool isSkillMode);

}  // namespace orvistar
