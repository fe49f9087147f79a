#pragma once
// The carrom board's physical make-up: walls, pockets, the 19 pieces and the
// striker, in world units (one unit = one Box2D metre, board centre at 0).
//
// The choice, measured by tests/app/carrom/board_physics_test.cpp:
// - Inner walls at ±5.25; pockets are trigger circles of radius 0.3 at
//   (±4.93, ±4.93), so a coin resting in a corner (0.14 from the centre) is in.
// - Coins and the queen: radius 0.22, mass 0.5. Striker: radius 0.3, mass
//   1.5, so the largest impulse (30) starts it at 20 units/s; a coin struck
//   head-on leaves at up to 30 units/s. At two Box2D steps per 0.02 s fixed
//   step that is 0.3 units a step, under a coin's width (0.44), and every
//   piece is a bullet (continuous collision between moving pieces too), so
//   nothing tunnels. Pocket entries are found from the swept path, so a
//   coin never jumps a pocket.
// - Restitution 0.85 on pieces and 0.7 on walls (Box2D takes the larger of
//   two), friction 0.05 between pieces and 0.1 on walls; bounces keep their
//   restitution down to 0.05 units/s.
// - Linear damping 1.2 and angular damping 2 on every piece: speed decays by
//   e^(−1.2 t), so a full-power shot runs about 17 units and a break comes to
//   rest (every |v|² ≤ 0.0025) in about 5 s.
#include <array>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics2d/physics2d.h"

namespace orvistar::carrom {

inline constexpr float kWallInner = 5.25f;
inline constexpr float kFrameHalf = 6.0f;
inline constexpr float kPocketRadius = 0.3f;
inline constexpr float kPocketCentre = 4.93f;
inline constexpr float kCoinRadius = 0.22f;
inline constexpr float kCoinMass = 0.5f;
inline constexpr float kStrikerRadius = 0.3f;
inline constexpr float kStrikerMass = 1.5f;
inline constexpr float kPieceBounciness = 0.85f;
inline constexpr float kWallBounciness = 0.7f;
inline constexpr float kPieceFriction = 0.05f;
inline constexpr float kWallFriction = 0.1f;
inline constexpr float kLinearDamping = 1.2f;
inline constexpr float kAngularDamping = 2.0f;
inline constexpr int kPhysicsSubsteps = 2;
// The baseline slider's range (the master does not limit x).
inline constexpr float kBaselineHalfWidth = 3.6f;

enum class PieceKind { White, Black, Queen };

// The opening rack: the queen in the centre, six coins around it and twelve
// in the ring outside, white and black alternating; scene order = index.
struct RackSpot {
    PieceKind kind;
    engine::Vector2 position;
};
std::vector<RackSpot> OpeningRack();

struct BoardPieces {
    engine::GameObject* root = nullptr;
    engine::GameObject* walls = nullptr;
    std::array<engine::GameObject*, 4> pockets{};
    std::vector<engine::Rigidbody2D*> coins;  // rack order
    engine::Rigidbody2D* striker = nullptr;
};

// Makes the board's bodies under a new root object "Board": walls, pockets
// (tag "Pocket"), the pieces (tags "White", "Black", "Queen") dynamic and
// the striker dynamic with a solid collider at (0, -4.75). Sets the world's
// substeps.
BoardPieces BuildBoardPieces();

// The bot's own striker body "EnemyStriker" under `parent`, resting
// kinematic with a trigger collider at the middle of the bot's baseline
// (0, 3.9). The striker's size, but lighter and rolling more freely: the
// bot's shot forces (8 to 24 at Hard) then carry a struck coin the length
// of the board, and a straight shot's striker stops short of the pocket.
inline constexpr float kBotStrikerMass = 1.0f;
inline constexpr float kBotStrikerDamping = 0.8f;
engine::Rigidbody2D* BuildBotStrikerBody(engine::GameObject* parent);

}  // namespace orvistar::carrom
