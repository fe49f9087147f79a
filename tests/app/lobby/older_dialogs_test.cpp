// The older dialogs: their registrations in GameManager, the coin-pack
// button and the preference reset.
#include "app/lobby/older_dialogs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_manager.h"
#include "app/uikit/builder_kit.h"
#include "app/wallet/web_view.h"
#include "engine/prefs/prefs.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;

TEST(OlderDialogs, EachDialogRegistersItselfWhenItStarts) {
    testsupport::Harness h;
    GameObject *dialog = nullptr, *failed = nullptr, *none = nullptr, *easy = nullptr, *info = nullptr;
    h.On([&] {
        dialog = GameObject::Create("Dialog");
        dialog->AddComponent<DialogCtrl>();
        failed = GameObject::Create("Failed");
        failed->AddComponent<DialogFailedToFindPlayers>();
        none = GameObject::Create("NoPlayers");
        none->AddComponent<DialogNoPlayersCtrl>();
        easy = GameObject::Create("EasyLogin");
        info = GameObject::Create("Info");
        // The info object is created first and assigned in the same callback that adds the
        // component, so the reference is in place when the component starts and hides it.
        easy->AddComponent<EasyPlayLogin>()->easyLoginInformationText = engine::Ref<GameObject>(info);
    });
    // Registration happens when the components start, not when they are added, so frames must pass
    // before GameManager is read.
    h.Frames(2);
    auto& gm = GameManager::Instance();
    EXPECT_EQ(gm.dialogNew.get(), dialog);
    EXPECT_EQ(gm.dialogFailed.get(), failed);
    EXPECT_EQ(gm.dialogNoPlayers.get(), none);
    EXPECT_EQ(gm.easyLogin.get(), easy);
    EXPECT_FALSE(info->activeSelf());
    h.On([&] {
        auto* loginDialog = GameObject::Create("EasyLoginDialog");
        // Closing acts on the dialog held in GameManager, not on the object that carries the
        // component, so a separate object is registered here to be hidden.
        gm.easyLoginDialog = engine::Ref<GameObject>(loginDialog);
        easy->GetComponent<EasyPlayLogin>()->easyPlayLoginDialogClose();
        EXPECT_FALSE(loginDialog->activeSelf());
    });
}

TEST(OlderDialogs, ACoinPackOpensThePayNowScreenForItsAmountWhileOneExists) {
    testsupport::Harness h;
    h.On([] {
        auto page = kit::MakePortraitPage();
        auto* pack = kit::Box("Pack", page.page, 0, 0, 300, 200)->AddComponent<BuyItemControl>();
        // The two labels are wired by hand, as the pack is made without a builder. SetBuyData
        // writes to both: "50" as it stands into the count, and " ₹ 50" with its leading space
        // into the amount.
        pack->CoinCount = engine::Ref<engine::Text>(kit::Label(kit::Box("Count", page.page, 0, 0, 10, 10), "", 20));
        pack->AmountShow = engine::Ref<engine::Text>(kit::Label(kit::Box("Amount", page.page, 0, 0, 10, 10), "", 20));
        pack->SetBuyData("50");
        EXPECT_EQ(pack->CoinCount->text(), "50");
        EXPECT_EQ(pack->AmountShow->text(), " ₹ 50");
        EXPECT_FALSE(pack->buyItem()) << "no pay-now screen in the scene";
        auto* viewObject = GameObject::Create("PayNow");
        auto* view = viewObject->AddComponent<WebView>();
        // buyItem returns whether it found a WebView. The view was added a moment ago with no
        // frame in between, so the search has to happen at the call itself; the pack then hands
        // over its amount as text.
        EXPECT_TRUE(pack->buyItem());
        EXPECT_EQ(view->amt, "50");
        // Destroys at once because the next call runs in the same callback, with no frame in which
        // a delayed removal could take effect.
        engine::DestroyImmediate(viewObject);
        EXPECT_FALSE(pack->buyItem()) << "a screen that is gone is never used";
    });
}

// PID serves as the sample key: it is written first, so its absence afterwards is the work of
// clear() and not of an empty store.
TEST(OlderDialogs, ClearDeletesEveryPreference) {
    testsupport::Harness h;
    h.On([] {
        engine::Prefs::SetString("PID", "1001");
        GameObject::Create("Clear")->AddComponent<ClearPlayerPrefs>()->clear();
        EXPECT_FALSE(engine::Prefs::HasKey("PID"));
    });
}

}  // namespace
}  // namespace orvistar
