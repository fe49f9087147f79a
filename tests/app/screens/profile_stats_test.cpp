// The profile's figures: statistics computed from tables of game histories,
// the player-details merge, the device cache, and the readers of odd values.
#include "app/screens/profile_stats_data.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_manager.h"
#include "app/screens/number_text.h"
#include "app/screens/profile_screen_controller.h"
#include "engine/prefs/prefs.h"
#include "tests/support/harness.h"

namespace orvistar::ui::profile {
namespace {

namespace json = engine::json;
using engine::Prefs;
// Feeds small JSON texts to the profile statistics and compares the resulting figures with tables
// worked out by hand. Parse, Row and Rows build the input; the tests then apply a history, player
// details or the device cache to a fresh ProfileStatsData and read its fields. Order matters where
// both sources are used: the details give totals, and a history replaces them only if it contains
// games. The last tests call the static readers for outcomes, format names, numbers and currency
// directly.
constexpr MatchOutcome W = MatchOutcome::Win, L = MatchOutcome::Loss, D = MatchOutcome::Draw;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Bad input is
// reported with its text, and the test goes on with whatever value came back.
json::Value Parse(const std::string& text) {
    auto parsed = json::Parse(text);
    EXPECT_TRUE(parsed.ok) << text;
    return parsed.value;
}

// A history row: id, status, game name, seats.
std::string Row(const std::string& id, const std::string& status, const std::string& game = "Ludo Classic",
                int seats = 2) {
    // Nothing is escaped, so the arguments must not contain quotes or backslashes.
    return R"({"id":")" + id + R"(","status":")" + status + R"(","game_name":")" + game + R"(","seat_limit":)" +
           std::to_string(seats) + "}";
}

// The comma goes before every row but the first, so no rows give "[]" and there is never a
// trailing comma.
std::string Rows(const std::vector<std::string>& rows) {
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) out += (i ? "," : "") + rows[i];
    return out + "]";
}

// Rows are newest first. In W W L W W W D W the current streak is the leading 2, the best is the
// run of 3, and the draw breaks a run just as a loss does. Cancelled, refunded, aborted, pending,
// void and incomplete rows are dropped before anything is counted, whatever their case or
// surrounding spaces.
TEST(ProfileStatsHistory, StatisticsFromTablesOfHistories) {
    const struct {
        const char* what;
        std::string gamedata;
        int games, wins, losses, current, best;
        std::vector<MatchOutcome> recent;
        std::vector<std::pair<std::string, int>> formats;
    } cases[] = {
        {"no games", "[]", 0, 0, 0, 0, 0, {}, {}},
        {"all wins",
         Rows({Row("1", "win"), Row("2", "Won"), Row("3", "1")}),
         3,
         3,
         0,
         3,
         3,
         {W, W, W},
         {{"Classic Ludo", 3}}},
        {"streak across days: W W L W W W D W",
         Rows({Row("1", "win"), Row("2", "win"), Row("3", "loss"), Row("4", "win"), Row("5", "win"), Row("6", "win"),
               Row("7", "draw"), Row("8", "win")}),
         8,
         6,
         1,
         2,
         3,
         {W, W, L, W, W},
         {{"Classic Ludo", 6}}},
        {"mixed formats",
         Rows({Row("1", "win", "Ludo Timer"), Row("2", "win", "Carrom"), Row("3", "lost", "Carrom"),
               Row("4", "win", "carrom"), Row("5", "win", "hand cricket"), Row("6", "win", "", 4),
               Row("7", "win", "Ludo Skill"), Row("8", "win", "CARROM")}),
         8,
         7,
         1,
         2,
         5,
         {W, W, L, W, W},
         {{"Carrom", 3}, {"Timer Ludo", 1}, {"Hand Cricket", 1}, {"4-Player Ludo", 1}, {"Ludo Skill", 1}}},
        {"cancelled and unfinished rows are not games",
         Rows({Row("1", "Cancelled"), Row("2", "REFUNDED"), Row("3", " aborted "), Row("4", "pending"),
               Row("5", "void"), Row("6", "incomplete"), Row("7", "loss")}),
         1,
         0,
         1,
         0,
         0,
         {L},
         {}},
        {"repeated ids count once, ignoring case",
         Rows({Row("A1", "win"), Row("a1", "win"), R"({"roomcode":"R","playtime":"t","status":"win"})",
               R"({"roomcode":"R","playtime":"t","status":"loss"})", R"({"status":"tie"})",
               R"({"id":"null","status":"lose"})", "null"}),
         3,
         2,
         0,
         2,
         2,
         {W, W, D},
         {{"Classic Ludo", 2}}},
        {"outcomes by amount",
         R"([{"id":"1","status":"","Win_amount":"25.00"},{"id":"2"},{"id":"3","status":"0"}])",
         3,
         1,
         2,
         1,
         1,
         {W, L, L},
         {{"Classic Ludo", 1}}},
    };
    // In the case of repeated ids the first row of a key wins: "a1" repeats "A1", and the second
    // row with the same room code and time cannot turn the win into a loss. The row with the id
    // "null" adds nothing after the earlier row without an id, which leaves W W D.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ProfileStatsData d;
        d.ApplyGameHistoryJson(Parse(k.gamedata));
        EXPECT_EQ(d.totalGames, k.games);
        EXPECT_EQ(d.totalWins, k.wins);
        EXPECT_EQ(d.totalLosses, k.losses);
        EXPECT_EQ(d.currentStreak, k.current);
        EXPECT_EQ(d.bestStreak, k.best);
        EXPECT_EQ(d.recentMatches, k.recent);
        // Only counted games make a history: rows that are all dropped would be the same as none.
        EXPECT_EQ(d.hasHistoryData, k.games > 0);
        std::vector<std::pair<std::string, int>> formats;
        // Copied into pairs so that one comparison covers labels, counts and order. Formats go by
        // most wins first, and equal counts keep the order in which they first appear, as the four
        // formats with one win do in the mixed case.
        for (const auto& f : d.formatWins) formats.emplace_back(f.label, f.wins);
        EXPECT_EQ(formats, k.formats);
    }
}

