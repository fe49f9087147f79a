/*
 * Keeps delayed calls in one list in the order they were added and runs the due ones when RunDue
 * is given the time. Cancelling only marks an entry, and RunDue erases marked entries after its
 * loop, so indices hold while calls add or cancel others. Owners are raw pointers, so an owner's
 * calls must be cancelled before it is deleted.
 */
#include "engine/core/delayed_calls.h"

#include <algorithm>

#include "engine/core/object.h"

namespace engine {

void DelayedCalls::Add(Component* owner, std::string name, double due, double rate, std::function<void()> call) {
    calls_.push_back({owner, std::move(name), due, rate, std::move(call)});
}

void DelayedCalls::Cancel(const Component* owner, std::string_view name, bool all) {
    for (auto& inv : calls_)
        if (inv.owner == owner && (all || inv.name == name)) inv.cancelled = true;
}

bool DelayedCalls::Has(const Component* owner, std::string_view name, bool any) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const Call& inv) {
        return !inv.cancelled && inv.owner == owner && (any || inv.name == name);
    });
}

void DelayedCalls::RunDue(double time) {
    const size_t n = calls_.size();
    for (size_t i = 0; i < n; ++i) {
        // The small tolerance lets a call run on time despite rounding in the summed clock.
        if (calls_[i].cancelled || time + 1e-9 < calls_[i].due) continue;
        Component* owner = calls_[i].owner;
        if (owner->isDestroying() || owner->gameObject()->isDestroying()) continue;
        // Copied because the call may add entries and reallocate calls_ while it runs.
        auto call = calls_[i].call;
        // Moved on from the due time, not from now, so the rhythm does not drift: due at 1.0 with
        // rate 0.5 and run at 1.1, it is next due at 1.5.
        if (calls_[i].rate > 0)
            calls_[i].due += calls_[i].rate;
        else
            calls_[i].cancelled = true;
        call();
    }
    std::erase_if(calls_, [](const Call& inv) { return inv.cancelled; });
}

}  // namespace engine
