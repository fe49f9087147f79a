#pragma once
// The engine's delayed and repeating calls (Component::Invoke and
// InvokeRepeating) on scaled time. A call is due at most once per frame,
// keyed by its owner and name for cancelling, and dropped with its owner.
// Main thread only.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Component;

class DelayedCalls {
public:
    // rate < 0: once.
    void Add(Component* owner, std::string name, double due, double rate, std::function<void()> call);
    // All of the owner's calls, or those with the name.
    void Cancel(const Component* owner, std::string_view name, bool all);
    bool Has(const Component* owner, std::string_view name, bool any) const;
    // Runs the calls due by `time` that were added before this pass; calls of
    // objects being destroyed wait.
    void RunDue(double time);
    void Clear() { calls_.clear(); }

private:
    struct Call {
        Component* owner;
        std::string name;
        double due;
        double rate;
        std::function<void()> call;
        bool cancelled = false;
    };
    std::vector<Call> calls_;
};

}  // namespace engine
