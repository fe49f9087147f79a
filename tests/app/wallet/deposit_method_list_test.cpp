// The method card: its heights, its rows and their marks, and the fee
// information panel that hides it and Pay.
#include <string>

#include <gtest/gtest.h>

#include "engine/ui/selectable.h"
#include "tests/app/wallet/deposit_fixture.h"

namespace orvistar::testing_deposit {
namespace {

using engine::GameObject;
using MethodList = DepositFixture;

TEST(MethodListHeights, RowsFitTheCardUpToItsLimit) {
    struct Case {
        int rows;
        float max;
        float scroll, card;
    } cases[] = {{0, 900, 120, 242}, {1, 900, 120, 242}, {5, 900, 544, 666}, {10, 900, 778, 900}, {3, 280, 160, 280}};
    for (const auto& c : cases) {
        const auto h = VantrixDepositManager::FitHeights(c.rows, 96, 16, c.max);
        EXPECT_FLOAT_EQ(h.scroll, c.scroll) << c.rows;
        EXPECT_FLOAT_EQ(h.card, c.card) << c.rows;
    }
    testsupport::Harness app;
    EXPECT_EQ(VantrixDepositManager::GetRoundedRectSprite(50), VantrixDepositManager::GetRoundedRectSprite(30));
    EXPECT_EQ(VantrixDepositManager::GetRoundedRectSprite(1), VantrixDepositManager::GetRoundedRectSprite(2));
    EXPECT_NE(VantrixDepositManager::GetRoundedRectSprite(12), VantrixDepositManager::GetRoundedRectSprite(14));
}

TEST_F(MethodList, TheCardTakesTheDropdownsPlaceAndMarksTheSelectedRow) {
    Open("BD", Options(R"("bkash_b","nagad_b","upay","zeta","tap_p2p")"));
    auto* card = m->paymentListCardRoot.get();
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(m->paymentMethodDropdown->gameObject()->activeSelf());
    // The card follows the slot in the form, bounded by the error line below it.
    EXPECT_EQ(card->parent()->name(), "Form");
    EXPECT_FLOAT_EQ(m->maxPaymentListHeight, 854);
    EXPECT_FLOAT_EQ(engine::GetRectTransform(card)->sizeDelta().y, 666);
    ASSERT_NE(card->FindChild("Inner/Title"), nullptr);
    EXPECT_EQ(card->FindChild("Inner/Title")->GetComponent<engine::Text>()->text(), "Choose a payment option");
    ASSERT_EQ(m->paymentMethodRows.size(), 5u);

    // A click on a row selects it; case does not matter for the mark.
    auto* row = m->paymentMethodRows[1].get();
    EXPECT_EQ(row->name(), "Method_nagad_b");
    row->GetComponent<engine::Button>()->onClick.Invoke();
    EXPECT_EQ(m->selectedPaymentSystem, "nagad_b");
    m->SelectPaymentMethod("NAGAD_B");
    for (const auto& r : m->paymentMethodRows) {
        const bool marked = r->FindChild("Selected")->activeSelf();
        EXPECT_EQ(marked, r->name() == "Method_nagad_b") << r->name();
        EXPECT_EQ(r->GetComponent<engine::Image>()->color == m->listRowSelectedColor, marked) << r->name();
    }

    // While the methods load, one status row that is never marked.
    h.http().Route("GET", "/api/payment-options", Reply::Ok(Options(R"("bkash_b")")).After(1));
    m->availablePaymentMethods.clear();
    m->LoadPaymentOptions();
    h.Step();
    ASSERT_EQ(m->paymentMethodRows.size(), 1u);
    EXPECT_EQ(m->paymentMethodRows[0]->name(), "Method_status");
    EXPECT_FALSE(m->paymentMethodRows[0]->GetComponent<engine::Button>()->interactable());
    EXPECT_FLOAT_EQ(engine::GetRectTransform(card)->sizeDelta().y, 242);
    h.RunFor(1.5);
    EXPECT_EQ(m->selectedPaymentSystem, "bkash_b");
    EXPECT_TRUE(m->paymentMethodRows[0]->FindChild("Selected")->activeSelf());
}

TEST_F(MethodList, AFeeInformationPanelHidesTheCardAndPay) {
    auto* info = engine::CreateUiObject("Fee Info Panel");
    info->SetActive(false);
    Open("IN", Options(R"("imps","upi_p2p")"));
    auto* pay = GameObject::FindIncludingInactive("PayButton");
    ASSERT_NE(pay, nullptr);
    info->SetActive(true);
    h.RunFor(0.5);
    EXPECT_FALSE(m->paymentListCardRoot->activeSelf());
    EXPECT_FALSE(pay->activeSelf());
    info->SetActive(false);
    h.RunFor(0.5);
    EXPECT_TRUE(m->paymentListCardRoot->activeSelf());
    EXPECT_TRUE(pay->activeSelf());

    // Pay hidden before the panel opened stays hidden after it closes.
    pay->SetActive(false);
    info->SetActive(true);
    h.RunFor(0.5);
    info->SetActive(false);
    h.RunFor(0.5);
    EXPECT_FALSE(pay->activeSelf());
}

}  // namespace
}  // namespace orvistar::testing_deposit
