/*
 * Fills the three history lists and the game detail popup, and composes the single text of the
 * older payment history. The list calls go through Load, which replaces that list's running
 * coroutine; Fetch then clears the holder, posts the request, checks the reply step by step and
 * hands the records one at a time to FillRow. Game records are also kept in gameHistoryData,
 * because a row's button carries just an index and OpenGameDetails looks the record up there.
 * ui::History uses the same stop-then-start pattern with one coroutine and leaves the wording to
 * the static Describe.
 */
#include "app/screens/history_controller.h"

#include <utility>
#include <vector>

#include "app/backend/api_request.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using engine::GameObject;
using engine::Prefs;
using engine::Text;

namespace {

// Cells are addressed by child position, so a template with fewer children yields null here and
// its cell is skipped. `index` must not be negative, as only the upper end is checked.
Text* ChildText(GameObject* row, int index) {
    if (!row || index >= row->childCount()) return nullptr;
    return row->GetChild(index)->GetComponentInChildren<Text>(true);
}

void SetChildText(GameObject* row, int index, const std::string& value) {
    if (auto* t = ChildText(row, index)) t->SetText(value);
}

// The children are gathered in a vector first, because destroying them while walking by index
// could shift the rest: with index 0 gone, the old second child would sit at 0 and a loop already
// at 1 would miss it.
void ClearChildren(GameObject* container) {
    if (!container) return;
    std::vector<GameObject*> children;
    for (int i = 0; i < container->childCount(); ++i) children.push_back(container->GetChild(i));
    for (auto* child : children) engine::DestroyImmediate(child);
}

// Takes the first description available: the error text, then the HTTP status, then the name of
// the result. An empty error with status 500 gives "HTTP 500"; a status of 0 counts as no status.
std::string ErrorText(const http::Response& reply) {
    if (!reply.error.empty()) return reply.error;
    if (reply.status) return "HTTP " + std::to_string(reply.status);
    return std::string(http::ToString(reply.result));
}

}  // namespace

// The player id and token are read from the preferences at each call, so a reload after a new
// sign-in carries the current values.
http::Request HistoryController::HistoryRequest(std::string_view path) {
    auto request = http::Request::PostForm(api::Url(path), {{"playerid", Prefs::GetString("PID", "")}});
    request.AddHeader("Authorization", "Bearer " + Prefs::GetString("JWT", ""));
    return api::WithTimeout(std::move(request), RequestTimeoutSeconds);
}

HistoryController::StatusWord HistoryController::WithdrawStatus(const json::Value& status) {
    // An absent status reads as 0; a value that is no whole number is none of
    // the known states.
    const int code = status.Exists() ? status.AsInt(-1) : 0;
    // The fallback -1 matches neither test and ends as "Rejected", so an unreadable status is not
    // mistaken for a missing one, which shows as "Processing".
    if (code == 0) return {"Processing", {1, 0.92156863f, 0.015686275f, 1}};
    if (code == 1) return {"Success", {0, 1, 0, 1}};
    return {"Rejected", {1, 0, 0, 1}};
}

// Loads games and deposits at once; withdrawals wait for CallWithdrawHistorY. The popup is closed
// first, so it cannot show before a row has filled it.
void HistoryController::Start() {
    ClosePopup();
    if (auto* win = winBtn.get()) {
        win->gameObject()->SetActive(false);
        // The name test limits this to a real tab bar: under a parent with another name just the
        // button is hidden, not everything around it.
        if (GameObject* parent = win->gameObject()->parent(); parent && parent->name() == "Tabs")
            parent->SetActive(false);
    }
    if (auto* loss = lossBtn.get()) loss->gameObject()->SetActive(false);
    CallGameHistory();
    CallDepositHistory();
}

void HistoryController::CallGameHistory() { Load(List::Games); }
void HistoryController::CallDepositHistory() { Load(List::Deposits); }
void HistoryController::CallWithdrawHistorY() { Load(List::Withdrawals); }

void HistoryController::ShowWins() {
    currentFilter = "win";
    CallGameHistory();
}

void HistoryController::ShowLosses() {
    currentFilter = "loss";
    CallGameHistory();
}

void HistoryController::ClosePopup() {
    if (gameHistoryPopup) gameHistoryPopup->SetActive(false);
}

