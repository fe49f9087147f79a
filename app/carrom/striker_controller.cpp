/*
 * Turns the slider moves and drags of the player on turn into placements and shots that the master
 * decides. A slider change moves the striker locally at once, goes to the master as a request, and
 * reaches the other devices as a synced position with a valid flag. A touch runs BeginCharge,
 * UpdateCharge and Release, which sends the raw drag in pixels; RequestShot checks it, ApplyShot
 * pushes the body and ShotRoutine waits for it to rest. PlacementMode and ShotMode switch the one
 * body between sliding and shooting, and ResetForTurn brings the state back for the next turn.
 */
#include "app/carrom/striker_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "app/carrom/board_pieces.h"
#include "app/carrom/board_script.h"
#include "app/carrom/carrom_net.h"
#include "app/carrom/game_manager_zudezev.h"
#include "app/carrom/highlight_ring.h"
#include "app/relay/relay_protocol.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/ui/camera.h"

namespace orvistar {

using engine::RigidbodyType2D;
using engine::Vector2;
using engine::Vector3;
using platform::RelayValue;
using platform::RpcTarget;

namespace {

std::string Vec(Vector2 v) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(2);
    out << "(" << v.x << ", " << v.y << ")";
    return out.str();
}

// The share of the remaining gap to close in this frame, so that easing runs alike at any frame
// rate. At speed 12 and dt 1/60 it is 1 - e^-0.2, about 0.18; a dt of 0 gives 0 and leaves the
// eased value where it is.
float Ease(float dt, float speed) { return std::clamp(1.0f - std::exp(-speed * dt), 0.0f, 1.0f); }

}  // namespace

// The floor of 1 keeps a zero or negative maxDragPixels from dividing by zero or turning the sign.
// With the default 500, a drag of 250 pixels gives 0.5. The result feeds the meter and the arrow;
// RequestShot works out the force from the drag's own length.
float StrikerController::PowerForDrag(float dragPixels) const {
    return std::clamp(dragPixels / std::max(maxDragPixels, 1.0f), 0.0f, 1.0f);
}

// Each pixel is worth 0.05 of force and the push points against the drag. With bounds 5 and 30, a
// drag of (200, 0) gives (-10, 0), one of 80 pixels gives only 4 and so returns zero, and one of
// 800 pixels gives 40, capped at 30.
Vector2 StrikerController::ImpulseForDrag(Vector2 drag, float minForce, float maxForce) {
    float m = drag.magnitude();
    Vector2 unit = m > 0.00001f ? drag / m : Vector2{};
    float force = m * 0.05f;
    if (force < minForce) return {};
    return -unit * std::min(force, maxForce);
}

// ---- life ----

void StrikerController::Awake() {
    rb = GetComponent<engine::Rigidbody2D>();
    strikerCollider = GetComponent<engine::Collider2D>();
    if (!strikerRenderer) strikerRenderer = GetComponent<WorldSprite>();
    if (rb) {
        // Off the master the body starts kinematic, so forces and collisions there do not move it.
        rb->SetBodyType(carrom::IsMaster() ? RigidbodyType2D::Dynamic : RigidbodyType2D::Kinematic);
        rb->SetSimulated(true);
    }
    if (strikerHighlightRing) highlightOriginalScale = strikerHighlightRing->localScale();
    if (arrowHead) {
        // LayoutArrow moves the head along x only and puts this scale and height back on every
        // call.
        arrowHeadOriginalScale = arrowHead->localScale();
        arrowHeadOriginalY = arrowHead->localPosition().y;
    }
}

// The striker is switched off when pocketed, so this also runs on its return: the ring goes back
// to its rest scale and the drag flag and arrow are cleared.
void StrikerController::OnEnable() {
    if (strikerHighlightRing) {
        highlightOriginalScale = carrom::RingRestScale(*strikerHighlightRing, highlightOriginalScale);
        strikerHighlightRing->SetLocalScale(highlightOriginalScale);
    }
    highlightHiddenByDrag = false;
    ShowArrow(false);
    currentArrowLength = minimumArrowLength;
    // With dt 0 nothing is eased, so the arrow takes exactly the minimum length set just above.
    LayoutArrow(0, 0);
}

