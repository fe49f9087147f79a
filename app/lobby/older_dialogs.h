#pragma once
// The small components of the older screens: the dialogs that register
// themselves in GameManager when they start, the coin-pack button that
// opens the pay-now view for its amount, and the preference reset button.
#include <string>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace orvistar {

// GameManager.dialogNew.
class DialogCtrl : public engine::Component {
public:
    void Start() override;
};

// GameManager.dialogFailed.
class DialogFailedToFindPlayers : public engine::Component {
public:
    void Start() override;
    void ClosePlayerMatch() {}
};

// GameManager.dialogNoPlayers.
class DialogNoPlayersCtrl : public engine::Component {
public:
    void Start() override;
};

// GameManager.easyLogin; hides its information text when it starts.
class EasyPlayLogin : public engine::Component {
public:
    engine::Ref<engine::GameObject> easyLoginInformationText;
    void Start() override;
    // Hides the object registered as GameManager.easyLoginDialog.
    void easyPlayLoginDialogClose();
};

// A coin-pack button: its amount shown on CoinCount and (" ₹ " + amount) on
// AmountShow; a tap opens the scene's pay-now screen for it.
class BuyItemControl : public engine::Component {
public:
    std::string amt;
    engine::Ref<engine::Text> AmountShow, CoinCount;

    void SetBuyData(const std::string& amount);
    // False (logged) when the scene holds no pay-now screen.
    bool buyItem();
};

// Deletes every preference.
class ClearPlayerPrefs : public engine::Component {
public:
    void clear();
};

}  // namespace orvistar
