/*
 * Runs the object tree: world placement computed through parents, reparenting and sibling order,
 * component attachment, and the activation pass that leads to Awake, OnEnable and OnDisable.
 * Activity flows downwards, as RefreshActive combines an object's own flag with its parent's
 * result and recurses, while shape changes flow upwards, as TouchTree stamps the object and its
 * ancestors. Callbacks can re-enter this code or destroy the object they run on, so state flags
 * are set before a callback and handles are tested after it. Timers, routines and destruction are
 * handed to the current engine. An object needs its transform attached before any other component.
 */
#include "engine/core/object.h"

#include <atomic>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {
namespace {
// Starts at 1, so 0 is not given out as an instance id.
std::atomic<uint64_t> g_nextId{1};
Engine& CurrentEngine() { return Runtime::Current().engine(); }

// Turns about z, counterclockwise for positive degrees, and leaves z alone: (1, 0) by 90 becomes
// (0, 1). Zero degrees returns the input untouched, with no rounding.
Vector3 Rotate(Vector3 p, float degrees) {
    if (degrees == 0) return p;
    float r = degrees * mathf::Deg2Rad, c = std::cos(r), s = std::sin(r);
    return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}
float SafeDiv(float a, float b) { return b == 0 ? 0 : a / b; }
}  // namespace

// Only the token's lifetime matters, not the char in it. Ref holds it weakly and reads null once
// this object's copy is released, so keeping a shared copy of the token elsewhere would make a
// dead object look alive.
Object::Object() : life_(std::make_shared<char>(0)), id_(g_nextId++) {}
Object::~Object() = default;

// ---- Component ----

Transform* Component::transform() const { return gameObject_->transform(); }
const std::string& Component::name() const { return gameObject_->name(); }

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->activeInHierarchy(); }

// Changes the flag at once but runs a callback only for a component that is awake, on an active
// object and not being destroyed. Otherwise Attach or RefreshActive reads the flag later. Routines
// are not stopped here, unlike on deactivation.
void Component::SetEnabled(bool value) {
    if (isTransform_ || enabled_ == value) return;
    enabled_ = value;
    if (gameObject_) {
        gameObject_->TouchTree();
        gameObject_->transform()->OnTreeChange(TreeChange::Components);
    } else {
        // With no owner yet there are no ancestors to stamp, so only the global stamp moves.
        detail::BumpHierarchy();
    }
    if (!awoken_ || !gameObject_->activeInHierarchy() || isDestroying()) return;
    if (value) {
        if (!enableCalled_) {
            // Set before the callback, so activity or enabled changes made inside OnEnable do not
            // run it a second time.
            enableCalled_ = true;
            OnEnable();
            CurrentEngine().NoteEnabled(this);
        }
    } else if (enableCalled_) {
        enableCalled_ = false;
        OnDisable();
    }
}

Coroutine Component::StartCoroutine(Routine routine) { return CurrentEngine().StartRoutine(std::move(routine), this); }
void Component::StopCoroutine(const Coroutine& routine) {
    // An id of 0 stands for no routine and is ignored.
    if (routine.id) CurrentEngine().StopRoutine(routine.id);
}
void Component::StopAllCoroutines() { CurrentEngine().StopRoutinesOf(this); }

void Component::Invoke(std::string name, double delay, std::function<void()> call) {
    CurrentEngine().AddInvoke(this, std::move(name), delay, -1, std::move(call));
}
void Component::InvokeRepeating(std::string name, double delay, double rate, std::function<void()> call) {
    CurrentEngine().AddInvoke(this, std::move(name), delay, rate, std::move(call));
}
void Component::CancelInvoke() { CurrentEngine().CancelInvokes(this, {}, true); }
void Component::CancelInvoke(std::string_view name) { CurrentEngine().CancelInvokes(this, name, false); }
bool Component::IsInvoking() const { return CurrentEngine().HasInvoke(this, {}, true); }
bool Component::IsInvoking(std::string_view name) const { return CurrentEngine().HasInvoke(this, name, false); }

bool Coroutine::IsRunning() const { return id && Runtime::Current().engine().RoutineRunning(id); }

// ---- Transform ----

Transform* Transform::parent() const {
    auto* p = gameObject()->parent();
    return p ? p->transform() : nullptr;
}

// Applies scale, then rotation, then position, and hands the result to the parent until the root
// is done. With scale 2, rotation 90 and position (5, 0), local (1, 0) goes to (2, 0), (0, 2) and
// finally (5, 2).
Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 s = localScale();
    Vector3 p = Rotate({local.x * s.x, local.y * s.y, local.z * s.z}, localRotation_) + localPosition();
    auto* par = parent();
    return par ? par->TransformPoint(p) : p;
}