void StrikerController::Start() {
    // The callback tests this reference before use, so a call that arrives once the component is
    // gone is dropped.
    engine::Ref<StrikerController> self(this);
    view_ = carrom::Relay().RegisterView(carrom::kStrikerView, [self](const platform::RelayRpc& call) {
        if (self) self->HandleRpc(call);
    });
}

// Requests run only on the master, while position and deactivate calls count only when the master
// sent them. The highlight call is taken from any sender, because the shooter's own device sends
// it during a drag. Missing arguments, or ones of another type, make a call do nothing.
void StrikerController::HandleRpc(const platform::RelayRpc& call) {
    namespace rpc = relay::rpc;
    const auto& a = call.args;
    if (call.method == rpc::kRequestStrikerX) {
        if (!carrom::IsMaster() || a.empty()) return;
        if (const auto* x = a[0].AsFloat()) RequestStrikerX(call.sender, *x);
    } else if (call.method == rpc::kSyncStrikerPosition) {
        if (!carrom::FromMaster(call) || a.size() < 2) return;
        const auto* p = a[0].AsVec2();
        const auto* v = a[1].AsBool();
        if (p && v) SyncStrikerPosition(*p, *v);
    } else if (call.method == rpc::kRequestShot) {
        if (!carrom::IsMaster() || a.empty()) return;
        if (const auto* d = a[0].AsVec2()) RequestShot(call.sender, *d);
    } else if (call.method == rpc::kSetStrikerHighlightVisible) {
        if (a.empty()) return;
        if (const auto* v = a[0].AsBool()) {
            SetStrikerHighlightVisible(*v);
            // The master's "visible" after a release is its refusal: the
            // shooter's own shot mark is undone so the turn runs on.
            auto* gm = GameManagerZudezev::Instance();
            if (*v && carrom::FromMaster(call) && !carrom::IsMaster() && gm && gm->isPlayerTurn && !gm->gameOver &&
                gm->shotTakenThisTurn && !isShotInProgress) {
                gm->shotTakenThisTurn = false;
                gm->turnExpiredHandled = false;
            }
        }
    } else if (call.method == rpc::kDeactivateStriker) {
        if (carrom::FromMaster(call)) DeactivateStriker();
    } else if (call.method == "RequestState") {
        engine::LogWarning("[SAFE] Ignored legacy RequestState(Vector2) RPC");
    }
    // "SyncShot" is a legacy call and does nothing.
}

// ---- modes ----

void StrikerController::PlacementMode() {
    if (rb) {
        rb->SetBodyType(RigidbodyType2D::Kinematic);
        // A kinematic body still travels by its velocity, so leftover speed would carry the
        // striker off its spot.
        rb->SetVelocity({});
        rb->SetAngularVelocity(0);
        rb->SetSimulated(true);
    }
    // As a trigger the striker can slide across coins without pushing them.
    if (strikerCollider) strikerCollider->SetTrigger(true);
}

// Has to run before the impulse is added: a kinematic body takes no impulse, and clearing the
// velocity afterwards would wipe out the push.
void StrikerController::ShotMode() {
    if (strikerCollider) strikerCollider->SetTrigger(false);
    if (rb) {
        rb->SetBodyType(RigidbodyType2D::Dynamic);
        rb->SetSimulated(true);
        rb->SetVelocity({});
        rb->SetAngularVelocity(0);
    }
}

void StrikerController::ResetForTurn() {
    // A rest routine of the last turn's shot must not finish into this turn.
    StopAllCoroutines();
    PlacementMode();
    isCharging = false;
    finalDragDelta = {};
    // ShotRoutine clears this at its end, but it may just have been stopped above, so the flag is
    // cleared here too.
    isShotInProgress = false;
    ShowRing();
    if (powerMeter) powerMeter->SetFillAmount(0);
    ShowArrow(false);
    // Taken as valid without a test; RequestShot runs CheckPlacement again before it accepts a
    // shot.
    strikerPlacementValid = true;
    if (strikerRenderer) strikerRenderer->color = validColor;
}

