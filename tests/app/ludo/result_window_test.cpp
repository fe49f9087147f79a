// The result window: ranked rows, prizes, the win decision and the requests
// it starts, plus a screenshot of the window as the match shows it.
#include "app/ludo/game_finish_window_controller.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_result_requests.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/frame/frame.h"
#include "engine/http/fake_client.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::LogCapture;
using engine::Prefs;
using engine::http::Fields;
using engine::http::Reply;

// The window decides who the local player is by comparing a seat's id with the stored "PID", so
// under the fixture's defaults P("Asha", "me") is the local player and other ids are opponents.
std::shared_ptr<PlayerObject> P(const char* name, const char* id) {
    return std::make_shared<PlayerObject>(name, id, nullptr);
}

// Each test gets an opened but unfilled window with the local id, fee, prize and canned replies in
// place. The harness h is the first member, so it exists before SetUp creates any UI object and is
// destroyed after the view. canvas and window are borrowed pointers that the fixture never
// deletes.
class ResultWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Screen::SetResolution(270, 480);
        canvas = engine::CreateUiObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        canvas->AddComponent<engine::CanvasScaler>();
        view = BuildGameFinishWindow(canvas);
        view.root->SetActive(true);  // the match controller opens it
        window = view.controller;
        // Cases that need a different local player overwrite this before calling showWindow.
        Prefs::SetString("PID", "me");
        // Kept apart from payoutCoins below: the history's bid and loss amounts follow this value,
        // while the win report's entry coin follows payoutCoins.
        Prefs::SetInt("EN", 100);
        auto& gm = GameManager::Instance();
        // With a fee of 100 and a prize of 180, a win reports a gain of 180 - 100 = 80.
        gm.payoutCoins = 100;
        gm.firstplaceprize = 180;
        gm.classicLudoMode = true;
        // Both routes must exist before a window is filled, because showWindow starts its requests
        // within the call. The total arrives as the string "480" and is later expected as the
        // integer preference "Coins".
        h.http().Route("POST", "api/gameplay/status",
                       Reply::Ok(R"({"notice":"User Win Status Update","totalcoin":"480"})"));
        h.http().Route("POST", "api/player/playerhistory", Reply::Ok("{}"));
    }

    // Row i as shown: its name, or "-" when hidden.
    std::vector<std::string> Rows() const {
        // A name is read only for a visible row, so text left in a hidden row's label cannot fail
        // a comparison. Names must be at least as long as the last visible row, which is why the
        // test with shortened arrays does not use this helper.
        std::vector<std::string> out;
        for (size_t i = 0; i < window->AvatarsMain.size(); ++i)
            out.push_back(window->AvatarsMain[i]->activeSelf() ? window->Names[i]->text() : "-");
        return out;
    }
    std::vector<bool> Highlights() const {
        std::vector<bool> out;
        for (const auto& b : window->Backgrounds) out.push_back(b->activeSelf());
        return out;
    }
    std::vector<bool> Indicators() const {
        std::vector<bool> out;
        for (const auto& p : window->placeIndicators) out.push_back(p->activeSelf());
        return out;
    }
    // Filters the recorded requests by path, so a test can count win reports and history records
    // separately.
    std::vector<engine::http::Request> Sent(const char* path) { return h.http().RequestsTo(path); }

    testsupport::Harness h;
    engine::GameObject* canvas = nullptr;
    GameFinishWindowView view;
    GameFinishWindowController* window = nullptr;
};

