// The profile screen as the player sees it: the device figures at once, the
// fetch at most every 15 s, the figures after the details and the history,
// failures that change nothing, its buttons, the widgets' edge cases and a
// screenshot.
#include "app/screens/profile_screen_controller.h"

#include <string>

#include <gtest/gtest.h>

#include "app/scenes/profile_screen.h"
#include "app/screens/profile_change_password_modal.h"
#include "app/uikit/builder_kit.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/render/procedural.h"
#include "platform/clipboard.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"

namespace orvistar::ui::profile {
namespace {

using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

// Runs the whole profile screen against canned HTTP replies and reads back what the player would
// see. SetUp stores a token and a player id, then loads a Home scene that builds the screen beside
// a home and a wallet panel. A test sets its routes first, calls Show to open the screen and send
// the requests, and lets time run before it reads figures that depend on replies or animation.
// Back closes the screen, and the waits between showings are chosen around the fifteen-second
// fetch limit.
constexpr const char* kDash = "\xE2\x80\x94";

// Counts arrive as strings. The wins add up to 5 + 2 + 1 = 8 of 12 games, deliberately different
// from the 5 of 7 in the history, so the ring shows which source was used last.
const char* kDetails =
    R"({"playerdata":[{"username":"Asha Rao","playerid":"1001","GamePlayed":"12","twoPlayWin":"5","FourPlayWin":"2",)"
    R"("hg_win":"1","twoPlayloss":"3","FourPlayloss":"1","game_win_amount":"1250.5","playcoin":"842.25"}]})";
// Newest row first: W W L W D W W. That gives 7 games and 5 wins, a current streak of 2 and a best
// streak of 2, with three Ludo Classic wins and one each for Carrom and Ludo Timer.
const char* kHistory =
    R"({"status":true,"gamedata":[{"id":"9","status":"win","game_name":"Ludo Classic"},{"id":"8","status":"win","game_name":"Carrom"},)"
    R"({"id":"7","status":"loss"},{"id":"6","status":"win","game_name":"Ludo Timer"},{"id":"5","status":"draw"},)"
    R"({"id":"4","status":"win","game_name":"Ludo Classic"},{"id":"3","status":"win","game_name":"Ludo Classic"}]})";

class ProfileScreen : public ::testing::Test {
protected:
    testsupport::Harness h;
    // Filled by the scene callback, so its pointers mean nothing until Home has been loaded.
    ProfileScreenObjects screen;
    GameObject* home = nullptr;
    GameObject* wallet = nullptr;
    ProfileScreenController* c = nullptr;

