// The challenge screen: the win amount, the checks before a challenge is
// posted, the 10-second poll of open challenges and the notice when the
// player's own challenge was accepted.
#include "app/lobby/challange_manager.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_manager.h"
#include "app/scenes/challenge_screen.h"
#include "app/uikit/builder_kit.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "tests/support/harness.h"
#include "tests/support/reply_sequence.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

// Drives the challenge screen through routed back-end replies and reads its labels, prefs and
// recorded requests. This helper builds one challenge as JSON and Contests wraps the rows into a
// reply. The fixture stores the player as 1001 and opens the screen, which starts the poll; Poll
// then swaps the reply and waits just over one period so that the screen takes it in. Status 0
// stands for an open challenge and 1 for an accepted one, and the owner's id decides whether a row
// is the player's own.
std::string Challenge(const char* id, const char* status, const char* owner, const char* opponent = "",
                      const char* room = "") {
    return std::string(R"({"id":)") + id + R"(,"staus":")" + status + R"(","entry_fee":"20","win_amount":"32",)" +
           R"("room_owner_id":")" + owner + R"(","opoonent_id":")" + opponent + R"(","room_id":")" + room +
           R"(","game_mode":"Ludo Classic"})";
}

std::string Contests(const std::string& rows) { return R"({"contest":[)" + rows + "]}"; }

class Challenges : public ::testing::Test {
protected:
    testsupport::Harness h;
    ChallangeManager* m = nullptr;

    // Prefs and the first reply have to be in place before the screen is shown, because polling
    // begins when it becomes active.
    void SetUp() override {
        Prefs::SetString("PID", "1001");
        Prefs::SetString("JWT", "token-1");
        h.http().Route("POST", "api/player/getchallanges", Reply::Ok(Contests(Challenge("1", "0", "1002"))));
        h.On([&] {
            auto page = kit::MakePortraitPage();
            // The screen is built inactive and switched on as the last step, once m has been set.
            auto built = BuildChallengeScreen(page.page);
            m = built.manager;
            built.screen->SetActive(true);
        });
        h.Frames(3);
    }
    int Polls() { return h.http().Count("POST", "api/player/getchallanges"); }
    // The new reply is set before time moves on. The extra 0.1 s carries the clock past the next
    // poll but not as far as the one after it.
    void Poll(const std::string& body) {
        h.http().Route("POST", "api/player/getchallanges", Reply::Ok(body));
        h.RunFor(ChallangeManager::PollSeconds + 0.1);
    }
    GameObject* RowAt(int i) const { return m->ludolistitemHolder->GetChild(i); }
    // Collects the labels of a row in hierarchy order, inactive ones included, so a test can
    // compare them by position.
    static std::vector<std::string> Texts(GameObject* row) {
        std::vector<std::string> out;
        for (auto* t : row->GetComponentsInChildren<engine::Text>(true)) out.push_back(t->text());
        return out;
    }
};

TEST(ChallengeWinAmount, IsTwiceTheFeeLessTheCommissionRoundedDown) {
    struct Case {
        int fee, win;
    } cases[] = {{10, 16}, {13, 21}, {25, 40}, {0, 0}, {1, 2}};
    // It is the commission, a fifth of the doubled fee, that is rounded down, not the win amount.
    // For 13 that is 26 less 5 (from 5.2), so 21; for 1 it is 2 less 0, so 2.
    for (const auto& k : cases) EXPECT_EQ(ChallangeManager::WinAmountFor(k.fee), k.win) << k.fee;
}

TEST_F(Challenges, TheFeeFieldFillsTheWinAmountOnlyForWholeNumbers) {
    m->entryfee->SetText("13");
    EXPECT_EQ(m->winamount->text(), "21");
    // Typing a fee also sets the payout in GameManager, beside filling the win amount.
    EXPECT_EQ(GameManager::Instance().payoutCoins, 13);
    m->entryfee->SetText("-");
    EXPECT_EQ(m->winamount->text(), "");
    // Input that is no number clears the shown amount but leaves the last valid fee in
    // GameManager, so this value can be older than the field.
    EXPECT_EQ(GameManager::Instance().payoutCoins, 13);
}

