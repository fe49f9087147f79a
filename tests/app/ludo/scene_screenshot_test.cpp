// Scene "LudoGame" as a player sees it: a four-seat match after the roster
// hand-over, drawn by the renderer. Checks pixels that prove the quarters,
// the pawns and the seat panels are drawn, and saves the picture for the
// README (docs/ludo_game.png).
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/frame/frame.h"
#include "engine/render/image_io.h"
#include "tests/app/ludo/scene_fixture.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::Color;

// Canvas and frame are both 1080 x 1920, so canvas units are pixels. The
// board frame spans x 20..1060 and y 440..1480 from the top; a square is
// 1040 / 15 pixels.
constexpr float kBoardLeft = 20, kBoardBottom = 1480, kSquare = 1040.0f / 15;

// Pixel (from the top) of the centre of grid square (col, row from the bottom).
std::pair<int, int> SquareCentre(int col, int row) {
    return {static_cast<int>(kBoardLeft + (col + 0.5f) * kSquare),
            static_cast<int>(kBoardBottom - (row + 0.5f) * kSquare)};
}

bool Near(Color a, Color b, float tolerance = 0.06f) {
    return std::fabs(a.r - b.r) < tolerance && std::fabs(a.g - b.g) < tolerance && std::fabs(a.b - b.b) < tolerance;
}

std::string Describe(Color c) {
    return "(" + std::to_string(static_cast<int>(c.r * 255)) + "," + std::to_string(static_cast<int>(c.g * 255)) + "," +
           std::to_string(static_cast<int>(c.b * 255)) + ")";
}

const Color kBlue = Color::Rgb(36, 112, 230), kRed = Color::Rgb(226, 48, 48), kGreen = Color::Rgb(38, 168, 72),
            kYellow = Color::Rgb(250, 200, 20);

TEST(SceneLudoGame, AFourSeatMatchLooksLikeALudoBoard) {
    testing_scene::SceneFixture f;
    engine::render::EnableFrameRendering(1080, 1920);  // real font metrics for the layout
    engine::render::DisableFrameRendering();
    auto& gm = GameManager::Instance();
    gm.type = MyGameType::FourPlayer;
    gm.firstplaceprize = 250;
    gm.nameMy = "Asha";
    engine::Prefs::SetInt("IS_LUDO_CLASSIC", 0);
    engine::Prefs::SetInt("IS_LUDO_SKILL", 0);
    f.Load("p-asha");
    f.HandOver({{"p-asha", "p-ravi", "p-meera", "p-kabir"}, {"Asha", "Ravi Kumar", "Meera", "Kabir"}, {}}, 0);
    f.h.RunFor(0.2);

    // Mid-match: a few pawns out, scores on the panels, the local turn.
    struct Out {
        const char* id;
        int pawn;
        int pos;
    };
    for (const Out& o : {Out{"p-asha", 0, 3}, Out{"p-asha", 1, 9}, Out{"p-ravi", 0, 5}, Out{"p-meera", 0, 12},
                         Out{"p-meera", 2, 20}, Out{"p-kabir", 0, 1}})
        f.Pawn(o.id, o.pawn)->SnapToPosition(o.pos);
    for (const auto& [id, score] :
         std::vector<std::pair<std::string, int>>{{"p-asha", 12}, {"p-ravi", 5}, {"p-meera", 32}, {"p-kabir", 1}}) {
        auto* panel = f.Seat(id).AvatarObject->GetComponent<PlayerAvatarController>();
        panel->Score = score;
        panel->RedrawScore();
    }
    f.gui->ApplyServerTurn(f.Slot("p-asha"));
    f.h.RunFor(3.0);

    auto frame = engine::render::RenderNow();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width(), 1080);
    ASSERT_EQ(frame->height(), 1920);
    auto at = [&](int x, int y) { return frame->GetPixelColor(x, y); };

    // The four quarters, each base near its outer corner.
    struct Spot {
        const char* what;
        int x, y;
        Color colour;
    };
    for (const Spot& s : {Spot{"blue base", 48, 1452, kBlue}, Spot{"red base", 48, 468, kRed},
                          Spot{"green base", 1032, 468, kGreen}, Spot{"yellow base", 1032, 1452, kYellow}})
        EXPECT_TRUE(Near(at(s.x, s.y), s.colour)) << s.what << " " << Describe(at(s.x, s.y));

    // Pawns stand on their track cells in their seat's colour (the top of
    // the pawn); an empty track cell is plain white.
    auto cellCentre = [](int position, int pathIndex) {
        auto sq = ludoboard::TrackSquare(ludoboard::TrackNumberAt(position, pathIndex));
        return SquareCentre(sq.col, sq.row);
    };
    struct OnTrack {
        const char* what;
        int position, pathIndex;
        Color colour;
    };
    for (const OnTrack& s : {OnTrack{"local pawn", 0, 3, kBlue}, OnTrack{"red pawn", 1, 5, kRed},
                             OnTrack{"green pawn", 2, 12, kGreen}, OnTrack{"empty cell", 0, 2, Color::white()}}) {
        auto [x, y] = cellCentre(s.position, s.pathIndex);
        EXPECT_TRUE(Near(at(x, y), s.colour, 0.1f)) << s.what << " " << Describe(at(x, y));
    }

    // The seat panels in their seat's colour, darkened.
    const Color blueBody = Color::Lerp(kBlue, Color::black(), 0.25f);
    const Color greenBody = Color::Lerp(kGreen, Color::black(), 0.25f);
    EXPECT_TRUE(Near(at(350, 1720), blueBody)) << "local panel " << Describe(at(350, 1720));
    EXPECT_TRUE(Near(at(890, 390), greenBody)) << "top-right panel " << Describe(at(890, 390));

    // Names and scores are on the panels, and the name label has ink.
    auto* mine = f.Seat("p-asha").AvatarObject->GetComponent<PlayerAvatarController>();
    EXPECT_EQ(mine->NameText(), "Asha");
    EXPECT_EQ(mine->ScoreText->text(), "12");
    EXPECT_EQ(f.Seat("p-ravi").AvatarObject->GetComponent<PlayerAvatarController>()->NameText(), "Ravi");
    int ink = 0;
    for (int y = 1536; y < 1592; ++y)
        for (int x = 205; x < 405; ++x) ink += Near(at(x, y), Color::white(), 0.15f);
    EXPECT_GT(ink, 150) << "name label pixels";

    // The local turn: gold ring and the "your turn" banner.
    EXPECT_TRUE(f.RingShown("p-asha"));
    EXPECT_TRUE(f.gui->MyDice->activeSelf());

    std::string error;
    EXPECT_TRUE(engine::SavePNG(*frame, testsupport::ScreenshotDir() / "ludo_game.png", &error)) << error;
}

}  // namespace
}  // namespace orvistar
