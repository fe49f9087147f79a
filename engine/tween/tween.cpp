/*
 * Runs timed changes of values: once per frame the manager adds the frame's time to the running
 * tweens, turns it into eased progress and passes that to a callback that writes the value. A
 * handle and the manager share one state block, so the handle can still read the outcome after the
 * manager has dropped the tween. The functions at the end build the callbacks that read a start
 * value and write the interpolated ones, and Start registers them. Callbacks may make or kill
 * tweens during an update, so a busy counter puts off removal until none of them is running.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine::tween {

namespace detail {

// A tween leaves Active once and never returns to it; the loops and setters below test for Active
// before they act.
enum class Status : uint8_t { Active, Complete, Killed };

// State shared by the handles and the manager. The status and id stay readable after Release has
// emptied the callbacks and references.
struct TweenCore {
    uint64_t id = 0;
    bool hasTarget = false;
    Ref<Object> target;
    Ref<GameObject> owner;  // the game object the target is or sits on
    double duration = 0;
    double delay = 0;
    double elapsed = 0;
    int loops = 1;  // < 0: forever
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::Linear;
    bool ignoreTimeScale = false;
    bool started = false;
    int createdFrame = 0;
    Status status = Status::Active;
    std::function<void()> begin;
    std::function<void(float)> apply;
    std::function<void()> onUpdate;
    std::function<void()> onComplete;
};

namespace {

std::atomic<uint64_t> g_nextTweenId{1};
// Tolerance in seconds, so that summed frame times falling just short of a boundary still count as
// reaching it.
constexpr double kEpsilon = 1e-9;

// The runtime's tweens, advanced by a late-phase hook. Killed and finished
// tweens are dropped between updates; their callbacks are released only then,
// so a callback may kill its own tween safely.
class TweenManager {
public:
    TweenManager()
        : engine_(Runtime::Current().engine()),
          hook_(Runtime::Current().hooks().Subscribe(HookPoint::Late, [this] { Update(); })) {}
    // The engine is gone by now (the runtime destroys it before its state),
    // so only the tweens themselves are touched.
    ~TweenManager() {
        // Handles may outlive the manager, so running tweens are marked killed for them, and the
        // callbacks are dropped along with whatever they captured.
        for (auto& c : tweens_) {
            if (c->status == Status::Active) c->status = Status::Killed;
            Release(*c);
        }
    }
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    static TweenManager& Current() { return Runtime::Current().State<TweenManager>(); }
    static TweenManager* Find() {
        Runtime* r = Runtime::TryCurrent();
        return r ? r->FindState<TweenManager>() : nullptr;
    }

    void Add(std::shared_ptr<TweenCore> core) {
        // Update compares this stamp with the current frame to skip tweens made during it.
        core->createdFrame = engine_.frameCount();
        tweens_.push_back(std::move(core));
    }

    void Update() {
        const double scaled = engine_.deltaTime(), unscaled = engine_.unscaledDeltaTime();
        const int frame = engine_.frameCount();
        // Keeps Compact from erasing while callbacks run, so the indices and the raw pointer below
        // stay valid. It is a counter because a callback can call Kill, which raises it again.
        ++busy_;
        // A tween made during a frame starts counting from the next one, as
        // the waits of routines do, so it ends `duration` after it was made.
        const size_t n = tweens_.size();
        // The count is fixed beforehand: tweens added by callbacks go at the end and wait for the
        // next update.
        for (size_t i = 0; i < n; ++i) {
            TweenCore* c = tweens_[i].get();
            if (c->status != Status::Active || c->createdFrame == frame) continue;
            Advance(*c, c->ignoreTimeScale ? unscaled : scaled);
        }
        --busy_;
        Compact();
    }

    // A plain kill only sets the status. With complete set, the tween jumps to its final value and
    // runs onComplete, unless its target is gone, in which case it is killed without any callback.
    void Kill(TweenCore& c, bool complete) {
        if (c.status != Status::Active) return;
        if (!complete) {
            c.status = Status::Killed;
            Compact();
            return;
        }
        ++busy_;
        if (TargetGone(c)) {
            c.status = Status::Killed;
        } else {
            // A tween still in its delay has not read its start value yet, and apply interpolates
            // from that value, so begin has to run first.
            if (!c.started) Begin(c);
            if (c.status == Status::Active) Finish(c);
        }
        --busy_;
        Compact();
    }

    // Returns how many tweens were still running when their turn came. The collected pointers keep
    // each state block alive even if an earlier Kill removes it from the list.
    template <class Pred>
    int KillWhere(Pred pred, bool complete) {
        // Collect first: completing one tween runs callbacks that may add or kill others.
        std::vector<std::shared_ptr<TweenCore>> hit;
        for (auto& c : tweens_)
            if (c->status == Status::Active && pred(*c)) hit.push_back(c);
        int count = 0;
        for (auto& c : hit) {
            // A callback of an earlier tween in this loop may already have ended this one.
            if (c->status != Status::Active) continue;
            Kill(*c, complete);
            ++count;
        }
        return count;
    }

    int ActiveCount() const {
        int n = 0;
        for (auto& c : tweens_) n += c->status == Status::Active ? 1 : 0;
        return n;
    }

    template <class Pred>
    bool Any(Pred pred) const {
        return std::any_of(tweens_.begin(), tweens_.end(), [&](const std::shared_ptr<TweenCore>& c) {
            return c->status == Status::Active && pred(*c);
        });
    }

private:
    // A tween made without a target never counts as gone. Otherwise both the target and its game
    // object must exist and not be in the middle of destruction.
    static bool TargetGone(const TweenCore& c) {
        if (!c.hasTarget) return false;
        Object* t = c.target.get();
        if (!t || t->isDestroying()) return true;
        GameObject* g = c.owner.get();
        return !g || g->isDestroying();
    }

    // Drops the callbacks and references while handles may still hold the block, so objects
    // captured by a finished tween are not kept alive by them.
    static void Release(TweenCore& c) {
        c.begin = nullptr;
        c.apply = nullptr;
        c.onUpdate = nullptr;
        c.onComplete = nullptr;
        c.target.reset();
        c.owner.reset();
    }

    // Each step that reaches the target first checks that the target lives
    // and that a callback has not killed the tween.
    static bool Alive(TweenCore& c) {
        if (c.status != Status::Active) return false;
        if (TargetGone(c)) {
            // The check has an effect: a tween whose target is gone becomes killed here, and its
            // onComplete never runs.
            c.status = Status::Killed;
            return false;
        }
        return true;
    }

    static void Begin(TweenCore& c) {
        c.started = true;
        if (c.begin) c.begin();
    }

    static void ApplyProgress(TweenCore& c, float p) {
        if (!Alive(c)) return;
        if (c.apply) c.apply(Evaluate(c.ease, p));
        // The apply callback may have killed the tween, so the status is read again before
        // onUpdate.
        if (c.status == Status::Active && c.onUpdate) c.onUpdate();
    }

    static void Finish(TweenCore& c) {
        // An even number of yoyo cycles ends back at the start: 2 loops finish at progress 0, 3
        // loops at 1. An endless tween that is completed by hand finishes at 1.
        const bool endsAtStart = c.loopType == LoopType::Yoyo && c.loops > 0 && c.loops % 2 == 0;
        ApplyProgress(c, endsAtStart ? 0.0f : 1.0f);
        if (c.status != Status::Active) return;
        // Set before the callback, so onComplete already sees the tween as complete and a Kill
        // from inside it does nothing.
        c.status = Status::Complete;
        if (c.onComplete) c.onComplete();
    }

    // Moves one tween on by dt seconds: it waits out the delay, begins once, then either finishes
    // or applies the progress within the current cycle.
    static void Advance(TweenCore& c, double dt) {
        if (!Alive(c)) return;
        if (!(dt > 0)) return;  // time stopped: nothing moves
        c.elapsed += dt;
        if (c.elapsed + kEpsilon < c.delay) return;
        if (!c.started) {
            Begin(c);
            if (!Alive(c)) return;
        }
        // Time past the delay is not lost: with a delay of 0.5 and 0.6 elapsed, the tween starts
        // 0.1 seconds in.
        const double t = std::max(0.0, c.elapsed - c.delay);
        if (c.duration <= 0) {
            Finish(c);
            return;
        }
        const double cycles = t / c.duration;
        // Dividing the tolerance by the duration turns it from seconds into cycles. Endless
        // tweens, with negative loops, skip this test.
        if (c.loops > 0 && cycles + kEpsilon / c.duration >= c.loops) {
            Finish(c);
            return;
        }
        // Splits the time into finished cycles and the part of the current one. With a duration of
        // 2 and t = 2.5, cycles is 1.25, whole is 1 and frac 0.25; a yoyo tween is then on its way
        // back and applies 0.75.
        double whole = std::floor(cycles + kEpsilon / c.duration);
        // The tolerance can round whole up just past cycles, which would make the difference
        // slightly negative.
        double frac = std::clamp(cycles - whole, 0.0, 1.0);
        const bool backwards = c.loopType == LoopType::Yoyo && std::fmod(whole, 2.0) == 1.0;
        ApplyProgress(c, static_cast<float>(backwards ? 1.0 - frac : frac));
    }

    // Erases ended tweens, but only when no update or completing kill is under way. Both call it
    // again after lowering busy_, so nothing skipped here is left behind.
    void Compact() {
        if (busy_ > 0) return;
        std::erase_if(tweens_, [](const std::shared_ptr<TweenCore>& c) {
            if (c->status == Status::Active) return false;
            Release(*c);
            return true;
        });
    }

    Engine& engine_;
    Subscription hook_;
    std::vector<std::shared_ptr<TweenCore>> tweens_;
    int busy_ = 0;
};

}  // namespace

Tween Start(Object* target, double duration, std::function<void()> begin, std::function<void(float)> apply) {
    auto core = std::make_shared<TweenCore>();
    // Counting starts at 1, which leaves 0 to mean an empty handle. The counter is shared by the
    // whole process, not kept per manager.
    core->id = g_nextTweenId++;
    // Negative, infinite or NaN durations become 0, and such a tween finishes on its first advance
    // after the delay.
    core->duration = std::isfinite(duration) && duration > 0 ? duration : 0;
    core->begin = std::move(begin);
    core->apply = std::move(apply);
    if (target) {
        core->hasTarget = true;
        core->target = Ref<Object>(target);
        // The owner lets a game object's destruction end the tweens of its components, and lets
        // KillAllOf find them through the game object.
        if (auto* g = dynamic_cast<GameObject*>(target))
            core->owner = Ref<GameObject>(g);
        else if (auto* comp = dynamic_cast<Component*>(target))
            core->owner = Ref<GameObject>(comp->gameObject());
    }
    TweenManager::Current().Add(core);
    return Tween(std::move(core));
}

}  // namespace detail

using detail::Status;
using detail::TweenManager;

// ---- handle ----

uint64_t Tween::id() const { return core_ ? core_->id : 0; }
bool Tween::IsActive() const { return core_ && core_->status == Status::Active; }
bool Tween::IsComplete() const { return core_ && core_->status == Status::Complete; }

Tween& Tween::SetEase(Ease ease) {
    if (core_) core_->ease = ease;
    return *this;
}

Tween& Tween::SetDelay(double seconds) {
    // Ignored once the tween has started, because progress is measured from the end of the delay
    // and would jump.
    if (core_ && !core_->started) core_->delay = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    if (core_) {
        core_->loops = loops < 0 ? -1 : std::max(loops, 1);
        core_->loopType = type;
    }
    return *this;
}

Tween& Tween::SetUpdate(bool ignoreTimeScale) {
    if (core_) core_->ignoreTimeScale = ignoreTimeScale;
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> callback) {
    // An ended tween takes no new callback; the manager has finished with it and would not release
    // what the callback captured.
    if (IsActive()) core_->onUpdate = std::move(callback);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (IsActive()) core_->onComplete = std::move(callback);
    return *this;
}

void Tween::Kill(bool complete) {
    if (!IsActive()) return;
    // Find does not create a manager. Without one, nothing will advance the tween, so marking the
    // status is enough.
    if (auto* m = TweenManager::Find())
        m->Kill(*core_, complete);
    else
        core_->status = Status::Killed;
}

bool Tween::Cancel(uint64_t id, bool complete) {
    auto* m = TweenManager::Find();
    return m && id != 0 && m->KillWhere([id](const detail::TweenCore& c) { return c.id == id; }, complete) > 0;
}

namespace {
// Matches either the target itself or the game object it sits on.
bool Matches(const detail::TweenCore& c, const Object* target) {
    return c.hasTarget && (c.target.get() == target || static_cast<const Object*>(c.owner.get()) == target);
}
}  // namespace

int Tween::KillAllOf(const Object* target, bool complete) {
    auto* m = TweenManager::Find();
    if (!m || !target) return 0;
    return m->KillWhere([target](const detail::TweenCore& c) { return Matches(c, target); }, complete);
}

int Tween::KillAll(bool complete) {
    auto* m = TweenManager::Find();
    return m ? m->KillWhere([](const detail::TweenCore&) { return true; }, complete) : 0;
}

bool Tween::IsTweening(const Object* target) {
    auto* m = TweenManager::Find();
    return m && target && m->Any([target](const detail::TweenCore& c) { return Matches(c, target); });
}

int Tween::ActiveCount() {
    auto* m = TweenManager::Find();
    return m ? m->ActiveCount() : 0;
}

// ---- value tweens ----

namespace {
template <class T>
Tween ValueOf(Object* target, T from, T to, double duration, std::function<void(T)> onValue) {
    // No begin callback is needed, since the start value is already known and captured.
    return detail::Start(target, duration, nullptr, [from, to, onValue = std::move(onValue)](float e) {
        if (onValue) onValue(detail::LerpValue(from, to, e));
    });
}
}  // namespace

Tween Value(Object* target, float from, float to, double duration, std::function<void(float)> onValue) {
    return ValueOf(target, from, to, duration, std::move(onValue));
}
Tween Value(Object* target, Vector2 from, Vector2 to, double duration, std::function<void(Vector2)> onValue) {
    return ValueOf(target, from, to, duration, std::move(onValue));
}
Tween Value(Object* target, Vector3 from, Vector3 to, double duration, std::function<void(Vector3)> onValue) {
    return ValueOf(target, from, to, duration, std::move(onValue));
}
Tween Value(Object* target, Color from, Color to, double duration, std::function<void(Color)> onValue) {
    return ValueOf(target, from, to, duration, std::move(onValue));
}

// ---- transform tweens ----
// The setters run only while the transform lives (the manager checks its
// target first), so capturing the raw pointer is safe.

namespace {
// Logs and returns true for a null target. The callers then return an empty handle, whose setters
// do nothing, so chained calls still work.
bool Missing(const void* target, const char* what) {
    if (target) return false;
    LogError(std::string("tween: ") + what + " was given no target; nothing is tweened");
    return true;
}
}  // namespace

Tween Move(Transform* t, Vector3 to, double duration) {
    if (Missing(t, "Move")) return {};
    return To<Vector3>(
        t, [t] { return t->position(); }, [t](Vector3 v) { t->SetPosition(v); }, to, duration);
}

Tween MoveX(Transform* t, float x, double duration) {
    if (Missing(t, "MoveX")) return {};
    return To<float>(
        t, [t] { return t->position().x; },
        [t](float v) {
            // Reads the position afresh on each step and replaces only x, so y and z can be moved
            // by other code meanwhile.
            Vector3 p = t->position();
            p.x = v;
            t->SetPosition(p);
        },
        x, duration);
}

Tween MoveLocal(Transform* t, Vector3 to, double duration) {
    if (Missing(t, "MoveLocal")) return {};
    return To<Vector3>(
        t, [t] { return t->localPosition(); }, [t](Vector3 v) { t->SetLocalPosition(v); }, to, duration);
}

Tween Scale(Transform* t, Vector3 to, double duration) {
    if (Missing(t, "Scale")) return {};
    return To<Vector3>(
        t, [t] { return t->localScale(); }, [t](Vector3 v) { t->SetLocalScale(v); }, to, duration);
}

Tween Scale(Transform* t, float to, double duration) { return Scale(t, Vector3{to, to, to}, duration); }

// Interpolates the plain number and does not look for the shorter way round: from 350 to 10 it
// turns back through 340 degrees.
Tween Rotate(Transform* t, float toDegrees, double duration) {
    if (Missing(t, "Rotate")) return {};
    return To<float>(
        t, [t] { return t->localRotation(); }, [t](float v) { t->SetLocalRotation(v); }, toDegrees, duration);
}

}  // namespace engine::tween
