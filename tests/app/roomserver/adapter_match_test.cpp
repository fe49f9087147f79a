// A whole match on the real "LudoGame" scene: a scripted room server plays
// the referee (dice, legal pawns, moves, captures, extra turns, scores, the
// finish) and a bot seat; the test plays the person, tapping the dice when
// it is armed and a lit pawn when there is a choice. Every roll and move
// the server receives must be one it can accept, and at the end the board
// must show exactly the server's pawns and scores.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/roomserver/adapter_fixture.h"

namespace orvistar::adapter_testing {
namespace {

class MatchTest : public AdapterTest {
protected:
    static constexpr int kBot = 0;
    static constexpr int kMe = 1;
    static constexpr int kHome = 56;  // the final cell of every path
    // Start cells of the two seats on the shared track, and the safe cells.
    static constexpr std::array<int, 2> kStart{28, 2};
    static constexpr std::array<int, 8> kSafe{2, 10, 15, 23, 28, 36, 41, 49};

    enum class Wait { MyRoll, MyMove, BotRoll, BotMove, Pass, Done };

    std::array<std::array<int, 4>, 2> pos{{{-1, -1, -1, -1}, {-1, -1, -1, -1}}};
    std::array<int, 2> score{0, 0};
    std::uint32_t seed = 20240611;
    size_t handled = 0;  // server-received messages already looked at
    Wait wait = Wait::MyRoll;
    int turn = kMe;
    double dueAt = 0;
    int value = 0;
    std::vector<int> movable;
    double nextTapAt = 0;
    int winner = -1;

    // What happened, to show the match went through every kind of move.
    int rejected = 0, captures = 0, extraTurns = 0, noMoveRolls = 0, singleChoices = 0, tappedChoices = 0;
    int myRolls = 0, myMoves = 0, botMoves = 0;

    static double Now() { return engine::Time::realtimeSinceStartup(); }

    int NextDice() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % 6) + 1;
    }
    static int Track(int seat, int p) { return ((kStart[seat] - 1 + p) % 52) + 1; }
    static bool Safe(int track) { return std::find(kSafe.begin(), kSafe.end(), track) != kSafe.end(); }
    static int Destination(int from, int v) { return from < 0 ? v - 1 : from + v; }

    std::vector<int> Movable(int seat, int v) const {
        std::vector<int> out;
        for (int j = 0; j < 4; ++j)
            if (pos[seat][j] < kHome && Destination(pos[seat][j], v) <= kHome) out.push_back(j);
        return out;
    }

    void SyncState() {
        for (int s = 0; s < 2; ++s) {
            state.seats[s].score = score[s];
            int home = 0;
            for (int j = 0; j < 4; ++j) {
                state.pawns[s * 4 + j].pos = pos[s][j];
                state.pawns[s * 4 + j].finished = pos[s][j] == kHome;
                home += pos[s][j] == kHome;
            }
            state.seats[s].finishedPawns = home;
        }
        Push();
    }

    void BeginTurn(int seat) {
        turn = seat;
        wait = seat == kMe ? Wait::MyRoll : Wait::BotRoll;
        dueAt = Now() + 0.4;
    }

    void DoRoll(int seat) {
        value = NextDice();
        movable = Movable(seat, value);
        state.turnSeat = seat;
        state.diceValue = value;
        state.waitingForMove = !movable.empty();
        for (auto& s : state.seats) s.movable.clear();
        state.seats[seat].movable.assign(movable.begin(), movable.end());
        SyncState();
        std::string list;
        for (int m : movable) list += (list.empty() ? "" : ",") + std::to_string(m);
        Send("dice_rolled", R"({"seat":)" + std::to_string(seat) + R"(,"value":)" + std::to_string(value) +
                                R"(,"movable":[)" + list + "]}");
        if (movable.empty()) {
            ++noMoveRolls;
            wait = Wait::Pass;
        } else {
            wait = seat == kMe ? Wait::MyMove : Wait::BotMove;
        }
        dueAt = Now() + 0.8;
    }

