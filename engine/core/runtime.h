#pragma once
// The holder of all process-wide state. Whatever the app treats as static or
// global (singletons, caches, service instances) lives in the current
// Runtime, so a test that makes a fresh Runtime starts like a fresh process.
//
// Several runtimes may live at once on one thread (several devices in one
// test). The current one is the innermost Scope's, else the one made last
// that is still alive; a runtime's own frame runs with it current.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <typeindex>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/hooks.h"
#include "engine/core/main_thread.h"

namespace engine {

class Engine;

struct RuntimeOptions {
    std::shared_ptr<Clock> clock;  // steady clock when empty
    std::filesystem::path dataDir;  // app data folder; a temp folder when empty
    bool headless = true;
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The current runtime (see above). Aborts when there is none.
    static Runtime& Current();
    static Runtime* TryCurrent();

    // Makes a runtime current until the scope ends, then restores the one
    // current before. Scopes nest; main thread only.
    class Scope {
    public:
        explicit Scope(Runtime& runtime);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Runtime* previous_;
    };

    Clock& clock() { return *clock_; }
    MainThreadQueue& mainThread() { return mainThread_; }
    Engine& engine() { return *engine_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    bool headless() const { return headless_; }
    bool IsMainThread() const { return std::this_thread::get_id() == mainThreadId_; }
    // True on the current runtime's main thread, or when no runtime exists.
    static bool OnMainThread() {
        auto* runtime = TryCurrent();
        return !runtime || runtime->IsMainThread();
    }

    // Process-wide state of type T, default-constructed on first use and
    // destroyed with the runtime, in reverse order of creation.
    template <class T>
    T& State() {
        auto key = std::type_index(typeid(T));
        auto it = states_.find(key);
        if (it != states_.end()) return *static_cast<T*>(it->second.get());
        auto holder = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
        T* raw = static_cast<T*>(holder.get());
        states_.emplace(key, holder);
        stateOrder_.push_back(std::move(holder));
        return *raw;
    }
    template <class T>
    T* FindState() {
        auto it = states_.find(std::type_index(typeid(T)));
        return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // The hooks of this runtime's frame loop and start-up (engine/core/hooks.h);
    // fake services deliver replies on virtual time from HookPoint::Frame.
    Hooks& hooks() { return hooks_; }

private:
    std::shared_ptr<Clock> clock_;
    MainThreadQueue mainThread_;
    std::filesystem::path dataDir_;
    bool headless_;
    bool ownsDataDir_;
    std::thread::id mainThreadId_ = std::this_thread::get_id();
    std::map<std::type_index, std::shared_ptr<void>> states_;
    std::vector<std::shared_ptr<void>> stateOrder_;
    Hooks hooks_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace engine
