#pragma once
// The board's pieces and small helpers: Coin (a white or black coin or the
// queen), the impact click of other objects, the camera fit and the timer
// label.
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics2d/physics2d.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "platform/relay_client.h"

namespace orvistar {

inline constexpr const char* kWhiteTag = "White";
inline constexpr const char* kBlackTag = "Black";
inline constexpr const char* kQueenTag = "Queen";
inline constexpr const char* kPocketTag = "Pocket";

// Volume of an impact click: impact × multiplier clamped to 0..max, or none
// (a negative value) at or below the least impact.
float ImpactVolume(float impact, float minImpact, float multiplier, float maxVolume);

class Coin : public engine::Component, public engine::PhysicsReceiver2D {
public:
    engine::AudioSource* audioSource = nullptr;
    engine::Rigidbody2D* rb = nullptr;
    float minImpactForce = 0.2f;
    float volumeMultiplier = 0.1f;
    float maxVolume = 1.0f;
    bool pocketHandled = false;

    // The networked object of this coin (set by the scene before the coin wakes).
    std::int32_t viewId = 0;

    // Dynamic on the master, kinematic elsewhere, simulated on both.
    void ApplyPhysicsAuthority();
    // Remote calls, as they run on a device.
    void DeactivateCoin();
    void ReactivateCoin(engine::Vector3 position);
    // Sends ReactivateCoin to all devices (master); false without a view.
    bool SendReactivate(engine::Vector3 position);

    void Awake() override;
    void Start() override;
    void OnTriggerEnter2D(engine::Collider2D* other) override;
    void OnCollisionEnter2D(const engine::Collision2D& collision) override;

private:
    void HandlePocketing();
    engine::Subscription view_;
};

class CollisionSoundManager : public engine::Component, public engine::PhysicsReceiver2D {
public:
    engine::AudioSource* audioSource = nullptr;
    float minImpactForce = 0.2f;
    float volumeMultiplier = 0.1f;
    float maxVolume = 1.0f;

    void Awake() override;
    void OnCollisionEnter2D(const engine::Collision2D& collision) override;
};

// Fits the main camera to the board once the scene starts.
class CameraScript : public engine::Component {
public:
    // The board's rectangle, in world units.
    engine::RectTransform* boardImage = nullptr;

    // Half the board height, widened on screens narrower than the board.
    static float FitOrthographicSize(float boardWidth, float boardHeight, float screenWidth, float screenHeight);
    void Start() override;
};

// A countdown label; the controller sets whether it runs. Nothing counts
// timeLeft down.
class TimerScript : public engine::Component {
public:
    float timeLeft = 0;
    bool isTimerRunning = true;
    engine::Text* timerText = nullptr;

    void UpdateDisplay();
};

}  // namespace orvistar
