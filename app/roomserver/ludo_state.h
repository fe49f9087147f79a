#pragma once
// The synchronised state of a Ludo room. Fields are listed in schema index
// order (the first is index 0); the indices, names and types are what the
// server's schema has, so they must not be reordered or renamed. Numbers are
// kept as the doubles the server sends; convert with ToInt where an integer
// is needed.
#include <string>
#include <string_view>
#include <vector>

#include "app/roomserver/record_io.h"

namespace orvistar::colyseus {

inline constexpr std::string_view kPhaseWaiting = "waiting";
inline constexpr std::string_view kPhasePlaying = "playing";
inline constexpr std::string_view kPhaseFinished = "finished";

struct LudoPawnState {
    double pos = -1;  // path position, -1 = base
    bool finished = false;
    bool joint = false;

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("pos", s.pos);
        visit("finished", s.finished);
        visit("joint", s.joint);
    }
};

struct LudoSeatState {
    std::string playerRef;  // the occupant's player id
    bool isBot = false;
    double score = 0;
    double finishedPawns = 0;
    double skipCount = 0;
    double turnsTaken = 0;
    bool eliminated = false;
    bool connected = true;
    std::vector<double> movable;  // pawn indices that may move with the current dice
    bool canEnterHome = false;
    std::string displayName;
    std::string avatar;  // a path beginning "/" is relative to the back-end base address

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("playerRef", s.playerRef);
        visit("isBot", s.isBot);
        visit("score", s.score);
        visit("finishedPawns", s.finishedPawns);
        visit("skipCount", s.skipCount);
        visit("turnsTaken", s.turnsTaken);
        visit("eliminated", s.eliminated);
        visit("connected", s.connected);
        visit("movable", s.movable);
        visit("canEnterHome", s.canEnterHome);
        visit("displayName", s.displayName);
        visit("avatar", s.avatar);
    }
};

struct LudoState {
    std::string phase{kPhaseWaiting};
    std::string variant = "quick";
    std::vector<LudoSeatState> seats;  // list index = seat index
    std::vector<LudoPawnState> pawns;
    double turnSeat = 0;
    double diceValue = 0;
    bool waitingForMove = false;  // rolled; the turn's seat must now pick a pawn
    double sixStreak = 0;
    double turnDeadline = 0;
    double matchDeadline = 0;
    double winnerSeat = -1;  // -1 until finished
    std::string matchId;
    std::string finishReason;

    template <class S, class V>
    static void VisitFields(S& s, V&& visit) {
        visit("phase", s.phase);
        visit("variant", s.variant);
        visit("seats", s.seats);
        visit("pawns", s.pawns);
        visit("turnSeat", s.turnSeat);
        visit("diceValue", s.diceValue);
        visit("waitingForMove", s.waitingForMove);
        visit("sixStreak", s.sixStreak);
        visit("turnDeadline", s.turnDeadline);
        visit("matchDeadline", s.matchDeadline);
        visit("winnerSeat", s.winnerSeat);
        visit("matchId", s.matchId);
        visit("finishReason", s.finishReason);
    }
};

}  // namespace orvistar::colyseus