void StrikerController::Activate(bool active) {
    gameObject()->SetActive(active);
    if (!active) return;
    ShowRing();
    if (rb) {
        rb->SetVelocity({});
        rb->SetAngularVelocity(0);
        rb->SetBodyType(RigidbodyType2D::Kinematic);
    }
}

// ---- placement ----

bool StrikerController::CheckPlacement(Vector2 position) const {
    for (auto* c : engine::Physics2D::OverlapCircleAll(position, strikerCheckRadius)) {
        if (!c->isActive()) continue;
        // The striker's own collider lies inside the circle when its current spot is tested, so
        // its own body must not count.
        if (rb && c->attachedRigidbody() == rb) continue;
        const std::string& tag = c->tag();
        // Only coins block a spot; colliders with other tags are passed over.
        if (tag == kWhiteTag || tag == kBlackTag || tag == kQueenTag) return false;
    }
    return true;
}

// Besides the colour this sets the flag that RequestShot reads on the master. During a charge the
// meter and arrow are left alone, so a verdict arriving mid-drag does not wipe the aim.
void StrikerController::ApplyPlacementTint(bool valid) {
    strikerPlacementValid = valid;
    if (strikerRenderer) strikerRenderer->color = valid ? validColor : invalidColor;
    if (!valid && !isCharging) {
        if (powerMeter) powerMeter->SetFillAmount(0);
        ShowArrow(false);
    }
}

void StrikerController::SetSliderX() {
    auto* gm = GameManagerZudezev::Instance();
    if (!gm || !gm->isPlayerTurn || !strikerSlider || !rb) return;
    float raw = strikerSlider->value();
    float x = gm->ConvertLocalSliderXToWorld(raw);
    float y = gm->GetStrikerYForActor(gm->currentTurnActor);
    PlacementMode();
    // From here until Release, SyncStrikerPosition takes only the tint on this device, so a late
    // answer for an older slider value cannot pull the striker back.
    localPlacementPredictionActive = true;
    rb->SetPosition({x, y});
    // Each move restarts the hold, so the ring stays shrunk until the slider has been still for
    // the hold time, 0.12 by default.
    highlightSliderMovingTimer = highlightSliderMoveHoldTime;
    rb->SetVelocity({});
    rb->SetAngularVelocity(0);
    ApplyPlacementTint(CheckPlacement({x, y}));
    std::ostringstream line;
    line << "[SLIDER SEND] Actor=" << carrom::LocalActor() << " SliderRaw=" << raw << " SentX=" << x;
    engine::Log(line.str());
    carrom::Relay().Rpc(carrom::kStrikerView, relay::rpc::kRequestStrikerX, RpcTarget::MasterClient, {RelayValue(x)});
}

// Only x comes from the sender; the master looks up y itself. An invalid spot is still taken and
// synced, with the flag telling the other devices to dim the striker.
void StrikerController::RequestStrikerX(int sender, float x) {
    std::ostringstream line;
    line << "[SLIDER RECV] Master got from Actor=" << sender << " X=" << x;
    engine::Log(line.str());
    auto* gm = GameManagerZudezev::Instance();
    if (!gm || sender != gm->currentTurnActor || !rb) return;
    float y = gm->GetStrikerYForActor(sender);
    bool valid = CheckPlacement({x, y});
    PlacementMode();
    rb->SetPosition({x, y});
    highlightSliderMovingTimer = highlightSliderMoveHoldTime;
    rb->SetVelocity({});
    ApplyPlacementTint(valid);
    carrom::Relay().Rpc(carrom::kStrikerView, relay::rpc::kSyncStrikerPosition, RpcTarget::Others,
                        {RelayValue(Vector2{x, y}), RelayValue(valid)});
}

// The master already holds the position, the player who is predicting takes only the verdict, and
// the other devices take both.
void StrikerController::SyncStrikerPosition(Vector2 position, bool valid) {
    if (carrom::IsMaster()) return;
    auto* gm = GameManagerZudezev::Instance();
    if (gm && gm->isPlayerTurn && carrom::LocalActor() == gm->currentTurnActor && localPlacementPredictionActive) {
        ApplyPlacementTint(valid);
        return;
    }
    PlacementMode();
    if (rb) {
        rb->SetPosition(position);
        rb->SetVelocity({});
    }
    highlightSliderMovingTimer = highlightSliderMoveHoldTime;
    ApplyPlacementTint(valid);
}