// Rows are filled with the finishers in order, then with the others. Only a local player in the
// very first finisher slot wins; being first in the list of those still playing is not enough.
TEST_F(ResultWindowTest, RowsListFinishersThenThoseStillPlayingForTwoAndFourSeats) {
    auto me = P("Asha", "me"), ravi = P("Ravi", "r"), sita = P("Sita", "s"), dev = P("Dev", "d"), eli = P("Eli", "e");
    struct Case {
        const char* what;
        PlayerList finished, others;
        std::vector<std::string> rows;
        std::vector<bool> highlight, indicator;
        const char* status;
    };
    // Three cases fix the edges. With no finishers the rows still fill, but no place indicator
    // lights. With five players for four rows, the fifth, Eli, is dropped. With a null first
    // finisher, row 0 stays hidden and its indicator still lights, and Asha keeps row 1 and a
    // loss: an absent seat holds its place instead of moving the others up.
    const Case cases[] = {
        {"two seats, player first",
         {me, ravi},
         {},
         {"Asha", "Ravi", "-", "-"},
         {true, false, false, false},
         {true, false, false, false},
         "win"},
        {"two seats, player second",
         {ravi, me},
         {},
         {"Ravi", "Asha", "-", "-"},
         {false, true, false, false},
         {true, false, false, false},
         "loss"},
        {"four seats ranked by the server",
         {sita, me, ravi, dev},
         {},
         {"Sita", "Asha", "Ravi", "Dev"},
         {false, true, false, false},
         {true, false, false, false},
         "loss"},
        {"four seats, one finisher and three still playing",
         {dev},
         {me, ravi, sita},
         {"Dev", "Asha", "Ravi", "Sita"},
         {false, true, false, false},
         {true, false, false, false},
         "loss"},
        {"nobody finished, several still playing",
         {},
         {ravi, me},
         {"Ravi", "Asha", "-", "-"},
         {false, true, false, false},
         {false, false, false, false},
         "loss"},
        {"more players than rows",
         {me, ravi, sita},
         {dev, eli},
         {"Asha", "Ravi", "Sita", "Dev"},
         {true, false, false, false},
         {true, false, false, false},
         "win"},
        {"an absent first finisher",
         {nullptr, me},
         {},
         {"-", "Asha", "-", "-"},
         {false, true, false, false},
         {true, false, false, false},
         "loss"},
    };
    for (const auto& c : cases) {
        // One window serves all the cases and the first of them is a win, which sets this flag.
        // Clearing it lets each case start from the same state. The match-wide history flag is not
        // cleared, so this test makes no claim about requests.
        window->WonApicalled = false;
        window->showWindow(c.finished, c.others, 300, 100);
        EXPECT_EQ(Rows(), c.rows) << c.what;
        EXPECT_EQ(Highlights(), c.highlight) << c.what;
        EXPECT_EQ(Indicators(), c.indicator) << c.what;
        EXPECT_EQ(window->status, c.status) << c.what;
        // The amount won is the 180 held by GameManager, not the 300 passed to showWindow, which
        // only feeds the first prize label. The status is turned into a std::string because
        // comparing two char pointers would compare addresses.
        EXPECT_EQ(window->WinM, std::string(c.status) == "win" ? 180 : 0) << c.what;
        EXPECT_TRUE(window->Window->activeSelf());
        EXPECT_EQ(window->prizeText[0]->text(), "300");
        EXPECT_EQ(window->prizeText[1]->text(), "100");
    }
}

// One match setup with the exact forms it must send. fee goes to payoutCoins and prize to
// firstplaceprize, and the local player is first in each case.
struct FiguresCase {
    MyGameType type;
    int fee, prize;
    bool league;
    Fields win;  // empty: no win report
    Fields history;
};

