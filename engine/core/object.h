#pragma once
// The object model: game objects in a hierarchy, components with the calls
// the frame loop makes, and Ref<T>, a handle that reads null once its object
// has been destroyed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/assert.h"
#include "engine/core/math.h"

namespace engine {

namespace detail {
// Bumped by every change to which objects are in the tree, their order,
// activity, enabled components and pending destroys (main thread only), so
// that caches of the tree's shape can tell it changed without walking it.
inline uint64_t hierarchyStamp = 1;
inline void BumpHierarchy() { ++hierarchyStamp; }
// Bumped by every change to a local placement (position, rotation, scale,
// and a rect transform's anchored position), for caches of where things are.
inline uint64_t transformStamp = 1;
inline void BumpTransform() { ++transformStamp; }
}  // namespace detail

class GameObject;
class Component;
class Transform;
class Scene;
class Engine;
class Routine;
struct Coroutine;

// Base of everything that can be destroyed.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    uint64_t instanceId() const { return id_; }
    // Destroy was called; the object goes away at the end of the frame.
    bool isDestroying() const { return destroying_; }
    const std::shared_ptr<char>& lifeToken() const { return life_; }

protected:
    Object();

private:
    friend class Engine;
    friend class GameObject;
    std::shared_ptr<char> life_;
    uint64_t id_;
    bool destroying_ = false;
};

// A weak handle to an object. Reads null once the object is destroyed, so
// "when X exists" is `if (ref)`.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) life_ = p->lifeToken();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : ptr_(o.get()) {
        if (ptr_) life_ = ptr_->lifeToken();
    }

    T* get() const { return life_.expired() ? nullptr : ptr_; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const {
        ENGINE_ASSERT(get(), "Ref dereferenced while null or after its object was destroyed");
        return get();
    }
    T& operator*() const {
        ENGINE_ASSERT(get(), "Ref dereferenced while null or after its object was destroyed");
        return *get();
    }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<char> life_;
};

class Component : public Object {
public:
    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    const std::string& name() const;

    // Behaviours can be switched off; the transform cannot.
    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    // Timed routines (engine/core/routine.h). They run until they finish, are
    // stopped, or this object is destroyed or deactivated.
    Coroutine StartCoroutine(Routine routine);
    void StopCoroutine(const Coroutine& routine);
    void StopAllCoroutines();
    // Delayed and repeating calls on scaled time, kept until cancelled or
    // this component is destroyed. A name is the key for cancelling.
    void Invoke(std::string name, double delay, std::function<void()> call);
    void InvokeRepeating(std::string name, double delay, double rate, std::function<void()> call);
    void CancelInvoke();
    void CancelInvoke(std::string_view name);
    bool IsInvoking() const;
    bool IsInvoking(std::string_view name) const;

    // Engine calls, in the order the frame loop makes them.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The defaults of the per-frame calls note that they were not
    // overridden, so the frame loop stops making them (overrides do not
    // call them).
    virtual void FixedUpdate() { defaults_ |= kNoFixedUpdate; }
    virtual void Update() { defaults_ |= kNoUpdate; }
    virtual void LateUpdate() { defaults_ |= kNoLateUpdate; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}

protected:
    Component() = default;

private:
    friend class GameObject;
    friend class Engine;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not since
    bool destroyCalled_ = false;  // OnDestroy ran (it runs once, even if a callback destroys again)
    int slot_ = -1;  // index in the engine's behaviour list
    bool isTransform_ = false;
    enum : uint8_t { kNoFixedUpdate = 1, kNoUpdate = 2, kNoLateUpdate = 4 };
    uint8_t defaults_ = 0;  // per-frame calls found not overridden
};

// What changed about an object's place in the tree (Transform::OnTreeChange).
enum class TreeChange : uint8_t {
    Leaving,  // about to leave its parent (moved elsewhere, or destroyed now)
    Order,  // moved among its siblings
    Active,  // its own active flag changed
    Destroying,  // marked for destroy at the end of the frame
    Components,  // a component was added, switched on or off, or went away
};

// Position, rotation (degrees about z) and scale relative to the parent.
class Transform : public Component {
public:
    Transform() = default;

