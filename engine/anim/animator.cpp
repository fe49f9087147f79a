/*
 * Steps procedural animation states once per frame and calls the event handlers whose times were
 * passed. An animator registers with AnimatorSystem on its first enable, and the late hook then
 * drives Advance, which tries a trigger, moves time_, samples the state's function, fires events
 * and at the end of a non-looping state follows its next. State changes go through Enter, which
 * raises playCount_. Animation functions and handlers can change the state or destroy the animator
 * in mid-step, so the code around them holds a Ref and compares the counter with a saved value
 * before going on.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {

namespace {

// Slack in seconds, so that summed frame times landing a hair short of an event or of the end
// still count as reaching it.
constexpr double kEpsilon = 1e-9;
// A long frame over a short looping state fires the events of at most this
// many cycles; the cycles in between are skipped.
constexpr int kMaxCyclesPerStep = 4;

// The runtime's animators, stepped by one late-phase hook.
class AnimatorSystem {
public:
    AnimatorSystem()
        : engine_(Runtime::Current().engine()),
          hook_(Runtime::Current().hooks().Subscribe(HookPoint::Late, [this] { Update(); })) {}
    // The hook's lambda holds this, so a copy would carry on with a callback bound to the other
    // object.
    AnimatorSystem(const AnimatorSystem&) = delete;
    AnimatorSystem& operator=(const AnimatorSystem&) = delete;

    void Add(Animator* a) { animators_.emplace_back(a); }

private:
    void Update() {
        const double scaled = engine_.deltaTime(), unscaled = engine_.unscaledDeltaTime();
        // Animators added by event handlers start next frame.
        const size_t n = animators_.size();
        // Indexed because a handler that enables a new animator appends to animators_ and may
        // reallocate it. Entries are erased only after the loop, so i stays valid.
        for (size_t i = 0; i < n; ++i) {
            Animator* a = animators_[i].get();
            if (!a || a->isDestroying() || a->gameObject()->isDestroying() || !a->isActiveAndEnabled()) continue;
            a->Advance(a->updateMode() == AnimatorUpdateMode::UnscaledTime ? unscaled : scaled);
        }
        // Only dead references go. A disabled animator keeps its entry, which is why OnEnable
        // registers just once.
        std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
    }

    Engine& engine_;
    Subscription hook_;
    std::vector<Ref<Animator>> animators_;
};

}  // namespace

AnimatorState& Animator::AddState(std::string name, double length, AnimationFunction animate, bool loop) {
    // An existing state is updated in place, so current_ and references returned earlier stay
    // valid, and its events and next are kept.
    AnimatorState* state = FindState(name);
    if (!state) {
        // Held by pointer so that states keep their addresses when states_ grows.
        states_.push_back(std::make_unique<AnimatorState>());
        state = states_.back().get();
        state->name = std::move(name);
    }
    // Zero, negative and non-finite lengths all become 0, an instant state that ends in its first
    // step even when loop is set.
    state->length = std::isfinite(length) && length > 0 ? length : 0;
    state->animate = std::move(animate);
    state->loop = loop;
    if (defaultState_.empty()) {
        defaultState_ = state->name;
        if (!current_) Enter(state, 0);
    }
    return *state;
}

AnimatorState* Animator::FindState(std::string_view name) {
    for (auto& s : states_)
        if (s->name == name) return s.get();
    return nullptr;
}

void Animator::SetDefaultState(std::string_view name) {
    if (!FindState(name)) {
        LogWarning("Animator on '" + this->name() + "': no state named '" + std::string(name) + "'");
        return;
    }
    defaultState_ = std::string(name);
}

const std::string& Animator::defaultStateName() const { return defaultState_; }

void Animator::AddTransition(std::string from, std::string trigger, std::string to) {
    transitions_.push_back({std::move(from), std::move(trigger), std::move(to)});
}

void Animator::AddEvent(std::string_view state, float normalizedTime, std::string handler) {
    AnimatorState* s = FindState(state);
    if (!s) {
        LogWarning("Animator on '" + name() + "': no state named '" + std::string(state) + "' for event '" + handler +
                   "'");
        return;
    }
    // A time that is not finite falls back to the end of the cycle, whereas Play falls back to the
    // start.
    float t = std::isfinite(normalizedTime) ? std::clamp(normalizedTime, 0.0f, 1.0f) : 1.0f;
    s->events.push_back({t, std::move(handler)});
}

void Animator::SetHandler(std::string name, std::function<void()> handler) {
    // Forgetting the earlier report lets the error be logged again if this handler is later
    // removed.
    reportedMissing_.erase(name);
    handlers_[std::move(name)] = std::move(handler);
}

void Animator::RemoveHandler(std::string_view name) { handlers_.erase(std::string(name)); }

void Animator::Play(std::string_view state, float normalizedTime) {
    AnimatorState* s = FindState(state);
    if (!s) {
        LogWarning("Animator on '" + name() + "': no state named '" + std::string(state) + "'");
        return;
    }
    float t = std::isfinite(normalizedTime) ? std::clamp(normalizedTime, 0.0f, 1.0f) : 0.0f;
    restartOnEnable_ = false;  // an explicit Play while disabled is kept for the enable
    Enter(s, t * s->length);
}

// Triggers form a set, so setting one twice before it is used still starts a single transition.
void Animator::SetTrigger(std::string_view name) { triggers_.insert(std::string(name)); }
void Animator::ResetTrigger(std::string_view name) { triggers_.erase(std::string(name)); }
bool Animator::IsTriggerSet(std::string_view name) const { return triggers_.count(std::string(name)) > 0; }

bool Animator::IsPlaying() const { return current_ && !ended_ && isActiveAndEnabled(); }

const std::string& Animator::currentStateName() const {
    static const std::string none;
    return current_ ? current_->name : none;
}

double Animator::normalizedTime() const {
    if (!current_) return 0;
    // Avoids dividing by zero: an instant state reads 0 until its step has run and 1 afterwards.
    if (current_->length <= 0) return ended_ ? 1 : 0;
    double t = time_ / current_->length;
    return current_->loop ? t : std::min(t, 1.0);
}

void Animator::OnEnable() {
    if (!registered_) {
        registered_ = true;
        Runtime::Current().State<AnimatorSystem>().Add(this);
    }
    // Set only by OnDisable, so the first enable keeps whatever AddState or Play has already
    // entered.
    if (restartOnEnable_) {
        restartOnEnable_ = false;
        if (AnimatorState* s = FindState(defaultState_)) Enter(s, 0);
    }
}

void Animator::OnDisable() { restartOnEnable_ = true; }

// Only records the change; sampling waits for the next Advance. The counter rises even when the
// same state is entered again, so a restart from a handler also ends the running step.
void Animator::Enter(AnimatorState* state, double time) {
    current_ = state;
    time_ = time;
    fresh_ = true;
    ended_ = false;
    ++playCount_;
}

// Takes at most one transition per call. They are tried in the order added, and triggers that
// match nothing stay set.
bool Animator::TakeTrigger() {
    if (triggers_.empty()) return false;
    for (const auto& tr : transitions_) {
        if (!tr.from.empty() && !(current_ && current_->name == tr.from)) continue;
        auto it = triggers_.find(tr.trigger);
        if (it == triggers_.end()) continue;
        AnimatorState* to = FindState(tr.to);
        if (!to) {
            LogWarning("Animator on '" + name() + "': transition '" + tr.trigger + "' names no state '" + tr.to + "'");
            // Used up despite the failure, or the warning would repeat every frame.
            triggers_.erase(it);
            continue;
        }
        triggers_.erase(it);
        Enter(to, 0);
        return true;
    }
    return false;
}

void Animator::Sample(double cycleTime) {
    if (!current_ || !current_->animate) return;
    const double len = current_->length;
    float n = len > 0 ? static_cast<float>(std::clamp(cycleTime / len, 0.0, 1.0)) : 1.0f;
    current_->animate(AnimationSample{*gameObject(), n, cycleTime, len});
}

bool Animator::Call(const std::string& handler) {
    auto it = handlers_.find(handler);
    if (it == handlers_.end() || !it->second) {
        if (reportedMissing_.insert(handler).second)
            LogError("Animator on '" + name() + "': event '" + handler + "' of state '" +
                     (current_ ? current_->name : std::string()) + "' has no handler");
        // A missing handler does not stop the step, so later events still fire.
        return true;
    }
    const uint64_t play = playCount_;
    Ref<Animator> self(this);
    auto call = it->second;  // the handler may replace or remove itself
    call();
    // self is tested first: if the handler destroyed the animator, playCount_ must not be read.
    return self && playCount_ == play;
}

bool Animator::FireEvents(double from, double to, bool includeStart) {
    const double len = current_->length;
    if (current_->events.empty()) return true;
    // A snapshot: a handler may add events to the state it is called from.
    const auto events = current_->events;
    if (len <= 0) {  // an instant state: every event at once
        for (const auto& e : events)
            if (!Call(e.handler)) return false;
        return true;
    }
    // A non-looping state has one cycle; time never goes below 0.
    const double firstCycle = current_->loop ? std::max(0.0, std::floor((from - kEpsilon) / len)) : 0.0;
    const double lastCycle = current_->loop ? std::floor((to + kEpsilon) / len) : 0.0;
    // A step from 0 to 10 with length 1 has last cycle 10 and so starts at cycle 7.
    for (double c = std::max(firstCycle, lastCycle - kMaxCyclesPerStep + 1); c <= lastCycle; ++c) {
        for (const auto& e : events) {
            double at = (c + e.normalizedTime) * len;
            // One step's end is the next one's start and both bounds add kEpsilon, so an event on
            // the boundary fires in the earlier step and not again.
            bool hit = (at > from + kEpsilon || (includeStart && at >= from - kEpsilon)) && at <= to + kEpsilon;
            if (hit && !Call(e.handler)) return false;
        }
    }
    return true;
}

void Animator::Advance(double dt) {
    // Comes before the ended_ test so that a trigger can still leave a state that has finished.
    TakeTrigger();
    if (!current_ || ended_) return;
    const double step = std::isfinite(dt) && dt > 0 ? dt * speed_ : 0;
    // A fresh state takes one step even with no time passing, so its first pose shows while the
    // time scale is 0.
    if (step <= 0 && !fresh_) return;

    Ref<Animator> self(this);
    const uint64_t play = playCount_;
    const bool first = fresh_;
    // Cleared before any user code runs, since an Enter from there sets it again for the new
    // state.
    fresh_ = false;
    const double from = time_;
    const double len = current_->length;
    time_ += step;
    // The animation function and the handlers may play another state or
    // destroy this object outright; either ends this step.
    auto changed = [&] { return !self || playCount_ != play; };

    if (current_->loop && len > 0) {
        // time_ keeps counting whole cycles and only the sample wraps: length 2 at time 5 samples
        // second 1.
        Sample(std::fmod(time_, len));
        if (!changed()) FireEvents(from, time_, first);
        return;
    }

    const bool reachedEnd = len <= 0 || time_ + kEpsilon >= len;
    // Snapped to the length so that the last sample is exactly 1 despite overshoot or rounding.
    if (reachedEnd) time_ = len;
    Sample(time_);
    if (changed()) return;
    // A handler's own state change wins over next, which is followed only when the end events left
    // the state alone.
    if (!FireEvents(len <= 0 ? 0 : from, time_, first || len <= 0) || changed() || !reachedEnd) return;
    ended_ = true;
    if (current_->next.empty()) return;
    // The next state starts at 0 and time past the end is dropped: a 0.6 s step over a 0.5 s state
    // loses 0.1 s.
    if (AnimatorState* next = FindState(current_->next))
        Enter(next, 0);
    else
        LogWarning("Animator on '" + name() + "': state '" + current_->name + "' leads to no state '" + current_->next +
                   "'");
}

}  // namespace engine