// Undoes TransformPoint in reverse: the recursion first brings the point into the parent's space,
// then position, rotation and scale are removed here. With the same numbers, (5, 2) goes to (0,
// 2), (2, 0) and (1, 0). An axis with zero scale comes back as 0, since its original value cannot
// be recovered.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    auto* par = parent();
    Vector3 p = par ? par->InverseTransformPoint(world) : world;
    p = Rotate(p - localPosition(), -localRotation_);
    Vector3 s = localScale();
    return {SafeDiv(p.x, s.x), SafeDiv(p.y, s.y), SafeDiv(p.z, s.z)};
}

// The local position is already in the parent's space, so this object's own rotation and scale
// play no part.
Vector3 Transform::position() const {
    auto* par = parent();
    return par ? par->TransformPoint(localPosition()) : localPosition();
}

void Transform::SetPosition(Vector3 world) {
    auto* par = parent();
    SetLocalPosition(par ? par->InverseTransformPoint(world) : world);
}

// Sums the angles up the chain without wrapping: 270 under a parent at 180 reads 450.
float Transform::rotation() const {
    auto* par = parent();
    return localRotation_ + (par ? par->rotation() : 0.0f);
}

void Transform::SetRotation(float worldDegrees) {
    auto* par = parent();
    SetLocalRotation(worldDegrees - (par ? par->rotation() : 0.0f));
}

// Multiplies scales axis by axis and ignores rotation, so it is only approximate below a rotated
// parent with unequal axis scales.
Vector3 Transform::lossyScale() const {
    auto* par = parent();
    Vector3 s = localScale_;
    return par ? Vector3::Scale(s, par->lossyScale()) : s;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    gameObject()->SetParent(parent ? parent->gameObject() : nullptr, worldPositionStays);
}
int Transform::childCount() const { return gameObject()->childCount(); }
Transform* Transform::GetChild(int index) const {
    auto* c = gameObject()->GetChild(index);
    return c ? c->transform() : nullptr;
}
Transform* Transform::Find(std::string_view path) const {
    auto* c = gameObject()->FindChild(path);
    return c ? c->transform() : nullptr;
}
int Transform::GetSiblingIndex() const { return gameObject()->siblingIndex(); }
void Transform::SetSiblingIndex(int index) { gameObject()->SetSiblingIndex(index); }
// The oversized index is clamped to the end of the list by GameObject::SetSiblingIndex.
void Transform::SetAsLastSibling() { gameObject()->SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { gameObject()->SetSiblingIndex(0); }

// Writes the fields directly, past the setters, so the placement stamp has to be renewed by hand.
// The position is read through the virtual getter, which lets the replaced transform report its
// own idea of it.
void Transform::CopyFrom(const Transform& other) {
    Touch();
    localPosition_ = other.localPosition();
    localRotation_ = other.localRotation_;
    localScale_ = other.localScale_;
}

// ---- GameObject ----

GameObject::GameObject(std::string name) : name_(std::move(name)) {}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    return CurrentEngine().NewObject(std::move(name), parent);
}

// The unchecked cast relies on slot 0 holding the transform. Attach keeps this by replacing a
// transform in place, provided the first component attached is one.
Transform* GameObject::transform() const { return static_cast<Transform*>(components_[0].get()); }

Scene* GameObject::scene() const { return scene_; }

GameObject* GameObject::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[index];
}

// Follows the first child with a matching name at each level and does not back up: if two children
// are called "a" and only the second has "b", "a/b" finds nothing. Inactive children count. An
// empty path gives null, and a trailing slash is ignored.
GameObject* GameObject::FindChild(std::string_view path) const {
    const GameObject* at = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        auto part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (auto* c : at->children_)
            if (c->name_ == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return at == this ? nullptr : const_cast<GameObject*>(at);
}

// Linear search among the siblings. A root is looked up in its scene's root list, so an object
// without a parent must have a scene.
int GameObject::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_->roots_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == this) return static_cast<int>(i);
    return 0;
}

// Gives one new stamp to this object and its ancestors. Siblings and descendants keep theirs, so
// caches of those subtrees stay valid.
void GameObject::TouchTree() {
    const uint64_t stamp = ++detail::hierarchyStamp;
    for (GameObject* g = this; g; g = g->parent_) g->treeStamp_ = stamp;
}