    // The token and the id are stored before the screen exists, because the requests checked later
    // must carry them.
    void SetUp() override {
        Prefs::SetString("JWT", "jwt-1");
        Prefs::SetString("PID", "1001");
        h.engine().RegisterScene("Home", [this] {
            auto page = kit::MakePortraitPage();
            home = kit::Fill("HomePanel", page.page);
            wallet = kit::Fill("WalletPanel", page.page);
            // Hidden at first so that the wallet card can be seen to open it.
            wallet->SetActive(false);
            screen = BuildProfileScreen(kit::Fill("Screens", page.page), page.page, home, wallet);
        });
        h.LoadScene("Home");
        // Read only after the load, since the builder runs inside the scene callback.
        c = screen.controller;
    }
    // Three frames are enough for the details request, its canned reply and the history request
    // that follows. A failed ASSERT here ends only this helper, not the test that called it.
    void Show() {
        ASSERT_TRUE(OpenProfileScreen());
        h.Frames(3);
    }
    // A missing label yields a marker text, so the comparison fails readably instead of
    // dereferencing nothing.
    std::string Text(const engine::Ref<engine::Text>& t) { return t ? t->text() : "<none>"; }
    // Each label is followed by a space, the last one too, which is why the expected strings end
    // in one.
    std::string Badges() {
        std::string out;
        for (auto& b : c->recentBadges) out += b->label->text() + " ";
        return out;
    }
};

TEST_F(ProfileScreen, TheFirstShowingFetchesDetailsThenHistoryAndDrawsThem) {
    h.http().Route("POST", "api/player/details", Reply::Ok(kDetails));
    h.http().Route("POST", "api/player/gamehistory", Reply::Ok(kHistory));
    Show();
    ASSERT_EQ(h.http().requests().size(), 2u);
    // Copied, so that the checks do not depend on the request list staying as it is.
    const auto details = h.http().requests()[0];
    EXPECT_TRUE(details.url.ends_with("api/player/details"));
    EXPECT_TRUE(details.hasForm);
    // The body is a form without fields; the bearer token is what identifies the player.
    EXPECT_TRUE(details.form.empty());
    EXPECT_EQ(details.Header("Authorization"), "Bearer jwt-1");
    EXPECT_EQ(details.timeoutSeconds, 10);
    const auto history = h.http().requests()[1];
    EXPECT_EQ(history.form, (engine::http::Fields{{"playerid", "1001"}}));
    EXPECT_EQ(history.timeoutSeconds, 10);
    // Leaves time for the ring's fill animation to end before its amount is read.
    h.RunFor(1);

    EXPECT_EQ(Text(c->displayNameText), "Asha Rao");
    EXPECT_EQ(Text(c->playerIdText), "ID: 1001");
    EXPECT_EQ(Text(c->winRateRing->percentText), "71%");  // 5 of 7 counted games
    EXPECT_EQ(Text(c->winRateRing->subtitleText), "Win rate \xC2\xB7 5 of 7");
    EXPECT_NEAR(c->winRateRing->fillRing->fillAmount(), 5.0f / 7, 0.001f);
    EXPECT_EQ(Text(c->currentStreakCard->valueText), "2");
    EXPECT_EQ(Text(c->bestStreakCard->valueText), "2");
    EXPECT_EQ(Text(c->bestStreakCard->labelText), "Best streak");
    // Only the five newest of the seven results get a badge, newest first.
    EXPECT_EQ(Badges(), "W W L W D ");
    // Amounts are rounded to whole rupees with halves going to the even number: 1250.5 becomes
    // 1,250, and 842.25 becomes 842.
    EXPECT_EQ(Text(c->totalWinningsText), "Rs 1,250");
    EXPECT_EQ(Text(c->walletBalanceText), "Rs 842");
    EXPECT_EQ(Text(c->formatRows[0]->labelText), "Classic Ludo");
    EXPECT_EQ(Text(c->formatRows[0]->countText), "3");
    EXPECT_TRUE(c->formatRows[2]->gameObject()->activeSelf());
    // Three formats have wins, so the rows with index 0 to 2 are shown and the next one is hidden.
    EXPECT_FALSE(c->formatRows[3]->gameObject()->activeSelf());
    // Bars are scaled to the format with the most wins, not to all wins: one win against three
    // gives a third of the width, where one of five would give a fifth.
    EXPECT_FLOAT_EQ(c->formatRows[1]->fillRect->anchorMax().x, 1.0f / 3);
    EXPECT_FALSE(c->formatEmptyText->activeSelf());
    EXPECT_FALSE(c->isFetching);
}

TEST_F(ProfileScreen, ASecondShowingWithinFifteenSecondsDrawsOnlyTheDeviceFigures) {
    // No games in the device cache means no usable win rate, so a showing without a fetch has to
    // draw the ring as unavailable.
    Prefs::SetInt("GamePlayed", 0);
    h.http().Route("POST", "api/player/details", Reply::Ok(kDetails));
    h.http().Route("POST", "api/player/gamehistory", Reply::Ok(kHistory));
    Show();
    c->backButton->onClick.Invoke();
    EXPECT_FALSE(screen.panel->activeSelf());
    EXPECT_TRUE(home->activeSelf());
    h.RunFor(10);
    Show();
    EXPECT_EQ(h.http().Count("POST", "api/player/details"), 1);
    // Streaks and badges come from the history alone, which the device cache does not hold. They
    // fall back to dashes even though the earlier showing had drawn them.
    EXPECT_EQ(Text(c->currentStreakCard->valueText), kDash);
    EXPECT_EQ(Text(c->bestStreakCard->valueText), kDash);
    EXPECT_EQ(Badges(), std::string(kDash) + " " + kDash + " " + kDash + " " + kDash + " " + kDash + " ");
    EXPECT_EQ(Text(c->winRateRing->percentText), kDash);
    EXPECT_EQ(Text(c->winRateRing->subtitleText), "Win rate \xC2\xB7 Unavailable");
    c->backButton->onClick.Invoke();
    // 10 + 6 seconds is past the limit counted from the first showing. Had the second showing,
    // which fetched nothing, restarted the wait, six seconds would be too short and the count
    // would stay at 1.
    h.RunFor(6);
    Show();
    EXPECT_EQ(h.http().Count("POST", "api/player/details"), 2);
}

TEST_F(ProfileScreen, FailedRequestsLeaveTheFiguresAsTheyAre) {
    const struct {
        const char* what;
        Reply details;
        Reply history;
    } cases[] = {
        {"no connection", Reply::ConnectionFailure(), Reply::ConnectionFailure()},
        {"server errors", Reply::Status(500, kDetails), Reply::Status(401, kHistory)},
        {"unreadable", Reply::Ok("<html>"), Reply::Ok("<html>")},
        {"no player, no history", Reply::Ok(R"({"playerdata":[]})"), Reply::Ok(R"({"status":false})")},
    };
    // All cases run on one screen. The 500 and 401 replies carry perfectly good bodies, so a
    // screen that ignored the status would show "Asha Rao" instead of the cached name.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Prefs::SetString("PlayerName", "Cached Name");
        h.http().Route("POST", "api/player/details", k.details);
        h.http().Route("POST", "api/player/gamehistory", k.history);
        Show();
        h.RunFor(1);
        EXPECT_EQ(Text(c->displayNameText), "Cached Name");
        EXPECT_EQ(Text(c->currentStreakCard->valueText), kDash);
        EXPECT_FALSE(c->isFetching);
        EXPECT_EQ(Prefs::GetString("JWT"), "jwt-1");  // never signs out
        c->OnBackClicked();
        // Gets past the fifteen-second limit; otherwise the next case would be drawn without a
        // request and would pass for the wrong reason.
        h.RunFor(16);
    }
}

TEST_F(ProfileScreen, ClosingTheScreenMidFetchLetsTheNextShowingFetchAgain) {
    // The request stays unanswered, so the screen is still fetching when it is closed.
    h.http().Route("POST", "api/player/details", Reply::Never());
    // Without "JWT" the older "token" key supplies the bearer value; once that is deleted as well,
    // the header comes back empty.
    Prefs::DeleteKey("JWT");
    Prefs::SetString("token", "older-token");
    Show();
    EXPECT_TRUE(c->isFetching);
    EXPECT_EQ(h.http().Last().Header("Authorization"), "Bearer older-token");
    c->OnBackClicked();
    // Closing must clear the flag, as no reply will ever arrive to do it.
    EXPECT_FALSE(c->isFetching);
    h.RunFor(16);
    Show();
    EXPECT_EQ(h.http().Count("POST", "api/player/details"), 2);
    Prefs::DeleteKey("token");
    c->OnBackClicked();
    h.RunFor(16);
    Show();
    EXPECT_EQ(h.http().Last().Header("Authorization"), "");
}

TEST_F(ProfileScreen, TheButtonsCopyOpenTheWalletAndTheSettings) {
    Show();
    c->copyIdButton->onClick.Invoke();
    EXPECT_EQ(platform::CurrentClipboard().Text(), "1001");
    c->walletCardButton->onClick.Invoke();
    EXPECT_TRUE(wallet->activeSelf());
    // The wallet opens over the profile; the profile panel is not closed for it.
    EXPECT_TRUE(screen.panel->activeSelf());
    c->settingsButton->onClick.Invoke();
    EXPECT_TRUE(screen.settings->activeSelf());
    c->changePasswordOptionButton->onClick.Invoke();
    EXPECT_FALSE(screen.settings->activeSelf());
    // Checks the ancestors too: the modal's own flag would not be enough if a parent were still
    // hidden.
    EXPECT_TRUE(screen.changePassword->gameObject()->activeInHierarchy());
    // Showing the screen again closes the sheet.
    c->settingsButton->onClick.Invoke();
    c->OnBackClicked();
    Show();
    EXPECT_FALSE(screen.settings->activeSelf());
}

// Bind sets the texts at once, while the fill runs over time. An eighth is 12.5% and reads 12% by
// rounding halves to even. More wins than games (5 of 3) reads as unavailable even when the caller
// says the figures are consistent.
TEST_F(ProfileScreen, TheRingForEachTotal) {
    Show();
    const struct {
        int wins, games;
        bool consistent;
        const char* percent;
        const char* subtitle;
        float fill;
    } cases[] = {
        {2, 3, true, "67%", "Win rate \xC2\xB7 2 of 3", 2.f / 3},
        {1, 8, true, "12%", "Win rate \xC2\xB7 1 of 8", 0.125f},
        {0, 5, true, "0%", "Win rate \xC2\xB7 0 of 5", 0},
        {0, 0, true, "0%", "Win rate \xC2\xB7 No games yet", 0},
        {5, 3, true, kDash, "Win rate \xC2\xB7 Unavailable", 0},
        {1, 3, false, kDash, "Win rate \xC2\xB7 Unavailable", 0},
    };
    auto* ring = c->winRateRing.get();
    for (const auto& k : cases) {
        ring->Bind(k.wins, k.games, k.consistent);
        EXPECT_EQ(ring->percentText->text(), k.percent) << k.wins << "/" << k.games;
        EXPECT_EQ(ring->subtitleText->text(), k.subtitle) << k.wins << "/" << k.games;
        // A zero share starts no animation, so there is nothing to wait for or to stop.
        EXPECT_EQ(ring->animTween.IsActive(), k.fill > 0) << k.wins << "/" << k.games;
        // 0.3 s falls within the fill and the further 0.5 s passes its end, so the caps are
        // checked in motion and the amount at rest.
        h.RunFor(0.3);
        EXPECT_EQ(ring->startCap->activeSelf(), k.fill > 0.01f) << "caps show while the ring fills";
        h.RunFor(0.5);
        EXPECT_NEAR(ring->fillRing->fillAmount(), k.fill, 0.001f);
        // The end cap turns with the fill, negative for clockwise: 1 of 8 ends at -45 degrees and
        // 2 of 3 at -240.
        EXPECT_NEAR(ring->endCapPivot->transform()->localRotation(), -360 * k.fill, 0.1f);
    }
    // Closing the screen stops a running fill.
    ring->Bind(1, 2, true);
    c->OnBackClicked();
    // No frame runs between Bind and closing, so the tween can have stopped only because the
    // screen was closed.
    EXPECT_FALSE(ring->animTween.IsActive());
}

TEST_F(ProfileScreen, TheAvatarShowsTheInitialUntilAPictureIsThere) {
    Show();
    auto* avatar = c->avatarView.get();
    // The name is trimmed before its first letter is taken and put in upper case, so " alice"
    // gives "A". A blank name gives "P".
    avatar->SetAvatar(nullptr, "", " alice", c);
    EXPECT_EQ(avatar->initialText->text(), "A");
    EXPECT_FALSE(avatar->avatarImage->enabled());
    avatar->SetAvatar(nullptr, "", "  ", c);
    EXPECT_EQ(avatar->initialText->text(), "P");
    // Drops the requests made by Show, so that an empty list below means that the ftp address was
    // not fetched.
    h.http().ClearRequests();
    avatar->SetAvatar(nullptr, "ftp://x.io/p.png", "Asha", c);
    h.Frames(2);
    EXPECT_TRUE(h.http().requests().empty());

    // A real encoded picture, because the view has to decode the reply before it can show it.
    const auto bytes = engine::EncodeToPNG(*engine::procedural::Solid(4, 4));
    ASSERT_FALSE(bytes.empty());
    // Built from a pair of iterators, which keeps zero bytes that a C string would end at.
    const std::string png(bytes.begin(), bytes.end());
    h.http().Route("GET", "https://cdn.example.com/p.png", Reply::Ok(png));
    avatar->SetAvatar(nullptr, "https://cdn.example.com/p.png", "Asha", c);
    // The same address is asked for again before a frame has passed, and still only one download
    // may result.
    avatar->SetAvatar(nullptr, "https://cdn.example.com/p.png", "Asha", c);
    h.Frames(3);
    EXPECT_EQ(h.http().Count("GET", "https://cdn.example.com/p.png"), 1);
    EXPECT_EQ(h.http().Last().timeoutSeconds, 8);
    EXPECT_TRUE(avatar->avatarImage->enabled());
    EXPECT_FALSE(avatar->initialText->gameObject()->activeSelf());
    EXPECT_EQ(ProfileAvatarView::AvatarCache().count("https://cdn.example.com/p.png"), 1u);
}

TEST_F(ProfileScreen, Screenshot) {
    h.http().Route("POST", "api/player/details", Reply::Ok(kDetails));
    h.http().Route("POST", "api/player/gamehistory", Reply::Ok(kHistory));
    Show();
    h.RunFor(1);
    // Each entry is a point, the colour expected there and a name for the failure message. The
    // badge point is left as a sum of offsets, 280 and 1045, and has the win colour because the
    // newest history row is a win.
    testsupport::RenderCheckAndSave(
        "profile.png", {
                           {540, 80, palette::kHeader, "the header"},
                           {900, 470, palette::kWindow, "the statistics card"},
                           {90 + 40 + 150, 920 + 125, ProfileMatchResultBadge::WinBg, "the first badge, a win"},
                       });
}

}  // namespace
}  // namespace orvistar::ui::profile
