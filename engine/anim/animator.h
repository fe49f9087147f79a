#pragma once
// Animator: named states, each a procedural animation written in code and
// sampled every frame in the late phase of the frame loop.
//
//   auto* anim = dice->AddComponent<Animator>();
//   anim->AddState("RollDiceAnimation", 0.6, [](const AnimationSample& s) {
//       s.object.transform()->SetLocalRotation(360 * s.normalizedTime);
//   });
//   anim->AddEndEvent("RollDiceAnimation", "FinishAnim");
//   anim->SetHandler("FinishAnim", [this] { SetDiceValue(); });
//   anim->Play("RollDiceAnimation");
//
// Events are called by name: a handler registered under the event's name on
// the animator receives it; an event without one logs an error once.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/object.h"

namespace engine {

enum class AnimatorUpdateMode {
    Normal,  // scaled time: stops while the time scale is 0
    UnscaledTime,  // real frame time
};

struct AnimationSample {
    GameObject& object;  // the animator's object
    float normalizedTime;  // 0..1 within the current cycle
    double seconds;  // seconds into the current cycle
    double length;  // seconds of one cycle
};

using AnimationFunction = std::function<void(const AnimationSample&)>;

struct AnimationEvent {
    float normalizedTime = 1;  // within a cycle; 1 is the end
    std::string handler;
};

struct AnimatorState {
    std::string name;
    double length = 1;  // seconds of one cycle at speed 1
    bool loop = false;
    AnimationFunction animate;
    std::vector<AnimationEvent> events;
    // Entered when a non-looping state ends; empty holds the last frame.
    std::string next;
};

class Animator : public Component {
public:
    Animator() = default;

    // Adds a state, or replaces the one of that name. The first state added
    // is the default one, entered at once and again each time the animator
    // is enabled.
    AnimatorState& AddState(std::string name, double length, AnimationFunction animate, bool loop = false);
    AnimatorState* FindState(std::string_view name);
    void SetDefaultState(std::string_view name);
    const std::string& defaultStateName() const;

    // Setting `trigger` while in state `from` ("" means any state) starts `to`.
    void AddTransition(std::string from, std::string trigger, std::string to);
    // Calls the handler named `handler` when a cycle of `state` reaches
    // normalizedTime (0..1); AddEndEvent is the event at the end.
    void AddEvent(std::string_view state, float normalizedTime, std::string handler);
    void AddEndEvent(std::string_view state, std::string handler) { AddEvent(state, 1, std::move(handler)); }
    void SetHandler(std::string name, std::function<void()> handler);
    void RemoveHandler(std::string_view name);

    // Starts a state from normalizedTime (0..1). An unknown name logs a
    // warning and changes nothing.
    void Play(std::string_view state, float normalizedTime = 0);
    // Held until a transition uses it (checked at the next animator update)
    // or ResetTrigger clears it.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;

    double speed() const { return speed_; }
    void SetSpeed(double speed) { speed_ = speed > 0 ? speed : 0; }
    AnimatorUpdateMode updateMode() const { return updateMode_; }
    void SetUpdateMode(AnimatorUpdateMode mode) { updateMode_ = mode; }

    // Enabled, on an active object, in a state that loops or has not ended.
    bool IsPlaying() const;
    // Empty when there are no states.
    const std::string& currentStateName() const;
    bool IsInState(std::string_view name) const { return current_ && current_->name == name; }
    // Normalised time of the current state, counting whole cycles (2.5 is half
    // way through the third cycle of a looping state).
    double normalizedTime() const;

    // One animator step of `dt` seconds, before speed; the frame loop calls it
    // with the delta time of the update mode.
    void Advance(double dt);

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Transition {
        std::string from, trigger, to;
    };
    void Enter(AnimatorState* state, double time);
    bool TakeTrigger();
    void Sample(double cycleTime);
    // Fires events with times in (from, to] (and at `from` itself on the
    // first step of a state). False when a handler changed the state or
    // destroyed the animator.
    bool FireEvents(double from, double to, bool includeStart);
    bool Call(const std::string& handler);

    std::vector<std::unique_ptr<AnimatorState>> states_;
    std::vector<Transition> transitions_;
    std::unordered_set<std::string> triggers_;
    std::unordered_map<std::string, std::function<void()>> handlers_;
    std::unordered_set<std::string> reportedMissing_;
    std::string defaultState_;
    AnimatorState* current_ = nullptr;
    double time_ = 0;  // seconds into the current state, all cycles
    bool fresh_ = false;  // no step taken in the current state yet
    bool ended_ = false;
    bool restartOnEnable_ = false;
    bool registered_ = false;
    uint64_t playCount_ = 0;
    double speed_ = 1;
    AnimatorUpdateMode updateMode_ = AnimatorUpdateMode::Normal;
};

}  // namespace engine
