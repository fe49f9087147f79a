/*
 * Runs two coroutines side by side: one posts a new challenge, the other polls the list, builds
 * its rows and picks out the player's accepted challenges. DropChallange checks the inputs and
 * starts the create, and a successful create restarts the poll. What an acceptance brings is left
 * in the preferences and GameManager for the join that follows. Closing the screen interrupts both
 * routines, and opening it again resumes only the poll.
 */
#include "app/lobby/challange_manager.h"

#include <cmath>
#include <utility>

#include "app/backend/api_request.h"
#include "app/lobby/ludo_contest.h"
#include "app/lobby/my_extension.h"
#include "app/ludo/game_manager.h"
#include "engine/core/log.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/selectable.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using engine::GameObject;
using engine::Log;
using engine::LogError;
using engine::Prefs;

namespace {

// A value ParseContestInt refuses is taken as 0.
int WholeOrZero(const json::Value& node) {
    int value = 0;
    return ParseContestInt(node.AsString(), value) ? value : 0;
}

}  // namespace

// The truncation falls on the commission, so the fraction goes to the winner: a fee of 12 makes a
// pot of 24, the commission 4.8 becomes 4 and the win is 20. The callers' ceiling of 1,000,000,000
// gives 1,600,000,000, which still fits an int.
int ChallangeManager::WinAmountFor(int fee) {
    const double pot = 2.0 * fee;
    const auto commission = static_cast<long long>(std::trunc(pot * 0.2));
    return static_cast<int>(2LL * fee - commission);
}

// The minimum fee is not applied while typing: 5 already shows 8, and DropChallange refuses it
// later. Refused text clears the win amount but leaves payoutCoins at the last fee that was
// accepted.
void ChallangeManager::CalculateWinAmount() {
    int fee = 0;
    if (!entryfee || !ParseContestInt(entryfee->text(), fee) || fee < 0 || fee > 1'000'000'000) {
        if (winamount) winamount->SetTextWithoutNotify("");
        return;
    }
    if (winamount) winamount->SetTextWithoutNotify(std::to_string(WinAmountFor(fee)));
    GameManager::Instance().payoutCoins = fee;
}

void ChallangeManager::ShowDialog(std::string_view text) {
    if (DialogText) DialogText->SetText(std::string(text));
    if (Dialog) Dialog->SetActive(true);
}