// The win report carries the gain, prize minus fee and not below zero: 180 - 100 gives 80, 150 -
// 50 gives 100, and 80 - 100 gives 0. The history carries the full prize as Win_amount instead.
// The case with a fee of 50 tells the two fee sources apart: entrycoin is 50, but bid_amount and
// loss_amount stay at the 100 stored under "EN". The wintype is the same for two-seat, four-seat
// and private matches.
std::vector<FiguresCase> FiguresCases() {
    return {
        {MyGameType::TwoPlayer,
         100,
         180,
         false,
         {{"playerid", "me"},
          {"entrycoin", "100"},
          {"winamount", "80"},
          {"status", "win"},
          {"wintype", "twoplayerwin"}},
         {{"playerid", "me"},
          {"status", "win"},
          {"bid_amount", "100"},
          {"Win_amount", "180"},
          {"loss_amount", "100"},
          {"seat_limit", "2"},
          {"oppo1", "Ravi"},
          {"oppo2", ""},
          {"oppo3", ""},
          {"game_name", "Ludo Classic"}}},
        {MyGameType::FourPlayer,
         50,
         150,
         false,
         {{"playerid", "me"},
          {"entrycoin", "50"},
          {"winamount", "100"},
          {"status", "win"},
          {"wintype", "twoplayerwin"}},
         {{"playerid", "me"},
          {"status", "win"},
          {"bid_amount", "100"},
          {"Win_amount", "150"},
          {"loss_amount", "100"},
          {"seat_limit", "4"},
          {"oppo1", "Ravi"},
          {"oppo2", ""},
          {"oppo3", ""},
          {"game_name", "Ludo Classic"}}},
        // A prize under the fee is no gain.
        {MyGameType::TwoPlayer,
         100,
         80,
         false,
         {{"playerid", "me"}, {"entrycoin", "100"}, {"winamount", "0"}, {"status", "win"}, {"wintype", "twoplayerwin"}},
         {{"playerid", "me"},
          {"status", "win"},
          {"bid_amount", "100"},
          {"Win_amount", "80"},
          {"loss_amount", "100"},
          {"seat_limit", "2"},
          {"oppo1", "Ravi"},
          {"oppo2", ""},
          {"oppo3", ""},
          {"game_name", "Ludo Classic"}}},
        // A league shows and reports no money.
        {MyGameType::TwoPlayer,
         100,
         180,
         true,
         {{"playerid", "me"}, {"entrycoin", "0"}, {"winamount", "0"}, {"status", "win"}, {"wintype", "twoplayerwin"}},
         {{"playerid", "me"},
          {"status", "win"},
          {"bid_amount", "0"},
          {"Win_amount", "0"},
          {"loss_amount", "0"},
          {"seat_limit", "2"},
          {"oppo1", "Ravi"},
          {"oppo2", ""},
          {"oppo3", ""},
          {"game_name", "Ludo Classic"}}},
        // A private room records four seats.
        {MyGameType::Private,
         100,
         180,
         false,
         {{"playerid", "me"},
          {"entrycoin", "100"},
          {"winamount", "80"},
          {"status", "win"},
          {"wintype", "twoplayerwin"}},
         {{"playerid", "me"},
          {"status", "win"},
          {"bid_amount", "100"},
          {"Win_amount", "180"},
          {"loss_amount", "100"},
          {"seat_limit", "4"},
          {"oppo1", "Ravi"},
          {"oppo2", ""},
          {"oppo3", ""},
          {"game_name", "Ludo Classic"}}},
    };
}

// Inheriting the fixture gives every parameter its own SetUp and request log, so exactly one
// request of each kind can be demanded per case.
class MatchFigures : public ResultWindowTest, public ::testing::WithParamInterface<FiguresCase> {};

TEST_P(MatchFigures, AreCarriedByTheWinReportAndHistory) {
    const auto& c = GetParam();
    auto& gm = GameManager::Instance();
    // The match settings must be in place before showWindow, which reads them while building both
    // forms.
    gm.type = c.type;
    gm.payoutCoins = c.fee;
    gm.firstplaceprize = c.prize;
    gm.isLeague = c.league;
    // Only the first opponent name is set, which is why the expected histories fill oppo1 and
    // leave oppo2 and oppo3 empty.
    gm.Name1 = "Ravi";
    window->showWindow({P("Asha", "me"), P("Ravi", "r")}, {}, c.prize, 0);
    auto win = Sent("api/gameplay/status");
    auto history = Sent("api/player/playerhistory");
    // These two are ASSERTs because the lines after them index element 0, which would be undefined
    // behaviour on an empty vector.
    ASSERT_EQ(win.size(), 1u);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(win[0].url, "http://127.0.0.1:8080/api/gameplay/status");
    // Whole forms are compared, so an extra or missing field fails as well as a wrong value.
    EXPECT_EQ(win[0].form, c.win) << c.fee << "/" << c.prize;
    EXPECT_EQ(history[0].url, "http://127.0.0.1:8080/api/player/playerhistory");
    EXPECT_EQ(history[0].form, c.history) << c.fee << "/" << c.prize;
    EXPECT_EQ(window->prizeText[0]->text(), c.league ? "0" : std::to_string(c.prize));
}

