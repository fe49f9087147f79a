/*
 * Lays out the opening rack and turns it into physics bodies. BuildBoardPieces walks the rack once
 * and makes a body for each spot, so the rack's order becomes the order of the coins. Coins and
 * both strikers go through one helper that gives them the same damping and surface; the bot's
 * striker then overrides part of that, so a change to the helper reaches every piece.
 */
#include "app/carrom/carrom_board.h"

#include <cmath>
#include <numbers>

#include "app/carrom/board_pieces.h"

namespace orvistar::carrom {

using engine::Vector2;

std::vector<RackSpot> OpeningRack() {
    std::vector<RackSpot> rack{{PieceKind::Queen, {0, 0}}};
    // 0.45 between centres: two radii of 0.22 plus a 0.01 gap, so neighbours do not start out
    // overlapping.
    const float d = 2 * kCoinRadius + 0.01f;
    const float pi = std::numbers::pi_v<float>;
    for (int i = 0; i < 6; ++i) {
        float a = pi / 2 + i * pi / 3;
        rack.push_back({i % 2 == 0 ? PieceKind::White : PieceKind::Black, {d * std::cos(a), d * std::sin(a)}});
    }
    // The outer ring: corners of the hexagon at 2d, edge midpoints at d·√3.
    for (int i = 0; i < 12; ++i) {
        float a = pi / 2 + i * pi / 6;
        // Even steps are corners at 0.9, odd ones edge midpoints at about 0.78. Both radii leave
        // ring neighbours exactly d apart; one shared radius would not.
        float r = i % 2 == 0 ? 2 * d : d * std::sqrt(3.0f);
        rack.push_back({i % 2 == 0 ? PieceKind::Black : PieceKind::White, {r * std::cos(a), r * std::sin(a)}});
    }
    return rack;
}

namespace {

engine::Rigidbody2D* Piece(const std::string& name, const char* tag, Vector2 at, float radius, float mass,
                           engine::GameObject* parent) {
    auto* g = engine::GameObject::Create(name, parent);
    g->SetTag(tag);
    g->transform()->SetPosition({at.x, at.y, 0});
    auto* rb = g->AddComponent<engine::Rigidbody2D>();
    rb->SetBullet(true);
    rb->SetLinearDamping(kLinearDamping);
    rb->SetAngularDamping(kAngularDamping);
    auto* c = g->AddComponent<engine::CircleCollider2D>();
    c->SetRadius(radius);
    c->SetBounciness(kPieceBounciness);
    c->SetFriction(kPieceFriction);
    rb->SetMass(mass);
    return rb;
}

}  // namespace

BoardPieces BuildBoardPieces() {
    engine::Physics2D::SetSubsteps(kPhysicsSubsteps);
    BoardPieces b;
    b.root = engine::GameObject::Create("Board");
    b.walls = engine::GameObject::Create("Walls", b.root);
    auto* edges = b.walls->AddComponent<engine::EdgeCollider2D>();
    edges->SetBounciness(kWallBounciness);
    edges->SetFriction(kWallFriction);
    const float w = kWallInner;
    edges->SetPoints({{-w, -w}, {w, -w}, {w, w}, {-w, w}}, true);
    const Vector2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        auto* p = engine::GameObject::Create("Pocket" + std::to_string(i + 1), b.root);
        p->SetTag(kPocketTag);
        // The circle reaches 4.93 + 0.3 = 5.23 on each axis, just inside the wall at 5.25.
        p->transform()->SetPosition({corners[i].x * kPocketCentre, corners[i].y * kPocketCentre, 0});
        auto* c = p->AddComponent<engine::CircleCollider2D>();
        c->SetRadius(kPocketRadius);
        // A solid collider here would bounce coins off the pocket.
        c->SetTrigger(true);
        b.pockets[static_cast<size_t>(i)] = p;
    }
    int whites = 0, blacks = 0;
    for (const auto& spot : OpeningRack()) {
        const char* tag = spot.kind == PieceKind::Queen   ? kQueenTag
                          : spot.kind == PieceKind::White ? kWhiteTag
                                                          : kBlackTag;
        // Only the chosen branch runs its increment, so each colour counts separately from 1.
        std::string name = spot.kind == PieceKind::Queen   ? std::string("Queen")
                           : spot.kind == PieceKind::White ? "White" + std::to_string(++whites)
                                                           : "Black" + std::to_string(++blacks);
        // Keep the rack order: view ids are built from a coin's scene index, and the queen comes
        // first.
        b.coins.push_back(Piece(name, tag, spot.position, kCoinRadius, kCoinMass, b.root));
    }
    b.striker = Piece("Striker", "Striker", {0, -4.75f}, kStrikerRadius, kStrikerMass, b.root);
    return b;
}

engine::Rigidbody2D* BuildBotStrikerBody(engine::GameObject* parent) {
    auto* rb = Piece("EnemyStriker", "Striker", {0, 3.9f}, kStrikerRadius, kBotStrikerMass, parent);
    // Replaces the damping of 1.2 that Piece has just set with 0.8.
    rb->SetLinearDamping(kBotStrikerDamping);
    // While kinematic, it is not pushed by collisions or forces, and as a trigger it lets coins
    // pass through.
    rb->SetBodyType(engine::RigidbodyType2D::Kinematic);
    rb->GetComponent<engine::CircleCollider2D>()->SetTrigger(true);
    return rb;
}

}  // namespace orvistar::carrom