// ---- input ----

void StrikerController::Update() {
    float dt = static_cast<float>(engine::Time::deltaTime());
    // Runs before the turn checks, so the ring also moves on the device of the player who is
    // waiting.
    UpdateHighlight(dt);
    auto* gm = GameManagerZudezev::Instance();
    if (!gm || !gm->isPlayerTurn || !gm->entryFeeSettled || carrom::LocalActor() != gm->currentTurnActor ||
        !gm->IsTurnTimeValid())
        return;
    if (engine::Input::touchCount() == 0) return;
    engine::Touch touch = engine::Input::GetTouch(0);
    currentPointerScreen = touch.position;
    auto* cam = engine::Camera::main();
    Vector2 world = cam ? Vector2(cam->ScreenToWorldPoint(touch.position)) : touch.position;
    // A touch that begins away from the striker leaves isCharging unset, so its later phases do
    // nothing.
    switch (touch.phase) {
        case engine::TouchPhase::Began: BeginCharge(world); break;
        case engine::TouchPhase::Moved:
        case engine::TouchPhase::Stationary:
            if (isCharging) UpdateCharge();
            break;
        case engine::TouchPhase::Ended:
        case engine::TouchPhase::Canceled:
            if (isCharging) Release();
            break;
    }
}

void StrikerController::BeginCharge(Vector2 world) {
    if (!rb) return;
    if (Vector2::Distance(world, rb->position()) > 0.5f) return;
    if (rb->velocity().magnitude() > 0.1f) return;
    // Tested afresh instead of trusting strikerPlacementValid, which holds only the verdict of the
    // last placement.
    if (!CheckPlacement(rb->position())) {
        ApplyPlacementTint(false);
        engine::Log("[INPUT BLOCKED] Invalid striker placement");
        return;
    }
    // Drags are measured in screen pixels, while the press itself was tested in world units.
    dragStartScreen = currentPointerScreen;
    finalDragDelta = {};
    isCharging = true;
    highlightHiddenByDrag = false;
    if (powerMeter) powerMeter->SetFillAmount(0);
    ShowArrow(true);
    currentArrowLength = minimumArrowLength;
    LayoutArrow(0, 0);
}

void StrikerController::UpdateCharge() {
    Vector2 drag = currentPointerScreen - dragStartScreen;
    float d = drag.magnitude();
    // Drawing the finger back inside minDragPixels clears the drag and shows the ring again, which
    // lets the player call off the shot by releasing there.
    if (d < minDragPixels) {
        finalDragDelta = {};
        SetHiddenByDrag(false);
        return;
    }
    SetHiddenByDrag(true);
    finalDragDelta = drag;
    Vector2 unit = d > 0.00001f ? drag / d : Vector2{};
    float power = PowerForDrag(d);
    auto* gm = GameManagerZudezev::Instance();
    if (strikerForceField) {
        ShowArrow(true);
        // The arrow points where the striker will go, against the drag. Without a game manager the
        // screen direction is used as it is.
        Vector2 dir = gm ? gm->ConvertLocalDragToWorld(-unit) : -unit;
        // Radians to degrees: a direction of (0, 1) gives 90.
        strikerForceField->SetRotation(std::atan2(dir.y, dir.x) * 180 / std::numbers::pi_v<float>);
        LayoutArrow(power, static_cast<float>(engine::Time::deltaTime()));
    }
    if (powerMeter) powerMeter->SetFillAmount(power);
}

