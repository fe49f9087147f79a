/*
 * Small handlers for the older screens. The dialogs hand their own object to GameManager in Start,
 * so other code can reach them only after that has run. The coin-pack button keeps its amount from
 * SetBuyData until buyItem passes it to the page view.
 */
#include "app/lobby/older_dialogs.h"

#include "app/ludo/game_manager.h"
#include "app/wallet/web_view.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

void DialogCtrl::Start() { GameManager::Instance().dialogNew = engine::Ref<engine::GameObject>(gameObject()); }

void DialogFailedToFindPlayers::Start() {
    GameManager::Instance().dialogFailed = engine::Ref<engine::GameObject>(gameObject());
}

void DialogNoPlayersCtrl::Start() {
    GameManager::Instance().dialogNoPlayers = engine::Ref<engine::GameObject>(gameObject());
}

void EasyPlayLogin::Start() {
    if (easyLoginInformationText) easyLoginInformationText->SetActive(false);
    GameManager::Instance().easyLogin = engine::Ref<engine::GameObject>(gameObject());
}

// Acts on easyLoginDialog, which is a different GameManager entry from the easyLogin that Start
// sets.
void EasyPlayLogin::easyPlayLoginDialogClose() {
    if (auto* dialog = GameManager::Instance().easyLoginDialog.get()) dialog->SetActive(false);
}

void BuyItemControl::SetBuyData(const std::string& amount) {
    amt = amount;
    if (CoinCount) CoinCount->SetText(amount);
    if (AmountShow) AmountShow->SetText(" ₹ " + amount);
}

bool BuyItemControl::buyItem() {
    // Looked up at each tap, never kept: the screen makes a new page view
    // for each payment.
    auto* view = engine::FindObjectOfType<WebView>(true);
    if (!view) {
        engine::LogWarning("[BUY] No pay-now view in the scene; the coin pack is not opened.");
        return false;
    }
    view->OnOpenWebView(amt);
    return true;
}

// This also removes the stored player id and session token that the tournament requests read.
void ClearPlayerPrefs::clear() {
    engine::Prefs::DeleteAll();
    engine::Prefs::Save();
}

}  // namespace orvistar