// There is no name generator, so gtest numbers the cases from 0 in list order; inserting a case in
// the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(ResultWindowTest, MatchFigures, ::testing::ValuesIn(FiguresCases()));

// An empty pid stands for no stored id, which makes the window turn to the relay nickname. A
// nullopt nickname means the relay has none to offer.
struct WinCase {
    const char* what;
    PlayerList finished;
    bool forceLoss;
    const char* pid;
    std::optional<std::string> nickname;
    const char* status;
};

// gtest calls this while it registers the tests, before any fixture exists, so the seats made here
// must not need a running engine. In the nickname "Asha|p7|IN" the fields are split at the bars;
// the second, "p7", equals the first finisher's id and gives a win. "Asha" alone has no second
// field, and the resulting empty id must not match a seat whose id is empty too.
std::vector<WinCase> WinCases() {
    return {
        {"player first", {P("Asha", "me"), P("Ravi", "r")}, false, "me", std::nullopt, "win"},
        {"player among the finishers but not first",
         {P("Ravi", "r"), P("Asha", "me")},
         false,
         "me",
         std::nullopt,
         "loss"},
        {"player first after quitting", {P("Asha", "me"), P("Ravi", "r")}, true, "me", std::nullopt, "loss"},
        {"no stored id: the relay nickname's second field", {P("Asha", "p7")}, false, "", "Asha|p7|IN", "win"},
        {"no stored id and a nickname without one", {P("Asha", "")}, false, "", "Asha", "loss"},
        {"no id at all never matches an id-less seat", {P("Asha", "")}, false, "", std::nullopt, "loss"},
    };
}

class OnlyAFirstPlace : public ResultWindowTest, public ::testing::WithParamInterface<WinCase> {};

