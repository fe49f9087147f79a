#pragma once
// The one networked striker both human seats use. The player on turn places
// it on the baseline with the slider, presses on it, drags back and
// releases; the device only proposes (RequestStrikerX, RequestShot) and the
// master checks, places, shoots and watches the striker come to rest.
#include <string>

#include "app/carrom/board_view.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/physics2d/physics2d.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "platform/relay_client.h"

namespace orvistar {

class StrikerController : public engine::Component, public engine::PhysicsReceiver2D {
public:
    float maxForceMagnitude = 30;
    float minForceMagnitude = 5;
    float minDragPixels = 20;
    float maxDragPixels = 500;
    engine::Transform* strikerForceField = nullptr;
    WorldSprite* arrowTailRenderer = nullptr;
    WorldSprite* dottedTailRenderer = nullptr;
    engine::Transform* arrowHead = nullptr;
    float minimumArrowLength = 0.4f;
    float maximumArrowLength = 4;
    float arrowLengthSmoothSpeed = 12;
    float shaftHeight = 0.18f;
    float dottedHeight = 0.18f;
    float dottedLengthMultiplier = 0.45f;
    float minimumDottedLength = 0.25f;
    float arrowHeadJoinOffset = -0.05f;
    float currentArrowLength = 0.4f;
    engine::Vector3 arrowHeadOriginalScale{1, 1, 1};
    float arrowHeadOriginalY = 0;
    engine::Slider* strikerSlider = nullptr;
    engine::Image* powerMeter = nullptr;
    engine::Transform* strikerHighlightRing = nullptr;
    float highlightRotationSpeed = 100;
    float highlightShrinkAmount = 0.2f;
    float highlightScaleSmoothSpeed = 12;
    float highlightSliderMoveHoldTime = 0.12f;
    float strikerCheckRadius = 0.34f;
    engine::Color validColor{1, 1, 1, 1};
    engine::Color invalidColor{1, 1, 1, 0.35f};
    engine::Vector2 currentPointerScreen;
    WorldSprite* strikerRenderer = nullptr;
    bool localPlacementPredictionActive = false;
    bool strikerPlacementValid = true;
    engine::Rigidbody2D* rb = nullptr;
    engine::Collider2D* strikerCollider = nullptr;
    bool isCharging = false;
    bool isShotInProgress = false;
    engine::Vector2 dragStartScreen;
    engine::Vector2 finalDragDelta;
    engine::Vector3 highlightOriginalScale{1, 1, 1};
    bool highlightHiddenByDrag = false;
    float highlightSliderMovingTimer = 0;

    bool IsLocalPlacementPredictionActive() const { return localPlacementPredictionActive; }

    // The slider's value-change handler.
    void SetSliderX();
    void ResetForTurn();
    void Activate(bool active);
    // Invalid when an active white, black or queen collider of another body
    // overlaps a circle of strikerCheckRadius around the position.
    bool CheckPlacement(engine::Vector2 position) const;

    // Remote calls, as they run on a device (sender: actor number).
    void RequestStrikerX(int sender, float x);
    void SyncStrikerPosition(engine::Vector2 position, bool valid);
    void RequestShot(int sender, engine::Vector2 drag);
    void SetStrikerHighlightVisible(bool visible);
    void DeactivateStriker();

    // Shot power of a drag: its length over maxDragPixels, 0..1.
    float PowerForDrag(float dragPixels) const;
    // The master's impulse for a drag already turned to the board's axes;
    // zero below the least force.
    static engine::Vector2 ImpulseForDrag(engine::Vector2 drag, float minForce, float maxForce);

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter2D(engine::Collider2D* other) override;

private:
    void BeginCharge(engine::Vector2 world);
    void UpdateCharge();
    void Release();
    void ApplyShot(engine::Vector2 impulse);
    engine::Routine ShotRoutine();
    void PlacementMode();
    void ShotMode();
    void ApplyPlacementTint(bool valid);
    void SetHiddenByDrag(bool hidden);
    void ShowRing();
    void UpdateHighlight(float dt);
    void LayoutArrow(float power, float dt);
    void ShowArrow(bool visible);
    void SendHighlight(bool visible);
    void HandleRpc(const platform::RelayRpc& call);

    engine::Subscription view_;
};

}  // namespace orvistar
