#pragma once
// Messages of a Ludo room: what the server sends (records decoded by field
// name, numbers as doubles, missing fields at their defaults), what the app
// sends, and the reason texts the app gives meaning to.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/roomserver/protocol_values.h"
#include "app/roomserver/record_io.h"

namespace orvistar::colyseus {

// ---- server to app ----

struct CaptureMessage {
    double seat = 0;
    double pawn = 0;

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("seat", s.seat);
        visit("pawn", s.pawn);
    }
};

struct SeatScoreMessage {
    double seat = 0;
    std::string playerRef;
    double score = 0;
    bool isBot = false;
    bool eliminated = false;

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("seat", s.seat);
        visit("playerRef", s.playerRef);
        visit("score", s.score);
        visit("isBot", s.isBot);
        visit("eliminated", s.eliminated);
    }
};

struct SeatTakenMessage {
    static constexpr std::string_view kType = "seat_taken";
    double seat = 0;
    bool bot = false;

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("seat", s.seat);
        visit("bot", s.bot);
    }
};

struct MatchStartedMessage {
    static constexpr std::string_view kType = "match_started";
    double turn = 0;  // the seat that plays first
    std::vector<std::string> names;  // display name of each seat

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("turn", s.turn);
        visit("names", s.names);
    }
};

struct DiceRolledMessage {
    static constexpr std::string_view kType = "dice_rolled";
    double seat = 0;
    double value = 0;
    std::vector<double> movable;  // empty: the roll has no legal move

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("seat", s.seat);
        visit("value", s.value);
        visit("movable", s.movable);
    }
};

struct PawnMovedMessage {
    static constexpr std::string_view kType = "pawn_moved";
    double seat = 0;
    double pawn = 0;
    double steps = 0;
    double from = 0;  // -1 = base
    double to = 0;
    std::vector<CaptureMessage> captures;  // pawns sent back to their base
    bool extraTurn = false;

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("seat", s.seat);
        visit("pawn", s.pawn);
        visit("steps", s.steps);
        visit("from", s.from);
        visit("to", s.to);
        visit("captures", s.captures);
        visit("extraTurn", s.extraTurn);
    }
};

struct TurnAdvancedMessage {
    static constexpr std::string_view kType = "turn_advanced";
    double seat = 0;
    bool extraTurn = false;

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("seat", s.seat);
        visit("extraTurn", s.extraTurn);
    }
};

struct TimerSkipMessage {
    static constexpr std::string_view kType = "timer_skip";
    double seat = 0;
    double skips = 0;  // the seat's skip count so far

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("seat", s.seat);
        visit("skips", s.skips);
    }
};

struct SeatReconnectingMessage {
    static constexpr std::string_view kType = "seat_reconnecting";
    double seat = 0;
    double seconds = 0;  // left to return

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("seat", s.seat);
        visit("seconds", s.seconds);
    }
};

struct SeatReconnectedMessage {
    static constexpr std::string_view kType = "seat_reconnected";
    double seat = 0;

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("seat", s.seat);
    }
};

struct SeatEliminatedMessage {
    static constexpr std::string_view kType = "seat_eliminated";
    double seat = 0;
    std::string reason;

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("seat", s.seat);
        visit("reason", s.reason);
    }
};

struct MatchFinishedMessage {
    static constexpr std::string_view kType = "match_finished";
    double winner = 0;
    std::string reason;
    std::vector<SeatScoreMessage> scores;  // the final table; the app ranks from the state

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("winner", s.winner);
        visit("reason", s.reason);
        visit("scores", s.scores);
    }
};

// ---- reasons of "seat_eliminated", "match_finished" and the state's finishReason ----

inline constexpr std::string_view kReasonInactive = "inactive";
inline constexpr std::string_view kReasonAbandoned = "abandoned";
inline constexpr std::string_view kReasonQuit = "quit";

enum class FinishReason { Normal, Inactive, Abandoned, Quit };

// Compared without regard to letter case; any other text is a normal finish.
FinishReason ParseFinishReason(std::string_view reason);

// ---- app to server ----

inline constexpr std::string_view kRollType = "roll";
inline constexpr std::string_view kMoveType = "move";
inline constexpr std::string_view kTicketType = "ticket";
inline constexpr std::string_view kQuitType = "quit";
inline constexpr std::string_view kForceBotMatchType = "force_bot_match";

// A message the app sends: a type and, for some types, a payload map.
struct ClientMessage {
    std::string type;
    std::optional<FieldList> payload;

    // The payload as JSON object text; "" when there is none.
    std::string PayloadJson() const;
};

ClientMessage RollMessage();
// Moves the sender's pawn `pawn` (0..3) by the last roll.
ClientMessage MoveMessage(int pawn);
// Presents the entry charge's match ticket; the field is named "jwt" on the
// wire although it carries the ticket.
ClientMessage TicketMessage(std::string_view matchTicket);
ClientMessage QuitMessage();
ClientMessage ForceBotMatchMessage();

}  // namespace orvistar::colyseus
