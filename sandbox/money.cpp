// Money and charges shared by the areas: amounts in cents, debits, and
// the wallet figures.
#include <ctime>

#include "sandbox/sandbox.h"

namespace sandbox {

// Only digits pass, so signs, spaces and points are refused. The limit of 12 digits keeps stoll
// from overflowing and leaves room for the step to cents: 999999999999 * 100 still fits in 64
// bits. out is left alone on failure.
bool WholeNumber(const std::string& text, std::int64_t& out) {
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::stoll(text);
    return true;
}

// A non-negative amount with at most two decimals, in cents.
bool Amount(const std::string& text, std::int64_t& cents) {
    // Without a point, find gives npos and substr takes the whole text. "12.5" splits into 12 and
    // 5, the 5 becomes 50, and the result is 1250. ".5", "5." and "1.234" are refused, and cents
    // is written only on success.
    const auto dot = text.find('.');
    std::int64_t whole = 0, frac = 0;
    if (!WholeNumber(text.substr(0, dot), whole)) return false;
    if (dot != std::string::npos) {
        const std::string f = text.substr(dot + 1);
        if (f.empty() || f.size() > 2 || !WholeNumber(f, frac)) return false;
        if (f.size() == 1) frac *= 10;
    }
    cents = whole * 100 + frac;
    return true;
}

// Takes `fee` from the deposit first, then the winnings, then the bonus.
void Debit(Store& store, std::int64_t player, std::int64_t fee) {
    // The player must exist and the caller must have checked Balance first, as join does: a fee
    // above the total would empty all three parts without any sign. With deposit 300, winnings 500
    // and bonus 100, a fee of 600 leaves 0, 200 and 100.
    auto row = store.QueryOne("SELECT deposit_cents, win_cents, bonus_cents FROM players WHERE id = ?", {player});
    std::int64_t deposit = Int((*row)[0]), win = Int((*row)[1]), bonus = Int((*row)[2]);
    std::int64_t left = fee;
    for (std::int64_t* part : {&deposit, &win, &bonus}) {
        const std::int64_t take = std::min(left, *part);
        *part -= take;
        left -= take;
    }
    store.Exec(
        "UPDATE players SET deposit_cents = ?, win_cents = ?, bonus_cents = ?, played_cents = played_cents + ? "
        "WHERE id = ?",
        {deposit, win, bonus, fee, player});
}

// An unknown player reads as 0, as in Balance.
std::int64_t WinCents(Store& store, std::int64_t player) {
    auto row = store.QueryOne("SELECT win_cents FROM players WHERE id = ?", {player});
    return row ? Int((*row)[0]) : 0;
}

std::int64_t Balance(Store& store, std::int64_t player) {
    auto row = store.QueryOne("SELECT deposit_cents + win_cents + bonus_cents FROM players WHERE id = ?", {player});
    return row ? Int((*row)[0]) : 0;
}

std::string LocalTime(std::int64_t ms) {
    // The time is shown in the server's own time zone, with the milliseconds dropped. localtime_r
    // fills a local struct, so threads do not share a buffer.
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

}  // namespace sandbox
