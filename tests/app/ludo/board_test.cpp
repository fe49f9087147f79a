/*
 * Checks the built board against the ludoboard tables and then against its own picture. The first
 * tests follow numbers, start cells, path steps and safe squares through the cells and pawn
 * controllers the fixture built. Others cover hidden cell images, numbering of a separate
 * container and scaling to a frame. The last test places pawns, renders a frame, saves it as PNG
 * and samples single points, using PixelAt to read a colour and Dominant to sort it into a broad
 * class.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/set_real_board_pos.h"
#include "engine/frame/frame.h"
#include "engine/render/image_io.h"
#include "tests/app/ludo/board_fixture.h"

namespace orvistar::testing {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::Vector2;
using ludoboard::kCellSize;

class BoardTest : public BoardFixture {};

TEST_F(BoardTest, TrackIsNumberedOneToFiftyTwoInChildOrder) {
    ASSERT_EQ(board.track->childCount(), ludoboard::kTrackCells);
    for (int i = 0; i < board.track->childCount(); ++i) {
        auto* cell = board.track->GetChild(i)->GetComponent<LudoPathObjectController>();
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->BoardPos, i + 1);
        EXPECT_EQ(cell->SiblingIndex(), i);
        EXPECT_EQ(cell, board.trackCells[i]);
    }
    for (int q = 0; q < 4; ++q) {
        // Home column and final cells are not children of the track, so the numbering passes them
        // by and they keep the unnumbered marker.
        for (auto* cell : board.homeColumns[q]) EXPECT_EQ(cell->BoardPos, LudoPathObjectController::kUnnumbered);
        EXPECT_EQ(board.finalCells[q]->BoardPos, LudoPathObjectController::kUnnumbered);
    }
}

TEST_F(BoardTest, SeatsStartOnTheirStartCells) {
    // Screen positions 0..3; a two-seat match uses 0 and 2.
    const std::vector<int> expected = {28, 41, 2, 15};
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Pawn(q, i)->PathStartBoardPos(), expected[q]) << q << "." << i;
    // Each position enters the track 13 cells after the one before it.
    for (int q = 0; q < 4; ++q) EXPECT_EQ((expected[(q + 1) % 4] - expected[q] + 52) % 52, 13);
}

TEST_F(BoardTest, PathsWalkNeighbouringSquaresIntoTheirOwnHomeColumn) {
    std::set<std::pair<int, int>> trackSquares;
    for (int n = 1; n <= ludoboard::kTrackCells; ++n) {
        auto s = ludoboard::TrackSquare(n);
        trackSquares.insert({s.col, s.row});
        // Column 7, row 7 is the origin of the track's coordinates, so a cell in column 0 sits at
        // -7 * kCellSize.
        EXPECT_EQ(Anchored(Track(n)), Vector2((s.col - 7) * kCellSize, (s.row - 7) * kCellSize));
    }
    EXPECT_EQ(trackSquares.size(), 52u);  // every track cell on its own square

    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE("screen position " + std::to_string(q));
        auto& path = Pawn(q, 0)->path;
        ASSERT_EQ(path.size(), static_cast<size_t>(ludoboard::kPathLength));
        // All four pawns of a seat walk the same cells, so the checks below need only pawn 0.
        for (int i = 1; i < 4; ++i) EXPECT_EQ(Pawn(q, i)->path, path);
        // Consecutive cells are side by side (or corner to corner where the
        // track turns round an arm), never further.
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const float d = Vector2::Distance(Anchored(path[i].get()), Anchored(path[i + 1].get()));
            // A straight step measures kCellSize and a diagonal one kCellSize times the root of 2.
            // The lower bound also catches a cell listed twice in a row, which would measure 0;
            // the 1e-3 absorbs float rounding.
            EXPECT_LE(d, kCellSize * std::sqrt(2.0f) + 1e-3f) << "step " << i;
            EXPECT_GE(d, kCellSize - 1e-3f) << "step " << i;
        }
        // 51 track cells, every one once, ending just before the start cell.
        std::set<int> numbers;
        for (int i = 0; i < 51; ++i) numbers.insert(path[i]->GetComponent<LudoPathObjectController>()->BoardPos);
        EXPECT_EQ(numbers.size(), 51u);
        const int start = Pawn(q, 0)->PathStartBoardPos();
        // Adding 1 after the modulo keeps the result within 1 to 52: start 28 gives 78 % 52 + 1 =
        // 27, and start 2 gives 52 % 52 + 1 = 1.
        EXPECT_EQ(numbers.count((start + 50) % 52 + 1), 0u);  // the cell behind the start is skipped
        for (int k = 0; k < ludoboard::kHomeColumn; ++k)
            EXPECT_EQ(path[51 + k].get(), board.homeColumns[q][k]->gameObject());
        EXPECT_EQ(path.back().get(), board.finalCells[q]->gameObject());
    }
}

TEST_F(BoardTest, SafeSquaresAreTheStartCellsAndTheStars) {
    std::vector<int> safe;
    for (int n = 1; n <= ludoboard::kTrackCells; ++n)
        if (Track(n)->isProtectedPlace) safe.push_back(n);
    // Four of these are the start cells 2, 15, 28 and 41; the other four lie 8 cells further on,
    // at 10, 23, 36 and 49.
    EXPECT_EQ(safe, (std::vector<int>{2, 10, 15, 23, 28, 36, 41, 49}));
}

TEST_F(BoardTest, CellsHideTheirImagesWhenTheyStart) {
    // SetUp has already run a step, so the cells have started by now. One track cell and one home
    // column cell stand for the rest.
    EXPECT_FALSE(Track(1)->GetComponent<engine::Image>()->enabled());
    EXPECT_FALSE(board.homeColumns[2][3]->GetComponent<engine::Image>()->enabled());
}

TEST_F(BoardTest, NumberingLogsAChildWithoutACell) {
    auto* holder = engine::CreateUiObject("Holder", canvas);
    engine::CreateUiObject("A", holder)->AddComponent<LudoPathObjectController>();
    engine::CreateUiObject("Stray", holder);
    auto* b = engine::CreateUiObject("B", holder)->AddComponent<LudoPathObjectController>();
    LogCapture log;
    holder->AddComponent<SetRealBoardPos>();
    h.Step();
    // The stray child still uses up a number: B is at child index 2 and gets 3, not 2. Skipping
    // the gap would shift the number of each later cell.
    EXPECT_EQ(b->BoardPos, 3);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[BOARD] track child 1 (Stray) has no cell component"));
}

TEST_F(BoardTest, BoardIsFittedToTheWidthOfItsFrame) {
    auto* frame = engine::CreateUiObject("Frame", canvas);
    engine::GetRectTransform(frame)->SetSizeDelta({900, 400});
    board.controller->gameBoardScaler = frame;
    board.controller->FitBoard();
    // A frame width of 900 giving 1.5 means the board is 600 wide. The frame's height of 400 plays
    // no part, and both axes take the same factor so the squares stay square.
    EXPECT_FLOAT_EQ(board.board->transform()->localScale().x, 1.5f);
    EXPECT_FLOAT_EQ(board.board->transform()->localScale().y, 1.5f);

    // A board without width keeps its scale instead of becoming infinite.
    engine::GetRectTransform(board.board)->SetSizeDelta({0, 0});
    LogCapture log;
    board.controller->FitBoard();
    EXPECT_FLOAT_EQ(board.board->transform()->localScale().x, 1.5f);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "board has no width"));
}

// ---- the picture ----

struct Rgb {
    int r, g, b;
};
// Reads the colour at a screen point as 0 to 255 channels. The vertical axis is flipped between
// screen and texture, so screen y 0 in a frame 1920 high reads row 1919. The casts drop the
// fraction, and the point must lie inside the frame since nothing is clamped here.
Rgb PixelAt(const engine::Texture& frame, Vector2 screen) {
    const int x = static_cast<int>(screen.x);
    const int y = frame.height() - 1 - static_cast<int>(screen.y);
    auto c = frame.GetPixelColor(x, y);
    return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
            static_cast<int>(std::lround(c.b * 255))};
}
// Compares channels by margins instead of exact values, so slight shading does not matter. White
// needs all three channels above 235, which none of the four colour rules can meet at the same
// time. An unknown letter gives false, so a mistyped class fails its expectation.
bool Dominant(Rgb c, char channel) {
    switch (channel) {
        case 'r': return c.r > 120 && c.r > c.g + 60 && c.r > c.b + 60;
        case 'g': return c.g > 100 && c.g > c.r + 40 && c.g > c.b + 40;
        case 'b': return c.b > 150 && c.b > c.r + 60 && c.b > c.g + 30;
        case 'y': return c.r > 180 && c.g > 140 && c.b < 100;
        case 'w': return c.r > 235 && c.g > 235 && c.b > 235;
    }
    return false;
}

TEST_F(BoardTest, FourSeatBoardMidMatchIsDrawnAndSaved) {
    // Mid-match: pawns out on the track, two sharing a square, one on its home column.
    Pawn(0, 0)->SnapToPosition(PathIndexOn(0, 33));
    Pawn(1, 0)->SnapToPosition(PathIndexOn(1, 46));
    Pawn(1, 1)->SnapToPosition(PathIndexOn(1, 46));
    Pawn(2, 2)->SnapToPosition(PathIndexOn(2, 7));
    // Index 53 is beyond the 51 track cells, which makes it the third cell of the home column.
    Pawn(3, 3)->SnapToPosition(53);
    h.Step();

    auto frame = engine::render::RenderNow();
    ASSERT_TRUE(frame);
    const auto file = h.runtime().dataDir() / "ludo_board_four_seats.png";
    std::string error;
    ASSERT_TRUE(engine::SavePNG(*frame, file, &error)) << error;
    EXPECT_GT(std::filesystem::file_size(file), 1000u);

    // The centre of a world rect is used directly as a screen point, which relies on the canvas
    // mapping its units one to one to pixels.
    const auto screenOf = [&](engine::GameObject* go) { return engine::GetRectTransform(go)->worldRect().center(); };
    // Quarters: the coloured rim of each base, outside its white yard.
    const std::vector<char> quarter = {'b', 'r', 'g', 'y'};
    for (int q = 0; q < 4; ++q) {
        auto rect = engine::GetRectTransform(board.bases[q])->worldRect();
        EXPECT_TRUE(Dominant(PixelAt(*frame, {rect.x + 10, rect.y + 10}), quarter[q])) << "base " << q;
        EXPECT_TRUE(Dominant(PixelAt(*frame, rect.center()), 'w')) << "yard " << q;
    }
    // An empty plain square is white; the pawns stand out in their seat's colour.
    EXPECT_TRUE(Dominant(PixelAt(*frame, screenOf(Track(20)->gameObject())), 'w'));
    EXPECT_TRUE(Dominant(PixelAt(*frame, screenOf(Pawn(0, 0)->gameObject())), 'b'));
    EXPECT_TRUE(Dominant(PixelAt(*frame, screenOf(Pawn(2, 2)->gameObject())), 'g'));
    // The two red pawns share square 46 side by side, both visible.
    Vector2 left = screenOf(Pawn(1, 0)->gameObject()), right = screenOf(Pawn(1, 1)->gameObject());
    // The test does not assume which pawn is moved to which side, so the two are ordered by x
    // first.
    if (left.x > right.x) std::swap(left, right);
    EXPECT_NEAR(right.x - left.x, 10, 0.5f);
    EXPECT_TRUE(Dominant(PixelAt(*frame, right), 'r'));
    // With centres only 10 apart the pawns overlap. The left one is therefore sampled 10 further
    // out, 20 from the right one's centre, to hit a part of its own.
    EXPECT_TRUE(Dominant(PixelAt(*frame, left - Vector2{10, 0}), 'r'));
    // A pawn still in its base covers its spot.
    EXPECT_TRUE(Dominant(PixelAt(*frame, screenOf(Pawn(3, 0)->gameObject())), 'y'));
}

}  // namespace
}  // namespace orvistar::testing