TEST(ProfileStatsHistory, AnEmptyOrMissingHistoryKeepsTheTotalsOfTheDetails) {
    for (const char* gamedata : {"[]", "null", "{}"}) {
        ProfileStatsData d;
        // Text and plain numbers are mixed on purpose. The wins are 4 + 2 = 6, from two formats,
        // hence the two format rows expected below.
        d.ApplyDetailsJson(Parse(R"({"GamePlayed":"10","twoPlayWin":4,"hg_win":2,"twoPlayloss":3})"));
        // A leftover streak, set by hand, to show that an empty history resets it although the
        // totals stay.
        d.currentStreak = 5;
        d.ApplyGameHistoryJson(Parse(gamedata));
        EXPECT_FALSE(d.hasHistoryData) << gamedata;
        EXPECT_EQ(d.currentStreak, 0) << gamedata;
        EXPECT_EQ(d.totalGames, 10) << gamedata;
        EXPECT_EQ(d.totalWins, 6) << gamedata;
        EXPECT_EQ(d.formatWins.size(), 2u) << gamedata;
    }
}

TEST(ProfileStatsDetails, TotalsAndFormatRowsFromThePlayerDetails) {
    const struct {
        const char* what;
        const char* player;
        int games, wins, losses;
        bool consistent;
        std::vector<std::pair<std::string, int>> formats;
    } cases[] = {
        {"no games", R"({"GamePlayed":0})", 0, 0, 0, true, {{"Classic Ludo", 0}}},
        {"more wins than games", R"({"GamePlayed":3,"twoPlayWin":5})", 0, 0, 0, false, {}},
        {"only hand cricket wins",
         R"({"GamePlayed":4,"twoPlayWin":0,"FourPlayWin":0,"hg_win":2})",
         4,
         2,
         0,
         true,
         {{"Classic Ludo", 0}, {"Hand Cricket", 2}}},
        {"four-seat wins only",
         R"({"GamePlayed":"9","FourPlayWin":"3","FourPlayloss":"6"})",
         9,
         3,
         6,
         true,
         {{"4-Player Ludo", 3}}},
        {"odd numbers",
         R"({"GamePlayed":" 12.5 ","twoPlayWin":"abc","FourPlayWin":null,"hg_win":"13.5","twoPlayloss":true})",
         12,
         14,
         0,
         false,
         {}},
        {"huge counts do not overflow",
         R"({"GamePlayed":5,"twoPlayWin":2147483647,"FourPlayWin":2147483647,"hg_win":2147483647})",
         0,
         0,
         0,
         false,
         {}},
    };
    // The odd numbers read as 12 games and 0 + 0 + 14 wins, so the record is inconsistent. In the
    // huge case the three counts add up to 6442450941, which does not fit a 32-bit int; the sum
    // must still come out larger than 5 games.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ProfileStatsData d;
        d.ApplyDetailsJson(Parse(k.player));
        // The totals are compared for consistent records only, so the numbers that inconsistent
        // cases list for them are not checked.
        if (k.consistent) {
            EXPECT_EQ(d.totalGames, k.games);
            EXPECT_EQ(d.totalWins, k.wins);
            EXPECT_EQ(d.totalLosses, k.losses);
        }
        EXPECT_EQ(d.hasConsistentStats, k.consistent);
        std::vector<std::pair<std::string, int>> formats;
        for (const auto& f : d.formatWins) formats.emplace_back(f.label, f.wins);
        // Inconsistent records expect an empty list, so no wins are shown per format when the
        // totals cannot be right.
        EXPECT_EQ(formats, k.formats);
    }
}

