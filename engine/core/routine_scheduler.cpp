/*
 * Owns the coroutine frames of started routines and moves them from wait to wait. Start runs a
 * routine to its first wait, RunDue tests the waits, and Resume hands a completed one to Finish,
 * which may resume the parent in turn. byId_ holds the routines that still count as running, while
 * an ended record stays in records_ until RunDue sweeps it or Clear runs, so Record pointers
 * outlast nested stops and finishes.
 */
#include "engine/core/routine_scheduler.h"

#include <algorithm>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

Coroutine RoutineScheduler::Start(Routine routine, Component* owner, uint64_t parent) {
    if (!owner || owner->isDestroying() || !owner->gameObject()->activeInHierarchy()) {
        LogError("Coroutine couldn't be started because the game object '" +
                 (owner ? owner->name() : std::string("?")) + "' is inactive!");
        // The parameter still owns the frame here, so its destructor frees it; the returned id 0
        // means nothing was started.
        return {};
    }
    auto handle = routine.Release();
    if (!handle) return {};
    auto rec = std::make_unique<Record>(Record{nextId_++, handle, owner, parent});
    // Set before the first Resume, because the body may ask for its owner or start a child under
    // this id straight away.
    handle.promise().id = rec->id;
    handle.promise().owner = owner;
    Record* r = rec.get();
    byId_.emplace(r->id, r);
    records_.push_back(std::move(rec));
    uint64_t id = r->id;
    Resume(r);
    return {id};
}

void RoutineScheduler::Stop(uint64_t id) {
    auto it = byId_.find(id);
    if (it == byId_.end()) return;
    Record* r = it->second;
    // A parent waiting on a child takes the child down with it.
    if (r->handle.promise().wait.kind == RoutineWait::Kind::Child) Stop(r->handle.promise().wait.child);
    byId_.erase(it);
    r->stopped = true;
    // Destroying a coroutine while it runs is undefined behaviour, so Resume or RunDue frees the
    // frame once control is back.
    if (!r->executing) {
        r->handle.destroy();
        r->handle = {};
    }
}

void RoutineScheduler::StopAllOf(const Component* owner) {
    if (byId_.empty()) return;
    // Copied out because Stop erases from byId_. Ids grow with each start, so sorting stops the
    // oldest first.
    std::vector<uint64_t> ids;
    for (auto& [id, r] : byId_)
        if (r->owner == owner) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (auto id : ids) Stop(id);
}

bool RoutineScheduler::WaitOver(const Record& r) const {
    const RoutineWait& w = r.handle.promise().wait;
    switch (w.kind) {
        case RoutineWait::Kind::None: return true;
        case RoutineWait::Kind::Frame: return engine_.frameCount() > w.frame;
        // The slack absorbs rounding: a deadline of 0.1 + 0.2 is slightly above 0.3, yet is met at
        // time 0.3.
        case RoutineWait::Kind::Scaled: return engine_.frameCount() > w.frame && engine_.time() + 1e-9 >= w.deadline;
        case RoutineWait::Kind::Realtime:
            return engine_.frameCount() > w.frame && engine_.realtimeSinceStartup() + 1e-9 >= w.deadline;
        case RoutineWait::Kind::Until: return engine_.frameCount() > w.frame && w.until && w.until();
        case RoutineWait::Kind::Child: return byId_.count(w.child) == 0;
    }
    return true;
}

void RoutineScheduler::Resume(Record* r) {
    // Dropped first, as a pollable's predicate points into an awaiter that goes away once the body
    // continues.
    r->handle.promise().wait = {};
    r->executing = true;
    r->handle.resume();
    r->executing = false;
    if (r->stopped) {
        if (r->handle) {
            r->handle.destroy();
            r->handle = {};
        }
        return;
    }
    if (r->handle.done()) Finish(r);
}

void RoutineScheduler::Finish(Record* r) {
    uint64_t id = r->id, parent = r->parent;
    byId_.erase(id);
    r->stopped = true;
    r->handle.destroy();
    r->handle = {};
    if (!parent) return;
    auto it = byId_.find(parent);
    if (it == byId_.end()) return;
    Record* p = it->second;
    const RoutineWait& w = p->handle.promise().wait;
    // A child that ends in its first run finds the parent executing; ChildAwaiter then lets the
    // parent continue instead.
    if (!p->executing && w.kind == RoutineWait::Kind::Child && w.child == id) Resume(p);
}

void RoutineScheduler::RunDue() {
    // Indexed, since a resumed routine may start others and make records_ reallocate.
    for (size_t i = 0; i < records_.size(); ++i) {
        Record* r = records_[i].get();
        if (!r || r->stopped || r->executing) continue;
        if (r->owner->isDestroying() || r->owner->gameObject()->isDestroying()) continue;
        // A WaitUntil predicate may stop its own routine (by deactivating or
        // destroying the owner); the frame must outlive the predicate's call.
        r->executing = true;
        const bool over = WaitOver(*r);
        r->executing = false;
        if (r->stopped) {
            r->handle.destroy();
            r->handle = {};
        } else if (over) {
            Resume(r);
        }
    }
    std::erase_if(records_, [](const std::unique_ptr<Record>& r) { return r->stopped && !r->executing; });
}

void RoutineScheduler::Clear() {
    for (auto& r : records_)
        if (r && r->handle) r->handle.destroy();
    records_.clear();
    byId_.clear();
}

}  // namespace engine