void StrikerController::Release() {
    isCharging = false;
    if (finalDragDelta.magnitude() < minDragPixels) {
        finalDragDelta = {};
        if (powerMeter) powerMeter->SetFillAmount(0);
        ShowArrow(false);
        SetHiddenByDrag(false);
        return;
    }
    if (powerMeter) powerMeter->SetFillAmount(0);
    engine::Log("[SHOT SEND] Actor=" + std::to_string(carrom::LocalActor()) + " DragDelta=" + Vec(finalDragDelta));
    // On the master the shot counts only once its own check accepts it, so a
    // refused drag never stops the turn's expiry.
    auto* gm = GameManagerZudezev::Instance();
    if (gm && !carrom::IsMaster()) gm->MarkShotTakenImmediate();
    ShowArrow(false);
    // With prediction over, positions synced by the master move the striker on this device again.
    localPlacementPredictionActive = false;
    if (!carrom::Relay().Rpc(carrom::kStrikerView, relay::rpc::kRequestShot, RpcTarget::MasterClient,
                             {RelayValue(finalDragDelta)}))
        engine::LogWarning("[SHOT SEND] Not in a room; the shot was not sent.");
}

// ---- the master's check ----

void StrikerController::RequestShot(int sender, Vector2 drag) {
    engine::Log("[SHOT RECV] Master got from Actor=" + std::to_string(sender) + " DragDelta=" + Vec(drag));
    auto* gm = GameManagerZudezev::Instance();
    // The refusal goes out as a "visible" highlight, which brings the ring back and makes
    // HandleRpc on the shooter's device clear its early shot mark.
    auto reject = [&] { SendHighlight(true); };
    if (!gm || !rb || sender != gm->currentTurnActor || gm->gameOver || gm->shotTakenThisTurn || gm->evaluatingTurn)
        return reject();
    // The stored flag comes from the last placement; the second test covers coins that have come
    // to lie there since.
    if (!strikerPlacementValid || !CheckPlacement(rb->position())) {
        ApplyPlacementTint(false);
        engine::Log("[SHOT BLOCKED] Striker is touching coin / invalid placement");
        return reject();
    }
    // Outside strict mode the turn clock is not looked at here, so a shot that arrives late can
    // still count.
    if (gm->strictTournamentMode && !gm->IsTurnTimeValid()) {
        engine::Log("[STRICT MODE] Shot rejected. Time expired.");
        return reject();
    }
    // Drags arrive in the sender's own screen axes. For a sender who is not in seat one, (0, -200)
    // becomes (0, 200), half a turn.
    if (!gm->IsActorSeatOne(sender)) drag = -drag;
    engine::Log("[SHOT FIXED ON MASTER] Actor=" + std::to_string(sender) + " FinalDrag=" + Vec(drag));
    float m = drag.magnitude();
    Vector2 unit = m > 0.00001f ? drag / m : Vector2{};
    float force = m * 0.05f;
    // With the default 5, at least 100 pixels are needed: a drag of 60 passes minDragPixels on the
    // device, but gives force 3 and is refused here. The cap of 30 is reached at 600 pixels.
    if (force < minForceMagnitude) {
        engine::Log("[SHOT BLOCKED] Below minimum force");
        return reject();
    }
    float finalForce = std::min(force, maxForceMagnitude);
    gm->MarkShotTakenImmediate();
    std::ostringstream line;
    line << "[SHOT FORCE] Actor=" << sender << " Dir=" << Vec(-unit) << " Force=" << finalForce
         << " FinalForce=" << Vec(-unit * finalForce);
    engine::Log(line.str());
    ApplyShot(-unit * finalForce);
}

void StrikerController::ApplyShot(Vector2 impulse) {
    isShotInProgress = true;
    SendHighlight(false);
    ShotMode();
    rb->AddImpulse(impulse);
    if (gameObject()->activeInHierarchy()) StartCoroutine(ShotRoutine());
}

engine::Routine StrikerController::ShotRoutine() {
    // Compares squared speeds, so the striker counts as stopped below 0.05.
    auto stopped = [this] { return rb->velocity().sqrMagnitude() < 0.0025f; };
    co_await engine::WaitUntil(stopped);
    if (carrom::IsMaster())
        if (auto* gm = GameManagerZudezev::Instance()) {
            gm->playerTurnTimer = 0;
            gm->OnShotFinished();
        }
    // Ends the last slow creep under the threshold and makes the striker a trigger again.
    PlacementMode();
    isShotInProgress = false;
}

