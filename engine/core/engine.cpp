/*
 * Runs the frame loop and owns the scenes and game objects. Tick advances the clocks, then goes
 * through starts, fixed steps, updates, routines, delayed calls and late updates, and only then
 * carries out queued destroys and a requested scene load. User callbacks may create or destroy
 * objects at almost any point, so loops go by index, dead component slots are set to null until
 * compaction, and teardown checks through Ref whether its object still exists after a callback.
 * The Time and SceneManager functions at the end forward to the engine of the current Runtime.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <exception>

#include "engine/core/log.h"

namespace engine {

Engine::Engine(Runtime& runtime) : runtime_(runtime) {
    startReal_ = runtime_.clock().Now();
    // An unnamed scene that counts as loaded, so objects created before the first scene load have
    // a place to go.
    activeHolder_ = std::make_unique<Scene>();
    activeHolder_->loaded_ = true;
    active_ = activeHolder_.get();
    persistentHolder_ = std::make_unique<Scene>();
    persistentHolder_->name_ = "DontDestroyOnLoad";
    persistentHolder_->loaded_ = true;
    persistent_ = persistentHolder_.get();
}

Engine::~Engine() { Shutdown(); }

void Engine::Shutdown() {
    if (shuttingDown_) return;
    // Set first, so that a callback calling Shutdown, or the destructor after an explicit call,
    // does nothing more.
    shuttingDown_ = true;
    for (Scene* s : {active_, persistent_}) {
        if (!s) continue;
        // A copy, because DestroyNow edits the scene's list. An earlier root's callbacks may have
        // deleted a later one, hence the lookup before each call.
        auto roots = s->roots_;
        for (auto* g : roots)
            if (objects_.count(g)) DestroyNow(g);
    }
    routines_.Clear();
    invokes_.Clear();
    // Deletes what is left, such as roots created by the destroy callbacks, without going through
    // DestroyNow.
    objects_.clear();
}

// ---- loop ----

Hooks& Engine::hooks() { return runtime_.hooks(); }

void Engine::Boot(std::string_view firstScene) {
    hooks().Run(HookPoint::BeforeSceneLoad);
    LoadScene(firstScene);
    // LoadScene only notes the request; loading here means the AfterSceneLoad hooks find the scene
    // built.
    LoadPendingScene();
    hooks().Run(HookPoint::AfterSceneLoad);
}

double Engine::realtimeSinceStartup() const { return runtime_.clock().Now() - startReal_; }

void Engine::Tick(double dt) {
    // Makes this runtime current for the whole frame, so Time and SceneManager reach this engine
    // from callbacks.
    Runtime::Scope current(runtime_);
    if (dt < 0) dt = 0;
    ++frameCount_;
    unscaledDeltaTime_ = dt;
    unscaledTime_ += dt;
    // With dt 2, a maximum of 0.1 and a scale of 0.5, scaled time moves by 0.05 while unscaled
    // time moves by the full 2.
    deltaTime_ = std::min(dt, maximumDeltaTime_) * timeScale_;
    time_ += deltaTime_;

    runtime_.mainThread().Drain();
    hooks().Run(HookPoint::Frame);
    hooks().Run(HookPoint::Input);
    // Comes before the updates, so a component enabled by now gets Start before its first Update.
    // One enabled later in the frame is skipped until the next pass.
    RunStartPass();
    RunFixedSteps();

    // Components added during the loop lie past n. Indexing is needed because adding one may
    // reallocate the vector.
    const size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = behaviours_[i];
        if (c && !(c->defaults_ & Component::kNoUpdate) && c->started_ && c->enableCalled_ && !c->isDestroying() &&
            !c->gameObject_->isDestroying())
            c->Update();
    }
    // Routines and delayed calls run between the two update loops, so LateUpdate sees their
    // effects.
    routines_.RunDue();
    invokes_.RunDue(time_);
    const size_t m = behaviours_.size();
    for (size_t i = 0; i < m; ++i) {
        Component* c = behaviours_[i];
        if (c && !(c->defaults_ & Component::kNoLateUpdate) && c->started_ && c->enableCalled_ && !c->isDestroying() &&
            !c->gameObject_->isDestroying())
            c->LateUpdate();
    }
    hooks().Run(HookPoint::Late);
    // The order matters: queued destroys finish before the scene is replaced, and compaction,
    // which changes slots, waits until no loop is walking behaviours_.
    ProcessDestroys();
    LoadPendingScene();
    CompactBehaviours();
    hooks().Run(HookPoint::Render);
}

void Engine::RunStartPass() {
    // The size is read again each time, so a component enabled by another's Start is started in
    // the same pass.
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i].get();
        // Deleted, disabled and dying components are dropped from the queue; enabling a disabled
        // one queues it again. The started_ check also covers a component queued twice.
        if (!c || c->started_ || !c->enableCalled_ || c->isDestroying() || c->gameObject_->isDestroying()) continue;
        c->started_ = true;
        c->Start();
    }
    pendingStart_.clear();
}

void Engine::RunFixedSteps() {
    // Time left over carries into later frames. With a step of 0.02, a frame of 0.05 runs 2 steps
    // and keeps 0.01, and the next such frame runs 3. The cap bounds the number of steps after a
    // long stall.
    fixedAccumulator_ += std::min(unscaledDeltaTime_, maximumDeltaTime_) * timeScale_;
    // A step of zero or less would keep the loop below from ending.
    if (timeScale_ <= 0 || fixedDeltaTime_ <= 0) return;
    while (fixedAccumulator_ + 1e-9 >= fixedDeltaTime_) {
        fixedAccumulator_ -= fixedDeltaTime_;
        inFixedStep_ = true;
        const size_t n = behaviours_.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = behaviours_[i];
            if (c && !(c->defaults_ & Component::kNoFixedUpdate) && c->started_ && c->enableCalled_ &&
                !c->isDestroying() && !c->gameObject_->isDestroying())
                c->FixedUpdate();
        }
        hooks().Run(HookPoint::FixedStep);
        inFixedStep_ = false;
    }
}

void Engine::SetApplicationPause(bool paused) {
    const size_t n = behaviours_.size();
    // started_ is not tested, so an enabled component can be told of a pause before its Start.
    // Components hear of it before the pauseChanged_ listeners.
    for (size_t i = 0; i < n; ++i)
        if (Component* c = behaviours_[i]; c && c->enableCalled_ && !c->isDestroying()) c->OnApplicationPause(paused);
    pauseChanged_.Invoke(paused);
}

void Engine::SetApplicationFocus(bool focused) {
    const size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i)
        if (Component* c = behaviours_[i]; c && c->enableCalled_ && !c->isDestroying()) c->OnApplicationFocus(focused);
}

void Engine::RequestQuit() {
    if (quitRequested_) return;
    // Set before the event, so listeners run once even if one of them requests a quit again.
    quitRequested_ = true;
    quitting_.Invoke();
}

// ---- scenes ----

void Engine::RegisterScene(std::string name, std::function<void()> build) {
    for (auto& e : sceneTable_)
        if (e.name == name) {
            // Replacing in place keeps the scene's build index, so a load already requested still
            // points to the right entry.
            e.build = std::move(build);
            return;
        }
    sceneTable_.push_back({std::move(name), std::move(build)});
}

bool Engine::HasScene(std::string_view name) const {
    return std::any_of(sceneTable_.begin(), sceneTable_.end(), [&](const SceneEntry& e) { return e.name == name; });
}

void Engine::LoadScene(std::string_view name) {
    for (size_t i = 0; i < sceneTable_.size(); ++i)
        if (sceneTable_[i].name == name) {
            // Only the index is noted, so the last valid request before the load wins.
            pendingScene_ = static_cast<int>(i);
            return;
        }
    LogError("Scene '" + std::string(name) + "' couldn't be loaded because it has not been registered");
}

void Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(sceneTable_.size())) {
        LogError("Scene with build index " + std::to_string(buildIndex) + " couldn't be loaded");
        return;
    }
    pendingScene_ = buildIndex;
}

std::vector<Scene*> Engine::loadedScenes() { return {active_, persistent_}; }

void Engine::LoadPendingScene() {
    if (pendingScene_ < 0) return;
    int index = pendingScene_;
    // Cleared first, so a LoadScene made by a destroy callback or by the build function is kept
    // for the next load.
    pendingScene_ = -1;

    auto next = std::make_unique<Scene>();
    next->name_ = sceneTable_[index].name;
    next->buildIndex_ = index;
    auto old = std::move(activeHolder_);
    // The new scene takes over before the old one is emptied, so root objects created by destroy
    // callbacks do not land in the list being drained.
    activeHolder_ = std::move(next);
    active_ = activeHolder_.get();

    // Read the roots afresh each time: destroy callbacks may move objects to
    // the root of the old scene or out of it (DontDestroyOnLoad).
    while (!old->roots_.empty()) {
        GameObject* g = old->roots_.front();
        DestroyNow(g);
        // DestroyNow can return without detaching the object; removing it here keeps the loop from
        // running forever.
        if (!old->roots_.empty() && old->roots_.front() == g) old->roots_.erase(old->roots_.begin());
    }
    old->loaded_ = false;
    // The unnamed scene made by the constructor goes without an event. The old scene lives until
    // this function returns, so listeners get a valid reference.
    if (!old->name_.empty()) sceneUnloaded_.Invoke(*old);

    active_->loaded_ = true;
    // Copied, because the build function may register scenes and so move or replace the entry it
    // came from.
    auto build = sceneTable_[index].build;
    if (build) build();
    sceneLoaded_.Invoke(*active_);
}

// ---- objects ----

GameObject* Engine::NewObject(std::string name, GameObject* parent) {
    auto owned = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject* g = owned.get();
    // objects_ owns every game object; parents, children and scenes hold plain pointers, so an
    // object must leave those lists before it is erased here.
    objects_.emplace(g, std::move(owned));
    auto t = std::make_unique<Transform>();
    t->gameObject_ = g;
    t->isTransform_ = true;
    // Preset as already awake, enabled and started, so the transform is never queued for Start.
    t->awoken_ = t->enableCalled_ = t->started_ = true;
    g->components_.push_back(std::move(t));
    if (parent) {
        g->parent_ = parent;
        g->scene_ = parent->scene_;
        parent->children_.push_back(g);
        detail::BumpHierarchy();
        g->activeInHierarchy_ = parent->activeInHierarchy_;
    } else {
        g->scene_ = active_;
        active_->roots_.push_back(g);
        detail::BumpHierarchy();
        // A root created while its scene is still loading starts out inactive.
        g->activeInHierarchy_ = active_->loaded_;
    }
    return g;
}

void Engine::Register(Component* c) {
    // The slot lets ReleaseComponent find the entry without a search.
    c->slot_ = static_cast<int>(behaviours_.size());
    behaviours_.push_back(c);
}

void Engine::NoteEnabled(Component* c) {
    // Enabling again after Start has run must not start the component twice.
    if (!c->started_) pendingStart_.emplace_back(c);
}

void Engine::Detach(GameObject* g) {
    detail::BumpHierarchy();
    if (g->parent_)
        std::erase(g->parent_->children_, g);
    else if (g->scene_)
        std::erase(g->scene_->roots_, g);
    // scene_ is left as it was; the caller sets a new one or deletes the object.
    g->parent_ = nullptr;
}

// Moves the whole tree the object belongs to, because a scene lists only its roots.
void Engine::MarkPersistent(GameObject* g) {
    while (g->parent_) g = g->parent_;
    if (g->scene_ == persistent_) return;
    Detach(g);
    persistent_->roots_.push_back(g);
    detail::BumpHierarchy();
    // Every object stores its own scene, so the change has to reach all descendants. The lambda
    // receives itself as a parameter in order to recurse.
    auto setScene = [&](auto& self, GameObject* o) -> void {
        o->scene_ = persistent_;
        for (auto* c : o->children_) self(self, c);
    };
    setScene(setScene, g);
}

bool Engine::DestroyQueued(const GameObject* g) const {
    return std::any_of(destroyObjects_.begin(), destroyObjects_.end(),
                       [g](const Ref<GameObject>& r) { return r.get() == g; });
}

void Engine::QueueDestroy(GameObject* g) {
    // Marked already as part of a parent's tree, it is still queued in its own
    // right, so that it goes even if it is taken out of that tree.
    if (g->destroying_ && DestroyQueued(g)) return;
    // The whole tree is marked now, so its updates stop within this frame, while deletion waits
    // for ProcessDestroys.
    auto mark = [&](auto& self, GameObject* o) -> void {
        o->destroying_ = true;
        detail::BumpHierarchy();
        for (auto* c : o->children_) self(self, c);
    };
    mark(mark, g);
    g->TouchTree();
    g->transform()->OnTreeChange(TreeChange::Destroying);
    destroyObjects_.emplace_back(g);
}

// Brings an object's mark into line with its present parent. A child taken out of a doomed tree is
// unmarked with its descendants, and an object put under a doomed parent is marked with them.
void Engine::FollowPendingDestroy(GameObject* g) {
    const bool going = g->parent_ && g->parent_->destroying_;
    if (g->destroying_ == going) return;
    // Objects destroyed in their own right keep their mark, and so do their trees.
    auto mark = [&](auto& self, GameObject* o) -> void {
        // Returning here also skips the children, so they stay marked along with the queued
        // object.
        if (!going && DestroyQueued(o)) return;
        o->destroying_ = going;
        detail::BumpHierarchy();
        for (auto* c : o->children_) self(self, c);
    };
    mark(mark, g);
}

void Engine::QueueDestroy(Component* c) {
    if (c->isTransform_) {
        LogError("Destroying the transform of '" + c->name() + "' is not allowed; destroy the object instead");
        return;
    }
    // The mark doubles as a check against queuing the same component twice.
    if (c->destroying_) return;
    c->destroying_ = true;
    c->gameObject_->TouchTree();
    c->gameObject_->transform()->OnTreeChange(TreeChange::Components);
    destroyComponents_.emplace_back(c);
}

void Engine::ProcessDestroys() {
    // Callbacks may queue more destroys; repeating until both lists are empty finishes them in the
    // same frame.
    while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
        // Moved out, so that callbacks append to the member list and not to the one being walked.
        // A Ref gives null if its target went with an earlier object.
        auto comps = std::move(destroyComponents_);
        destroyComponents_.clear();
        for (auto& r : comps)
            if (Component* c = r.get()) DestroyComponentNow(c);
        auto objs = std::move(destroyObjects_);
        destroyObjects_.clear();
        for (auto& r : objs)
            if (GameObject* g = r.get()) DestroyNow(g);
    }
}

void Engine::CallDestroyCallbacks(GameObject* g) {
    // A callback may still destroy an ancestor of the tree being torn down.
    Ref<GameObject> self(g);
    // Each component gets OnDisable, then OnDestroy, and the children follow after the object's
    // own components. Indexing allows callbacks to add components.
    for (size_t i = 0; i < g->components_.size(); ++i) {
        Component* c = g->components_[i].get();
        if (c->isTransform_) continue;
        c->destroying_ = true;
        detail::BumpHierarchy();
        if (c->enableCalled_) {
            // Flags change before the callback runs, so a nested teardown does not repeat it. If a
            // child's OnDestroy destroys its parent at once, the parent's teardown visits the
            // child again, skips that OnDestroy and deletes both; the outer call then finds self
            // gone and returns.
            c->enableCalled_ = false;
            c->OnDisable();
            if (!self) return;
        }
        if (c->awoken_ && !c->destroyCalled_) {
            c->destroyCalled_ = true;
            c->OnDestroy();
            if (!self) return;
        }
        ReleaseComponent(c);
    }
    for (size_t i = 0; i < g->children_.size(); ++i) {
        CallDestroyCallbacks(g->children_[i]);
        if (!self) return;
    }
}

// May be called twice for one component, as DeleteTree does: slot_ is -1 by then, so the dead
// count does not rise again.
void Engine::ReleaseComponent(Component* c) {
    StopRoutinesOf(c);
    CancelInvokes(c, {}, true);
    if (c->slot_ >= 0 && c->slot_ < static_cast<int>(behaviours_.size()) && behaviours_[c->slot_] == c) {
        // Set to null instead of erased, so the loops over behaviours_ keep their indices.
        behaviours_[c->slot_] = nullptr;
        ++deadBehaviours_;
    }
    c->slot_ = -1;
}

void Engine::DestroyNow(GameObject* g) {
    // Looked up by address before any access, so a pointer to an already deleted object is not
    // followed.
    if (!objects_.count(g)) return;
    // Already being torn down (itself or with an ancestor): that teardown
    // deletes it; running its callbacks again would repeat or skip some.
    for (GameObject* a = g; a; a = a->parent_)
        if (std::find(tearingDown_.begin(), tearingDown_.end(), a) != tearingDown_.end()) return;
    g->destroying_ = true;
    g->TouchTree();
    Ref<GameObject> self(g);
    tearingDown_.push_back(g);
    CallDestroyCallbacks(g);
    // Removed before the check below, so that no stale pointer stays in the list.
    std::erase(tearingDown_, g);
    if (!self) return;  // a callback destroyed an ancestor, and this with it
    g->transform()->OnTreeChange(TreeChange::Leaving);
    // Detached before deletion, so neither the parent nor the scene keeps a pointer to freed
    // memory.
    Detach(g);
    DeleteTree(g);
}

void Engine::DeleteTree(GameObject* g) {
    auto children = g->children_;
    for (auto* c : children) DeleteTree(c);
    // Components may still own routines started by their destroy callbacks.
    for (auto& c : g->components_)
        if (!c->isTransform_) ReleaseComponent(c.get());
    // Frees the object together with its components, which it owns; its children are already gone.
    objects_.erase(g);
}

void Engine::DestroyComponentNow(Component* c) {
    GameObject* g = c->gameObject_;
    Ref<GameObject> alive(g);  // a callback may destroy the whole object at once
    if (c->enableCalled_) {
        c->enableCalled_ = false;
        c->OnDisable();
        if (!alive) return;
    }
    if (c->awoken_ && !c->destroyCalled_) {
        c->destroyCalled_ = true;
        c->OnDestroy();
        if (!alive) return;
    }
    ReleaseComponent(c);
    // Searched for only now, because the callbacks may have changed the component list.
    auto it = std::find_if(g->components_.begin(), g->components_.end(),
                           [&](const std::unique_ptr<Component>& p) { return p.get() == c; });
    if (it != g->components_.end()) g->components_.erase(it);
    detail::BumpHierarchy();
    g->transform()->OnTreeChange(TreeChange::Components);
}

void Engine::CompactBehaviours() {
    // Waits until at least 64 slots and a quarter of the list are dead: with 400 slots that takes
    // 100.
    if (deadBehaviours_ < 64 || deadBehaviours_ * 4 < behaviours_.size()) return;
    size_t w = 0;
    for (size_t i = 0; i < behaviours_.size(); ++i) {
        if (!behaviours_[i]) continue;
        // Live components keep their relative order, and each slot_ must follow its entry or
        // ReleaseComponent would miss it.
        behaviours_[i]->slot_ = static_cast<int>(w);
        behaviours_[w++] = behaviours_[i];
    }
    behaviours_.resize(w);
    deadBehaviours_ = 0;
}

// ---- routines and delayed calls ----

Coroutine Engine::StartRoutine(Routine routine, Component* owner, uint64_t parent) {
    return routines_.Start(std::move(routine), owner, parent);
}
void Engine::StopRoutine(uint64_t id) { routines_.Stop(id); }
void Engine::StopRoutinesOf(const Component* owner) { routines_.StopAllOf(owner); }
bool Engine::RoutineRunning(uint64_t id) const { return routines_.Running(id); }

void Engine::AddInvoke(Component* owner, std::string name, double delay, double rate, std::function<void()> call) {
    // Based on scaled time, so a time scale of 0 holds the call back. A negative delay counts as
    // 0.
    invokes_.Add(owner, std::move(name), time_ + std::max(0.0, delay), rate, std::move(call));
}
void Engine::CancelInvokes(const Component* owner, std::string_view name, bool all) {
    invokes_.Cancel(owner, name, all);
}
bool Engine::HasInvoke(const Component* owner, std::string_view name, bool any) const {
    return invokes_.Has(owner, name, any);
}

namespace {
// Resolved on each call, so the functions below follow whichever Runtime is current.
Engine& Eng() { return Runtime::Current().engine(); }
}  // namespace

// ---- facades ----

double Time::time() { return Eng().time(); }
double Time::deltaTime() { return Eng().deltaTime(); }
double Time::unscaledTime() { return Eng().unscaledTime(); }
double Time::unscaledDeltaTime() { return Eng().unscaledDeltaTime(); }
double Time::fixedDeltaTime() { return Eng().fixedDeltaTime(); }
double Time::timeScale() { return Eng().timeScale(); }
void Time::SetTimeScale(double scale) { Eng().SetTimeScale(scale); }
int Time::frameCount() { return Eng().frameCount(); }
double Time::realtimeSinceStartup() { return Eng().realtimeSinceStartup(); }

void SceneManager::RegisterScene(std::string name, std::function<void()> build) {
    Eng().RegisterScene(std::move(name), std::move(build));
}
// Returns before anything changes; GetActiveScene gives the old scene until the engine performs
// the load.
void SceneManager::LoadScene(std::string_view name) { Eng().LoadScene(name); }
void SceneManager::LoadScene(int buildIndex) { Eng().LoadScene(buildIndex); }
Scene& SceneManager::GetActiveScene() { return Eng().activeScene(); }
Event<Scene&>& SceneManager::sceneLoaded() { return Eng().sceneLoaded(); }
Event<Scene&>& SceneManager::sceneUnloaded() { return Eng().sceneUnloaded(); }

}  // namespace engine
