#pragma once
// The rules of a hand-cricket match, without the screen: balls, outs,
// innings, the role switch, the result, the bot's picks and what each
// outcome pays. The match screen keeps one Innings per device, in which
// player1 is the local player, and applies each ball the relay room's
// master ended.
//
// A ball: both players pick 1..6 (0: no pick in time). Equal picks, 0
// against 0 included, put the batter out; otherwise the batter's pick is
// added to the batter's runs. An innings ends at the first out or after six
// balls; the second innings has no early end once the target is passed.
#include <array>
#include <cstdint>
#include <random>

namespace orvistar::cricket {

inline constexpr int kBallsPerInnings = 6;
inline constexpr int kMaxPick = 6;
// A value picked in two balls of an innings is not offered again in it.
inline constexpr int kPicksPerValue = 2;

enum class Marker { NotBowled, Boundary, Player1Runs, Player2Runs, Wicket };
enum class Outcome { Win, Loss, Tie };

// What one ball did.
struct BallResult {
    bool scored = false;  // false: the innings was already over, nothing happened
    bool out = false;
    int runs = 0;  // added to the batter
    int ballIndex = 0;  // the batter's marker (0..5) this ball filled
    Marker marker = Marker::NotBowled;
    bool inningsOver = false;  // an out or the sixth ball
    bool matchOver = false;  // the second innings ended
};

class Innings {
public:
    // A new match: innings 1, no balls, no runs; `player1BatsFirst` from the toss.
    void Start(bool player1BatsFirst);

    // Scores one ball from the two picks as this device holds them.
    BallResult Ball(int player1Pick, int player2Pick);
    // The second innings: roles swapped, ball count back to 0.
    void SwitchRoles();

    int inningscount() const { return inningscount_; }
    int ballCount() const { return ballCount_; }
    bool isplayer1batting() const { return player1Bats_; }
    int p1_final_score() const { return p1_; }
    int p2_final_score() const { return p2_; }
    // The result on the runs reached so far.
    Outcome Result() const;

private:
    int inningscount_ = 1;
    int ballCount_ = 0;
    bool player1Bats_ = false;
    int p1_ = 0;
    int p2_ = 0;
};

// A pick of 4 or 6 is a boundary; other runs take the batter's colour.
Marker RunsMarker(int pick, bool player1Bats);

// The bot draws 1..6 uniformly, drawing again while the value has been
// picked twice in this innings, and counts the value it takes.
int BotPick(std::array<int, kMaxPick>& counters, std::mt19937& rng);

// What a tied match pays each tied player: the first prize split in two,
// so the pair is never paid more than one first prize between them.
std::int64_t TieShare(std::int64_t firstPrize);

}  // namespace orvistar::cricket