    virtual Vector3 localPosition() const { return localPosition_; }
    virtual void SetLocalPosition(Vector3 p) {
        if (p != localPosition_) Touch();
        localPosition_ = p;
    }
    float localRotation() const { return localRotation_; }
    void SetLocalRotation(float degrees) {
        if (degrees != localRotation_) Touch();
        localRotation_ = degrees;
    }
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 s) {
        if (s != localScale_) Touch();
        localScale_ = s;
    }
    // Changes with every change to this transform's own placement (and, for
    // rect transforms, size or what is drawn in it), for caches of where
    // things are; a move of a parent does not change it.
    uint64_t placementStamp() const { return placement_; }
    void Touch() { placement_ = ++detail::transformStamp; }

    Vector3 position() const;
    void SetPosition(Vector3 world);
    float rotation() const;
    void SetRotation(float worldDegrees);
    Vector3 lossyScale() const;

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

    Transform* parent() const;
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const;
    Transform* GetChild(int index) const;
    Transform* Find(std::string_view path) const;  // direct child by name, "a/b" for deeper
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();

    // Called by the hierarchy when the parent changes (rect transforms re-anchor).
    virtual void OnParentChanged() {}
    // Called by the hierarchy on the object a change is about, so that caches
    // of the tree's shape (the UI layout) follow that object only.
    virtual void OnTreeChange(TreeChange /*change*/) {}
    // Copies the placement of the transform this one replaces.
    virtual void CopyFrom(const Transform& other);

private:
    Vector3 localPosition_{};
    float localRotation_ = 0;
    Vector3 localScale_{1, 1, 1};
    uint64_t placement_ = 0;
};

class GameObject final : public Object {
public:
    // A new active object, a root of the active scene unless a parent is given.
    static GameObject* Create(std::string name = "GameObject", GameObject* parent = nullptr);

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool value);

    Transform* transform() const;
    GameObject* parent() const { return parent_; }
    void SetParent(GameObject* parent, bool worldPositionStays = true);
    const std::vector<GameObject*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    GameObject* GetChild(int index) const;
    // Direct child by name; "a/b" walks deeper.
    GameObject* FindChild(std::string_view path) const;
    int siblingIndex() const;
    void SetSiblingIndex(int index);
    Scene* scene() const;
    // Changes whenever what the tree from this object down can draw may
    // have changed: a child moved in or out, reordered or destroyed now,
    // activation, a component added (a rect transform too), switched or
    // marked for destroy. For caches of the tree's shape, which can keep what
    // they made of a subtree whose stamp held.
    uint64_t treeStamp() const { return treeStamp_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Look-ups across every loaded scene (the persistent one included), in
    // scene order, depth first.
    static GameObject* Find(std::string_view name);  // active objects only
    static GameObject* FindIncludingInactive(std::string_view name);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    ~GameObject() override;

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    explicit GameObject(std::string name);
    Component* Attach(std::unique_ptr<Component> c);
    void RefreshActive(bool parentActive);
    // A change to the tree's shape at this object: it and its ancestors
    // get a new tree stamp.
    void TouchTree();

    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;  // [0] is the transform
    uint64_t treeStamp_ = 0;
};

// Shows or hides the object behind a handle, when it is set and alive.
template <class T>
void SetActive(const Ref<T>& object, bool active) {
    if (auto* o = object.get()) o->SetActive(active);
}

// Destroys at the end of the frame; children go with their parent.
void Destroy(GameObject* object);
void Destroy(Component* component);
// Destroys now; for removing rows before a list is refilled in the same frame.
void DestroyImmediate(GameObject* object);
void DontDestroyOnLoad(GameObject* object);

template <class T>
T* FindObjectOfType(bool includeInactive = false);
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false);

// ---- implementation ----

namespace detail {
void ForEachLoadedObject(bool includeInactive, const std::function<bool(GameObject*)>& visit);
}

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    return static_cast<T*>(Attach(std::make_unique<T>(std::forward<Args>(args)...)));
}

template <class T>
T* GameObject::GetComponent() const {
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroying()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroying()) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (includeInactive || g->activeInHierarchy_)
            if (auto* t = g->GetComponent<T>()) return t;
    return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto* child : children_)
        if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    auto walk = [&](auto& self, const GameObject* g) -> void {
        if (!includeInactive && !g->activeInHierarchy_) return;
        for (auto* t : g->GetComponents<T>()) out.push_back(t);
        for (auto* child : g->children_) self(self, child);
    };
    walk(walk, this);
    return out;
}

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInParent(bool inc) const {
    return gameObject_->GetComponentInParent<T>(inc);
}
template <class T>
T* Component::GetComponentInChildren(bool inc) const {
    return gameObject_->GetComponentInChildren<T>(inc);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool inc) const {
    return gameObject_->GetComponentsInChildren<T>(inc);
}

template <class T>
T* FindObjectOfType(bool includeInactive) {
    T* found = nullptr;
    detail::ForEachLoadedObject(includeInactive, [&](GameObject* g) {
        for (auto* t : g->GetComponents<T>()) {
            auto* c = dynamic_cast<Component*>(t);  // T may be an interface a component implements
            if (includeInactive || c->enabled()) {
                found = t;
                return false;
            }
        }
        return true;
    });
    return found;
}

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    detail::ForEachLoadedObject(includeInactive, [&](GameObject* g) {
        for (auto* t : g->GetComponents<T>())
            if (includeInactive || dynamic_cast<Component*>(t)->enabled()) out.push_back(t);
        return true;
    });
    return out;
}

}  // namespace engine
