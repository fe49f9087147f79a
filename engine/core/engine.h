#pragma once
// The frame loop and the registry of objects, scenes and routines.
//
// One frame, Engine::Tick(dt):
//   main-thread queue and frame hooks, input hooks, Start of new components,
//   fixed steps (FixedUpdate, then physics hooks), Update, routines and
//   delayed calls, LateUpdate, late hooks (tweens, animators), deferred
//   destroys, a pending scene load, render hooks.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/delayed_calls.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/routine_scheduler.h"
#include "engine/core/runtime.h"

namespace engine {

class Scene {
public:
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    bool isLoaded() const { return loaded_; }
    bool IsValid() const { return true; }
    const std::vector<GameObject*>& GetRootGameObjects() const { return roots_; }

private:
    friend class Engine;
    friend class GameObject;
    std::string name_;
    int buildIndex_ = -1;
    bool loaded_ = false;
    std::vector<GameObject*> roots_;
};

class Engine {
public:
    explicit Engine(Runtime& runtime);
    ~Engine();

    // ---- loop ----
    // The runtime's hooks (engine/core/hooks.h), run by Boot and Tick.
    Hooks& hooks();
    // Runs the before-load hooks, loads the first scene at once, then the
    // after-load hooks.
    void Boot(std::string_view firstScene);
    void Tick(double dt);
    void SetApplicationPause(bool paused);
    void SetApplicationFocus(bool focused);
    void RequestQuit();
    bool quitRequested() const { return quitRequested_; }
    Event<>& quitting() { return quitting_; }
    Event<bool>& pauseChanged() { return pauseChanged_; }
    void Shutdown();

    // ---- time ----
    double time() const { return time_; }
    double deltaTime() const { return deltaTime_; }
    double unscaledTime() const { return unscaledTime_; }
    double unscaledDeltaTime() const { return unscaledDeltaTime_; }
    double fixedDeltaTime() const { return fixedDeltaTime_; }
    void SetFixedDeltaTime(double v) { fixedDeltaTime_ = v; }
    double maximumDeltaTime() const { return maximumDeltaTime_; }
    double timeScale() const { return timeScale_; }
    void SetTimeScale(double v) { timeScale_ = v < 0 ? 0 : v; }
    int frameCount() const { return frameCount_; }
    double realtimeSinceStartup() const;
    bool inFixedStep() const { return inFixedStep_; }

    // ---- scenes ----
    void RegisterScene(std::string name, std::function<void()> build);
    bool HasScene(std::string_view name) const;
    void LoadScene(std::string_view name);
    void LoadScene(int buildIndex);
    Scene& activeScene() { return *active_; }
    Scene& persistentScene() { return *persistent_; }
    Event<Scene&>& sceneLoaded() { return sceneLoaded_; }
    Event<Scene&>& sceneUnloaded() { return sceneUnloaded_; }
    // Loaded scenes in look-up order: the active scene, then the persistent one.
    std::vector<Scene*> loadedScenes();

    // ---- objects (used by the object model) ----
    GameObject* NewObject(std::string name, GameObject* parent);
    void QueueDestroy(GameObject* g);
    void QueueDestroy(Component* c);
    // After a reparent: marks g's tree as going when its new parent goes,
    // and clears the mark it had from a former parent that goes without it.
    void FollowPendingDestroy(GameObject* g);
    void DestroyNow(GameObject* g);
    void MarkPersistent(GameObject* g);
    void Register(Component* c);
    void NoteEnabled(Component* c);
    void Detach(GameObject* g);
    size_t objectCount() const { return objects_.size(); }

    // ---- routines ----
    Coroutine StartRoutine(Routine routine, Component* owner, uint64_t parent = 0);
    void StopRoutine(uint64_t id);
    void StopRoutinesOf(const Component* owner);
    bool RoutineRunning(uint64_t id) const;
    size_t routineCount() const { return routines_.count(); }
    void AddInvoke(Component* owner, std::string name, double delay, double rate, std::function<void()> call);
    void CancelInvokes(const Component* owner, std::string_view name, bool all);
    bool HasInvoke(const Component* owner, std::string_view name, bool any) const;

private:
    void RunStartPass();
    void RunFixedSteps();
    void ProcessDestroys();
    bool DestroyQueued(const GameObject* g) const;
    void DestroyComponentNow(Component* c);
    void ReleaseComponent(Component* c);
    void DeleteTree(GameObject* g);
    void CallDestroyCallbacks(GameObject* g);
    void LoadPendingScene();
    void CompactBehaviours();

    Runtime& runtime_;
    // time
    double time_ = 0, deltaTime_ = 0, unscaledTime_ = 0, unscaledDeltaTime_ = 0;
    double fixedDeltaTime_ = 0.02, maximumDeltaTime_ = 1.0 / 3.0, timeScale_ = 1;
    double fixedAccumulator_ = 0, startReal_ = 0;
    int frameCount_ = 0;
    bool inFixedStep_ = false;
    bool quitRequested_ = false;
    bool shuttingDown_ = false;

    // objects
    std::unordered_map<GameObject*, std::unique_ptr<GameObject>> objects_;
    std::vector<Component*> behaviours_;
    size_t deadBehaviours_ = 0;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<GameObject>> destroyObjects_;
    std::vector<Ref<Component>> destroyComponents_;
    std::vector<GameObject*> tearingDown_;  // DestroyNow roots whose callbacks are running

    // scenes
    struct SceneEntry {
        std::string name;
        std::function<void()> build;
    };
    std::vector<SceneEntry> sceneTable_;
    std::unique_ptr<Scene> activeHolder_, persistentHolder_;
    Scene* active_ = nullptr;
    Scene* persistent_ = nullptr;
    int pendingScene_ = -1;
    Event<Scene&> sceneLoaded_, sceneUnloaded_;
    Event<> quitting_;
    Event<bool> pauseChanged_;

    RoutineScheduler routines_{*this};
    DelayedCalls invokes_;
};

// Facades that read the current runtime's engine, named as the game code
// expects them.
struct Time {
    static double time();
    static double deltaTime();
    static double unscaledTime();
    static double unscaledDeltaTime();
    static double fixedDeltaTime();
    static double timeScale();
    static void SetTimeScale(double scale);
    static int frameCount();
    static double realtimeSinceStartup();
};

struct SceneManager {
    static void RegisterScene(std::string name, std::function<void()> build);
    static void LoadScene(std::string_view name);
    static void LoadScene(int buildIndex);
    static Scene& GetActiveScene();
    static Event<Scene&>& sceneLoaded();
    static Event<Scene&>& sceneUnloaded();
};

}  // namespace engine