// The first failed check shows its message and ends the attempt, so nothing is posted and only one
// dialog text appears.
void ChallangeManager::DropChallange() {
    const std::string feeText = entryfee ? entryfee->text() : std::string();
    if (feeText.empty()) return ShowDialog(FillFee);
    const std::string mode = gamemode ? gamemode->selectedText() : std::string();
    if (mode.empty()) return ShowDialog(SelectMode);
    // The field takes digits only, but a pasted text must not reach the back-end.
    int fee = 0;
    if (!ParseContestInt(feeText, fee) || fee > 1'000'000'000) return ShowDialog(WholeFee);
    // Negative fees end here too, as does 9; 10 is the lowest that passes.
    if (fee < MinimumFee) return ShowDialog(FillFee);
    if (GameManager::Instance().TotalCoins < fee) return ShowDialog(NotEnoughMoney);
    // A press while a create is still waiting for its reply is dropped without a message, so one
    // challenge is not posted twice.
    if (creating_) return;
    // What is sent is what was checked, the win amount computed from it.
    const int win = WinAmountFor(fee);
    if (winamount) winamount->SetTextWithoutNotify(std::to_string(win));
    StartCoroutine(CreateChallange(fee, win));
}

engine::Routine ChallangeManager::CreateChallange(int fee, int win) {
    creating_ = true;
    auto request =
        http::Request::PostForm(api::Url(CreatePath), {{"game_mode", gamemode ? gamemode->selectedText() : ""},
                                                       {"playerid", Prefs::GetString("PID", "")},
                                                       {"bidamount", std::to_string(fee)},
                                                       {"win_amount", std::to_string(win)},
                                                       {"roomid", ""}});
    // The session token lets the back-end tell the challenger is the one signed in.
    if (const std::string token = Prefs::GetString("JWT", ""); !token.empty())
        request = api::WithBearer(std::move(request), token);
    // The form is complete before the wait, so changing the fields meanwhile does not alter what
    // is sent.
    http::Response reply = co_await http::Send(std::move(request));
    // Cleared before the reply is examined, so each way out below leaves the button usable again.
    creating_ = false;
    Log(reply.body);
    if (!api::Succeeded(reply)) {
        LogError(api::FailureText(reply));
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    // Any other message ends the create without a dialog; the reply body logged above is the only
    // trace.
    if (parsed.value["message"].AsString() != "Success") co_return;
    ShowDialog(Dropped);
    // Lists the new challenge at once instead of after the rest of the 10 s pause.
    RestartPoll();
}

// ---------------------------------------------------------------- poll

void ChallangeManager::RestartPoll() {
    // The old loop is stopped before a new one starts, so two never fill the same list. On an
    // inactive object none is started, and OnEnable brings the poll back.
    if (poll_.IsRunning()) StopCoroutine(poll_);
    if (!gameObject()->activeInHierarchy()) return;
    poll_ = StartCoroutine(GetLudoContestList());
}

// Has no exit of its own; it runs until RestartPoll stops it or the screen closes. A failed
// request only costs one pass, as the pause at the end applies to it too.
engine::Routine ChallangeManager::GetLudoContestList() {
    while (true) {
        // Emptied before the request, so the list stays blank until the reply, and for the whole
        // pass if that fails.
        if (auto* holder = ludolistitemHolder.get()) MyExtension::ClearChildren(holder);
        http::Response reply = co_await http::Send(http::Request::PostForm(api::Url(ListPath)));
        Log(reply.body);
        if (!api::Succeeded(reply)) {
            LogError(api::FailureText(reply));
        } else {
            const auto parsed = json::Parse(reply.body);
            const auto& challenges = parsed.value["contest"];
            if (noDataFound) noDataFound->SetActive(challenges.items().empty());
            const std::string self = Prefs::GetString("PID", "");
            // Fetched again after the wait, because the holder seen before the request may be gone
            // by now.
            auto* holder = ludolistitemHolder.get();
            for (const auto& challenge : challenges.items()) {
                Log("-->" + challenge["entry_fee"].AsString());
                // Status "0" gets a row for any player, "1" matters only on the player's own
                // challenge, and other values are passed over.
                const std::string status = challenge["staus"].AsString();
                const bool own = challenge["room_owner_id"].AsString() == self;
                if (status == "0") {
                    // Skips just this row: the loop must go on so that an accepted challenge
                    // further down is still announced.
                    if (!holder || !ludolistitemprefab) continue;
                    auto* row = ludolistitemprefab(holder);
                    if (!row) continue;
                    ritem = engine::Ref<GameObject>(row);
                    const auto texts = row->GetComponentsInChildren<engine::Text>(true);
                    const std::string values[] = {
                        "₹ " + challenge["win_amount"].AsString(), "₹ " + challenge["entry_fee"].AsString(),
                        challenge["room_owner_id"].AsString(), challenge["game_mode"].AsString()};
                    // Bounded by both counts, so a template with fewer than four texts fills those
                    // it has.
                    for (size_t i = 0; i < 4 && i < texts.size(); ++i) texts[i]->SetText(values[i]);
                    if (own)
                        if (auto* button = row->GetComponentInChildren<engine::Button>(true)) {
                            if (auto* label = button->GetComponentInChildren<engine::Text>(true))
                                label->SetText(std::string(WaitingLabel));
                            button->SetInteractable(false);
                        }
                } else if (own && status == "1") {
                    Announce(challenge);
                }
            }
        }
        co_await engine::WaitForSeconds(PollSeconds);
    }
}

void ChallangeManager::Announce(const json::Value& challenge) {
    // Each acceptance is told once; a later one is kept too, not dropped.
    const std::string id = challenge["id"].AsString();
    // The poll returns the same accepted challenge on every pass; insert reports false for a known
    // id, which stops the repeats. The set lives in the component, so a newly created screen tells
    // them again.
    if (!announced_.insert(id).second) return;
    Log("RoomID " + challenge["room_id"].AsString());
    Prefs::SetString("RoomID", challenge["room_id"].AsString());
    // "EN" is also the key HandCricketRequests reads as its entry fee. A later acceptance
    // overwrites the room and both amounts.
    Prefs::SetInt("EN", WholeOrZero(challenge["entry_fee"]));
    Prefs::SetInt("WINAMT", WholeOrZero(challenge["win_amount"]));
    Prefs::Save();
    GameManager::Instance().Challangeid = WholeOrZero(challenge["id"]);
    if (ChallangeText)
        ChallangeText->SetText("PlayerID: " + challenge["opoonent_id"].AsString() + " Accepted Your Challange");
    if (ChallangeWindow) ChallangeWindow->SetActive(true);
    ++count;
}

// ---------------------------------------------------------------- lifecycle

void ChallangeManager::Start() {
    // Until this is set OnEnable leaves the poll alone, so an enable before Start does not begin a
    // loop that Start would have to replace.
    started_ = true;
    RestartPoll();
}

void ChallangeManager::OnEnable() {
    // Closing the screen stopped the poll; it goes on when the screen returns.
    if (started_) RestartPoll();
}

// A create cut off by closing the screen never reaches its own reset; without this one,
// DropChallange would ignore every later press.
void ChallangeManager::OnDisable() { creating_ = false; }

}  // namespace orvistar
