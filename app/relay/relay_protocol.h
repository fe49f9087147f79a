#pragma once
// What the room match puts on the relay channel or keeps on the device for
// it: event codes with their contents, who may send them, remote-call
// names, room and player property keys, the two kinds of room, the player's
// identity on the relay and the preference keys of a running match.
//
// Contents are decoded by one function per event: a content of the wrong
// shape is refused (no value), never read as zeros, except where the
// protocol gives a default.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/ludo/game_types.h"
#include "platform/relay_client.h"

namespace orvistar::relay {

using platform::RelayArray;
using platform::RelayPlayer;
using platform::RelayProps;
using platform::RelayRoom;
using platform::RelayRoomOptions;
using platform::RelayValue;

constexpr std::uint8_t Code(EnumPhoton e) { return static_cast<std::uint8_t>(e); }

// ---- room properties ----
namespace room_key {
inline constexpr const char* kMatchKey = "m";
inline constexpr const char* kEntryFee = "pc";
inline constexpr const char* kFirstPrize = "firstPrize";
inline constexpr const char* kSecondPrize = "secondPrize";
inline constexpr const char* kFirstPlayer = "fp";
inline constexpr const char* kMatchMode = "matchMode";
inline constexpr const char* kStarted = "started";
inline constexpr const char* kMatchEnded = "matchEnded";
inline constexpr const char* kWinnerActor = "winnerActor";
inline constexpr const char* kLoserActor = "loserActor";
inline constexpr const char* kResultReason = "resultReason";
inline constexpr const char* kMatchEndedAt = "matchEndedAt";
inline constexpr const char* kCarromScoreSeatOne = "carromScoreSeatOne";
inline constexpr const char* kCarromScoreSeatTwo = "carromScoreSeatTwo";
inline constexpr const char* kCarromSeatOneActor = "carromSeatOneActor";
inline constexpr const char* kCarromSeatTwoActor = "carromSeatTwoActor";
inline constexpr const char* kCarromPauseActive = "carromPauseActive";
inline constexpr const char* kCarromPauseActor = "carromPauseActor";
inline constexpr const char* kCarromPauseName = "carromPauseName";
inline constexpr const char* kCarromPauseStartedAt = "carromPauseStartedAt";
// Listed in the lobby of private rooms, never given a value.
inline constexpr const char* kListedEntryFee = "entryFee";
}  // namespace room_key

inline constexpr const char* kMatchModeHuman = "human";
// The winner actor of a result that the bots' side won in a bot-filled
// room; bots hold no actor, and no player has this number.
inline constexpr std::int32_t kBotSideActor = 0;
inline constexpr const char* kMatchModeBot = "bot";

// ---- player properties ----
namespace player_key {
inline constexpr const char* kPlayerId = "pid";
inline constexpr const char* kUserName = "uname";
inline constexpr const char* kInactiveLudo = "inactive_ludo";
}  // namespace player_key

// ---- result reasons (event 182, room property "resultReason") ----
namespace reason {
inline constexpr const char* kVoluntaryQuit = "voluntary_quit";
inline constexpr const char* kHardQuit = "hard_quit";
inline constexpr const char* kReconnectTimeout = "reconnect_timeout";
inline constexpr const char* kNormal = "normal";
}  // namespace reason

// ---- scenes of a relay match ----
inline constexpr const char* kCarromScene = "carrom";
inline constexpr const char* kLudoScene = "LudoGame";

// ---- reconnect preferences ----
namespace pref {
inline constexpr const char* kInMatch = "IN_MATCH";
inline constexpr const char* kLastRoom = "LAST_ROOM";
inline constexpr const char* kLastGameScene = "LAST_GAME_SCENE";
inline constexpr const char* kReconnectRequested = "RECONNECT_REQUESTED";
inline constexpr const char* kMatchmakingActive = "MATCHMAKING_ACTIVE";
}  // namespace pref

// ---- remote calls on networked objects ----
namespace rpc {
// Carrom match controller.
inline constexpr const char* kSetTurn = "SetTurn";
inline constexpr const char* kSyncCoinAssignment = "SyncCoinAssignment";
inline constexpr const char* kSyncScore = "SyncScore";
inline constexpr const char* kSyncBoard = "SyncBoard";
inline constexpr const char* kRequestState = "RequestState";
inline constexpr const char* kOnGameOverRPC = "OnGameOverRPC";
// Carrom coin.
inline constexpr const char* kDeactivateCoin = "DeactivateCoin";
inline constexpr const char* kReactivateCoin = "ReactivateCoin";
// Carrom striker.
inline constexpr const char* kRequestStrikerX = "RequestStrikerX";
inline constexpr const char* kSyncStrikerPosition = "SyncStrikerPosition";
inline constexpr const char* kRequestShot = "RequestShot";
inline constexpr const char* kSetStrikerHighlightVisible = "SetStrikerHighlightVisible";
inline constexpr const char* kDeactivateStriker = "DeactivateStriker";
// Hand cricket match screen.
inline constexpr const char* kStartGameForAll = "StartGameForAll";
inline constexpr const char* kNextBall = "RPC_NextBall";
inline constexpr const char* kShowResult = "RPC_ShowResult";
inline constexpr const char* kReceiveData = "ReceiveData";
}  // namespace rpc

// ---- room options ----
inline constexpr std::int32_t kPlayerTtlMs = 180000;
inline constexpr std::int32_t kRandomRoomEmptyTtlMs = 180000;
inline constexpr std::int32_t kPrivateRoomEmptyTtlMs = 1800000;

// The match key "m": game type name, entry fee, then "Carrom" (carrom
// marker), "classicLudoMode" or "Ludo". TwoPlayer10Carrom.
std::string MatchKey(MyGameType type, int payoutCoins, bool isSkillMode, bool classicLudoMode);
// Hand Cricket's rooms have a key of their own, so that no Ludo or Carrom
// search with the same fee lands in one: TwoPlayer10HandCricket, and for a
// league game TwoPlayer10HandCricketLeagueL7.
std::string HandCricketMatchKey(int payoutCoins, std::string_view leagueId);

// The room properties that only the master writes (match set-up, start,
// result, carrom seats and scores); rooms refuse them from anyone else.
// The carrom pause keys stay open to the player who pauses.
std::vector<std::string> MasterOnlyRoomKeys();
// A random room: listed and open, `seats` seats, matched on "m".
RelayRoomOptions RandomRoomOptions(int seats, const std::string& matchKey, int fee, int firstPrize, int secondPrize);
// A private room: 2 seats for PrivateTwoPlayer, 4 for PrivateFourPlayer.
// Never listed in the lobby: its name is the code that lets a friend in.
RelayRoomOptions PrivateRoomOptions(MyGameSubType subtype, int fee, int firstPrize, int secondPrize);
// Eight decimal digits, each drawn uniformly; leading zeros kept.
std::string PrivateRoomName(std::mt19937& rng);

// ---- identity ----
// "name|id".
std::string Nickname(std::string_view name, std::string_view playerId);
// The connection's user id, else "pid", else the part after the first "|"
// of the nickname, else the actor number.
std::string PlayerIdOf(const RelayPlayer& player);
// "uname", else the part before the "|", else "Player".
std::string PlayerNameOf(const RelayPlayer& player);
// An id the bot roster gives its bots: not empty, and containing "_BOT" or
// starting with "BOT_" (both exact case).
bool IsBotId(std::string_view id);

// ---- conversions of untyped contents ----
// Ints as they are; floats and doubles rounded half to even when in range;
// bools as 0 or 1; texts holding a whole number. None otherwise.
std::optional<std::int32_t> ToInt(const RelayValue& v);
// Texts as they are, numbers in decimal, bools as "True" or "False"; null
// and containers give none.
std::optional<std::string> ToText(const RelayValue& v);

// ---- event contents ----
// 180: [bot name, back-end bot id, avatar address].
struct AddBotEvent {
    std::string name;
    std::string botId;
    std::string avatar;
    RelayValue Encode() const;
    // Missing elements read as "Bot", "" and ""; a content that is not an
    // array is refused.
    static std::optional<AddBotEvent> Decode(const RelayValue& content);
};

// 182: [winner actor, loser actor, reason].
struct MatchResultEvent {
    std::int32_t winnerActor = 0;
    std::int32_t loserActor = -1;
    std::string reason = reason::kNormal;
    RelayValue Encode() const;
    // An array of three or more is read as above; any other content as a
    // bare winner actor (loser -1, reason "normal"); unreadable numbers are refused.
    static std::optional<MatchResultEvent> Decode(const RelayValue& content);
};

// 15: [player name, show, reconnect time-out in seconds].
struct PlayerReconnectingEvent {
    std::string playerName;
    bool show = false;
    float timeoutSeconds = 0;
    RelayValue Encode() const;
    static std::optional<PlayerReconnectingEvent> Decode(const RelayValue& content);
};

// 16: [player name, whole seconds left].
struct ReconnectCountdownEvent {
    std::string playerName;
    std::int32_t secondsLeft = 0;
    RelayValue Encode() const;
    static std::optional<ReconnectCountdownEvent> Decode(const RelayValue& content);
};

// 17: the quitting player's own actor number.
RelayValue EncodeVoluntaryQuit(std::int32_t actor);
std::optional<std::int32_t> DecodeVoluntaryQuit(const RelayValue& content);

// 174: no content (carrom, any start after a bot fill) or 1 (a Ludo-mode start).
RelayValue EncodeStartGame(bool ludoMode);

// ---- delivery: every event of the room match is sent reliably ----
inline platform::RelayEventOptions ToAll() { return {platform::RelayReceivers::All, {}, true}; }
inline platform::RelayEventOptions ToMaster() { return {platform::RelayReceivers::MasterClient, {}, true}; }
inline platform::RelayEventOptions ToActor(std::int32_t actor) {
    return {platform::RelayReceivers::All, {actor}, true};
}

// ---- who may send what ----
// Why an event from `sender` must be ignored in `room`, or none when it may
// be handled. Results, bots, starts and the reconnect notices come only from
// the master client; a forfeit only from the player it names. The once-per-
// sender rule of the ready event is the event gate's.
std::optional<std::string> RefusedSender(std::uint8_t code, std::int32_t sender, const RelayValue& content,
                                         const RelayRoom* room);

}  // namespace orvistar::relay