TEST_F(Challenges, DropChecksTheInputsInOrderAndSendsWhatItChecked) {
    struct Case {
        const char* what;
        const char* fee;
        bool mode;
        double balance;
        std::string_view message;  // empty: posted
    } cases[] = {
        {"no fee", "", true, 100, ChallangeManager::FillFee},
        {"no game mode", "20", false, 100, ChallangeManager::SelectMode},
        {"fee below ten", "9", true, 100, ChallangeManager::FillFee},
        {"fee only a sign", "-", true, 100, ChallangeManager::WholeFee},
        {"fee too large for a number", "99999999999", true, 100, ChallangeManager::WholeFee},
        {"balance below the fee", "10", true, 9.5, ChallangeManager::NotEnoughMoney},
        {"balance equal to the fee", "10", true, 10, ""},
    };
    h.http().Route("POST", "api/player/createchallange", Reply::Ok(R"({"message":"Success"})"));
    for (const auto& k : cases) {
        h.http().ClearRequests();
        // The dialog is closed before every case, so finding it open later proves that this drop
        // opened it.
        m->Dialog->SetActive(false);
        m->gamemode->ClearOptions();
        if (k.mode) m->gamemode->AddOptions(std::vector<std::string>{"Ludo Classic"});
        // The field's listener is bypassed, so nothing has been worked out in advance and
        // DropChallange has to read and check the text itself.
        m->entryfee->SetTextWithoutNotify(k.fee);
        GameManager::Instance().TotalCoins = k.balance;
        m->DropChallange();
        h.Frames(3);
        const auto creates = h.http().RequestsTo("api/player/createchallange");
        EXPECT_TRUE(m->Dialog->activeSelf()) << k.what;
        if (!k.message.empty()) {
            EXPECT_EQ(m->DialogText->text(), k.message) << k.what;
            EXPECT_TRUE(creates.empty()) << k.what;
            // A refused drop ends here; the rest checks the request of the one that was posted.
            continue;
        }
        ASSERT_EQ(creates.size(), 1u) << k.what;
        // The win amount of 16 is 20 less the commission of 4. As the listener did not run, the
        // drop must derive it from the fee.
        EXPECT_EQ(creates[0].form, (engine::http::Fields{{"game_mode", "Ludo Classic"},
                                                         {"playerid", "1001"},
                                                         {"bidamount", "10"},
                                                         {"win_amount", "16"},
                                                         {"roomid", ""}}));
        EXPECT_EQ(creates[0].Header("Authorization"), "Bearer token-1");
        EXPECT_EQ(m->DialogText->text(), ChallangeManager::Dropped);
    }
}

TEST_F(Challenges, ASuccessfulDropReloadsAtOnceAndThePollStaysOneLoop) {
    h.http().Route("POST", "api/player/createchallange", Reply::Ok(R"({"message":"Success"})"));
    // Four seconds into the period, the next regular poll is still about six seconds away and
    // cannot be mistaken for the reload.
    h.RunFor(4);
    const int before = Polls();
    m->entryfee->SetText("20");
    GameManager::Instance().TotalCoins = 100;
    m->DropChallange();
    h.Frames(3);
    EXPECT_EQ(Polls(), before + 1);
    h.RunFor(ChallangeManager::PollSeconds + 0.5);
    // The reload starts the period afresh. If the old loop had gone on as well, its poll would
    // fall about six seconds after the drop and the count would be before + 3.
    EXPECT_EQ(Polls(), before + 2);
}

TEST_F(Challenges, ARefusedDropShowsNothing) {
    // The reply succeeds as HTTP, and it is the message other than Success that marks the refusal.
    // The dialog stays closed then.
    h.http().Route("POST", "api/player/createchallange",
                   Reply::Ok(R"({"status":false,"message":"Insufficient Balance"})"));
    m->entryfee->SetText("20");
    GameManager::Instance().TotalCoins = 100;
    m->DropChallange();
    h.Frames(3);
    EXPECT_FALSE(m->Dialog->activeSelf());
}