void GameObject::SetSiblingIndex(int index) {
    TouchTree();
    auto& list = parent_ ? parent_->children_ : scene_->roots_;
    std::erase(list, this);
    // The index counts positions after removal: moving a to 1 in [a, b, c] leaves [b, c], then
    // gives [b, a, c].
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
    transform()->OnTreeChange(TreeChange::Order);
}

// Takes ownership and returns the raw pointer, or null if a callback destroyed the component. On
// an inactive object Awake and OnEnable wait for RefreshActive.
Component* GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    if (auto* t = dynamic_cast<Transform*>(raw)) {
        raw->isTransform_ = true;
        // Marked as already through its start-up, and never registered with the engine here, so a
        // transform gets none of these callbacks.
        raw->awoken_ = raw->enableCalled_ = raw->started_ = true;
        if (!components_.empty()) {
            // Must come before the move below, which destroys the old transform. Pointers to the
            // old one are dead after that.
            t->CopyFrom(*transform());
            components_[0] = std::move(c);
            TouchTree();
            t->OnParentChanged();
            return raw;
        }
        components_.push_back(std::move(c));
        return raw;
    }
    components_.push_back(std::move(c));
    TouchTree();
    transform()->OnTreeChange(TreeChange::Components);
    auto& engine = CurrentEngine();
    engine.Register(raw);
    Ref<Component> alive(raw);
    if (activeInHierarchy_) {
        // Set first, so that if Awake switches the object off and on, RefreshActive does not call
        // Awake again.
        raw->awoken_ = true;
        raw->Awake();
        // Awake may have changed any of this. If it toggled the component off and on, SetEnabled
        // has already run OnEnable and enableCalled_ prevents a repeat. The handle is tested first
        // because raw may be dangling.
        if (alive && raw->enabled_ && activeInHierarchy_ && !raw->enableCalled_ && !raw->isDestroying()) {
            raw->enableCalled_ = true;
            raw->OnEnable();
            engine.NoteEnabled(raw);
        }
    }
    // Awake or OnEnable may have destroyed the object outright.
    return alive ? raw : nullptr;
}

void GameObject::SetActive(bool value) {
    if (activeSelf_ == value) return;
    activeSelf_ = value;
    TouchTree();
    transform()->OnTreeChange(TreeChange::Active);
    // Below an inactive parent only the object's own flag changes, and the new value takes effect
    // when the parent is activated.
    RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::RefreshActive(bool parentActive) {
    // An object in a scene that is not loaded stays inactive whatever its flags say. One with no
    // scene yet is not held back.
    bool now = parentActive && activeSelf_ && !(scene_ && !scene_->loaded_);
    // Children depend on this object only through this value, so if it holds, the whole subtree
    // can be skipped.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    auto& engine = CurrentEngine();
    Ref<GameObject> self(this);
    if (now) {
        // Indexed, with the size read each round, because Awake and OnEnable can add components
        // and reallocate the vector.
        for (size_t i = 0; i < components_.size(); ++i) {
            Component* c = components_[i].get();
            if (c->isTransform_ || c->isDestroying()) continue;
            if (!c->awoken_) {
                c->awoken_ = true;
                c->Awake();
                // Once the object is gone its members must not be touched, including the loop's
                // own vector.
                if (!self) return;
            }
            if (c->enabled_ && activeInHierarchy_ && !c->enableCalled_) {
                c->enableCalled_ = true;
                c->OnEnable();
                if (!self) return;
                engine.NoteEnabled(c);
            }
        }
    } else {
        for (size_t i = 0; i < components_.size(); ++i) {
            Component* c = components_[i].get();
            if (c->isTransform_) continue;
            if (c->enableCalled_) {
                c->enableCalled_ = false;
                c->OnDisable();
                if (!self) return;
            }
            // Runs for disabled components too, since their routines survive SetEnabled(false) and
            // end here.
            engine.StopRoutinesOf(c);
        }
    }
    // Passes the current value instead of now, as a callback above may have flipped it. Children
    // already in the matching state return at once.
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshActive(activeInHierarchy_);
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    TouchTree();
    // Starts at the new parent itself, so making an object its own child is refused as well.
    for (auto* p = parent; p; p = p->parent_)
        if (p == this) {
            LogError("SetParent: '" + name_ + "' cannot become a child of its own descendant");
            return;
        }
    Transform* t = transform();
    // World values are taken while the old parent chain is still linked, as they are computed
    // through it.
    Vector3 worldPos = t->position();
    float worldRot = t->rotation();
    Vector3 worldScale = t->lossyScale();

    t->OnTreeChange(TreeChange::Leaving);
    auto& engine = CurrentEngine();
    engine.Detach(this);
    parent_ = parent;
    // An object that becomes a root stays in the scene it was in.
    Scene* scene = parent ? parent->scene_ : scene_;
    if (parent)
        parent->children_.push_back(this);
    else
        scene->roots_.push_back(this);
    // The call at the top stamped the old ancestors; this one stamps the new chain.
    TouchTree();
    auto setScene = [&](auto& self, GameObject* g) -> void {
        g->scene_ = scene;
        for (auto* c : g->children_) self(self, c);
    };
    setScene(setScene, this);
    // A pending destroy takes the tree as it stands at the end of the frame.
    engine.FollowPendingDestroy(this);

    // Solves for local values that reproduce the old world placement: world scale 2 under a parent
    // of scale 4 becomes local 0.5. Without this the local values stay and the object shifts with
    // its new parent.
    if (worldPositionStays) {
        t->SetPosition(worldPos);
        t->SetRotation(worldRot);
        Vector3 ps = parent ? parent->transform()->lossyScale() : Vector3::one();
        // A parent axis of zero scale cannot be divided out, so the world value is kept as the
        // local one.
        auto div = [](float a, float b) { return b == 0 ? a : a / b; };
        t->SetLocalScale({div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)});
    }
    t->OnParentChanged();
    // Comes last because it can run user callbacks, which then see the finished links and
    // placement.
    RefreshActive(parent ? parent->activeInHierarchy_ : true);
}