void StrikerController::OnTriggerEnter2D(engine::Collider2D* other) {
    if (!other || !other->gameObject()->CompareTag(kPocketTag)) return;
    // While being placed the striker is a trigger as well, so only a contact during a shot may
    // count as a foul.
    if (!carrom::IsMaster() || !isShotInProgress) return;
    engine::Log("[FOUL] Striker pocketed");
    // Set before OnShotFinished, so the foul is already on record when the shot is closed.
    BoardScript::S().strikerFoul = true;
    // If the call could not be sent, the striker is still taken off this device.
    if (!carrom::Relay().Rpc(carrom::kStrikerView, relay::rpc::kDeactivateStriker, RpcTarget::All)) DeactivateStriker();
    if (auto* gm = GameManagerZudezev::Instance()) gm->OnShotFinished();
}

void StrikerController::DeactivateStriker() {
    if (rb) {
        rb->SetVelocity({});
        rb->SetAngularVelocity(0);
        rb->SetBodyType(RigidbodyType2D::Kinematic);
    }
    gameObject()->SetActive(false);
}

// ---- ring and arrow ----

void StrikerController::SendHighlight(bool visible) {
    if (!carrom::Relay().Rpc(carrom::kStrikerView, relay::rpc::kSetStrikerHighlightVisible, RpcTarget::All,
                             {RelayValue(visible)}))
        SetStrikerHighlightVisible(visible);
}

void StrikerController::SetStrikerHighlightVisible(bool visible) {
    if (visible)
        ShowRing();
    else if (strikerHighlightRing)
        strikerHighlightRing->gameObject()->SetActive(false);
}

void StrikerController::SetHiddenByDrag(bool hidden) {
    // UpdateCharge calls this on every touch frame; sending only on a change keeps it from
    // flooding the relay.
    if (hidden == highlightHiddenByDrag) return;
    highlightHiddenByDrag = hidden;
    SendHighlight(!hidden);
}

void StrikerController::ShowRing() {
    highlightHiddenByDrag = false;
    highlightSliderMovingTimer = 0;
    carrom::ShowRing(strikerHighlightRing, highlightOriginalScale);
}

void StrikerController::UpdateHighlight(float dt) {
    carrom::AnimateRing(strikerHighlightRing, highlightOriginalScale, highlightSliderMovingTimer,
                        {highlightRotationSpeed, highlightShrinkAmount, highlightScaleSmoothSpeed}, dt);
}

void StrikerController::ShowArrow(bool visible) {
    if (strikerForceField) strikerForceField->gameObject()->SetActive(visible);
}

void StrikerController::LayoutArrow(float power, float dt) {
    if (!arrowTailRenderer || !arrowHead) return;
    float p = std::clamp(power, 0.0f, 1.0f);
    // With the defaults, power 0.5 aims for 0.4 + 0.5 * 3.6 = 2.2.
    float target = minimumArrowLength + p * (maximumArrowLength - minimumArrowLength);
    currentArrowLength += (target - currentArrowLength) * Ease(dt, arrowLengthSmoothSpeed);
    float length = std::max(currentArrowLength, 0.01f);
    // At length 4 the dotted part is 1.8; at 0.4 it would be 0.18, so the minimum of 0.25 applies.
    float dotted = std::max(minimumDottedLength, dottedLengthMultiplier * currentArrowLength);
    arrowTailRenderer->size = {length, shaftHeight};
    // The shaft is set half its length forward and the dotted part half its length back, so both
    // grow away from the striker as the pull gets longer.
    arrowTailRenderer->transform()->SetLocalPosition({length / 2, 0, 0});
    if (dottedTailRenderer) {
        dottedTailRenderer->size = {dotted, dottedHeight};
        dottedTailRenderer->transform()->SetLocalPosition({-dotted / 2, 0, 0});
    }
    arrowHead->SetLocalPosition({length + arrowHeadJoinOffset, arrowHeadOriginalY, 0});
    arrowHead->SetLocalScale(arrowHeadOriginalScale);
}

}  // namespace orvistar