TEST(ProfileStatsDetails, NamesAndAmountsReplaceOnlyWithUsableValues) {
    ProfileStatsData d;
    // The text "null" counts as no id and leaves the dash, the grouping comma in the amount is
    // accepted, and the unreadable "x" leaves the balance at 0.
    d.ApplyDetailsJson(
        Parse(R"({"username":"Asha","playerid":"null","photo":"","game_win_amount":"1,250.50","playcoin":"x"})"));
    EXPECT_EQ(d.displayName, "Asha");
    EXPECT_EQ(d.playerId, "\xE2\x80\x94");
    EXPECT_EQ(d.avatarUrl, "");
    EXPECT_DOUBLE_EQ(d.totalWinnings, 1250.5);
    EXPECT_DOUBLE_EQ(d.walletBalance, 0);
    // A copy, taken to show that a JSON null and a default-made value both leave the record
    // untouched.
    const ProfileStatsData before = d;
    d.ApplyDetailsJson(Parse("null"));
    d.ApplyDetailsJson(json::Value());
    EXPECT_EQ(d.displayName, before.displayName);
    EXPECT_DOUBLE_EQ(d.totalWinnings, before.totalWinnings);
}

TEST(ProfileStatsCache, FromTheDeviceCacheAndGameManager) {
    testsupport::Harness h;
    {
        // Nothing is stored yet, so these are the defaults a new player sees.
        const auto d = ProfileStatsData::FromCachedPrefs();
        EXPECT_EQ(d.displayName, "Player");
        EXPECT_EQ(d.playerId, "\xE2\x80\x94");
        EXPECT_FALSE(d.hasConsistentStats);  // no games played
        EXPECT_EQ(d.totalGames, 0);
    }
    // A name of spaces counts as missing and still reads as "Player" in the next block.
    Prefs::SetString("PlayerName", "  ");
    Prefs::SetString("PID", "1001");
    Prefs::SetString("pic_url", "https://x.io/p.png");
    Prefs::SetInt("GamePlayed", 7);
    Prefs::SetInt("total_win", 3);
    Prefs::SetString("Coins", "150.75");
    {
        const auto d = ProfileStatsData::FromCachedPrefs();
        EXPECT_EQ(d.displayName, "Player");
        EXPECT_EQ(d.playerId, "1001");
        EXPECT_EQ(d.avatarUrl, "https://x.io/p.png");
        EXPECT_TRUE(d.hasConsistentStats);
        EXPECT_EQ(d.totalGames, 7);
        EXPECT_EQ(d.totalWins, 3);
        EXPECT_DOUBLE_EQ(d.walletBalance, 150.75);
        EXPECT_FALSE(d.hasHistoryData);
    }
    auto& gm = GameManager::Instance();
    // The stored name is still blank, so the name held by the game manager is used instead.
    gm.nameMy = "Ravi";
    gm.TotalCoins = 900;
    gm.playertotalwinamount = 40;
    Prefs::SetInt("total_win", 8);
    // Unreadable as a number, so the balance comes from TotalCoins, 900, rather than turning into
    // 0.
    Prefs::SetString("Coins", "lots");
    const auto d = ProfileStatsData::FromCachedPrefs();
    EXPECT_EQ(d.displayName, "Ravi");
    EXPECT_DOUBLE_EQ(d.walletBalance, 900);
    EXPECT_DOUBLE_EQ(d.totalWinnings, 40);
    EXPECT_FALSE(d.hasConsistentStats);  // more wins than games
    // 8 stored wins against 7 games are not cut down to fit; the total is dropped to 0 along with
    // the consistency flag.
    EXPECT_EQ(d.totalWins, 0);
}

