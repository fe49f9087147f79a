#pragma once
// Tweens: a value driven from a start to an end over a duration with an ease,
// advanced once per frame in the late phase of the frame loop.
//
//   tween::MoveLocal(pawn, target, 0.13).SetEase(tween::Ease::OutExpo)
//       .OnComplete([this] { MoveFinished(); });
//   auto pulse = tween::Scale(crown, 1.06f, 1.25).SetEase(tween::Ease::InOutSine)
//       .SetLoops(-1, tween::LoopType::Yoyo);
//   ...
//   pulse.Kill();
//
// A tween made with a target object dies with it: once the target (or the
// game object it sits on) is destroyed, the tween is killed without touching
// it again. Tweens on scaled time stop while the time scale is 0; SetUpdate(true)
// moves one onto unscaled time. The handle shares the tween's state, so it can
// be kept, queried and killed long after the tween has ended. A tween made
// during a frame starts counting time from the next frame.
//
// UI tweens (anchored move, fade, colour, fill) are in engine/tween/ui_tweens.h.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/tween/ease.h"

namespace engine::tween {

enum class LoopType {
    Restart,  // every cycle plays from the start value to the end value
    Yoyo,  // odd cycles play backwards
};

namespace detail {
struct TweenCore;
}

class Tween {
public:
    Tween() = default;

    // 0 for an empty handle. Ids are never reused within the process.
    uint64_t id() const;
    explicit operator bool() const { return core_ != nullptr; }

    // Still running: neither completed nor killed.
    bool IsActive() const;
    // Ran to its end (or was killed with complete = true). A killed tween is
    // not complete; poll !IsActive() to wait for "finished for any reason".
    bool IsComplete() const;

    Tween& SetEase(Ease ease);
    // Seconds before the tween starts; the start value is read when it does.
    Tween& SetDelay(double seconds);
    // Number of cycles; -1 (or any negative) loops until killed, 0 counts as 1.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // true: runs on unscaled time, so it keeps going while the time scale is 0.
    Tween& SetUpdate(bool ignoreTimeScale);
    Tween& SetIgnoreTimeScale(bool ignore = true) { return SetUpdate(ignore); }
    // Called after every frame's new value has been applied.
    Tween& OnUpdate(std::function<void()> callback);
    // Called once, when the last cycle ends; never for a plain Kill.
    Tween& OnComplete(std::function<void()> callback);

    // Stops the tween. With complete = true the end value is applied (when the
    // target still lives) and OnComplete runs.
    void Kill(bool complete = false);

    // ---- the current runtime's tweens ----
    // By id; false when no running tween has it.
    static bool Cancel(uint64_t id, bool complete = false);
    // Every tween whose target is `target`; for a game object also the tweens
    // of its components. Returns how many were running.
    static int KillAllOf(const Object* target, bool complete = false);
    static int KillAll(bool complete = false);
    static bool IsTweening(const Object* target);
    static int ActiveCount();

    // Made by the tween functions below.
    explicit Tween(std::shared_ptr<detail::TweenCore> core) : core_(std::move(core)) {}

private:
    std::shared_ptr<detail::TweenCore> core_;
};

namespace detail {
// Registers a tween. `begin` runs once when the delay is over (it reads the
// start value); `apply` receives the eased progress, unclamped for overshooting eases.
Tween Start(Object* target, double duration, std::function<void()> begin, std::function<void(float)> apply);

inline float LerpValue(float a, float b, float t) { return a + (b - a) * t; }
inline Vector2 LerpValue(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
inline Vector3 LerpValue(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
inline Color LerpValue(Color a, Color b, float t) { return Color::Lerp(a, b, t); }
}  // namespace detail

// A value from `from` to `to`, handed to `onValue` each frame. A target makes
// the tween die with that object (pass the object the callback touches).
Tween Value(Object* target, float from, float to, double duration, std::function<void(float)> onValue);
Tween Value(Object* target, Vector2 from, Vector2 to, double duration, std::function<void(Vector2)> onValue);
Tween Value(Object* target, Vector3 from, Vector3 to, double duration, std::function<void(Vector3)> onValue);
Tween Value(Object* target, Color from, Color to, double duration, std::function<void(Color)> onValue);

// A property of the target from its value when the tween starts to `to`.
template <class T>
Tween To(Object* target, std::function<T()> getter, std::function<void(T)> setter, T to, double duration) {
    auto from = std::make_shared<T>();
    return detail::Start(
        target, duration, [from, getter = std::move(getter)] { *from = getter(); },
        [from, setter = std::move(setter), to](float e) { setter(detail::LerpValue(*from, to, e)); });
}

// Transform tweens; the target is the transform.
Tween Move(Transform* transform, Vector3 to, double duration);  // world position
Tween MoveX(Transform* transform, float x, double duration);  // world x only
Tween MoveLocal(Transform* transform, Vector3 to, double duration);  // local position
Tween Scale(Transform* transform, Vector3 to, double duration);  // local scale
Tween Scale(Transform* transform, float to, double duration);  // uniform local scale
// Local rotation in degrees about z; Rotate(t, r - 360, 0.9).SetLoops(-1) spins forever.
Tween Rotate(Transform* transform, float toDegrees, double duration);

}  // namespace engine::tween
