// The leaderboard: the request, the reply parsed into a payload (odd values
// included), the display rules, replies out of order, the widgets' states
// and the older list, and a screenshot.
#include "app/screens/leaderboard_data.h"

#include <string>

#include <gtest/gtest.h>

#include "app/scenes/leaderboard_screen.h"
#include "app/screens/leaderboard_format.h"
#include "app/screens/leaderboard_widgets.h"
#include "app/uikit/builder_kit.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/render/procedural.h"
#include "engine/tween/tween.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;
using namespace ui::leaderboard;
namespace json = engine::json;

// A reply of `count` ranked players of IN; player "p<i>" has rank i.
std::string Board(int count, const std::string& extra = R"(,"me":{"rank":4,"playerid":"p4","todayWinnings":250.5})") {
    // Amounts are sent as text and fall with the rank: player 1 has 10000 - 7 = 9993, sent as
    // "9993.50", and 40 - 1 = 39 games. The default "me" is player p4, the same id that the
    // LeaderboardScreen fixture stores as PID.
    std::string rows;
    for (int i = 1; i <= count; ++i)
        rows += (i > 1 ? "," : "") + std::string(R"({"rank":)") + std::to_string(i) + R"(,"playerid":"p)" +
                std::to_string(i) + R"(","username":"Player )" + std::to_string(i) + R"(","wincoin":")" +
                std::to_string(10000 - i * 7) + R"(.50","playedGames":)" + std::to_string(40 - i) + "}";
    // extra is added after the closing bracket of the list, so a text passed for it has to begin
    // with a comma or be empty.
    return R"({"country":"IN","totalPlayers":)" + std::to_string(count) + R"(,"leaderboard":[)" + rows + "]" + extra +
           "}";
}