// `index` is the position FillRow bound to the row's button and must lie within the current
// gameHistoryData. The player id shown comes from the preferences, not from the record.
void HistoryController::OpenGameDetails(std::size_t index) {
    const json::Value& record = gameHistoryData[index];
    SetText(popupDate, record["playtime"].AsString());
    SetText(popupUserID, record["playername"].AsString());
    SetText(popupPlayerID, Prefs::GetString("PID", ""));
    SetText(popupGameID, record["id"].AsString());
    SetText(popupEntryAmount, record["bid_amount"].AsString());
    SetText(popupWinningAmount, record["Win_amount"].AsString());
    if (gameHistoryPopup) {
        // Made the last sibling so that it is drawn over the others.
        gameHistoryPopup->transform()->SetAsLastSibling();
        gameHistoryPopup->SetActive(true);
    }
}

// The enum value is the slot in running_, so List has to count from 0 and have no more values than
// the array has entries.
void HistoryController::Load(List list) {
    auto& running = running_[static_cast<int>(list)];
    if (running.IsRunning()) StopCoroutine(running);
    running = StartCoroutine(Fetch(list));
}

// Leaves at the first check that fails: request, JSON, session, then holder and template. The
// holder is emptied before the request goes out, so a failed load does not leave old rows looking
// current.
engine::Routine HistoryController::Fetch(List list) {
    const char* called = list == List::Games      ? "GameHistory Called"
                         : list == List::Deposits ? "DepositHistory Called"
                                                  : "Withdraw History Called";
    const std::string_view path = list == List::Games      ? GameHistoryPath
                                  : list == List::Deposits ? DepositHistoryPath
                                                           : WithdrawHistoryPath;
    const engine::Ref<GameObject>& holder = list == List::Games      ? gamehistorylistitemHolder
                                            : list == List::Deposits ? tanshistorylistitemHolder
                                                                     : withdrawhistorylistitemHolder;
    engine::Log(called);
    ClearChildren(holder.get());

    http::Operation request = http::Send(HistoryRequest(path));
    http::Response reply = co_await request;
    if (!api::Succeeded(reply)) {
        engine::LogError(std::string(path) + " failed: " + ErrorText(reply));
        co_return;
    }
    auto parsed = json::Parse(reply.body);
    if (!parsed.ok) {
        engine::LogError(std::string(path) + " unreadable: " + parsed.error);
        co_return;
    }
    const json::Value& root = parsed.value;
    if (api::StatusSaysFalse(root)) {
        engine::LogError("❌ Invalid session → logging out");
        // The preferences go before the scene change, so "Authentication" starts without the old
        // "JWT" and "PID".
        Prefs::DeleteAll();
        engine::SceneManager::LoadScene("Authentication");
        co_return;
    }
    const json::Value& records = root["gamedata"];
    // Game records must stay readable after this coroutine and its `parsed` are gone, since a
    // detail button looks them up on click. The other two lists are read only while their rows are
    // filled.
    if (list == List::Games) gameHistoryData = records;
    const RowTemplate& make = list == List::Games      ? gamehistoryprefab
                              : list == List::Deposits ? trasactionhistoryprefab
                                                       : withdrawhistoryprefab;
    // Fetched from the reference again after the wait, because the holder may have gone while the
    // request was running.
    GameObject* container = holder.get();
    if (!container || !make) co_return;
    const auto& rows = list == List::Games ? gameHistoryData.items() : records.items();
    for (std::size_t i = 0; i < rows.size(); ++i) FillRow(list, make(container), rows[i], i);
}