TEST_P(OnlyAFirstPlace, ThatIsThePlayerAndNotAQuitIsAWin) {
    const auto& c = GetParam();
    Prefs::SetString("PID", c.pid);
    // The source is set through a static function and can outlive this test body, so the lambda
    // holds its own copy of the nickname rather than a reference to a local.
    const std::optional<std::string> nickname = c.nickname;
    GameFinishWindowController::SetRelayNicknameSource([nickname] { return nickname; });
    // showWindow uses up this flag: it turns a first place into a loss once and is expected to be
    // false again afterwards, so a quit does not spoil a later result.
    window->forceLoss = c.forceLoss;
    LogCapture log;
    window->showWindow(c.finished, {}, 180, 0);
    EXPECT_EQ(window->status, c.status) << c.what;
    EXPECT_FALSE(window->forceLoss) << c.what;
    // A loss sends no win report, but the history is recorded for either outcome.
    EXPECT_EQ(Sent("api/gameplay/status").size(), std::string(c.status) == "win" ? 1u : 0u) << c.what;
    EXPECT_EQ(Sent("api/player/playerhistory").size(), 1u) << c.what;
    // Both kinds of request carry a "status" field, so the last one sent must agree with the
    // window whichever it is.
    EXPECT_EQ(h.http().Last().Field("status"), c.status) << c.what;
    EXPECT_TRUE(log.Contains(std::string("[RESULT UI] Local status = ") + c.status)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(ResultWindowTest, OnlyAFirstPlace, ::testing::ValuesIn(WinCases()));

// Two flags of different reach are covered: WonApicalled belongs to the window, while
// Historycalled lives in GameManager and so holds for the whole match.
TEST_F(ResultWindowTest, OneWinReportPerWindowAndOneHistoryPerMatch) {
    // Stored before the window is filled, because the bearer header is built from it when the
    // requests are sent.
    Prefs::SetString("JWT", "access.token");
    LogCapture log;
    window->showWindow({P("Asha", "me")}, {}, 180, 0);
    for (const auto& request : h.http().requests()) EXPECT_EQ(request.Header("Authorization"), "Bearer access.token");
    // The requests go out inside showWindow, but their replies are handled in later frames.
    // Without these frames the log line and the new coin total would not be there yet.
    h.Frames(2);
    EXPECT_TRUE(log.Contains("Won Amount added !"));
    // The default of -1 tells a preference that was never written from a real total.
    EXPECT_EQ(Prefs::GetInt("Coins", -1), 480);
    EXPECT_TRUE(window->WonApicalled);
    // Filling the same window again must add nothing: the counts below still cover both calls.
    window->showWindow({P("Asha", "me")}, {}, 180, 0);
    EXPECT_EQ(Sent("api/gameplay/status").size(), 1u);
    EXPECT_EQ(Sent("api/player/playerhistory").size(), 1u);
    EXPECT_TRUE(GameManager::Instance().Historycalled);
}

// The guards against double sending also cover requests that other parts of the match started
// through the scene's shared request object, not only those the window started itself.
TEST_F(ResultWindowTest, AfterTheClockEndsReportAndAQuitHistoryTheWindowSendsNeither) {
    auto* requests = LudoResultRequests::ForScene();
    requests->WinAmount(180, true);  // the clock end's first place
    // Leaving records the match as a loss. The window later shows a win, yet the single stored
    // history keeps "loss", because the first record stands.
    requests->LeaveHistory();
    window->showWindow({P("Asha", "me")}, {}, 180, 0);
    EXPECT_EQ(window->status, "win");
    EXPECT_EQ(Sent("api/gameplay/status").size(), 1u);
    EXPECT_EQ(Sent("api/player/playerhistory").size(), 1u);
    EXPECT_EQ(Sent("api/player/playerhistory")[0].Field("status"), "loss");
}

TEST_F(ResultWindowTest, StartingHidesTheRowsOnlyOfAWindowNotYetFilled) {
    auto fresh = BuildGameFinishWindow(canvas);
    fresh.root->SetActive(true);
    // The window's start runs in this step, not at activation, and it is what hides the rows.
    h.Step();
    for (const auto& row : fresh.controller->AvatarsMain) EXPECT_FALSE(row->activeSelf());

    // Opened and filled in the frame it is activated: the rows stay.
    auto opened = BuildGameFinishWindow(canvas);
    opened.root->SetActive(true);
    // Filling comes before the step on purpose. The start then runs on a window that already has
    // content and must leave it alone.
    opened.controller->showWindow({P("Asha", "me"), P("Ravi", "r")}, {}, 180, 0);
    h.Step();
    EXPECT_TRUE(opened.controller->AvatarsMain[0]->activeSelf());
    EXPECT_TRUE(opened.controller->AvatarsMain[1]->activeSelf());
}

// The scene arrays are shortened independently of each other, so each needs its own bounds check.
// Three players still show three rows although only one name label is left, and the win decision
// does not depend on any label.
TEST_F(ResultWindowTest, ShortOrMissingSceneArraysAreSkipped) {
    window->Names.resize(1);
    window->Backgrounds.clear();
    window->placeIndicators.resize(2);
    window->prizeText.clear();
    window->Window = nullptr;
    window->showWindow({P("Asha", "me"), P("Ravi", "r"), P("Sita", "s")}, {}, 180, 0);
    EXPECT_EQ(window->Names[0]->text(), "Asha");
    EXPECT_TRUE(window->AvatarsMain[2]->activeSelf());
    EXPECT_EQ(window->status, "win");
}

TEST_F(ResultWindowTest, RelayRoomNoticesAreOnlyLogged) {
    LogCapture log;
    window->OnLeftRoom();
    window->OnJoinedLobby();
    EXPECT_TRUE(log.Contains("[GameFinishWindow] OnLeftRoom ignored. PlayFabManager controls reconnect/leave flow."));
    EXPECT_TRUE(log.Contains("[GameFinishWindow] OnJoinedLobby ignored."));
}

// ---- screenshot ----

uint32_t PixelAt(const engine::Texture& frame, float x, float y) {
    // y counts upwards from the bottom edge, as worldRect does, while the frame's rows count
    // downwards from the top. In a frame 960 pixels high, y = 6 becomes row 960 - 1 - 6 = 953.
    // Fractions are cut off, and the point must lie inside the frame.
    return frame.GetPixel(static_cast<int>(x), frame.height() - 1 - static_cast<int>(y));
}
// Red sits in the lowest byte, then green, then blue. For 0xff2030c0 that gives red 192, green 48
// and blue 32.
int Red(uint32_t p) { return static_cast<int>(p & 0xff); }
int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xff); }
int Blue(uint32_t p) { return static_cast<int>((p >> 16) & 0xff); }