    void DoMove(int seat, int pawn) {
        const int from = pos[seat][pawn];
        const int to = Destination(from, value);
        pos[seat][pawn] = to;
        score[seat] += value;
        std::string caps;
        bool captured = false;
        if (to <= 50 && !Safe(Track(seat, to))) {
            const int other = 1 - seat;
            int there = 0, victim = -1;
            for (int j = 0; j < 4; ++j)
                if (pos[other][j] >= 0 && pos[other][j] <= 50 && Track(other, pos[other][j]) == Track(seat, to)) {
                    ++there;
                    victim = j;
                }
            if (there == 1) {
                score[other] -= pos[other][victim];
                pos[other][victim] = -1;
                caps = R"({"seat":)" + std::to_string(other) + R"(,"pawn":)" + std::to_string(victim) + "}";
                captured = true;
                ++captures;
            }
        }
        const bool extra = value == 6 || captured || to == kHome;
        Moved(seat, pawn, value, from, to, "[" + caps + "]", extra);
        movable.clear();
        for (auto& s : state.seats) s.movable.clear();
        state.waitingForMove = false;
        (seat == kMe ? myMoves : botMoves) += 1;

        bool all = true;
        for (int j = 0; j < 4; ++j) all = all && pos[seat][j] == kHome;
        if (all) {
            state.phase = "finished";
            state.winnerSeat = seat;
            winner = seat;
            SyncState();
            Send("match_finished", R"({"winner":)" + std::to_string(seat) + R"(,"reason":"completed","scores":[]})");
            wait = Wait::Done;
            return;
        }
        const int next = extra ? seat : 1 - seat;
        if (extra) ++extraTurns;
        state.turnSeat = next;
        SyncState();
        Send("turn_advanced",
             R"({"seat":)" + std::to_string(next) + R"(,"extraTurn":)" + (extra ? "true" : "false") + "}");
        BeginTurn(next);
    }

    // The server's side, once per frame.
    void Referee() {
        const auto& received = room->received();
        for (; handled < received.size(); ++handled) {
            const auto& r = received[handled];
            if (r.type == "roll") {
                ++myRolls;
                if (wait == Wait::MyRoll)
                    DoRoll(kMe);
                else
                    ++rejected;
            } else if (r.type == "move") {
                const auto* field = r.payload ? platform::FindRoomField(*r.payload, "pawn") : nullptr;
                const int pawn =
                    field && std::holds_alternative<std::int32_t>(*field) ? std::get<std::int32_t>(*field) : -1;
                if (wait == Wait::MyMove && std::find(movable.begin(), movable.end(), pawn) != movable.end()) {
                    (movable.size() == 1 ? singleChoices : tappedChoices) += 1;
                    DoMove(kMe, pawn);
                } else {
                    ++rejected;
                }
            }
        }
        if (Now() < dueAt) return;
        switch (wait) {
            case Wait::BotRoll: DoRoll(kBot); break;
            case Wait::BotMove: {
                // The bot brings its most advanced pawn on.
                int best = movable.front();
                for (int j : movable)
                    if (pos[kBot][j] > pos[kBot][best]) best = j;
                DoMove(kBot, best);
                break;
            }
            case Wait::Pass: {
                const int next = 1 - turn;
                state.turnSeat = next;
                state.waitingForMove = false;
                SyncState();
                Send("turn_advanced", R"({"seat":)" + std::to_string(next) + R"(,"extraTurn":false})");
                BeginTurn(next);
                break;
            }
            default: break;
        }
    }

    // The person: a tap on a lit pawn (the most advanced one) or on the
    // armed dice, at a person's pace.
    void Person() {
        if (wait == Wait::Done || Now() < nextTapAt) return;
        const auto lit = Lit(kMe);
        if (!lit.empty()) {
            int best = lit.front();
            for (int j : lit)
                if (pos[kMe][j] > pos[kMe][best]) best = j;
            engine::input::Inject::Tap(CentreOf(PawnOfSeat(kMe, best)->gameObject()));
            nextTapAt = Now() + 0.3;
            return;
        }
        if (DiceOfSeat(kMe)->InputEnabled()) {
            engine::input::Inject::Tap(CentreOf(DiceOfSeat(kMe)->gameObject()));
            nextTapAt = Now() + 0.3;
        }
    }
};

TEST_F(MatchTest, AWholeMatchFromTheFirstRollToTheLastMove) {
    // The scene loads once the room plays; the person rolls first.
    JoinAndLoad(MakeState({{"zz_bot", true, "Robo"}, {"me", false, "Me"}}, "playing", kMe));
    ASSERT_NE(SlotOf(kMe), kMe);  // seat and slot differ: the map is needed
    BeginTurn(kMe);

    constexpr double dt = 1.0 / 30.0;
    int frames = 0;
    while (wait != Wait::Done && frames < 60000) {
        Referee();
        Person();
        h.Step(dt);
        ++frames;
    }
    ASSERT_EQ(wait, Wait::Done) << "no finish after " << frames << " frames";
    Referee();
    h.RunFor(3.0, dt);

    // Every request the board sent was one the server could take.
    EXPECT_EQ(rejected, 0);
    EXPECT_EQ(myRolls, Rolls());
    EXPECT_EQ(static_cast<int>(MovesSent().size()), myMoves);
    // The match went through every kind of turn.
    EXPECT_GT(captures, 0);
    EXPECT_GT(extraTurns, 0);
    EXPECT_GT(noMoveRolls, 0);
    EXPECT_GT(singleChoices, 0);
    EXPECT_GT(tappedChoices, 0);
    EXPECT_GT(botMoves, 0);

    // The board ends exactly where the server's match ended.
    for (int s = 0; s < 2; ++s)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(Position(s, j), pos[s][j]) << "seat " << s << " pawn " << j;
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(PanelOfSeat(s)->Score, score[s]) << "seat " << s;
        EXPECT_EQ(PanelOfSeat(s)->ScoreText->text(), std::to_string(score[s])) << "seat " << s;
    }
    EXPECT_TRUE(Logged("[COLYSEUS] match_finished winner=" + std::to_string(winner)));
    for (const auto& e : logs.entries())
        if (e.level == LogLevel::Error) ADD_FAILURE() << e.text;
    for (const char* warning : {"[COLYSEUS] resync", "[COLYSEUS] move send failed", "[COLYSEUS] no pawn_moved",
                                "[COLYSEUS] no dice_rolled", "[PAWN]"})
        EXPECT_FALSE(Logged(warning)) << warning;
    RecordProperty("frames", frames);
    RecordProperty("moves", myMoves + botMoves);
}

