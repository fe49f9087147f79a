/*
 * Scores a match ball by ball and leaves the turn of the innings to the caller. Start comes first,
 * then Ball for each pair of picks. When Ball reports inningsOver without matchOver, SwitchRoles
 * must run before the next ball, because Ball raises the innings number but keeps the batter and
 * the ball count.
 */
#include "app/cricket/hand_cricket_rules.h"

namespace orvistar::cricket {

void Innings::Start(bool player1BatsFirst) {
    inningscount_ = 1;
    ballCount_ = 0;
    player1Bats_ = player1BatsFirst;
    p1_ = p2_ = 0;
}

Marker RunsMarker(int pick, bool player1Bats) {
    if (pick == 4 || pick == 6) return Marker::Boundary;
    return player1Bats ? Marker::Player1Runs : Marker::Player2Runs;
}

BallResult Innings::Ball(int player1Pick, int player2Pick) {
    BallResult out;
    // The innings number becomes 3 when the second innings ends, so later balls return with
    // `scored` false and change nothing.
    if (inningscount_ > 2 || ballCount_ >= kBallsPerInnings) return out;
    out.scored = true;
    out.ballIndex = ballCount_;
    if (player1Pick == player2Pick) {
        out.out = true;
        out.marker = Marker::Wicket;
    } else {
        const int pick = player1Bats_ ? player1Pick : player2Pick;
        out.runs = pick;
        (player1Bats_ ? p1_ : p2_) += pick;
        out.marker = RunsMarker(pick, player1Bats_);
        // A wicket does not raise the count; the out ends the innings by itself.
        ++ballCount_;
    }
    out.inningsOver = out.out || ballCount_ == kBallsPerInnings;
    if (out.inningsOver) {
        out.matchOver = inningscount_ == 2;
        ++inningscount_;
    }
    return out;
}

void Innings::SwitchRoles() {
    player1Bats_ = !player1Bats_;
    ballCount_ = 0;
}

// Seen from player1: 14 against 9 is a Win.
Outcome Innings::Result() const {
    if (p1_ > p2_) return Outcome::Win;
    if (p1_ < p2_) return Outcome::Loss;
    return Outcome::Tie;
}

int BotPick(std::array<int, kMaxPick>& counters, std::mt19937& rng) {
    std::uniform_int_distribution<int> draw(1, kMaxPick);
    bool anyLeft = false;
    // With all six values at two picks nothing is left, so the first draw is accepted and its
    // counter goes to 3. Counters must start at zero for each innings.
    for (int c : counters) anyLeft = anyLeft || c < kPicksPerValue;
    for (;;) {
        const int value = draw(rng);
        int& count = counters[static_cast<size_t>(value - 1)];
        // Six balls never use up twelve picks; the guard keeps a caller's
        // stale counters from looping for ever.
        if (count >= kPicksPerValue && anyLeft) continue;
        ++count;
        return value;
    }
}

// Integer division drops the odd unit: a prize of 25 pays 12 each. Zero or a negative prize pays
// 0.
std::int64_t TieShare(std::int64_t firstPrize) { return firstPrize > 0 ? firstPrize / 2 : 0; }

}  // namespace orvistar::cricket
