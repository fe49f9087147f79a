/*
 * Exercises the board controller's answers to the server: lighting the pawns it names, moving a
 * lone one without a tap, following turn changes and switching the seats' dice on and off. The
 * fixture supplies a board with seats named id0, id1 and so on, and an adapter that records each
 * requested move. Most checks compare three things: which pawns are lit, which moves reached the
 * adapter, and what was logged.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_dice_controller.h"
#include "engine/ui/selectable.h"
#include "tests/app/ludo/board_fixture.h"

namespace orvistar::testing {
namespace {

using engine::LogCapture;
using engine::LogLevel;

class LudoGameControllerTest : public BoardFixture {
protected:
    // Collects the lit pawns of a seat in rising index order, so the result can be compared with a
    // literal list without sorting.
    std::vector<int> Highlighted(int seat) {
        std::vector<int> out;
        for (int i = 0; i < 4; ++i)
            if (Pawn(seat, i)->highlight->activeSelf()) out.push_back(i);
        return out;
    }
};

TEST_F(LudoGameControllerTest, RegistersAsTheRunningGameAndStartsWithStepsFive) {
    // The controller has put itself into the manager, which is how other code reaches the running
    // board.
    EXPECT_EQ(GameManager::Instance().miniGame.get(), board.controller);
    EXPECT_EQ(board.controller->steps, 5);
    // Here -1 means that no turn has been seen yet, so a first turn for seat 0 still counts as a
    // change.
    EXPECT_EQ(board.controller->trackedTurnPlayerIndex, -1);
}

struct HighlightCase {
    std::string name;
    int seat;
    bool list;  // a list was sent at all
    // Pawn indices as the server names them; they may repeat or lie outside 0 to 3.
    std::vector<int> ids;
    std::vector<int> lit;
    // Moves the adapter must receive without a tap.
    std::vector<int> autoMoves;
    std::string log;
};

TEST_F(LudoGameControllerTest, HighlightsTheServersMovablePawnsAndMovesALoneOneAtOnce) {
    // The automatic move depends on the number of accepted ids, not of lit pawns: {1, 1} lights
    // one pawn but counts as 2 and waits. Ids outside 0 to 3 are not counted, so {-1, 4, 9} logs
    // 0. In the skip messages ids is the list length, with -1 when no list was sent.
    const std::vector<HighlightCase> cases = {
        {"two movable", 0, true, {1, 3}, {1, 3}, {}, "[COLYSEUS] highlighted 2 pawn(s) for id0 dice=6"},
        {"one movable moves by itself", 0, true, {2}, {2}, {2}, "[COLYSEUS] highlighted 1 pawn(s) for id0 dice=6"},
        {"one pawn named twice", 0, true, {1, 1}, {1}, {}, "[COLYSEUS] highlighted 2 pawn(s) for id0 dice=6"},
        {"out of range skipped quietly",
         0,
         true,
         {-1, 4, 9},
         {},
         {},
         "[COLYSEUS] highlighted 0 pawn(s) for id0 dice=6"},
        {"empty list", 0, true, {}, {}, {}, "[COLYSEUS] highlighted 0 pawn(s) for id0 dice=6"},
        {"no list", 0, false, {}, {}, {}, "[COLYSEUS] highlight skipped: player=id0 isBot=False pawns=True ids=-1"},
        {"seat outside the roster",
         7,
         true,
         {0},
         {},
         {},
         "[COLYSEUS] highlight skipped: player=null isBot=False pawns=False ids=1"},
        {"negative seat",
         -1,
         true,
         {0},
         {},
         {},
         "[COLYSEUS] highlight skipped: player=null isBot=False pawns=False ids=1"},
    };
    // All rows run on the same board, so each call also has to remove what the row before it left
    // lit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adapter.moves.clear();
        LogCapture log;
        if (c.list)
            board.controller->HighlightServerMovablePawnsFor(c.seat, 6, c.ids);
        else
            board.controller->HighlightServerMovablePawnsFor(c.seat, 6, nullptr);
        // The dice value is taken over even when the highlight itself is skipped.
        EXPECT_EQ(board.controller->steps, 6);
        // The other rows use seats 7 and -1, which have no pawns to look at.
        if (c.seat == 0) {
            EXPECT_EQ(Highlighted(0), c.lit);
        }
        EXPECT_EQ(adapter.moves, c.autoMoves);
        EXPECT_TRUE(log.Contains(c.log)) << c.log;
        // Only lit pawns may be tapped. This also runs for the rows with a bad seat, where none of
        // seat 0's pawns may accept a tap.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Pawn(0, i)->GetComponent<engine::Button>()->interactable(),
                      std::find(c.lit.begin(), c.lit.end(), i) != c.lit.end());
    }
}

TEST_F(LudoGameControllerTest, BotSeatIsNeverHighlighted) {
    GameManager::Instance().playerObjects[1]->isBot = true;
    LogCapture log;
    // A single id would normally move at once, so this also shows that a bot seat gets no
    // automatic move.
    board.controller->HighlightServerMovablePawnsFor(1, 3, std::vector<int>{0});
    EXPECT_TRUE(Highlighted(1).empty());
    EXPECT_TRUE(adapter.moves.empty());
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning, "[COLYSEUS] highlight skipped: player=id1 isBot=True pawns=True ids=1"));
}

TEST_F(LudoGameControllerTest, ANewHighlightClearsTheLastOne) {
    // Two ids in each call keep the automatic move out of this test.
    board.controller->HighlightServerMovablePawnsFor(0, 6, std::vector<int>{0, 1});
    board.controller->HighlightServerMovablePawnsFor(0, 6, std::vector<int>{2, 3});
    EXPECT_EQ(Highlighted(0), (std::vector<int>{2, 3}));
    board.controller->Unhighlight();
    EXPECT_TRUE(Highlighted(0).empty());
    EXPECT_EQ(board.controller->botPawns.size(), 2u);  // the last set stays known
}

TEST_F(LudoGameControllerTest, AnOfferRepeatedFromInsideTheAutomaticMoveWaitsForATap) {
    int depth = 0;
    // Runs inside the automatic move and offers the same lone pawn again. Without a guard the two
    // calls would start each other without end.
    adapter.onMove = [&](int) {
        ++depth;
        // A move request that fails at once offers the choice again.
        board.controller->HighlightServerMovablePawnsFor(0, 6, std::vector<int>{1});
    };
    LogCapture log;
    board.controller->HighlightServerMovablePawnsFor(0, 6, std::vector<int>{1});
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(adapter.moves, std::vector<int>{1});
    // The pawn stays lit after the refused second move, so the player can still tap it.
    EXPECT_EQ(Highlighted(0), std::vector<int>{1});
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "automatic move already in progress"));

    // Later offers move by themselves again.
    adapter.onMove = nullptr;
    // The guard is released once the outer call returns. The recorded moves are not cleared in
    // between, hence 1 followed by 3.
    board.controller->HighlightServerMovablePawnsFor(0, 6, std::vector<int>{3});
    EXPECT_EQ(adapter.moves, (std::vector<int>{1, 3}));
}

TEST_F(LudoGameControllerTest, HighlightForTheCurrentSeatNeedsTheMatchController) {
    LogCapture log;
    // This form takes no seat and has to find the current one itself. When it finds none it skips,
    // and does not fall back to seat 0.
    board.controller->HighlightServerMovablePawns(4, std::vector<int>{0, 2});
    EXPECT_TRUE(log.Contains("highlight skipped: player=null"));
    EXPECT_TRUE(Highlighted(0).empty());
}

TEST_F(LudoGameControllerTest, TurnChangesAreLoggedOnce) {
    LogCapture log;
    board.controller->NotifyTurnChanged(2);
    board.controller->NotifyTurnChanged(2);
    board.controller->NotifyTurnChanged(0);
    int lines = 0;
    // Counts the lines, since Contains could not tell one message from two. Three calls with one
    // repeat must give 2.
    for (auto& e : log.entries()) lines += e.text.find("[TURN GUARD]") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 2);
    EXPECT_TRUE(log.Contains("[TURN GUARD] Turn changed from -1 to 2"));
    EXPECT_TRUE(log.Contains("[TURN GUARD] Turn changed from 2 to 0"));
    EXPECT_EQ(board.controller->trackedTurnPlayerIndex, 0);
}

TEST_F(LudoGameControllerTest, TurnsArmOnlyTheCurrentSeatsDiceAndDisarmAll) {
    std::vector<GameDiceController*> dice;
    for (int q = 0; q < 4; ++q) {
        // Every seat's dice is entered both on the board and in the player record, so the two
        // agree on which dice belongs to whom.
        dice.push_back(BuildDice(panels[q]->gameObject(), "Dice" + std::to_string(q), board.gameSpecific));
        AttachSeatDice(board, q, dice[q]->gameObject());
        GameManager::Instance().playerObjects[q]->dice = dice[q]->gameObject();
    }
    h.Step();
    auto& gm = GameManager::Instance();
    // Decides whose dice setMyTurn switches on; the other three must stay off.
    gm.currentPlayer = gm.playerObjects[0];
    board.controller->setMyTurn();
    EXPECT_TRUE(dice[0]->InputEnabled());
    for (int q = 1; q < 4; ++q) EXPECT_FALSE(dice[q]->InputEnabled());

    // Lights two pawns first, so that the clearing done by setOpponentTurn can be seen.
    board.controller->HighlightServerMovablePawnsFor(0, 6, std::vector<int>{0, 1});
    // A gap in the middle of the list must be reported without stopping the loop, so that seat 3
    // after it is still switched off.
    board.controller->dice[2] = nullptr;
    LogCapture log;
    board.controller->setOpponentTurn();
    for (auto* d : dice) EXPECT_FALSE(d->InputEnabled());
    EXPECT_TRUE(Highlighted(0).empty());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\xE2\x9A\xA0 Dice object missing at index: 2"));

    // Now the entry exists but has no dice controller, which is a separate case with its own
    // message.
    board.controller->dice[2] = engine::CreateUiObject("Plain", canvas);
    log.Clear();
    board.controller->setOpponentTurn();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\xE2\x9A\xA0 GameDiceController missing on dice: Plain"));
}

TEST_F(LudoGameControllerTest, CheckShotReportsInsteadOfThrowing) {
    LogCapture log;
    // The call is answered with a logged error, so a caller going through the game interface is
    // not interrupted by an exception.
    EXPECT_NO_THROW(board.controller->CheckShot());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "CheckShot is not supported"));
    EXPECT_NO_THROW(board.controller->BotTurn(true));
}

}  // namespace
}  // namespace orvistar::testing