namespace {
GameObject* FindBy(bool includeInactive, const std::function<bool(GameObject*)>& match) {
    GameObject* found = nullptr;
    detail::ForEachLoadedObject(includeInactive, [&](GameObject* g) {
        if (match(g)) {
            found = g;
            return false;
        }
        return true;
    });
    return found;
}

// The first name may match an object at any depth, not just a root. If that object lacks the rest
// of the path the search goes on to the next one with the same name.
GameObject* FindPath(std::string_view name, bool includeInactive) {
    auto slash = name.find('/');
    if (slash == std::string_view::npos)
        return FindBy(includeInactive, [&](GameObject* g) { return g->name() == name; });
    auto head = name.substr(0, slash), rest = name.substr(slash + 1);
    GameObject* result = nullptr;
    FindBy(includeInactive, [&](GameObject* g) {
        if (g->name() != head) return false;
        auto* c = g->FindChild(rest);
        // The walk checked only the head's activity, so the object at the end of the path needs
        // its own test.
        if (!c || (!includeInactive && !c->activeInHierarchy())) return false;
        result = c;
        return true;
    });
    return result;
}
}  // namespace

GameObject* GameObject::Find(std::string_view name) { return FindPath(name, false); }
GameObject* GameObject::FindIncludingInactive(std::string_view name) { return FindPath(name, true); }

GameObject* GameObject::FindWithTag(std::string_view tag) {
    return FindBy(false, [&](GameObject* g) { return g->tag_ == tag; });
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    detail::ForEachLoadedObject(false, [&](GameObject* g) {
        if (g->tag_ == tag) out.push_back(g);
        return true;
    });
    return out;
}

namespace detail {
// Visits parents before children. A false from visit ends the whole walk across all scenes, while
// an object being destroyed, or an inactive one when those are excluded, is skipped with its
// subtree and the walk continues.
void ForEachLoadedObject(bool includeInactive, const std::function<bool(GameObject*)>& visit) {
    auto walk = [&](auto& self, GameObject* g) -> bool {
        if (g->isDestroying()) return true;
        if (!includeInactive && !g->activeInHierarchy()) return true;
        if (!visit(g)) return false;
        // Reads the list afresh each round, so a visitor that adds children does not leave a stale
        // iterator.
        for (size_t i = 0; i < g->children().size(); ++i)
            if (!self(self, g->children()[i])) return false;
        return true;
    };
    for (Scene* s : Runtime::Current().engine().loadedScenes())
        for (size_t i = 0; i < s->GetRootGameObjects().size(); ++i)
            if (!walk(walk, s->GetRootGameObjects()[i])) return;
}
}  // namespace detail

// Null is ignored here and in the three functions below. The object is only queued, so pointers
// stay usable until the engine carries out the destroy.
void Destroy(GameObject* object) {
    if (object) CurrentEngine().QueueDestroy(object);
}
void Destroy(Component* component) {
    if (component) CurrentEngine().QueueDestroy(component);
}
void DestroyImmediate(GameObject* object) {
    if (object) CurrentEngine().DestroyNow(object);
}
void DontDestroyOnLoad(GameObject* object) {
    if (object) CurrentEngine().MarkPersistent(object);
}

}  // namespace engine