TEST_F(Challenges, OpenChallengesAreListedTheOwnOneWaiting) {
    // Three rows cover the three kinds: the player's own open one, another player's open one, and
    // one already accepted between two others.
    Poll(Contests(Challenge("3", "0", "1001") + "," + Challenge("2", "0", "1002") + "," +
                  Challenge("1", "1", "1003", "1004", "r1")));
    // The accepted challenge is left out, so two rows remain, in the order of the reply.
    ASSERT_EQ(m->ludolistitemHolder->childCount(), 2);
    EXPECT_FALSE(m->noDataFound->activeSelf());
    auto* own = RowAt(0);
    const auto texts = Texts(own);
    // The first four labels are the win amount, the fee, the owner and the game mode; the button's
    // label comes after them and is checked separately.
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
              (std::vector<std::string>{"₹ 32", "₹ 20", "1001", "Ludo Classic"}));
    auto* ownButton = own->GetComponentInChildren<engine::Button>(true);
    // The player's own challenge is listed, but its button is disabled so that it cannot be
    // accepted by its owner.
    EXPECT_FALSE(ownButton->interactable());
    EXPECT_EQ(ownButton->GetComponentInChildren<engine::Text>(true)->text(), ChallangeManager::WaitingLabel);
    auto* other = RowAt(1)->GetComponentInChildren<engine::Button>(true);
    EXPECT_TRUE(other->interactable());
    EXPECT_EQ(other->GetComponentInChildren<engine::Text>(true)->text(), "ACCEPT");
    // The accepted challenge in this reply belongs to 1003, and only the player's own may open the
    // notice.
    EXPECT_FALSE(m->ChallangeWindow->activeSelf());

    Poll(Contests(""));
    // Each poll replaces the rows, so those of the earlier reply must be gone and the empty notice
    // shown in their place.
    EXPECT_EQ(m->ludolistitemHolder->childCount(), 0);
    EXPECT_TRUE(m->noDataFound->activeSelf());
}

TEST_F(Challenges, EachAcceptedChallengeOfThePlayerIsToldOnceAndKept) {
    Poll(Contests(Challenge("5", "1", "1001", "2002", "room-5")));
    EXPECT_TRUE(m->ChallangeWindow->activeSelf());
    EXPECT_EQ(m->ChallangeText->text(), "PlayerID: 2002 Accepted Your Challange");
    // An acceptance stores the room, fee, win amount and challenge id.
    EXPECT_EQ(Prefs::GetString("RoomID"), "room-5");
    EXPECT_EQ(Prefs::GetInt("EN"), 20);
    EXPECT_EQ(Prefs::GetInt("WINAMT"), 32);
    EXPECT_EQ(GameManager::Instance().Challangeid, 5);
    EXPECT_EQ(m->count, 1);

    // The window is closed by hand, so that the same challenge in the next reply would be seen to
    // open it again.
    m->ChallangeWindow->SetActive(false);
    Poll(Contests(Challenge("5", "1", "1001", "2002", "room-5")));
    EXPECT_FALSE(m->ChallangeWindow->activeSelf());

    // A second acceptance is not lost.
    Poll(Contests(Challenge("6", "1", "1001", "2003", "room-6") + "," + Challenge("5", "1", "1001", "2002", "room-5")));
    EXPECT_TRUE(m->ChallangeWindow->activeSelf());
    // The reply holds both acceptances, and the notice must name the new opponent, not the one
    // already told.
    EXPECT_EQ(m->ChallangeText->text(), "PlayerID: 2003 Accepted Your Challange");
    EXPECT_EQ(Prefs::GetString("RoomID"), "room-6");
    EXPECT_EQ(GameManager::Instance().Challangeid, 6);
    // The count rises by one, not two, since challenge 5 was counted at the earlier poll.
    EXPECT_EQ(m->count, 2);
}

TEST_F(Challenges, ThePollGoesOnAfterAFailedRequest) {
    h.http().Route(
        "POST", "api/player/getchallanges",
        testsupport::ReplySequence({Reply::ConnectionFailure(), Reply::Ok(Contests(Challenge("2", "0", "1002")))}));
    h.RunFor(ChallangeManager::PollSeconds + 0.1);
    // SetUp had listed one challenge, so an empty list means that the failed poll took effect and
    // cleared it.
    EXPECT_EQ(m->ludolistitemHolder->childCount(), 0);
    h.RunFor(ChallangeManager::PollSeconds + 0.1);
    // One period later the second reply fills the list again, which proves that the failure did
    // not end the loop.
    EXPECT_EQ(m->ludolistitemHolder->childCount(), 1);
}

}  // namespace
}  // namespace orvistar
