// The rules' memory (the queen's state, each seat's pocketed coins) reaches
// the other device, so a master change keeps it.
#include <gtest/gtest.h>

#include "app/carrom/board_pieces.h"
#include "tests/app/carrom/match_fixture.h"

namespace carromtest {
namespace {

TEST(CarromBoardState, AMasterChangeKeepsTheQueensCoverAndThePocketLists) {
    CarromMatch m;
    m.d.On(0, [&] {
        auto& b = orvistar::BoardScript::S();
        auto& coins = m.scene[0].board.coins;
        coins[0]->GetComponent<orvistar::Coin>()->DeactivateCoin();  // the queen, pocketed
        coins[1]->GetComponent<orvistar::Coin>()->DeactivateCoin();  // a white coin of seat one
        b.queenNeedsCover = true;
        b.queenOwnerActor = 1;
        b.queenObject = coins[0]->gameObject();
        b.playerPocketedCoins = {coins[1]->gameObject()};
        GameManagerZudezev::Instance()->AutoPassTurn();  // the turn passes with the cover still owed
    });
    m.Frames(4);
    auto& other = m.Board(1);
    EXPECT_TRUE(other.queenNeedsCover);
    EXPECT_EQ(other.queenOwnerActor, 1);
    EXPECT_EQ(other.queenObject.get(), m.scene[1].board.coins[0]->gameObject());
    ASSERT_EQ(other.playerPocketedCoins.size(), 1u);
    EXPECT_EQ(other.playerPocketedCoins[0].get(), m.scene[1].board.coins[1]->gameObject());
    // The master leaves; the new master can still put the queen back.
    m.d.On(0, [] { GameManagerZudezev::Instance()->QuitGame(); });
    m.Frames(6);
    ASSERT_TRUE(m.d.Relay(1).IsMasterClient());
    m.d.On(1, [] { GameManagerZudezev::Instance()->ReturnQueen(); });
    m.Frames(2);
    EXPECT_TRUE(m.d.On(1, [&] { return m.scene[1].board.coins[0]->gameObject()->activeSelf(); }));
    // The rack still covers the centre and every spot tested along the y
    // axis: the last spot, (0, 1.2), untested, from which the queen is nudged.
    engine::Vector2 at = m.d.On(1, [&] { return m.scene[1].board.coins[0]->position(); });
    EXPECT_NEAR(at.x, 0, 0.05f);
    EXPECT_NEAR(at.y, 1.2f, 0.2f);
}

}  // namespace
}  // namespace carromtest