// The same match, interrupted: the player's own connection drops (with the
// rolled dice waiting for a move, and while the bot plays on unseen), the
// bot's seat drops and is held, and the app goes to the background on the
// player's turn and on the bot's. The board must end where the server's
// match ended and every request must still be one the server can take.
TEST_F(MatchTest, AWholeMatchSurvivesEveryInterruption) {
    JoinAndLoad(MakeState({{"zz_bot", true, "Robo"}, {"me", false, "Me"}}, "playing", kMe));
    BeginTurn(kMe);

    enum class Step { OwnDropWhileMoveDue, OwnDropDuringBotTurn, BotSeatHeld, PauseOnMyRoll, PauseOnBotTurn, Done };
    Step next = Step::OwnDropWhileMoveDue;
    int downFrames = -1;  // frames left until the connection comes back
    int done = 0;
    auto background = [&] {
        h.engine().SetApplicationPause(true);
        h.Step(1.0 / 30.0);
        h.engine().SetApplicationPause(false);
        h.engine().SetApplicationFocus(true);
        ++done;
    };
    constexpr double dt = 1.0 / 30.0;
    int frames = 0;
    while (wait != Wait::Done && frames < 60000) {
        if (downFrames > 0 && --downFrames == 0) {
            room->RestoreConnections();
            downFrames = -1;
            ++done;
        }
        if (downFrames < 0) {
            switch (next) {
                case Step::OwnDropWhileMoveDue:
                    if (wait == Wait::MyMove && myRolls >= 2) {
                        room->DropConnections();
                        downFrames = 20;
                        next = Step::OwnDropDuringBotTurn;
                    }
                    break;
                case Step::OwnDropDuringBotTurn:
                    if (wait == Wait::BotRoll && botMoves >= 2) {
                        room->DropConnections();
                        downFrames = 60;  // the bot rolls and moves meanwhile
                        next = Step::BotSeatHeld;
                    }
                    break;
                case Step::BotSeatHeld:
                    if (wait == Wait::BotRoll && botMoves >= 4) {
                        Send("seat_reconnecting", R"({"seat":0,"seconds":20})");
                        h.Step(dt);
                        EXPECT_EQ(Adapter()->reconnectBadges.count(kBot), 1u);
                        Send("seat_reconnected", R"({"seat":0})");
                        ++done;
                        next = Step::PauseOnMyRoll;
                    }
                    break;
                case Step::PauseOnMyRoll:
                    if (wait == Wait::MyRoll && myRolls >= 6) {
                        background();
                        next = Step::PauseOnBotTurn;
                    }
                    break;
                case Step::PauseOnBotTurn:
                    if (wait == Wait::BotMove && botMoves >= 6) {
                        background();
                        next = Step::Done;
                    }
                    break;
                case Step::Done: break;
            }
        }
        Referee();
        if (downFrames < 0) Person();
        h.Step(dt);
        ++frames;
    }
    ASSERT_EQ(wait, Wait::Done) << "no finish after " << frames << " frames";
    EXPECT_EQ(done, 5) << "every interruption happened";
    Referee();
    h.RunFor(3.0, dt);

    EXPECT_EQ(rejected, 0);
    for (int s = 0; s < 2; ++s)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(Position(s, j), pos[s][j]) << "seat " << s << " pawn " << j;
    for (int s = 0; s < 2; ++s) EXPECT_EQ(PanelOfSeat(s)->Score, score[s]) << "seat " << s;
    EXPECT_TRUE(Logged("[COLYSEUS] reconnected, state re-synced."));
    EXPECT_TRUE(Logged("[COLYSEUS] resumed from background"));
    for (const auto& e : logs.entries())
        if (e.level == LogLevel::Error) ADD_FAILURE() << e.text;
}

}  // namespace
}  // namespace orvistar::adapter_testing
