/*
 * Handles the pieces' contacts with pockets and with each other, plus the camera fit and the timer
 * text. Only the master moves coins dynamically and decides that one is pocketed: the trigger
 * leads to HandlePocketing, which writes the shared BoardScript state and then sends the
 * deactivation to all devices. Such calls arrive through the view registered in Start. The
 * pocketHandled flag ties the path together, so a coin is counted once until it is reactivated.
 */
#include "app/carrom/board_pieces.h"

#include <algorithm>
#include <cmath>

#include "app/carrom/board_script.h"
#include "app/carrom/carrom_net.h"
#include "app/carrom/game_manager_zudezev.h"
#include "app/relay/relay_protocol.h"
#include "engine/core/log.h"
#include "engine/ui/camera.h"
#include "engine/ui/screen.h"

namespace orvistar {

using engine::RigidbodyType2D;
using platform::RelayValue;
using platform::RpcTarget;

// The value -1 marks silence, which PlayClick tells apart from a volume of 0. With a least impact
// of 0.2, a multiplier of 0.1 and a maximum of 1, an impact of 5 gives 0.5, 15 is clamped to 1,
// and 0.2 itself stays silent.
float ImpactVolume(float impact, float minImpact, float multiplier, float maxVolume) {
    if (!(impact > minImpact)) return -1;
    return std::clamp(impact * multiplier, 0.0f, maxVolume);
}

namespace {

void PlayClick(engine::AudioSource* source, float impact, float minImpact, float multiplier, float maxVolume) {
    if (!source) return;
    float volume = ImpactVolume(impact, minImpact, multiplier, maxVolume);
    if (volume < 0) return;
    source->SetVolume(volume);
    source->Play();
}

}  // namespace

// ---- Coin ----

void Coin::Awake() {
    rb = GetComponent<engine::Rigidbody2D>();
    audioSource = GetComponent<engine::AudioSource>();
    ApplyPhysicsAuthority();
}

void Coin::Start() {
    ApplyPhysicsAuthority();
    if (viewId == 0) return;
    // The handler goes through a Ref, so a call arriving after the coin is destroyed is dropped,
    // as is one that does not come from the master.
    engine::Ref<Coin> self(this);
    view_ = carrom::Relay().RegisterView(viewId, [self](const platform::RelayRpc& call) {
        if (!self || !carrom::FromMaster(call)) return;
        if (call.method == relay::rpc::kDeactivateCoin) {
            self->DeactivateCoin();
        } else if (call.method == relay::rpc::kReactivateCoin && !call.args.empty()) {
            if (const auto* p = call.args[0].AsVec3())
                self->ReactivateCoin(*p);
            else if (const auto* p2 = call.args[0].AsVec2())
                self->ReactivateCoin({p2->x, p2->y, 0});
        }
    });
}

void Coin::ApplyPhysicsAuthority() {
    if (!rb) return;
    rb->SetBodyType(carrom::IsMaster() ? RigidbodyType2D::Dynamic : RigidbodyType2D::Kinematic);
    rb->SetSimulated(true);
}

void Coin::DeactivateCoin() {
    pocketHandled = true;
    if (rb) {
        rb->SetVelocity({});
        rb->SetAngularVelocity(0);
        rb->SetSimulated(false);
    }
    gameObject()->SetActive(false);
}

// The body is moved and stopped before ApplyPhysicsAuthority turns simulation back on, so the coin
// re-enters play at rest in its new place.
void Coin::ReactivateCoin(engine::Vector3 position) {
    pocketHandled = false;
    gameObject()->SetActive(true);
    if (rb) {
        rb->SetPosition(position);
        rb->SetVelocity({});
        rb->SetAngularVelocity(0);
    } else {
        transform()->SetPosition(position);
    }
    ApplyPhysicsAuthority();
    for (auto* c : gameObject()->GetComponentsInChildren<engine::Collider2D>(true)) c->SetEnabled(true);
    if (rb) rb->WakeUp();
}

// False means nothing was done, so the caller has to bring the coin back another way. A failed
// send still returns true, because the coin is then reactivated on this device.
bool Coin::SendReactivate(engine::Vector3 position) {
    if (viewId == 0) return false;
    if (!carrom::Relay().Rpc(viewId, relay::rpc::kReactivateCoin, RpcTarget::All, {RelayValue(position)}))
        ReactivateCoin(position);
    return true;
}

void Coin::OnTriggerEnter2D(engine::Collider2D* other) {
    if (!other || !other->gameObject()->CompareTag(kPocketTag)) return;
    if (!carrom::IsMaster() || pocketHandled) return;
    // Set before the handling so that a second pocket contact cannot count the coin again;
    // HandlePocketing clears it when it records nothing.
    pocketHandled = true;
    HandlePocketing();
}

void Coin::HandlePocketing() {
    auto* gm = GameManagerZudezev::Instance();
    if (!gm) {
        engine::LogError("[Coin] GameManagerZudezev.Instance is null.");
        pocketHandled = false;
        return;
    }
    auto& board = BoardScript::S();
    const std::string& tag = gameObject()->tag();
    if (tag == kQueenTag) {
        board.queenPottedThisTurn = true;
        BoardScript::AddPotted(gameObject());
        board.queenObject = gameObject();
    } else if (tag == kWhiteTag || tag == kBlackTag) {
        board.coinPottedThisTurn = true;
        BoardScript::AddPotted(gameObject());
        int shooter = gm->currentTurnActor;
        // A coin of the other colour stays in the shot's list but is credited to neither seat.
        if (tag == gm->GetCoinTagForActor(shooter)) {
            auto& list = gm->IsActorSeatOne(shooter) ? board.playerPocketedCoins : board.enemyPocketedCoins;
            if (std::none_of(list.begin(), list.end(), [&](const auto& r) { return r.get() == gameObject(); }))
                list.emplace_back(gameObject());
        }
    } else {
        pocketHandled = false;
        return;
    }
    // Comes last, once the board state is written. Without a view, or when the send fails, the
    // coin is taken off on this device alone.
    if (viewId == 0 || !carrom::Relay().Rpc(viewId, relay::rpc::kDeactivateCoin, RpcTarget::All)) DeactivateCoin();
}

void Coin::OnCollisionEnter2D(const engine::Collision2D& collision) {
    if (collision.otherCollider && collision.otherCollider->gameObject()->CompareTag(kPocketTag)) return;
    PlayClick(audioSource, collision.relativeVelocity.magnitude(), minImpactForce, volumeMultiplier, maxVolume);
}

// ---- CollisionSoundManager ----

void CollisionSoundManager::Awake() { audioSource = GetComponent<engine::AudioSource>(); }

void CollisionSoundManager::OnCollisionEnter2D(const engine::Collision2D& collision) {
    PlayClick(audioSource, collision.relativeVelocity.magnitude(), minImpactForce, volumeMultiplier, maxVolume);
}

// ---- CameraScript ----

float CameraScript::FitOrthographicSize(float boardWidth, float boardHeight, float screenWidth, float screenHeight) {
    float screenAspect = screenHeight > 0 ? screenWidth / screenHeight : 1;
    float boardAspect = boardHeight > 0 ? boardWidth / boardHeight : 1;
    if (screenAspect >= boardAspect) return boardHeight / 2;
    // A 10 by 10 board on a 1080 by 1920 screen (aspect 0.5625) gives 5 × 1 / 0.5625, about 8.89,
    // so the full width fits.
    return boardHeight / 2 * (boardAspect / screenAspect);
}

void CameraScript::Start() {
    auto* cam = engine::Camera::main();
    if (!cam || !boardImage) return;
    engine::Vector2 size = boardImage->rect().size();
    cam->orthographicSize = FitOrthographicSize(size.x, size.y, static_cast<float>(engine::Screen::width()),
                                                static_cast<float>(engine::Screen::height()));
}

// ---- TimerScript ----

void TimerScript::UpdateDisplay() {
    if (!timerText) return;
    // Rounds up, so 0.2 seconds left still shows 1.
    timerText->SetText(std::to_string(static_cast<long long>(std::ceil(timeLeft))));
}

}  // namespace orvistar