// ghitem, thitem and whitem are overwritten by each row of their list, so after a load they refer
// to the last row built.
void HistoryController::FillRow(List list, GameObject* row, const json::Value& record, std::size_t index) {
    if (!row) return;
    switch (list) {
        case List::Games: {
            ghitem = engine::Ref<GameObject>(row);
            SetChildText(row, 0, record["playtime"].AsString());
            SetChildText(row, 1, record["bid_amount"].AsString());
            GameObject* more = row->FindChild("viewmore");
            auto* button = more ? more->GetComponentInChildren<engine::Button>(true) : nullptr;
            if (button) {
                // The listener keeps a Ref and the index instead of a plain pointer and the
                // record, so a click that comes after the controller is gone does nothing.
                engine::Ref<HistoryController> self(this);
                button->onClick.AddListener([self, index] {
                    if (self) self->OpenGameDetails(index);
                });
            }
            break;
        }
        case List::Deposits:
            thitem = engine::Ref<GameObject>(row);
            SetChildText(row, 1, "Order ID:" + record["order_id"].AsString());
            SetChildText(row, 2, record["status"].AsString());
            SetChildText(row, 3, record["amount"].AsString());
            break;
        case List::Withdrawals: {
            whitem = engine::Ref<GameObject>(row);
            const StatusWord status = WithdrawStatus(record["status"]);
            // Word and colour belong to the same text, hence the direct use of ChildText here.
            if (auto* word = ChildText(row, 1)) {
                word->SetText(status.word);
                word->color = status.colour;
            }
            SetChildText(row, 2, record["amount"].AsString());
            SetChildText(row, 3,
                         "Date: " + record["created_at"].AsString() + "\nBank Name: " + record["bank_name"].AsString() +
                             "\n Ac: " + record["account_number"].AsString() +
                             "\n IFSC: " + record["ifsc_code"].AsString());
            break;
        }
    }
}

// ---- the older payment history ----

namespace ui {

// Goes by the exact wording of "notice". The heading is written before the first entry of a list,
// and later entries are set off by a newline.
std::optional<std::string> History::Describe(const json::Value& reply) {
    const std::string& notice = reply["notice"].AsString();
    if (notice == "No Any History Found") return "No Transactions Yet !";
    if (notice != "Player Withdraw & Transaction History") return std::nullopt;
    std::string text;
    bool first = true;
    for (const json::Value& w : reply["withdrawhistory"].items()) {
        text += first ? "Withdrawal History \n\n" : "\n";
        first = false;
        // Compared as text, unlike in WithdrawStatus: "2" is the rejected state here, and an
        // unknown or missing code leaves the status blank.
        const std::string& code = w["status"].AsString();
        const char* word = code == "1"   ? " Successfull ! "
                           : code == "0" ? " Pending ! "
                           : code == "2" ? " Rejected ! "
                                         : "";
        text += "Amount : " + w["amount"].AsString() + "\nPayment Method : " + w["payment_method"].AsString() +
                "\nPayment ID : " + w["account_number"].AsString() + "\nStatus : " + word;
    }
    // Reset so that the transactions get their own heading.
    first = true;
    for (const json::Value& t : reply["transactionhistory"].items()) {
        text += first ? "\n\nTransaction History \n\n" : "\n";
        first = false;
        text += "Amount : " + t["amount"].AsString() + "\nTransaction ID : " + t["txn_id"].AsString() +
                "\nStatus : " + t["status"].AsString() + "\nTransaction Date : " + t["created_at"].AsString();
    }
    // Both lists must be empty for this message. With one withdrawal and no transactions, the text
    // holds the withdrawal part alone.
    if (reply["withdrawhistory"].size() == 0 && reply["transactionhistory"].size() == 0) return " No Transaction Yet !";
    return text;
}

void History::OnEnable() { ShowHistory(); }

// The running fetch is stopped first; otherwise an older reply arriving late could overwrite the
// newer text.
void History::ShowHistory() {
    if (running_.IsRunning()) StopCoroutine(running_);
    running_ = StartCoroutine(Fetch());
}

engine::Routine History::Fetch() {
    // Emptied before the request, so a failure or an unknown notice leaves a blank text instead of
    // the previous one.
    SetText(historyText, "");
    http::Operation request =
        http::Send(http::Request::PostForm(api::Url(PaymentHistoryPath), {{"playerid", Prefs::GetString("PID", "")}}));
    http::Response reply = co_await request;
    if (!api::Succeeded(reply)) {
        engine::LogError(std::string(PaymentHistoryPath) + " failed: " + ErrorText(reply));
        co_return;
    }
    auto parsed = json::Parse(reply.body);
    if (!parsed.ok) {
        engine::LogError(std::string(PaymentHistoryPath) + " unreadable: " + parsed.error);
        co_return;
    }
    if (auto text = Describe(parsed.value)) SetText(historyText, std::move(*text));
}

}  // namespace ui

}  // namespace orvistar
