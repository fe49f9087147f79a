/*
 * Checks the pawn controller on a simulated board: stacking on shared squares, timed walks,
 * captures, instant placement, highlights and taps. Tests place pawns with SnapToPosition, start
 * moves through the board controller's step count and advance the harness clock to look at the
 * state before, during and after a walk. currentPosition is an index along the seat's own path,
 * with -1 for home, while BoardPos is the number of the cell, so PathIndexOn converts between
 * them. A walking pawn already holds its destination index but is on no cell's list until it
 * lands.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/ui/selectable.h"
#include "tests/app/ludo/board_fixture.h"

namespace orvistar::testing {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::Vector2;

// Absolute slack for float positions and scales, since offsets such as 20/3 have no exact float
// form. It stays far below 0.05, the difference in scale between two neighbouring stack sizes.
constexpr float kTol = 1e-3f;

class PawnTest : public BoardFixture {
protected:
    // Puts a pawn of `seat` on track cell `number` at once.
    void PlaceOn(int seat, int i, int number) { Pawn(seat, i)->SnapToPosition(PathIndexOn(seat, number)); }

    // Runs until the pawn's walk has ended; the seconds it took.
    double WalkSeconds(LudoPawnController* pawn) {
        const double start = h.clock().Now();
        // The bound of 600 turns a walk that does not end into a failed expectation instead of a
        // hang.
        EXPECT_TRUE(h.RunUntil([&] { return !pawn->IsWalking(); }, 600));
        // Counts from this call on, so a test that has already let part of the walk run must add
        // that time itself.
        return h.clock().Now() - start;
    }

    // Starts a move and returns while the pawn is still walking; callers follow with RunFor or
    // WalkSeconds. The step count has to be on the controller first, because MakeMovePC takes no
    // argument and gets it from there.
    void Walk(LudoPawnController* pawn, int steps) {
        board.controller->steps = steps;
        pawn->MakeMovePC();
    }
};

// ---- stack layout ----

struct StackCase {
    // A repeated seat brings in that seat's next pawn, so {0, 1, 0, 3} uses pawns 0.0, 1.0, 0.1
    // and 3.0.
    std::vector<int> seats;  // seat of each arrival, in arrival order
    // With n pawns the slots lie 20/n apart and are centred on zero: -5 and 5 for two, and -7.5,
    // -2.5, 2.5, 7.5 for four.
    std::vector<float> offsets;  // expected x offset from the cell centre, per arrival
    // Falls by 0.05 for each further pawn, from 1.0 alone to 0.85 for four.
    float scale;
    // An index into seats, not a seat number.
    int topArrival;  // the arrival drawn last (on top)
};

// Seat 0 is the local player here. From left to right stand the other seats' pawns, latest arrival
// first, then seat 0's pawns in arrival order. Arrivals 0, 1, 0, 3 therefore put seat 3 at -7.5,
// seat 1 at -2.5, the first pawn of seat 0 at 2.5 and its second at 7.5, and that last one is
// drawn on top.
TEST_F(PawnTest, StackLayoutPutsTheLocalPlayersPawnsLastAndOnTop) {
    const float third = 20.0f / 3;
    const std::vector<StackCase> cases = {
        {{0}, {0}, 1.0f, 0},
        {{1, 0}, {-5, 5}, 0.95f, 1},
        {{0, 1}, {5, -5}, 0.95f, 0},
        {{1, 2, 0}, {0, -third, third}, 0.9f, 2},
        {{0, 1, 0, 3}, {2.5f, -2.5f, 7.5f, -7.5f}, 0.85f, 2},
    };
    const int cellNumber = 5;  // a plain square
    for (const auto& c : cases) {
        SCOPED_TRACE("arrivals " + std::to_string(c.seats.size()));
        std::vector<int> used(4, 0);
        std::vector<LudoPawnController*> pawns;
        for (int seat : c.seats) {
            auto* pawn = Pawn(seat, used[seat]++);
            // Seats start at different points of the track, so the same square has a different
            // path index for each of them.
            pawn->SnapToPosition(PathIndexOn(seat, cellNumber));
            pawns.push_back(pawn);
        }
        auto* cell = Track(cellNumber);
        ASSERT_EQ(cell->PawnCount(), static_cast<int>(c.seats.size()));
        const Vector2 centre = Anchored(cell);
        // The highest sibling index is drawn on top. Starting at -1, below any real index, lets
        // the first pawn take the lead.
        int topSibling = -1;
        LudoPawnController* top = nullptr;
        for (size_t k = 0; k < pawns.size(); ++k) {
            EXPECT_NEAR(Anchored(pawns[k]).x - centre.x, c.offsets[k], kTol) << "arrival " << k;
            EXPECT_NEAR(Anchored(pawns[k]).y, centre.y, kTol);
            EXPECT_NEAR(pawns[k]->transform()->localScale().x, c.scale, kTol);
            EXPECT_NEAR(pawns[k]->transform()->localScale().y, c.scale, kTol);
            if (pawns[k]->gameObject()->siblingIndex() > topSibling) {
                topSibling = pawns[k]->gameObject()->siblingIndex();
                top = pawns[k];
            }
        }
        EXPECT_EQ(top, pawns[c.topArrival]);
        // Sending the pawns home empties the square for the next case, which stacks on the same
        // cell, and shows that leaving takes a pawn off the list.
        for (auto* pawn : pawns) pawn->SnapToPosition(-1);
        EXPECT_EQ(cell->PawnCount(), 0);
    }
}

TEST_F(PawnTest, StackScaleFollowsTheCallingPawnsRecordedScale) {
    PlaceOn(1, 0, 5);
    auto* caller = Pawn(0, 0);
    // Changing the record of one pawn shows whose scale is used. The pair factor 0.95 times 2
    // gives 1.9 for both pawns, although pawn 1.0's own record was not touched.
    caller->initScale = {2, 2, 1};
    PlaceOn(0, 0, 5);
    EXPECT_NEAR(Pawn(1, 0)->transform()->localScale().x, 1.9f, kTol);
    EXPECT_NEAR(caller->transform()->localScale().x, 1.9f, kTol);
}

TEST_F(PawnTest, PawnLeftAloneOnACellReturnsToTheCentreAtFullScale) {
    PlaceOn(0, 0, 5);
    PlaceOn(0, 1, 5);
    ASSERT_NEAR(Pawn(0, 0)->transform()->localScale().x, 0.95f, kTol);
    // The clock does not advance before the checks below, so the pawn left behind must be laid out
    // again as soon as the other one sets off, not when that one lands.
    Walk(Pawn(0, 1), 2);
    EXPECT_EQ(Track(5)->PawnCount(), 1);
    EXPECT_NEAR(Anchored(Pawn(0, 0)).x, Anchored(Track(5)).x, kTol);
    EXPECT_NEAR(Pawn(0, 0)->transform()->localScale().x, 1.0f, kTol);
}

// ---- walking ----

TEST_F(PawnTest, WalkRegistersOnlyOnTheLastCellAndTakesAStepTimePerCell) {
    auto* pawn = Pawn(0, 0);
    pawn->SnapToPosition(3);
    const int steps = 4;
    Walk(pawn, steps);

    EXPECT_EQ(pawn->currentPosition, 7);  // the destination at once
    // The pawn is enlarged to 1.2 for the walk and must be back at 1.0 once it has landed.
    EXPECT_NEAR(pawn->transform()->localScale().x, 1.2f, kTol);
    // Indices 3 to 7 cover the start, the cells passed and the destination; the pawn must be on
    // none of their lists meanwhile.
    for (int i = 3; i <= 7; ++i) EXPECT_FALSE(pawn->CellAt(i)->Contains(pawn)) << "cell " << i;

    h.RunFor(0.13 * 3);  // three steps in: still walking, still on no cell
    EXPECT_TRUE(pawn->IsWalking());
    for (int i = 3; i <= 7; ++i) EXPECT_FALSE(pawn->CellAt(i)->Contains(pawn));

    // Adding back the 0.39 seconds already run gives the length of the whole walk, which must be
    // at least 4 * 0.13 = 0.52.
    const double rest = WalkSeconds(pawn) + 0.13 * 3;
    EXPECT_GE(rest, 0.13 * steps - 1e-6);
    // The walk is observed frame by frame and can end a little late, so three frames are allowed
    // on top.
    EXPECT_LE(rest, 0.13 * steps + 3 * testsupport::Harness::kFrame);
    EXPECT_TRUE(pawn->CellAt(7)->Contains(pawn));
    for (int i = 3; i < 7; ++i) EXPECT_FALSE(pawn->CellAt(i)->Contains(pawn));
    EXPECT_NEAR(Anchored(pawn).x, Anchored(pawn->CellAt(7)).x, kTol);
    EXPECT_NEAR(Anchored(pawn).y, Anchored(pawn->CellAt(7)).y, kTol);
    EXPECT_NEAR(pawn->transform()->localScale().x, 1.0f, kTol);
    EXPECT_EQ(StepSoundsPlayed(), steps);
    EXPECT_EQ(panels[0]->Score, steps);
    EXPECT_EQ(panels[0]->ScoreText->text(), std::to_string(steps));
    // The score grows by one per cell, but the adapter is told once for the whole walk.
    EXPECT_EQ(adapter.scoreSyncs, 1);
}

TEST_F(PawnTest, EachStepEasesOutExponentially) {
    auto* pawn = Pawn(0, 0);
    pawn->SnapToPosition(3);
    const Vector2 from = Anchored(pawn->CellAt(3));
    const Vector2 to = Anchored(pawn->CellAt(4));
    Walk(pawn, 1);
    h.RunFor(0.13 / 2);
    const float travelled = Vector2::Distance(from, Anchored(pawn)) / Vector2::Distance(from, to);
    // Out-expo reaches 1 - 2^-5 (97 %) half way; a linear move would be near 50 %.
    EXPECT_GT(travelled, 0.9f);
    // Staying below 1 shows that the pawn is still moving and was not simply placed on the next
    // cell.
    EXPECT_LT(travelled, 1.0f);
}

// The first pip moves the pawn from the base to path index 0 in 0.25 seconds, and the other five
// walk on at 0.13 each. A six thus ends on index 5 after 0.25 + 0.65 = 0.90 seconds.
TEST_F(PawnTest, LeavingBaseWithSixEndsFiveCellsPastTheStartCell) {
    auto* pawn = Pawn(0, 0);
    const Vector2 home = Anchored(pawn);
    Walk(pawn, 6);
    // Both flags change before the clock runs, so code that reads them during the move already
    // sees the pawn on the board.
    EXPECT_FALSE(pawn->isInHome);
    EXPECT_TRUE(pawn->isOnBoard);
    const double seconds = WalkSeconds(pawn);
    EXPECT_GE(seconds, 0.25 + 0.13 * 5 - 1e-6);
    EXPECT_LE(seconds, 0.25 + 0.13 * 5 + 4 * testsupport::Harness::kFrame);
    EXPECT_EQ(pawn->currentPosition, 5);
    EXPECT_TRUE(pawn->CellAt(5)->Contains(pawn));
    EXPECT_FALSE(pawn->CellAt(0)->Contains(pawn));
    // Leaving the base earns no point, so six pips score 5 even though the step sound plays six
    // times.
    EXPECT_EQ(panels[0]->Score, 5);
    EXPECT_EQ(StepSoundsPlayed(), 6);  // the move out of the base and five cells

    pawn->ResetToHome();
    EXPECT_EQ(pawn->currentPosition, -1);
    EXPECT_TRUE(pawn->isInHome);
    EXPECT_EQ(Anchored(pawn), home);
}

TEST_F(PawnTest, LeavingBaseWithOneEndsOnTheStartCell) {
    auto* pawn = Pawn(2, 1);
    Walk(pawn, 1);
    const double seconds = WalkSeconds(pawn);
    // The single pip is used up by leaving the base, so no 0.13 second step follows the 0.25
    // seconds.
    EXPECT_LE(seconds, 0.25 + 3 * testsupport::Harness::kFrame);
    EXPECT_EQ(pawn->currentPosition, 0);
    EXPECT_TRUE(pawn->CellAt(0)->Contains(pawn));
    EXPECT_EQ(pawn->BoardPos, 2);  // the start cell of screen position 2
    EXPECT_NEAR(Anchored(pawn).x, Anchored(pawn->CellAt(0)).x, kTol);
    EXPECT_NEAR(Anchored(pawn).y, Anchored(pawn->CellAt(0)).y, kTol);
    EXPECT_EQ(adapter.scoreSyncs, 1);
}

TEST_F(PawnTest, LeavingBaseStillLandsOnTheStartCellAfterTheBoardWasFitted) {
    auto* frame = engine::CreateUiObject("Frame", canvas);
    engine::GetRectTransform(frame)->SetSizeDelta({300, 300});
    board.controller->gameBoardScaler = frame;
    // FitBoard takes its target size from gameBoardScaler, so the frame is assigned first. On a
    // scaled board, world distances and anchored distances differ, and a landing spot worked out
    // in the wrong space would miss the cell here while still passing at full scale.
    board.controller->FitBoard();
    ASSERT_NEAR(board.board->transform()->localScale().x, 0.5f, kTol);

    auto* pawn = Pawn(1, 0);
    // Read after the fit, because this is the spot the pawn must return to on the scaled board.
    const Vector2 home = Anchored(pawn);
    Walk(pawn, 1);
    WalkSeconds(pawn);
    EXPECT_NEAR(Anchored(pawn).x, Anchored(pawn->CellAt(0)).x, kTol);
    EXPECT_NEAR(Anchored(pawn).y, Anchored(pawn->CellAt(0)).y, kTol);
    pawn->SnapToPosition(-1);
    EXPECT_EQ(Anchored(pawn), home);  // back in its own base spot on the fitted board
}

TEST_F(PawnTest, MoveLongerThanTheCellsLeftStopsOnTheFinalCell) {
    auto* pawn = Pawn(0, 0);
    const int last = static_cast<int>(pawn->path.size()) - 1;
    ASSERT_EQ(last, ludoboard::kPathLength - 1);
    // The path has 57 cells, so the last index is 56. Starting on 54 leaves two cells, and a move
    // of 5 is cut to 2 with the error "pos=54 steps=5 max=2".
    pawn->SnapToPosition(last - 2);
    LogCapture log;
    Walk(pawn, 5);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[PAWN] MoveBySteps clamped: pos=" + std::to_string(last - 2) + " steps=5 max=2"));
    WalkSeconds(pawn);
    EXPECT_EQ(pawn->currentPosition, last);
    EXPECT_TRUE(pawn->CellAt(last)->Contains(pawn));
    EXPECT_EQ(Played("PawnHome"), 1);

    // Already home: the clamp error again, no move, still registered.
    log.Clear();
    Walk(pawn, 3);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "steps=3 max=0"));
    EXPECT_FALSE(pawn->IsWalking());
    EXPECT_TRUE(pawn->CellAt(last)->Contains(pawn));
}

TEST_F(PawnTest, MoveByStepsRefusesAPawnOffTheBoard) {
    auto* pawn = Pawn(0, 0);
    LogCapture log;
    pawn->MoveBySteps(3);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[PAWN] MoveBySteps on a pawn that is not on the board (pos=-1)"));
    // Writing the field directly goes round SnapToPosition, which would send such an index home
    // and leave -1. This reaches the second check, for a position beyond the path.
    pawn->currentPosition = 99;
    pawn->MoveBySteps(3);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[PAWN] MoveBySteps: currentPosition 99 outside path (57)"));
    EXPECT_FALSE(pawn->IsWalking());
}

// ---- captures ----

struct CaptureCase {
    std::string name;
    int cell;  // track number
    std::vector<int> standing;  // seats of the pawns already on the cell
    // Runs parallel to standing and needs the same length, since both are read with the same
    // index.
    std::vector<bool> captured;  // per standing pawn
};

// Pawns are counted per seat, not per square. In the last case seat 1 has one pawn there and loses
// it, while seat 3 has two and keeps both, which leaves the mover and two others on the square.
TEST_F(PawnTest, CaptureTakesOnlyALonePawnOfAnotherSeatOffAPlainSquare) {
    const std::vector<CaptureCase> cases = {
        {"lone opponent on a plain square", 30, {1}, {true}},
        {"lone opponent on a safe square", 36, {1}, {false}},
        {"two pawns of one opponent seat", 30, {2, 2}, {false, false}},
        {"own pawn", 30, {0}, {false}},
        {"lone pawn of one seat beside a pair of another", 30, {1, 3, 3}, {true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        audio.Clear();
        std::vector<int> used(4, 0);
        used[0] = 1;  // pawn 0.0 is the mover
        std::vector<LudoPawnController*> standing;
        for (int seat : c.standing) {
            auto* p = Pawn(seat, used[seat]++);
            p->SnapToPosition(PathIndexOn(seat, c.cell));
            standing.push_back(p);
        }
        auto& seat0 = *GameManager::Instance().playerObjects[0];
        // A capture in an earlier case leaves the flag set and the lock hidden, so both are put
        // back before each case.
        seat0.canEnterHome = false;
        board.homeLocks[0]->SetActive(true);
        // A known score makes the loss measurable afterwards.
        for (auto* p : panels) p->Score = 50;

        auto* mover = Pawn(0, 0);
        // Square 30 is index 2 on seat 0's path, so the mover starts on index 0. A square nearer
        // the start would give a negative index and send the pawn home instead.
        mover->SnapToPosition(PathIndexOn(0, c.cell) - 2);
        Walk(mover, 2);
        WalkSeconds(mover);

        bool anyCapture = false;
        int expectedOnCell = 1;
        for (size_t k = 0; k < standing.size(); ++k) {
            SCOPED_TRACE("standing pawn " + std::to_string(k));
            if (c.captured[k]) {
                anyCapture = true;
                EXPECT_TRUE(standing[k]->isInHome);
                EXPECT_EQ(standing[k]->currentPosition, -1);
                EXPECT_FALSE(Track(c.cell)->Contains(standing[k]));
                const int seat = standing[k]->playerIndex;
                // The captured pawn's seat loses the points for the distance covered, which equals
                // its path index on that square.
                EXPECT_EQ(panels[seat]->Score, 50 - PathIndexOn(seat, c.cell));
                EXPECT_EQ(panels[seat]->ScoreText->text(), std::to_string(panels[seat]->Score));
            } else {
                ++expectedOnCell;
                EXPECT_TRUE(Track(c.cell)->Contains(standing[k]));
                EXPECT_EQ(standing[k]->currentPosition, PathIndexOn(standing[k]->playerIndex, c.cell));
            }
        }
        EXPECT_EQ(Track(c.cell)->PawnCount(), expectedOnCell);
        // Seat 0's first capture opens its home: the flag turns true and the lock object is
        // hidden. Without a capture neither changes.
        EXPECT_EQ(seat0.canEnterHome, anyCapture);
        EXPECT_EQ(board.homeLocks[0]->activeSelf(), !anyCapture);
        EXPECT_EQ(Played("PawnCapture"), anyCapture ? 1 : 0);

        for (auto* p : standing) p->SnapToPosition(-1);
        mover->SnapToPosition(-1);
    }
}

TEST_F(PawnTest, PawnsSharingASquareStandSideBySideAndFormNoBlock) {
    // A pair of one seat does not stop another seat's pawn: it walks onto
    // the square and past it.
    PlaceOn(1, 0, 30);
    PlaceOn(1, 1, 30);
    auto* mover = Pawn(0, 0);
    mover->SnapToPosition(PathIndexOn(0, 28));
    Walk(mover, 4);
    WalkSeconds(mover);
    EXPECT_EQ(mover->BoardPos, 32);
    EXPECT_EQ(Track(30)->PawnCount(), 2);
    // Seat 1 is not the local player, so its earlier pawn stands on the right. The pawn passing
    // through has left this layout as it was.
    EXPECT_NEAR(Anchored(Pawn(1, 0)).x - Anchored(Track(30)).x, 5, kTol);
    EXPECT_NEAR(Anchored(Pawn(1, 1)).x - Anchored(Track(30)).x, -5, kTol);
}

// ---- instant placement ----

TEST_F(PawnTest, SnapToPositionPlacesAtOnceOrSendsHome) {
    auto* pawn = Pawn(3, 2);
    pawn->SnapToPosition(10);
    EXPECT_EQ(pawn->currentPosition, 10);
    EXPECT_TRUE(pawn->isOnBoard);
    EXPECT_FALSE(pawn->isInHome);
    EXPECT_TRUE(pawn->CellAt(10)->Contains(pawn));
    EXPECT_EQ(pawn->BoardPos, ludoboard::TrackNumberAt(3, 10));

    pawn->SnapToPosition(12);
    EXPECT_FALSE(pawn->CellAt(10)->Contains(pawn));
    EXPECT_TRUE(pawn->CellAt(12)->Contains(pawn));

    LogCapture log;
    // One past the last index, 56, so the smallest value refused at the upper end. It is not
    // clamped: the pawn goes home, just as with -1.
    pawn->SnapToPosition(static_cast<int>(pawn->path.size()));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[PAWN] SnapToPosition out of range: 57 (path 57)"));
    EXPECT_EQ(pawn->currentPosition, -1);
    EXPECT_TRUE(pawn->isInHome);
    EXPECT_FALSE(pawn->isOnBoard);
    EXPECT_FALSE(pawn->CellAt(12)->Contains(pawn));
}

TEST_F(PawnTest, SnapDuringAWalkStopsTheWalk) {
    auto* pawn = Pawn(0, 0);
    pawn->SnapToPosition(3);
    Walk(pawn, 5);
    // This stops within the second step, which runs from 0.13 to 0.26 seconds.
    h.RunFor(0.2);
    pawn->SnapToPosition(20);
    const Vector2 snapped = Anchored(pawn);
    // Read after the snap, so a later rise could come only from the walk that was cut off.
    const int syncs = adapter.scoreSyncs;
    h.RunFor(1.0);
    EXPECT_FALSE(pawn->IsWalking());
    EXPECT_EQ(Anchored(pawn), snapped);
    EXPECT_EQ(pawn->currentPosition, 20);
    EXPECT_FALSE(pawn->CellAt(8)->Contains(pawn));
    EXPECT_EQ(adapter.scoreSyncs, syncs);  // the stopped walk never finished
    // The interrupted walk can no longer undo its 1.2 scale, so the snap has to.
    EXPECT_NEAR(pawn->transform()->localScale().x, 1.0f, kTol);
}

TEST_F(PawnTest, APawnDestroyedMidWalkIsNeverTouchedAgain) {
    auto* pawn = Pawn(0, 0);
    pawn->SnapToPosition(3);
    // Looked up beforehand, because the pawn must not be used once it is destroyed.
    auto* destination = pawn->CellAt(8);
    Walk(pawn, 5);
    h.RunFor(0.2);
    engine::Destroy(pawn->gameObject());
    h.RunFor(1.0);
    EXPECT_EQ(destination->PawnCount(), 0);
    EXPECT_EQ(adapter.scoreSyncs, 0);
}

TEST_F(PawnTest, AMoveArrivingMidWalkStartsWhereTheFirstEnds) {
    auto* pawn = Pawn(0, 0);
    pawn->SnapToPosition(3);
    Walk(pawn, 4);
    h.RunFor(0.2);
    // The first move has already set currentPosition to 7, so this one ends on 7 + 2 = 9 although
    // the pawn is still drawn near the beginning of its walk. Counting from the drawn place would
    // end too early.
    Walk(pawn, 2);
    WalkSeconds(pawn);
    EXPECT_EQ(pawn->currentPosition, 9);
    EXPECT_TRUE(pawn->CellAt(9)->Contains(pawn));
    EXPECT_FALSE(pawn->CellAt(7)->Contains(pawn));
    EXPECT_NEAR(Anchored(pawn).x, Anchored(pawn->CellAt(9)).x, kTol);
}

TEST_F(PawnTest, PawnIndexAcceptsOnlyZeroToThree) {
    auto* pawn = Pawn(0, 2);
    LogCapture log;
    // One value just above the range and one just below it; either must leave the stored index
    // alone.
    for (int bad : {4, -1}) {
        pawn->SetPawnIndex(bad);
        EXPECT_EQ(pawn->GetPawnIndex(), 2);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "[PAWN] invalid pawn index " + std::to_string(bad) + " on Pawn 0.2"));
    }
    pawn->SetPawnIndex(3);
    EXPECT_EQ(pawn->GetPawnIndex(), 3);
}

// Seat 0's path begins on track number 28. With the path emptied there is no first cell to read,
// and the result is -1 instead of an access out of bounds.
TEST_F(PawnTest, PathStartBoardPosIsMinusOneWithoutAPath) {
    auto* pawn = Pawn(0, 0);
    EXPECT_EQ(pawn->PathStartBoardPos(), 28);
    pawn->path.clear();
    EXPECT_EQ(pawn->PathStartBoardPos(), -1);
}

// ---- taps and highlights ----

engine::Vector2 ScreenPointOf(engine::GameObject* go) { return engine::GetRectTransform(go)->worldRect().center(); }

TEST_F(PawnTest, HighlightedPawnTapAsksTheAdapterForItsMove) {
    auto* pawn = Pawn(0, 2);
    auto* button = pawn->GetComponent<engine::Button>();
    EXPECT_FALSE(button->interactable());

    engine::input::Inject::Tap(ScreenPointOf(pawn->gameObject()));
    // The injected tap is handled in this step, so the check has to come after it.
    h.Step();
    EXPECT_TRUE(adapter.moves.empty());

    pawn->Highlight(true);
    EXPECT_TRUE(button->interactable());
    EXPECT_TRUE(button->enabled());
    EXPECT_TRUE(pawn->highlight->activeSelf());
    EXPECT_TRUE(pawn->pawnTop->GetComponent<engine::Image>()->raycastTarget);
    LogCapture log;
    engine::input::Inject::Tap(ScreenPointOf(pawn->gameObject()));
    h.Step();
    // The adapter receives the pawn's index within its seat. A single entry also shows that the
    // tap made before the highlight was not kept for later.
    EXPECT_EQ(adapter.moves, std::vector<int>{2});
    EXPECT_TRUE(log.Contains("[COLYSEUS] pawn tapped index=2"));

    pawn->Highlight(false);
    EXPECT_FALSE(button->interactable());
    EXPECT_FALSE(button->enabled());
    EXPECT_FALSE(pawn->highlight->activeSelf());
}

TEST_F(PawnTest, UnhighlightingAStackedPawnLaysItsSquareOutAgain) {
    PlaceOn(1, 0, 5);
    PlaceOn(0, 0, 5);
    auto* pawn = Pawn(0, 0);
    pawn->Highlight(true);
    // Highlighting shows the pawn at full size even on a shared square, so switching it off must
    // bring back the pair's 0.95.
    EXPECT_NEAR(pawn->transform()->localScale().x, 1.0f, kTol);
    pawn->Highlight(false);
    EXPECT_NEAR(pawn->transform()->localScale().x, 0.95f, kTol);
}

TEST_F(PawnTest, BotPawnIsNeverTappable) {
    auto* pawn = Pawn(1, 0);
    // Set before Highlight, which decides whether the button is switched on. The marker still
    // appears for a bot; only the button stays off.
    pawn->isBot = true;
    pawn->Highlight(true);
    EXPECT_TRUE(pawn->highlight->activeSelf());
    EXPECT_FALSE(pawn->GetComponent<engine::Button>()->interactable());
    EXPECT_FALSE(pawn->GetComponent<engine::Button>()->enabled());
}

TEST_F(PawnTest, TapWithoutAnAdapterIsDroppedWithAnError) {
    UnregisterBoardAdapter(&adapter);
    LogCapture log;
    // Called directly, so the outcome does not depend on the button or on a highlight.
    Pawn(0, 1)->MakeMove();
    EXPECT_TRUE(
        log.Contains(LogLevel::Error, "[COLYSEUS] pawn tapped but the adapter is missing \xE2\x80\x94 click dropped."));
    EXPECT_TRUE(adapter.moves.empty());
}

TEST_F(PawnTest, AnAdapterWhoseOwnerIsDestroyedReadsAsMissing) {
    RecordingBoardAdapter owned;
    auto* owner = engine::CreateUiObject("Adapter", canvas);
    // The new registration takes the place of the fixture's adapter and is tied to the life of the
    // owner object.
    RegisterBoardAdapter(&owned, owner);
    Pawn(0, 1)->MakeMove();
    EXPECT_EQ(owned.moves, std::vector<int>{1});

    // The adapter itself lives on until the test ends, so it is the owner's destruction alone that
    // makes it read as missing.
    engine::Destroy(owner);
    h.Step();
    LogCapture log;
    Pawn(0, 1)->MakeMove();
    EXPECT_EQ(owned.moves.size(), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "the adapter is missing"));
}

TEST_F(PawnTest, AddingTheSamePawnTwiceLeavesOneEntry) {
    auto* cell = Track(7);
    auto* pawn = Pawn(0, 0);
    LogCapture log;
    cell->AddPawn(pawn);
    cell->AddPawn(pawn);
    cell->AddPawn(nullptr);
    EXPECT_EQ(cell->PawnCount(), 1);
    // The cell writes its own number into the pawn when adding it; no walk or snap took place
    // here.
    EXPECT_EQ(pawn->BoardPos, 7);
    EXPECT_TRUE(log.Contains("7 Board {os"));
    // Removing a pawn that is not on the list, or null, leaves the count alone.
    cell->RemovePawn(Pawn(1, 1));
    cell->RemovePawn(nullptr);
    EXPECT_EQ(cell->PawnCount(), 1);
    cell->RemovePawn(pawn);
    EXPECT_EQ(cell->PawnCount(), 0);
}

}  // namespace
}  // namespace orvistar::testing
