#pragma once
// The history screen: the player's games, deposits and withdrawals, each
// list filled from its own back-end request ("playerid" form, bearer, 10 s),
// and the detail popup of a game row. A reply whose "status" is false ends
// the session (every preference deleted, scene "Authentication"); a failed
// request is logged and leaves its list empty.
//
// Rows come from templates (builders) of the scene. Row children by
// position: game row 0 play time, 1 entry amount, and a child "viewmore"
// holding the detail button; deposit row 1 order id, 2 status, 3 amount;
// withdrawal row 1 status word, 2 amount, 3 details.
//
// One load per list runs at a time: a reload stops the running one, so a
// list is never filled twice. Loads belong to the controller and end with
// it. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/http/http.h"
#include "engine/json/json.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace orvistar {

class HistoryController : public engine::Component {
public:
    static constexpr std::string_view GameHistoryPath = "api/player/gamehistory";
    static constexpr std::string_view DepositHistoryPath = "api/player/trxhistory";
    static constexpr std::string_view WithdrawHistoryPath = "api/player/wthhistory";
    static constexpr int RequestTimeoutSeconds = 10;

    using RowTemplate = std::function<engine::GameObject*(engine::GameObject* holder)>;

    std::string currentFilter = "win";
    engine::json::Value gameHistoryData;
    engine::Ref<engine::GameObject> ghitem, thitem, whitem;

    RowTemplate gamehistoryprefab, trasactionhistoryprefab, withdrawhistoryprefab;
    engine::Ref<engine::GameObject> gamehistorylistitemHolder, tanshistorylistitemHolder, withdrawhistorylistitemHolder;
    engine::Ref<engine::GameObject> gameHistoryPopup;
    engine::Ref<engine::Text> popupDate, popupUserID, popupPlayerID, popupGameID, popupEntryAmount, popupWinningAmount;
    engine::Ref<engine::Button> winBtn, lossBtn;

    void Start() override;

    void CallGameHistory();
    void CallDepositHistory();
    void CallWithdrawHistorY();
    void ShowWins();
    void ShowLosses();
    void ClosePopup();
    // Fills the popup with the game record at `index` of gameHistoryData.
    void OpenGameDetails(std::size_t index);

    // The withdrawal status word and its colour: 0 "Processing", 1
    // "Success", anything else "Rejected".
    struct StatusWord {
        const char* word;
        engine::Color colour;
    };
    static StatusWord WithdrawStatus(const engine::json::Value& status);

    // The form post of one list: "playerid", the bearer (sent also when
    // empty), 10 s.
    static engine::http::Request HistoryRequest(std::string_view path);

private:
    enum class List { Games, Deposits, Withdrawals };
    void Load(List list);
    engine::Routine Fetch(List list);
    void FillRow(List list, engine::GameObject* row, const engine::json::Value& record, std::size_t index);

    engine::Coroutine running_[3];
};

namespace ui {

// The older payment history: one text holding the withdrawals and the
// payment transactions of "api/payment/history", reloaded each time the
// component is enabled and on ShowHistory.
class History : public engine::Component {
public:
    static constexpr std::string_view PaymentHistoryPath = "api/payment/history";

    engine::Ref<engine::Text> historyText;

    void OnEnable() override;
    void ShowHistory();

    // The text of one reply; nullopt when the reply's notice is neither of
    // the two the back-end sends (the text is left as it is).
    static std::optional<std::string> Describe(const engine::json::Value& reply);

private:
    engine::Routine Fetch();
    engine::Coroutine running_;
};

}  // namespace ui

}  // namespace orvistar
