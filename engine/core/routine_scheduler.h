#pragma once
// The engine's running routines (engine/core/routine.h). A routine starts
// under a component, runs at once up to its first wait, and is resumed by
// RunDue, once a frame after Update, when that wait is over. It ends when it
// finishes or is stopped; a parent waiting on a child routine takes the
// child down with it. Main thread only.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/routine.h"

namespace engine {

class Engine;

class RoutineScheduler {
public:
    explicit RoutineScheduler(const Engine& engine) : engine_(engine) {}
    ~RoutineScheduler() { Clear(); }
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Refused (logged) for an owner that is inactive or being destroyed.
    Coroutine Start(Routine routine, Component* owner, uint64_t parent = 0);
    void Stop(uint64_t id);
    void StopAllOf(const Component* owner);
    bool Running(uint64_t id) const { return byId_.count(id) > 0; }
    size_t count() const { return byId_.size(); }
    // Resumes every routine whose wait is over; routines of objects being
    // destroyed are left alone.
    void RunDue();
    // Destroys every routine's frame without resuming it.
    void Clear();

private:
    struct Record {
        uint64_t id;
        Routine::Handle handle;
        Component* owner;
        uint64_t parent;
        bool executing = false;
        bool stopped = false;
    };

    bool WaitOver(const Record& r) const;
    void Resume(Record* r);
    void Finish(Record* r);

    const Engine& engine_;
    std::vector<std::unique_ptr<Record>> records_;
    std::unordered_map<uint64_t, Record*> byId_;
    uint64_t nextId_ = 1;
};

}  // namespace engine