using testsupport::ScreenshotDir;

TEST_F(ResultWindowTest, ScreenshotOfAFourSeatFinish) {
    // Twice the fixture's size in each direction. It is set before the window is filled and drawn,
    // so the rectangles read later match the pixels of the frame.
    engine::Screen::SetResolution(540, 960);
    auto& gm = GameManager::Instance();
    gm.type = MyGameType::FourPlayer;
    // Asha is the second finisher, so the highlighted row is index 1 in the loop below. Dev, still
    // playing, takes the fourth row.
    window->showWindow({P("Sita", "s"), P("Asha", "me"), P("Ravi", "r")}, {P("Dev", "d")}, 300, 100);
    view.title->SetText("Game Over");
    auto frame = engine::render::RenderNow();
    ASSERT_TRUE(frame);
    std::string error;
    ASSERT_TRUE(engine::SavePNG(*frame, ScreenshotDir() / "finish_window.png", &error)) << error;

    auto rowRect = [&](int i) { return engine::GetRectTransform(window->AvatarsMain[i].get())->worldRect(); };
    // Right end of each row, clear of the name: the local player's row is gold, the others dark.
    for (int i = 0; i < 4; ++i) {
        auto r = rowRect(i);
        uint32_t p = PixelAt(*frame, r.xMax() - 12, r.y + r.height / 2);
        if (i == 1) {
            EXPECT_GT(Red(p), 100) << "row " << i;
            // The gap between red and blue rules out a grey or white row, which would pass the
            // test on red alone.
            EXPECT_GT(Red(p) - Blue(p), 60) << "row " << i;
        } else {
            EXPECT_LT(Red(p), 40) << "row " << i;
        }
    }
    // The winner's badge is gold above its "1st".
    auto badge = engine::GetRectTransform(window->placeIndicators[0].get())->worldRect();
    // As y grows upwards, 0.82 of the height lies near the badge's top edge, clear of the text.
    uint32_t gold = PixelAt(*frame, badge.x + badge.width / 2, badge.y + badge.height * 0.82f);
    EXPECT_GT(Red(gold), 200);
    EXPECT_GT(Green(gold), 150);
    EXPECT_LT(Blue(gold), 120);
    // The EXIT button is green at its left end; outside the panel the screen is dimmed to black.
    auto exit = engine::GetRectTransform(view.exitButton->gameObject())->worldRect();
    uint32_t green = PixelAt(*frame, exit.x + 14, exit.y + exit.height / 2);
    EXPECT_GT(Green(green), Red(green) + 40);
    // A point near the bottom left corner of the screen, outside the panel.
    uint32_t dim = PixelAt(*frame, 6, 6);
    EXPECT_LT(Red(dim) + Green(dim) + Blue(dim), 30);
}

}  // namespace
}  // namespace orvistar