TEST(ProfileStatsReaders, OutcomesFormatNamesAndNumbers) {
    const struct {
        const char* row;
        MatchOutcome outcome;
    } outcomes[] = {
        {R"({"status":"won"})", W}, {R"({"status":"Tie"})", D},      {R"({"status":"lost"})", L},
        {R"({"status":"1"})", W},   {R"({"status":"0"})", L},        {R"({"status":"","Win_amount":"25.00"})", W},
        {R"({"status":""})", L},    {R"({"status":" WINNER "})", W}, {R"({"status":"you lose"})", L},
    };
    // Words are matched without regard to case or surrounding spaces. With an empty status the
    // amount decides: 25.00 makes a win, and no amount makes a loss.
    for (const auto& k : outcomes) EXPECT_EQ(ProfileStatsData::ParseOutcome(Parse(k.row)), k.outcome) << k.row;

    const struct {
        const char* name;
        int seats;
        const char* label;
    } names[] = {{"Ludo Timer", 2, "Timer Ludo"}, {"LUDO", 2, "Classic Ludo"},   {"Ludo Skill", 2, "Ludo Skill"},
                 {"", 4, "4-Player Ludo"},        {" null ", 2, "Classic Ludo"}, {"  Pool  ", 2, "Pool"}};
    // An empty name or the text "null" falls back to the number of seats: 4 gives "4-Player Ludo"
    // and 2 gives "Classic Ludo". A name without a special label is only trimmed, like "Pool".
    for (const auto& k : names) EXPECT_EQ(ProfileStatsData::NormalizeFormatName(k.name, k.seats), k.label) << k.name;

    const struct {
        const char* node;
        int whole;
        double number;
    } numbers[] = {
        {"12", 12, 12},
        {R"(" -7 ")", -7, -7},
        {R"("12.5")", 12, 12.5},
        {R"("13.5")", 14, 13.5},
        {R"(" (1,234.5) ")", -1234, -1234.5},
        {R"("5-")", -5, -5},
        {R"("1e3")", 1000, 1000},
        {R"("abc")", -1, -1},
        {"null", -1, -1},
        {R"("null")", -1, -1},
        {R"("")", -1, -1},
        {"true", -1, -1},
        {"1e300", 2147483647, 1e300},
        {R"("1,2,3")", 123, 123},
        {R"("1.2,3")", -1, -1},
        {R"("nan")", -1, -1},
    };
    // The fallback is -1, so -1 in the table means that the value was refused. Whole numbers round
    // halves to even (12.5 to 12, 13.5 to 14) and stop at the int maximum, while the double keeps
    // 1e300. Brackets or a trailing minus make a number negative. Commas are skipped before the
    // decimal point but refused after it.
    for (const auto& k : numbers) {
        // The value is wrapped in an object and looked up by key, the way the fields of a server
        // reply are read.
        const auto v = Parse(std::string(R"({"v":)") + k.node + "}")["v"];
        EXPECT_EQ(ProfileStatsData::SafeInt(v, -1), k.whole) << k.node;
        EXPECT_DOUBLE_EQ(ProfileStatsData::SafeDouble(v, -1), k.number) << k.node;
    }
    // A value that was never set gives the caller's fallback, here 4 rather than a fixed number.
    EXPECT_EQ(ProfileStatsData::SafeInt(json::Value(), 4), 4);
}

// 2.5 goes down to 2 and 3.5 up to 4, each to the even neighbour. The minus sign stands after the
// currency prefix, next to the digits.
TEST(ProfileStatsReaders, CurrencyRoundsHalvesToEven) {
    const struct {
        double amount;
        const char* text;
    } cases[] = {{2.5, "Rs 2"}, {3.5, "Rs 4"},       {1234.4, "Rs 1,234"}, {1234567.4, "Rs 1,234,567"},
                 {0, "Rs 0"},   {-1500, "Rs -1,500"}};
    for (const auto& k : cases) EXPECT_EQ(ProfileScreenController::FormatCurrency(k.amount), k.text) << k.amount;
    // The smallest 64-bit number, written as a subtraction because its digits alone do not fit a
    // long long. It has no positive counterpart, so grouping cannot simply negate it first.
    EXPECT_EQ(GroupThousands(-9223372036854775807LL - 1), "-9,223,372,036,854,775,808");
}

}  // namespace
}  // namespace orvistar::ui::profile