TEST(LeaderboardFormatRules, PrefixAmountsAndNames) {
    testsupport::Harness h;
    // The stored code is trimmed and its case ignored, so "bdt " gives "Tk ". INR and LKR share
    // "Rs ", which also stands in when the code is empty or missing. A code without a sign of its
    // own is shown in capitals, as with "USD ".
    const struct {
        const char* stored;  // nullptr: none stored
        const char* prefix;
    } prefixes[] = {{nullptr, "Rs "}, {"bdt ", "Tk "}, {"usd", "USD "}, {"INR", "Rs "}, {"LKR", "Rs "}, {"", "Rs "}};
    for (const auto& k : prefixes) {
        if (k.stored)
            Prefs::SetString("currency", k.stored);
        else
            Prefs::DeleteKey("currency");
        EXPECT_EQ(LeaderboardFormat::CurrencyPrefix(), k.prefix) << (k.stored ? k.stored : "none");
    }
    Prefs::SetString("currency", "INR");
    // Text and numbers round a half differently. The text "1234.5" goes up to 1,235 and "2.5" to
    // 3, while the number 2.5 gives 2. Changing the type that a caller passes can therefore change
    // the amount on screen.
    EXPECT_EQ(LeaderboardFormat::FormatAmount(std::string_view("1234.5")), "Rs 1,235");
    EXPECT_EQ(LeaderboardFormat::FormatAmount(2.5), "Rs 2");
    EXPECT_EQ(LeaderboardFormat::FormatAmount(std::string_view("2.5")), "Rs 3");
    // Blank text counts as zero, and text that is no number is trimmed and shown as it is.
    EXPECT_EQ(LeaderboardFormat::FormatAmount(std::string_view("  ")), "Rs 0");
    EXPECT_EQ(LeaderboardFormat::FormatAmount(std::string_view(" abc ")), "Rs abc");
    // A leading currency sign and thousands commas are dropped before the number is read. Brackets
    // mean a negative amount: "(12.5)" becomes -12.5 and rounds away from zero to -13.
    EXPECT_EQ(LeaderboardFormat::FormatAmount(std::string_view("\xC2\xA4 1,000,000")), "Rs 1,000,000");
    EXPECT_EQ(LeaderboardFormat::FormatAmount(std::string_view("(12.5)")), "Rs -13");

    const std::string name21 = "abcdefghijklmnopqrstu";
    // The limit includes the ellipsis, so 21 letters at a limit of 16 keep 15 letters and the
    // mark. The next line shows that exactly 16 letters stay whole.
    EXPECT_EQ(LeaderboardFormat::TruncateName(name21, 16), "abcdefghijklmno\xE2\x80\xA6");
    EXPECT_EQ(LeaderboardFormat::TruncateName("abcdefghijklmnop", 16), "abcdefghijklmnop");
    EXPECT_EQ(LeaderboardFormat::TruncateName("   ", 16), "Player");
    // The name is trimmed before it is measured, and even a limit of 1 keeps one letter in front
    // of the ellipsis.
    EXPECT_EQ(LeaderboardFormat::TruncateName("  Asha  ", 1), "Asha"[0] == 'A' ? "A\xE2\x80\xA6" : "");
    // Never cut inside a character: é is one unit, 😀 two.
    EXPECT_EQ(LeaderboardFormat::TruncateName("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\xC3\xA9\xC3\xA9\xE2\x80\xA6");
    // The name measures 1 + 2 + 3 = 6 units. A limit of 3 leaves two units before the ellipsis,
    // which would split the emoji, so it is dropped whole. Without the last three letters the name
    // measures 3 and fits.
    EXPECT_EQ(LeaderboardFormat::TruncateName("a\xF0\x9F\x98\x80xyz", 3), "a\xE2\x80\xA6");
    EXPECT_EQ(LeaderboardFormat::TruncateName("a\xF0\x9F\x98\x80", 3), "a\xF0\x9F\x98\x80");
}

TEST(LeaderboardReply, ParsedIntoAPayload) {
    const auto parse = [](const char* text) { return LeaderboardPayload::Parse(json::Parse(text).value); };
    // The reply mixes types and gaps on purpose: numbers sent as text, a username and a photo of
    // null, a third player without rank, name or winnings, and an empty "me".
    auto p = parse(R"({"country":"IN","totalPlayers":"12","leaderboard":[{"rank":1,"username":"A"},)"
                   R"({"rank":"2","username":null,"photo":null,"wincoin":12.5},{"playerid":"x3","playedGames":"7.9"}],)"
                   R"("me":{}})");
    EXPECT_EQ(p.country, "IN");
    EXPECT_EQ(p.totalPlayers, 12);
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_EQ(p.entries[1]->username, "Player");
    EXPECT_EQ(p.entries[1]->photoUrl, "");
    EXPECT_EQ(p.entries[1]->wincoin, "12.5");
    // A missing rank is filled in from the position in the list, here the third.
    EXPECT_EQ(p.entries[2]->rank, 3);
    EXPECT_EQ(p.entries[2]->wincoin, "0");
    EXPECT_EQ(p.entries[2]->playedGames, 7);
    // An empty "me" object counts as no standing at all, so code that reads me has to check it
    // first.
    EXPECT_FALSE(p.me);
    // The reply has no podium, so the first three entries are used for it.
    ASSERT_EQ(p.podium.size(), 3u);
    EXPECT_EQ(p.podium[0], p.entries[0]);  // the same records

    // The opposite case: a podium of five is cut to three and numbered by position, while a
    // leaderboard that is an object and not an array gives no entries. In "me" an unreadable rank
    // becomes 0 and winnings sent as text become a number.
    p = parse(R"({"leaderboard":{},"podium":[{"username":"a"},{"username":"b"},{"username":"c"},{"username":"d"},{}],)"
              R"("me":{"rank":"x","playerid":"p9","todayWinnings":"12.75"}})");
    EXPECT_TRUE(p.entries.empty());
    ASSERT_EQ(p.podium.size(), 3u);
    EXPECT_EQ(p.podium[2]->username, "c");
    EXPECT_EQ(p.podium[2]->rank, 3);
    ASSERT_TRUE(p.me);
    EXPECT_EQ(p.me->rank, 0);
    EXPECT_DOUBLE_EQ(p.me->todayWinnings, 12.75);
    EXPECT_EQ(p.me->wincoin, "0");

    p = LeaderboardPayload::Parse(json::Value());
    EXPECT_TRUE(p.entries.empty() && p.podium.empty() && !p.me && p.country.empty());
}

TEST(LeaderboardBanner, TheStandingLine) {
    testsupport::Harness h;
    Prefs::SetString("currency", "INR");
    // Message takes a pointer because null has a meaning of its own: nothing has been loaded yet.
    // The payload lives inside this lambda, which is long enough since the finished text is
    // returned.
    auto message = [](const char* text) {
        const auto p = LeaderboardPayload::Parse(json::Parse(text).value);
        return LeaderboardAchievementBanner::Message(&p);
    };
    EXPECT_EQ(LeaderboardAchievementBanner::Message(nullptr), "Loading your country rank...");
    // todayWinnings is a number, so 250.5 shows as Rs 250; the total gets its thousands comma.
    EXPECT_EQ(message(R"({"country":"IN","totalPlayers":1234,"me":{"rank":4,"todayWinnings":250.5}})"),
              "You: Rank #4 of 1,234 in IN \xC2\xB7 Today: Rs 250");
    EXPECT_EQ(message(R"({"country":" ","totalPlayers":0})"), "No ranked players in your country yet.");
    EXPECT_EQ(message(R"({"country":"BD","totalPlayers":5000})"), "Play a match in BD to join 5,000 ranked players.");
    // Rank 0 stands for unranked. Without today's winnings the line ends with the games played,
    // and without a total the "of 5,000" part is left out, as the next check shows for rank 2.
    EXPECT_EQ(message(R"({"country":"BD","me":{"rank":0,"playedGames":3}})"),
              "You: Unranked in BD \xC2\xB7 3 games played");
    EXPECT_EQ(message(R"({"country":"BD","me":{"rank":2,"playedGames":3}})"),
              "You: Rank #2 in BD \xC2\xB7 3 games played");
}

// SetUp already loads the scene, but the board is requested only when the panel opens. A test
// therefore routes its reply first and then calls Show().
class LeaderboardScreen : public ::testing::Test {
protected:
    testsupport::Harness h;
    LeaderboardScreenObjects screen;
    GameObject* topBar = nullptr;
    GameObject* home = nullptr;
    LeaderboardData* d = nullptr;

    void SetUp() override {
        Prefs::SetString("JWT", "jwt-1");
        // p4 is also the fourth player of Board(), so that row is recognised as the player's own.
        Prefs::SetString("PID", "p4");
        Prefs::SetString("country_code", "IN");
        h.engine().RegisterScene("Home", [this] {
            auto page = kit::MakePortraitPage();
            // The top bar and the home panel are made first because the screen is given both:
            // opening shows the bar, and closing looks at home to decide whether it stays.
            topBar = kit::Box("TopBar", page.page, 0, 0, 1080, 160);
            kit::Paint(topBar, palette::kHeader);
            home = kit::Fill("HomePanel", page.page);
            screen = BuildLeaderboardScreen(kit::Fill("Screens", page.page), topBar, home);
        });
        h.LoadScene("Home");
        d = screen.controller;
    }
    void Show() {
        ASSERT_TRUE(OpenLeaderboardScreen());
        h.Frames(2);
    }
    LeaderboardLiveFeedPanel* Feed() { return d->liveFeedPanel.get(); }
    // The pool also holds rows that are switched off, so its size is not the number on screen.
    // Only the active rows are counted.
    int VisibleRows() {
        int n = 0;
        for (auto& row : Feed()->pool) n += row->gameObject()->activeSelf();
        return n;
    }
    // The container is checked before the text, so a message left in a hidden container is not
    // taken for a visible one.
    std::string State() { return Feed()->stateContainer->activeSelf() ? Feed()->stateText->text() : "<hidden>"; }
};

TEST_F(LeaderboardScreen, TheRequestCarriesTheCountryAndTheBearer) {
    // country_code is used first, and the older key only when it is empty. With both empty the
    // address has no query at all, and a space in the code is sent as %20.
    const struct {
        const char* code;
        const char* older;
        const char* query;
    } cases[] = {{"IN", "", "?country_code=IN"},
                 {"", "BD", "?country_code=BD"},
                 {"", "", ""},
                 {"A B", "", "?country_code=A%20B"}};
    for (const auto& k : cases) {
        // Both keys are written in every round, even when empty, so nothing remains from the case
        // before.
        Prefs::SetString("country_code", k.code);
        Prefs::SetString("COUNTRY_CODE", k.older);
        const auto request = LeaderboardData::LeaderboardRequest();
        EXPECT_EQ(request.method, "GET");
        // Only the end of the address is compared, which leaves the server's part of it open.
        EXPECT_TRUE(request.url.ends_with(std::string("api/player/leaderboard") + k.query)) << request.url;
        EXPECT_EQ(request.Header("Authorization"), "Bearer jwt-1");
        EXPECT_EQ(request.timeoutSeconds, 12);
    }
    Prefs::DeleteKey("JWT");
    // Without a token the header is missing altogether, not sent as a bare "Bearer ".
    EXPECT_EQ(LeaderboardData::LeaderboardRequest().Header("Authorization"), "");
}

TEST_F(LeaderboardScreen, TwelvePlayersInTheCompactViewAndInFull) {
    h.http().Route("GET", "api/player/leaderboard", Reply::Ok(Board(12)));
    Show();
    EXPECT_EQ(d->headingTitleText->text(), "Leaderboard \xC2\xB7 IN");
    // Rows are made for all twelve players at once and seven of them stay switched off. View All
    // only has to switch them on.
    ASSERT_EQ(Feed()->pool.size(), 12u);
    EXPECT_EQ(VisibleRows(), 5);
    EXPECT_EQ(Feed()->pool[0]->gameObject()->name(), "LeaderboardRow_1");
    EXPECT_TRUE(Feed()->viewAllButton->gameObject()->activeSelf());
    EXPECT_EQ(Feed()->viewAllOutlined->labelText->text(), "View All");
    EXPECT_EQ(State(), "<hidden>");
    // Row 4 is the player's own.
    auto* mine = Feed()->pool[3].get();
    EXPECT_EQ(mine->nameText->text(), "Player 4 (You)");
    EXPECT_TRUE(mine->youTag->activeSelf());
    EXPECT_TRUE(testsupport::NearColour(mine->nameText->color, {0.906f, 0.776f, 0.361f, 1}));
    EXPECT_FALSE(Feed()->pool[2]->youTag->activeSelf());
    EXPECT_EQ(Feed()->pool[0]->amountText->text(), "Rs 9,994");  // 9993.50 rounds away from zero
    EXPECT_EQ(Feed()->pool[0]->playedGamesText->text(), "39");
    EXPECT_EQ(d->achievementBanner->messageText->text(), "You: Rank #4 of 12 in IN \xC2\xB7 Today: Rs 250");
    EXPECT_EQ(d->podiumView->firstPlace->nameText->text(), "Player 1");
    // Lets the pop-in of the rows finish, so that the number of tweens taken next contains only
    // those that keep running.
    h.RunFor(1);
    const int tweensBefore = engine::tween::Tween::ActiveCount();

    Feed()->viewAllButton->onClick.Invoke();
    EXPECT_EQ(VisibleRows(), 12);
    EXPECT_EQ(Feed()->viewAllOutlined->labelText->text(), "Show Less");
    EXPECT_EQ(engine::tween::Tween::ActiveCount(), tweensBefore);  // no new pop-in
    // A refresh keeps the full view and reuses the rows.
    Feed()->refreshButton->onClick.Invoke();
    h.Frames(2);
    EXPECT_EQ(Feed()->pool.size(), 12u);
    EXPECT_EQ(VisibleRows(), 12);
    // One request from opening and one from the refresh button; View All works on the rows that
    // are already there.
    EXPECT_EQ(h.http().Count("GET", "api/player/leaderboard"), 2);
}

TEST_F(LeaderboardScreen, FivePlayersNeedNoViewAllAndPopInOneAfterAnother) {
    h.http().Route("GET", "api/player/leaderboard", Reply::Ok(Board(5)));
    Show();
    EXPECT_EQ(VisibleRows(), 5);
    EXPECT_FALSE(Feed()->viewAllButton->gameObject()->activeSelf());
    // Rows start small and the later ones start later (0.03 s apart).
    EXPECT_LT(Feed()->pool[4]->transform()->localScale().x, 1.0f);
    // The fifth row starts 4 * 0.03 = 0.12 s after the first. After a quarter of a second the
    // first has reached full size and the fifth has not; 0.2 s later it has as well.
    h.RunFor(0.25);
    EXPECT_FLOAT_EQ(Feed()->pool[0]->transform()->localScale().x, 1.0f);
    EXPECT_LT(Feed()->pool[4]->transform()->localScale().x, 1.0f);
    h.RunFor(0.2);
    EXPECT_FLOAT_EQ(Feed()->pool[4]->transform()->localScale().x, 1.0f);
}

TEST_F(LeaderboardScreen, RepliesOutOfOrderNeverOverwriteANewerOne) {
    // The first showing's reply is slow; the panel closes and opens again,
    // and the second, quicker reply arrives first.
    h.http().Route("GET", "api/player/leaderboard", Reply::Ok(Board(12)).After(3));
    Show();
    EXPECT_TRUE(d->isFetching);
    EXPECT_EQ(State(), "Loading leaderboard...");
    EXPECT_FALSE(Feed()->refreshButton->interactable());
    // Closing the panel clears isFetching although the first reply is still on its way. Without
    // that, the next Show() would be ignored like a second refresh.
    screen.panel->SetActive(false);
    EXPECT_FALSE(d->isFetching);
    h.http().Route("GET", "api/player/leaderboard", Reply::Ok(Board(2)).After(0.5));
    Show();
    // Long enough for both replies. The second comes after 0.5 s with two players, the first after
    // 3 s with twelve. Its number is no longer the latest in requestSequence, so it is dropped.
    h.RunFor(5);
    EXPECT_EQ(d->requestSequence, 2);
    EXPECT_EQ(Feed()->currentPayload->entries.size(), 2u);
    EXPECT_EQ(VisibleRows(), 2);
    EXPECT_TRUE(Feed()->refreshButton->interactable());
    // A refresh asked for while one runs is ignored.
    h.http().Route("GET", "api/player/leaderboard", Reply::Ok(Board(3)).After(1));
    d->RefreshLeaderboard();
    d->RefreshLeaderboard();
    h.RunFor(2);
    // Two showings and one refresh; the second RefreshLeaderboard() sent nothing.
    EXPECT_EQ(h.http().Count("GET", "api/player/leaderboard"), 3);
}

TEST_F(LeaderboardScreen, EmptyFailedAndUnreadableReplies) {
    // Valid JSON without a known field counts as an empty board: the title has no country, the
    // podium is hidden and Retry is offered.
    h.http().Route("GET", "api/player/leaderboard", Reply::Ok(R"({"unexpected":true})"));
    Show();
    EXPECT_EQ(d->headingTitleText->text(), "Leaderboard");
    EXPECT_EQ(State(), "No ranked players in your country yet.");
    EXPECT_TRUE(Feed()->retryButton->gameObject()->activeSelf());
    EXPECT_FALSE(d->podiumView->firstPlace->gameObject()->activeSelf());

    engine::LogCapture log;
    h.http().Route("GET", "api/player/leaderboard", Reply::ConnectionFailure());
    Feed()->retryButton->onClick.Invoke();
    h.Frames(2);
    EXPECT_EQ(State(), "Network error. Tap Retry to reload.");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[LEADERBOARD] Request failed: "));

    // Rows on screen stay through a later failure; an unreadable reply is empty.
    h.http().Route("GET", "api/player/leaderboard", Reply::Ok(Board(7)));
    Feed()->retryButton->onClick.Invoke();
    h.Frames(2);
    h.http().Route("GET", "api/player/leaderboard", Reply::Status(401, "{}"));
    Feed()->refreshButton->onClick.Invoke();
    h.Frames(2);
    // Five of the seven players, as in the compact view before the failure. A failed refresh
    // changes neither the rows nor the hidden state text.
    EXPECT_EQ(VisibleRows(), 5);
    EXPECT_EQ(State(), "<hidden>");
    // A 401 here does not sign the player out, so the token stays stored.
    EXPECT_EQ(Prefs::GetString("JWT"), "jwt-1");
    h.http().Route("GET", "api/player/leaderboard", Reply::Ok("<html>"));
    Feed()->refreshButton->onClick.Invoke();
    h.Frames(2);
    // This reply arrived with success, so it replaces the board even though it cannot be read.
    // Only a failed request keeps the old rows.
    EXPECT_EQ(VisibleRows(), 0);
    EXPECT_EQ(State(), "No ranked players in your country yet.");
}

TEST_F(LeaderboardScreen, TheRefreshIconSpinsWhileLoadingAndTheTopBarFollowsThePanel) {
    // A reply that does not come holds the panel in its loading state, so the icon keeps turning
    // for as long as the test needs.
    h.http().Route("GET", "api/player/leaderboard", Reply::Never());
    topBar->SetActive(false);
    Show();
    EXPECT_TRUE(topBar->activeSelf());
    // The icon has made about half a turn by now. The tolerance of 15 degrees covers the frames
    // that Show() has already run.
    h.RunFor(0.45);
    EXPECT_NEAR(Feed()->refreshIcon->transform()->localRotation(), -180, 15);
    screen.panel->SetActive(false);
    EXPECT_FLOAT_EQ(Feed()->refreshIcon->transform()->localRotation(), 0);
    // With home hidden, closing the panel takes the top bar away with it.
    home->SetActive(false);
    Show();
    screen.panel->SetActive(false);
    EXPECT_FALSE(topBar->activeSelf());
}

TEST(LeaderboardWidgets, BadgesPodiumAndAvatars) {
    testsupport::Harness h;
    auto* go = engine::CreateUiObject("Badge");
    auto* badge = go->AddComponent<LeaderboardRankBadge>();
    badge->rankText = engine::Ref<engine::Text>(go->AddComponent<engine::Text>());
    auto* image = engine::CreateUiObject("Image", go)->AddComponent<engine::Image>();
    badge->badgeImage = engine::Ref<engine::Image>(image);
    // Rank 0 has no number and shows "-", on the same colour as rank 7, which lies beyond the
    // coloured places. Ranks 1 and 3 have light badges and need dark text.
    const struct {
        int rank;
        const char* text;
        Color badge;
        bool darkText;
    } ranks[] = {{0, "-", {0.18f, 0.37f, 0.29f, 1}, false},
                 {1, "1", {0.91f, 0.94f, 0.96f, 1}, true},
                 {3, "3", {0.906f, 0.776f, 0.361f, 1}, true},
                 {6, "6", {0.98f, 0.45f, 0.09f, 1}, false},
                 {7, "7", {0.18f, 0.37f, 0.29f, 1}, false}};
    for (const auto& k : ranks) {
        badge->SetRank(k.rank);
        EXPECT_EQ(badge->rankText->text(), k.text);
        EXPECT_TRUE(testsupport::NearColour(image->color, k.badge)) << k.rank;
        // Compares two yes-or-no values: the text must be white exactly when darkText is false.
        EXPECT_EQ(testsupport::NearColour(badge->rankText->color, Color::white()), !k.darkText) << k.rank;
    }

    // Fallbacks: rank 7 of three images starts at the second, or the next non-empty one.
    auto* avatarObject = engine::CreateUiObject("Avatar");
    auto* avatar = avatarObject->AddComponent<LeaderboardAvatarView>();
    auto* picture = avatarObject->AddComponent<engine::Image>();
    avatar->avatarImage = engine::Ref<engine::Image>(picture);
    // Three separate sprites, although they look the same, because the checks below compare
    // pointers.
    auto a = engine::Sprite::FromTexture(engine::procedural::Solid(2, 2));
    auto b = engine::Sprite::FromTexture(engine::procedural::Solid(2, 2));
    auto c = engine::Sprite::FromTexture(engine::procedural::Solid(2, 2));
    // 7 % 3 = 1, which is b.
    avatar->ApplyFallback({a, b, c}, 7);
    EXPECT_EQ(picture->sprite(), b);
    // A negative rank must still give a usable index, although -7 % 3 is -1 in C++.
    avatar->ApplyFallback({a, nullptr, c}, -7);
    EXPECT_EQ(picture->sprite(), c);
    // An address that is neither http nor https is not requested.
    avatar->SetAvatar("ftp://x.io/p.png", {a}, 1, avatar);
    h.Frames(2);
    EXPECT_TRUE(h.http().requests().empty());

    // A download ending after a newer SetAvatar is dropped; the cache keeps
    // a shown picture alive after it is cleared.
    const auto bytes = engine::EncodeToPNG(*engine::procedural::Solid(4, 4));
    h.http().Route("GET", "https://cdn.example.com/slow.png",
                   Reply::Ok(std::string(bytes.begin(), bytes.end())).After(1));
    h.http().Route("GET", "https://cdn.example.com/fast.png", Reply::Ok(std::string(bytes.begin(), bytes.end())));
    avatar->SetAvatar("https://cdn.example.com/slow.png", {a}, 1, avatar);
    // The spaces around the address are trimmed, and the cache is keyed by the trimmed form, as
    // the lookups below show.
    avatar->SetAvatar(" https://cdn.example.com/fast.png ", {a}, 1, avatar);
    h.RunFor(2);
    // The slow picture arrives within the two seconds but belongs to an outdated call, so it is
    // neither shown nor cached.
    EXPECT_EQ(LeaderboardAvatarView::spriteCache().count("https://cdn.example.com/slow.png"), 0u);
    ASSERT_EQ(LeaderboardAvatarView::spriteCache().count("https://cdn.example.com/fast.png"), 1u);
    EXPECT_EQ(picture->sprite(), LeaderboardAvatarView::spriteCache()["https://cdn.example.com/fast.png"]);
    EXPECT_EQ(LeaderboardAvatarView::ownedTextures().size(), 1u);
    LeaderboardAvatarView::ClearCache();
    EXPECT_TRUE(LeaderboardAvatarView::ownedTextures().empty());
    ASSERT_TRUE(picture->sprite() && picture->sprite()->texture);
    // Width 4 shows that this is still the downloaded picture; the fallback is 2 wide.
    EXPECT_EQ(picture->sprite()->texture->width(), 4);
}

TEST_F(LeaderboardScreen, APodiumOfTwoHidesTheThirdSlot) {
    h.http().Route(
        "GET", "api/player/leaderboard",
        Reply::Ok(R"({"country":"IN","totalPlayers":2,"leaderboard":[{"rank":1,"username":"A very long winner name"},)"
                  R"({"rank":2,"username":"Bo"}]})"));
    Show();
    auto* podium = d->podiumView.get();
    EXPECT_TRUE(podium->firstPlace->gameObject()->activeSelf());
    EXPECT_TRUE(podium->secondPlace->gameObject()->activeSelf());
    EXPECT_FALSE(podium->thirdPlace->gameObject()->activeSelf());
    // The podium cuts names shorter than the rows of the feed do.
    EXPECT_EQ(podium->firstPlace->nameText->text(), "A very long\xE2\x80\xA6");
    EXPECT_TRUE(
        testsupport::NearColour(podium->secondPlace->nameplateBg->color, LeaderboardPodiumView::NameplateColor(2)));
    // Only first place has a moving crown, and the hidden third slot starts no tween.
    EXPECT_TRUE(podium->firstPlace->crownTween.IsActive());
    EXPECT_FALSE(podium->secondPlace->crownTween.IsActive());
    EXPECT_FALSE(podium->thirdPlace->slotTween.IsActive());
    h.RunFor(0.7);
    EXPECT_FLOAT_EQ(podium->secondPlace->transform()->localScale().x, 1.0f);
}

TEST(LeaderboardOlderList, RowsAndOneEmptyText) {
    testsupport::Harness h;
    Prefs::SetString("JWT", "jwt-1");
    auto* root = engine::CreateUiObject("Panel");
    // Inactive until every field is set, because enabling the panel sends the first request.
    root->SetActive(false);
    auto* d = root->AddComponent<LeaderboardData>();
    auto* heading = kit::Label(engine::CreateUiObject("Title", root), " leaderboard ", 30);
    auto* list = engine::CreateUiObject("List", root);
    d->parentObject = engine::Ref<GameObject>(list);
    d->name = engine::Ref<engine::Text>(heading);
    d->avatars = {engine::Sprite::FromTexture(engine::procedural::Solid(2, 2)),
                  engine::Sprite::FromTexture(engine::procedural::Solid(2, 2))};
    // The list fills a row by the position of its children: 1 is the rank, 2 the frame with the
    // picture inside, 3 the name and 4 the amount. Changing the order here would put the values in
    // the wrong places.
    d->leaderboardItem = [](GameObject* parent) {
        auto* row = engine::CreateUiObject("Row", parent);
        engine::CreateUiObject("Background", row);
        kit::Label(engine::CreateUiObject("Rank", row), "", 20);
        engine::CreateUiObject("Picture", engine::CreateUiObject("Frame", row))->AddComponent<engine::Image>();
        kit::Label(engine::CreateUiObject("Name", row), "", 20);
        kit::Label(engine::CreateUiObject("Amount", row), "", 20);
        return row;
    };
    h.http().Route(
        "GET", "api/player/leaderboard",
        Reply::Ok(
            R"({"country":"BD","leaderboard":[{"username":"A name that is far too long here","wincoin":"1234.5"},)"
            R"({"username":"B","wincoin":7},{"username":"C"}]})"));
    root->SetActive(true);
    h.Frames(2);
    ASSERT_EQ(list->childCount(), 3);
    auto text = [&](int row, int child) {
        return list->GetChild(row)->GetChild(child)->GetComponent<engine::Text>()->text();
    };
    EXPECT_EQ(text(0, 1), "1");
    EXPECT_EQ(text(0, 3), "A name that is fa\xE2\x80\xA6");
    // The older list shows the winnings as sent, without prefix, rounding or commas.
    EXPECT_EQ(text(0, 4), "1234.5");
    EXPECT_EQ(text(1, 4), "7");
    // There are two avatars for three rows, so the third row starts again at the first: 2 % 2 = 0.
    EXPECT_EQ(list->GetChild(2)->GetChild(2)->GetChild(0)->GetComponent<engine::Image>()->sprite(), d->avatars[0]);
    EXPECT_EQ(heading->text(), "Leaderboard \xC2\xB7 BD");

    h.http().Route("GET", "api/player/leaderboard", Reply::Ok(R"({"leaderboard":[]})"));
    // Two empty replies in a row: the first has to clear the three player rows, and the second
    // must not add another empty text beside the one already there.
    for (int i = 0; i < 2; ++i) {
        d->RefreshLeaderboard();
        h.Frames(2);
    }
    ASSERT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->GetChild(0)->name(), "LeaderboardEmpty");
    EXPECT_EQ(list->GetChild(0)->GetComponent<engine::Text>()->text(), "No players in your country yet.");
}

TEST_F(LeaderboardScreen, Screenshot) {
    Prefs::SetString("currency", "INR");
    h.http().Route("GET", "api/player/leaderboard", Reply::Ok(Board(12)));
    Show();
    // The rows and the podium grow into place, so the picture is taken after those tweens have
    // ended.
    h.RunFor(1.5);
    testsupport::RenderCheckAndSave("leaderboard.png",
                                    {
                                        {540, 80, palette::kHeader, "Home's top bar above the panel"},
                                        {540, 1900, Color{0.05f, 0.14f, 0.1f, 1}, "the live feed"},
                                    });
}

}  // namespace
}  // namespace orvistar
