/*
 * Requests the contest list and turns each entry of the reply into a row under the holder. Load
 * keeps a single coroutine running, which clears the old rows before it waits and builds new ones
 * after the reply. A row's button carries its own two amounts and, on a tap, hands them to the
 * match flow through a preference and the game manager before it opens the confirmation.
 */
#include "app/cricket/cricket_contest.h"

#include <utility>

#include "app/backend/api_request.h"
#include "app/cricket/hand_cricket_controller.h"
#include "app/lobby/ludo_contest.h"
#include "app/lobby/my_extension.h"
#include "app/ludo/game_manager.h"
#include "engine/core/log.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace orvistar {

namespace http = engine::http;
using engine::GameObject;

namespace {

// Gives null for a missing row or child, so FillRow can skip a text that the template lacks.
engine::Text* FirstChildText(GameObject* row, int index) {
    if (!row || index >= row->childCount()) return nullptr;
    return row->GetChild(index)->GetComponentInChildren<engine::Text>(true);
}

}  // namespace

void Cricket_Contest::Start() { Load(); }

// A running load is stopped first; otherwise two replies could both add their rows to the same
// holder.
void Cricket_Contest::Load() {
    if (loading_.IsRunning()) StopCoroutine(loading_);
    loading_ = StartCoroutine(GetList());
}

engine::Routine Cricket_Contest::GetList() {
    if (auto* holder = cricketlistitemHolder.get()) MyExtension::ClearChildren(holder);
    http::Response reply = co_await http::Send(http::Request::PostForm(api::Url(ListPath)));
    if (!api::Succeeded(reply)) {
        engine::LogError("[CRICKET] Contest list failed: " +
                         (reply.error.empty() ? std::string(http::ToString(reply.result)) : reply.error));
        co_return;
    }
    const auto parsed = engine::json::Parse(reply.body);
    const auto& rows = parsed.value["cricketbidlist"];
    if (NodataFound) NodataFound->SetActive(rows.items().empty());
    // The holder is looked up again because it may have gone while the request was out.
    auto* holder = cricketlistitemHolder.get();
    if (!holder || !cricketlistitemprefab) co_return;
    for (const auto& contest : rows.items()) {
        engine::Log("-->" + contest["entry_fee"].AsString());
        if (auto* row = cricketlistitemprefab(holder)) FillRow(row, contest);
    }
}

void Cricket_Contest::FillRow(GameObject* row, const engine::json::Value& contest) {
    const std::string prize = contest["prize_pool"].AsString();
    const std::string fee = contest["entry_fee"].AsString();
    if (auto* t = FirstChildText(row, 0)) t->SetText("Head To Head");
    if (auto* t = FirstChildText(row, 1)) t->SetText("₹ " + prize);
    if (auto* t = FirstChildText(row, 2)) t->SetText("₹ " + fee);
    auto* play = row->FindChild("Play");
    auto* button = play ? play->GetComponent<engine::Button>() : nullptr;
    if (!button) return;
    int feeValue = 0, prizeValue = 0;
    if (!ParseContestInt(fee, feeValue) || !ParseContestInt(prize, prizeValue) || feeValue < 0 || prizeValue < 0) {
        // A contest whose amounts cannot be read is shown but not offered.
        button->SetInteractable(false);
        return;
    }
    // The handler runs long after the parsed reply is gone, so it keeps the amounts as plain
    // numbers and the lobby as a Ref that is tested on each tap.
    engine::Ref<HandCricketController> lobbyRef = lobby;
    button->onClick.AddListener(
        [lobbyRef, feeValue, prizeValue] {
            engine::Prefs::SetInt("EN", feeValue);
            // Stored before the dialog opens, because the search started from there takes its
            // first-place prize from this field.
            GameManager::Instance().previousprizepool = prizeValue;
            if (auto* l = lobbyRef.get()) l->ShowConfirmDialog();
        },
        "ShowConfirmDialog");
}

}  // namespace orvistar
