/*
 * Checks the order in which component callbacks run as objects are created, switched on and off,
 * destroyed and swapped with scenes, and also covers look-ups, reparenting, posted work and the
 * clock. Recorder components append their id and the callback's name to one shared vector, and the
 * fixture's Take hands that vector over and leaves it empty, so a comparison covers only what
 * happened since the last Take. Frames run only when a test steps the harness, so a list read
 * without a step shows what a call did on the spot. Several tests step once and throw the result
 * away, to get Awake, OnEnable and Start out of the way first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/singleton.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

// Global because components made inside scene builders have no way to reach the fixture. It
// outlives a single test, so SetUp has to empty it.
std::vector<std::string> g_calls;

// Each hook runs after its callback has been recorded, so whatever the hook sets off is listed
// behind the callback that caused it, as in "s.Update", "n.Awake".
struct Recorder : Component {
    std::string id;
    // Can be set only once AddComponent has returned, which on an active object is after Awake and
    // OnEnable. It runs again in each later Update until it is cleared.
    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onDisable, onDestroy;  // run after the call is recorded
    // Off by default, since the number of fixed steps in a frame depends on the frame's length and
    // would get into lists that are not about them.
    static inline bool logFixed = false;
    // Static because Awake runs inside AddComponent, before the caller has a pointer on which to
    // set a hook. It applies to whichever Recorder awakes while it is set.
    static inline std::function<void(Recorder&)> onAwake;  // for components added by scene builders
    explicit Recorder(std::string i = "r") : id(std::move(i)) {}
    void Awake() override {
        g_calls.push_back(id + ".Awake");
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override { g_calls.push_back(id + ".OnEnable"); }
    void Start() override { g_calls.push_back(id + ".Start"); }
    void FixedUpdate() override {
        if (logFixed) g_calls.push_back(id + ".FixedUpdate");
    }
    void Update() override {
        g_calls.push_back(id + ".Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { g_calls.push_back(id + ".LateUpdate"); }
    void OnDisable() override {
        g_calls.push_back(id + ".OnDisable");
        if (onDisable) onDisable(*this);
    }
    void OnDestroy() override {
        g_calls.push_back(id + ".OnDestroy");
        if (onDestroy) onDestroy(*this);
    }
    void OnApplicationPause(bool p) override { g_calls.push_back(id + (p ? ".Pause" : ".Resume")); }
    void OnApplicationFocus(bool f) override { g_calls.push_back(id + (f ? ".Focus" : ".Blur")); }
};

class LifecycleTest : public ::testing::Test {
protected:
    // The recorded calls and both statics are shared by the whole program, so without this reset
    // one test's leftovers would show up in the next.
    void SetUp() override {
        g_calls.clear();
        Recorder::logFixed = false;
        Recorder::onAwake = nullptr;
    }
    // Drops the closure with the test that set it, even when that test left early on a failed
    // assertion.
    void TearDown() override { Recorder::onAwake = nullptr; }
    // The exchange leaves an empty vector behind, so consecutive calls return separate stretches
    // of the record with nothing counted twice.
    std::vector<std::string> Take() { return std::exchange(g_calls, {}); }
    // Googletest builds a new fixture object for each test, so each one starts with a harness of
    // its own.
    testsupport::Harness h;
};

using Calls = std::vector<std::string>;

// Awake and OnEnable happen inside AddComponent, while Start waits for the first frame and comes
// ahead of that frame's FixedUpdate.
TEST_F(LifecycleTest, FullOrderOfOneComponent) {
    Recorder::logFixed = true;
    // Fixed step and frame have the same length, 0.02, so exactly one FixedUpdate falls into the
    // frame below.
    h.engine().SetFixedDeltaTime(0.02);
    auto* go = GameObject::Create("a");
    auto* r = go->AddComponent<Recorder>("a");
    EXPECT_EQ(Take(), (Calls{"a.Awake", "a.OnEnable"}));

    h.Step(0.02);
    EXPECT_EQ(Take(), (Calls{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));

    // Pause and focus changes reach the component during the call itself: they are read back with
    // no step in between.
    h.engine().SetApplicationPause(true);
    h.engine().SetApplicationFocus(false);
    EXPECT_EQ(Take(), (Calls{"a.Pause", "a.Blur"}));

    // Taken while the component is alive. After the last step the raw pointer r must not be used,
    // whereas the handle can still be asked and reads null.
    Ref<Recorder> ref(r);
    Destroy(go);
    EXPECT_TRUE(ref);  // still there until the end of the frame
    h.Step(0.02);
    // Once destroy is asked for, the object gets no more frame calls.
    EXPECT_EQ(Take(), (Calls{"a.OnDisable", "a.OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.get(), nullptr);
}

// The hook destroys an object that has already had its Update in the same frame, so only the rest
// of its frame is cut off.
TEST_F(LifecycleTest, DestroyRunsDisableAndDestroyAtEndOfFrame) {
    auto* go = GameObject::Create("a");
    go->AddComponent<Recorder>("a");
    h.Step();
    Take();
    // Made after a, which places k behind it in update order. The extra step then gets k past its
    // own Start.
    auto* killer = GameObject::Create("k")->AddComponent<Recorder>("k");
    h.Step();
    Take();
    // Holds a raw pointer to an object that is gone when the next frame ends, so just one frame
    // may run with this hook set.
    killer->onUpdate = [&](Recorder&) { Destroy(go); };
    h.Step();
    // a comes first in update order, so it updates before k destroys it; its
    // LateUpdate is skipped once destroy was asked for.
    EXPECT_EQ(Take(), (Calls{"a.Update", "k.Update", "k.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

// The reverse of the case before: k was made first, so b is marked before its turn and loses
// Update as well as LateUpdate in that frame.
TEST_F(LifecycleTest, DestroyedEarlierInFrameSkipsItsUpdate) {
    auto* k = GameObject::Create("k")->AddComponent<Recorder>("k");
    auto* b = GameObject::Create("b");
    b->AddComponent<Recorder>("b");
    h.Step();
    Take();
    k->onUpdate = [&](Recorder&) { Destroy(b); };
    h.Step();
    EXPECT_EQ(Take(), (Calls{"k.Update", "k.LateUpdate", "b.OnDisable", "b.OnDestroy"}));
}

// Awake and OnEnable run in the middle of the spawner's Update, but the new component gets no
// other call in that frame, not even LateUpdate.
TEST_F(LifecycleTest, ObjectCreatedDuringUpdateStartsNextFrame) {
    auto* spawner = GameObject::Create("s")->AddComponent<Recorder>("s");
    h.Step();
    Take();
    spawner->onUpdate = [](Recorder& self) {
        // One spawn is enough: with the hook still set, the second frame would add another n to
        // the expected list.
        self.onUpdate = nullptr;
        GameObject::Create("n")->AddComponent<Recorder>("n");
    };
    h.Step();
    EXPECT_EQ(Take(), (Calls{"s.Update", "n.Awake", "n.OnEnable", "s.LateUpdate"}));
    h.Step();
    // The passes run one after another over all objects: n starts before s updates, and both
    // update before either gets LateUpdate.
    EXPECT_EQ(Take(), (Calls{"n.Start", "s.Update", "n.Update", "s.LateUpdate", "n.LateUpdate"}));
}

// An inactive parent holds back even Awake for a component added below it. The calls come when the
// parent is switched on, not when the component is added.
TEST_F(LifecycleTest, InactiveObjectWaitsForActivation) {
    auto* parent = GameObject::Create("p");
    parent->SetActive(false);
    auto* child = GameObject::Create("c", parent);
    child->AddComponent<Recorder>("c");
    EXPECT_FALSE(child->activeInHierarchy());
    // The child's own flag stays true. Only the state worked out through its parents is false.
    EXPECT_TRUE(child->activeSelf());
    h.Step();
    EXPECT_TRUE(Take().empty());

    // The three switches act at once, without a frame, which is why each list is read straight
    // after its call.
    parent->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"c.Awake", "c.OnEnable"}));
    parent->SetActive(false);
    EXPECT_EQ(Take(), (Calls{"c.OnDisable"}));
    parent->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"c.OnEnable"}));  // Awake only once
    // Being switched off and on again has not used up Start. It is still owed and comes with the
    // first frame the component spends enabled.
    h.Step();
    EXPECT_EQ(Take(), (Calls{"c.Start", "c.Update", "c.LateUpdate"}));
}

// Disabling before the first frame puts Start off, even though Awake has already run.
TEST_F(LifecycleTest, DisabledComponentGetsNoUpdatesAndStartsWhenEnabled) {
    auto* r = GameObject::Create("a")->AddComponent<Recorder>("a");
    r->SetEnabled(false);
    // Throws away Awake, OnEnable and the OnDisable caused by SetEnabled, so that the next check
    // sees the frame alone.
    Take();
    h.Step();
    EXPECT_TRUE(Take().empty());
    r->SetEnabled(true);
    h.Step();
    EXPECT_EQ(Take(), (Calls{"a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));
}

// OnDisable and OnDestroy are owed only to a component that has been awake, and this one never
// was.
TEST_F(LifecycleTest, DestroyingAnInactiveNeverAwokenObjectCallsNothing) {
    auto* go = GameObject::Create("a");
    go->SetActive(false);
    go->AddComponent<Recorder>("a");
    Destroy(go);
    h.Step();
    EXPECT_TRUE(Take().empty());
    // The object was inactive, so plain Find would give null whether or not it had been destroyed.
    // This look-up can tell the difference.
    EXPECT_EQ(GameObject::FindIncludingInactive("a"), nullptr);
}

// Destroy on a component takes only that component. It gets no Update in its last frame, and the
// object can still be found afterwards.
TEST_F(LifecycleTest, RemovingOneComponentKeepsTheObject) {
    auto* go = GameObject::Create("a");
    auto* r = go->AddComponent<Recorder>("a");
    h.Step();
    Take();
    Destroy(r);
    h.Step();
    EXPECT_EQ(Take(), (Calls{"a.OnDisable", "a.OnDestroy"}));
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(GameObject::Find("a"), go);
}

// Destroying the parent takes its subtree along, so handles to the child and to the child's
// transform both read null although neither was named in the call.
TEST_F(LifecycleTest, RefOfChildReadsNullAfterParentDestroyed) {
    auto* p = GameObject::Create("p");
    auto* c = GameObject::Create("c", p);
    Ref<GameObject> child(c);
    Ref<Transform> t(c->transform());
    Destroy(p);
    h.Step();
    EXPECT_FALSE(child);
    EXPECT_FALSE(t);
}

// The free function takes a handle instead of a pointer, so callers may use it without checking
// whether the object is still there.
TEST_F(LifecycleTest, SetActiveThroughAHandleActsOnlyWhileItsObjectLives) {
    auto* go = GameObject::Create("a");
    Ref<GameObject> ref(go);
    SetActive(ref, false);
    EXPECT_FALSE(go->activeSelf());
    SetActive(ref, true);
    EXPECT_TRUE(go->activeSelf());
    Destroy(go);
    // Destroy takes effect only at the end of a frame. Without this step the handle would still
    // point to a live object.
    h.Step();
    SetActive(ref, false);  // gone: nothing to do, nothing read
    // An empty handle is accepted in the same way as one whose object has gone.
    SetActive(Ref<GameObject>(), true);
    EXPECT_FALSE(ref);
}

// DestroyImmediate does not wait for the end of the frame, so the component disappears while
// AddComponent is still at work on it.
struct DestroysItselfInAwake : Component {
    void Awake() override { DestroyImmediate(gameObject()); }
};

// AddComponent has to notice that its new component is gone and return null, or the caller would
// be left with a dangling pointer. After the call go dangles too, so the check counts objects
// instead of reading it.
TEST_F(LifecycleTest, AddComponentGivesNullWhenAwakeDestroysTheObjectAtOnce) {
    auto* go = GameObject::Create("a");
    EXPECT_EQ(go->AddComponent<DestroysItselfInAwake>(), nullptr);
    EXPECT_EQ(h.engine().objectCount(), 0u);
}

TEST_F(LifecycleTest, ObjectDestroyedInAwakeNeverStarts) {
    // A scene's objects are built after this frame's destroys ran, so their
    // Start pass comes before the destroy asked for in Awake takes effect.
    SceneManager::RegisterScene("S", [] {
        auto* go = GameObject::Create("dup");
        // Destroy, unlike DestroyImmediate, lets the rest of AddComponent finish, which is why
        // OnEnable still appears in the expected list.
        Recorder::onAwake = [](Recorder& r) { Destroy(r.gameObject()); };
        go->AddComponent<Recorder>("dup");
        // Cleared straight away because the hook is shared: any Recorder awaking later would
        // destroy its object too.
        Recorder::onAwake = nullptr;
    });
    h.LoadScene("S");
    h.Step();
    EXPECT_EQ(Take(), (Calls{"dup.Awake", "dup.OnEnable", "dup.OnDisable", "dup.OnDestroy"}));
    EXPECT_EQ(GameObject::FindIncludingInactive("dup"), nullptr);
}

TEST_F(LifecycleTest, DestroyCallbacksThatDestroyAtOnceRunEachCallOnce) {
    // A child's OnDestroy removes a sibling that has already been through,
    // then the root being torn down: nothing is called twice or skipped.
    auto* p = GameObject::Create("p");
    // p is the root of the teardown, and its own OnDestroy comes first, so this call re-enters a
    // destroy that is already under way with the three children still to be visited.
    p->AddComponent<Recorder>("p")->onDestroy = [p](Recorder&) { DestroyImmediate(p); };
    auto* a = GameObject::Create("a", p);
    a->AddComponent<Recorder>("a");
    auto* b = GameObject::Create("b", p);
    // Runs when a has had both its calls and c has had none, so it tests a finished sibling and an
    // unfinished root in one go.
    b->AddComponent<Recorder>("b")->onDestroy = [a, p](Recorder&) {
        DestroyImmediate(a);
        DestroyImmediate(p);
    };
    GameObject::Create("c", p)->AddComponent<Recorder>("c");
    // An OnDisable that destroys its own object at once.
    auto* d = GameObject::Create("d");
    d->AddComponent<Recorder>("d")->onDisable = [](Recorder& r) { DestroyImmediate(r.gameObject()); };
    h.Step();
    Take();

    Destroy(p);
    Destroy(d);
    h.Step();
    // A parent comes before its children, children go in sibling order, and each component gets
    // OnDisable directly followed by OnDestroy. The tree of p is finished before d begins.
    EXPECT_EQ(Take(), (Calls{"p.OnDisable", "p.OnDestroy", "a.OnDisable", "a.OnDestroy", "b.OnDisable", "b.OnDestroy",
                             "c.OnDisable", "c.OnDestroy", "d.OnDisable", "d.OnDestroy"}));
    EXPECT_EQ(h.engine().objectCount(), 0u);
}

// Two components share one object and only the first is removed, but its OnDestroy then takes down
// the object and the second with it.
TEST_F(LifecycleTest, RemovedComponentWhoseOnDestroyDestroysItsObjectAtOnce) {
    auto* go = GameObject::Create("a");
    auto* r = go->AddComponent<Recorder>("a");
    go->AddComponent<Recorder>("b");
    r->onDestroy = [](Recorder& self) { DestroyImmediate(self.gameObject()); };
    h.Step();
    Take();
    Destroy(r);
    h.Step();
    // b is not marked when the frame begins and so gets its usual calls. It goes only after a's
    // OnDestroy has asked for the object to be destroyed.
    EXPECT_EQ(Take(), (Calls{"b.Update", "b.LateUpdate", "a.OnDisable", "a.OnDestroy", "b.OnDisable", "b.OnDestroy"}));
    EXPECT_EQ(h.engine().objectCount(), 0u);
}

// A pending destroy belongs to the object it was asked for. What goes with that object is decided
// by the parents in force at the end of the frame, not at the time of the call.
TEST_F(LifecycleTest, PendingDestroyTakesTheTreeAsItIsAtTheEndOfTheFrame) {
    auto* doomed = GameObject::Create("doomed");
    auto* rescued = GameObject::Create("rescued", doomed);
    rescued->AddComponent<Recorder>("rescued");
    auto* alsoGoing = GameObject::Create("alsoGoing", doomed);
    auto* joiner = GameObject::Create("joiner");
    joiner->AddComponent<Recorder>("joiner");
    h.Step();
    Take();

    Destroy(doomed);
    Destroy(alsoGoing);
    rescued->SetParent(nullptr);  // taken out before the end of the frame: stays
    alsoGoing->SetParent(nullptr);  // destroyed in its own right: still goes
    joiner->SetParent(doomed);  // goes with its new parent
    // The answer follows the present parent: rescued is free as soon as it has left doomed, and
    // joiner is doomed as soon as it has moved in.
    EXPECT_FALSE(rescued->isDestroying());
    EXPECT_TRUE(joiner->isDestroying());
    Ref<GameObject> keep(rescued), gone(alsoGoing), joined(joiner);
    h.Step();
    // joiner loses its frame calls because its new parent is pending, while rescued goes through
    // the frame as usual.
    EXPECT_EQ(Take(), (Calls{"rescued.Update", "rescued.LateUpdate", "joiner.OnDisable", "joiner.OnDestroy"}));
    EXPECT_TRUE(keep);
    EXPECT_EQ(GameObject::Find("rescued"), rescued);
    EXPECT_FALSE(gone);
    EXPECT_FALSE(joined);
    // A second frame shows that no trace of the old parent's destroy catches up with rescued
    // later.
    h.Step();
    EXPECT_EQ(Take(), (Calls{"rescued.Update", "rescued.LateUpdate"}));
}

// ---- hierarchy, look-ups ----

struct Marker : Component {};

// The tree is Root with the children Panel and Other. Hidden sits under Panel, is inactive and
// carries the Marker. Hidden and Other share the tag.
TEST_F(LifecycleTest, LookUpsRespectActiveFlagsAndOrder) {
    auto* root = GameObject::Create("Root");
    auto* a = GameObject::Create("Panel", root);
    auto* hidden = GameObject::Create("Hidden", a);
    hidden->SetActive(false);
    auto* m = hidden->AddComponent<Marker>();
    hidden->SetTag("Coin");
    auto* b = GameObject::Create("Other", root);
    b->SetTag("Coin");

    EXPECT_EQ(GameObject::Find("Hidden"), nullptr);
    EXPECT_EQ(GameObject::FindIncludingInactive("Hidden"), hidden);
    EXPECT_EQ(GameObject::Find("Panel/Hidden"), nullptr);
    EXPECT_EQ(GameObject::FindIncludingInactive("Root/Panel/Hidden"), hidden);
    // The path is relative to root, and this look-up finds an inactive child without being asked
    // to include it.
    EXPECT_EQ(root->FindChild("Panel/Hidden"), hidden);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(true), m);
    // The search begins at the component's own object, so it returns the transform of hidden and
    // not that of Panel.
    EXPECT_EQ(m->GetComponentInParent<Transform>(true), hidden->transform());
    EXPECT_EQ(FindObjectOfType<Marker>(), nullptr);
    EXPECT_EQ(FindObjectOfType<Marker>(true), m);
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Coin"), (std::vector<GameObject*>{b}));

    hidden->SetActive(true);
    // Results come in tree order: hidden lies under Panel, the first child of Root, and so
    // precedes Other.
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Coin"), (std::vector<GameObject*>{hidden, b}));
    // Moving Other in front of Panel turns the result round, which shows that the order follows
    // sibling positions and not creation.
    b->SetSiblingIndex(0);
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Coin"), (std::vector<GameObject*>{b, hidden}));
}

// Reparenting recomputes the local values so that the object stays where it was in the world. A
// move that would close a loop is refused and logged.
TEST_F(LifecycleTest, SetParentKeepsWorldPlacementAndRefusesCycles) {
    auto* p = GameObject::Create("p");
    p->transform()->SetLocalPosition({10, 0});
    p->transform()->SetLocalRotation(90);
    p->transform()->SetLocalScale({2, 2, 1});
    auto* c = GameObject::Create("c");
    c->transform()->SetPosition({10, 4});
    c->SetParent(p);
    EXPECT_NEAR(c->transform()->position().x, 10, 1e-4);
    EXPECT_NEAR(c->transform()->position().y, 4, 1e-4);
    EXPECT_NEAR(c->transform()->localPosition().x, 2, 1e-4);  // (0,4) turned back by 90°, halved
    EXPECT_NEAR(c->transform()->localPosition().y, 0, 1e-4);
    // A world scale of 1 under a parent scaled by 2 means that the local scale has become 0.5.
    EXPECT_NEAR(c->transform()->lossyScale().x, 1, 1e-5);

    // Has to exist before the refused call, since it is there to catch the error logged by it.
    LogCapture log;
    p->SetParent(c);
    EXPECT_EQ(p->parent(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "descendant"));
}

// Moving under an inactive parent has the same effect as being switched off: OnDisable comes
// during SetParent, with no frame needed.
TEST_F(LifecycleTest, ReparentingUnderInactiveParentDisables) {
    auto* off = GameObject::Create("off");
    off->SetActive(false);
    auto* go = GameObject::Create("a");
    go->AddComponent<Recorder>("a");
    Take();
    go->SetParent(off);
    EXPECT_EQ(Take(), (Calls{"a.OnDisable"}));
    EXPECT_FALSE(go->activeInHierarchy());
}

// ---- scenes ----

struct PersistentService : Component {
    void Awake() override {
        // A second copy fails to claim the instance and has to leave before any set-up, so only
        // the first one records its claim.
        if (!ClaimPersistentInstance(this)) return;
        g_calls.push_back("service.claimed");
    }
};

TEST_F(LifecycleTest, SceneLoadSwapsAtEndOfFrameAndKeepsPersistentObjects) {
    std::vector<std::string> loaded;
    SceneManager::RegisterScene("One", [] { GameObject::Create("one")->AddComponent<Recorder>("one"); });
    SceneManager::RegisterScene("Two", [] { GameObject::Create("two")->AddComponent<Recorder>("two"); });
    // The handler writes to a local by reference, so loaded has to stay alive for as long as
    // scenes are loaded in this test.
    SceneManager::sceneLoaded().Add([&](Scene& s) { loaded.push_back(s.name()); });

    h.LoadScene("One");
    auto* keep = GameObject::Create("keep");
    keep->AddComponent<PersistentService>();
    Take();

    // This only asks for the load. The old scene still gets a whole frame before it is replaced.
    SceneManager::LoadScene("Two");
    EXPECT_NE(GameObject::Find("one"), nullptr);  // not before the end of the frame
    h.Step();
    auto calls = Take();
    // The old scene is torn down completely before the new one is built. Start for "two" is
    // missing because it belongs to the next frame.
    EXPECT_EQ(calls, (Calls{"one.Start", "one.Update", "one.LateUpdate", "one.OnDisable", "one.OnDestroy", "two.Awake",
                            "two.OnEnable"}));
    EXPECT_EQ(GameObject::Find("one"), nullptr);
    EXPECT_EQ(GameObject::Find("keep"), keep);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Two");
    EXPECT_EQ(loaded, (std::vector<std::string>{"One", "Two"}));

    // A second copy of the singleton, say from the scene being loaded again, removes itself.
    auto* dup = GameObject::Create("dup");
    dup->AddComponent<PersistentService>();
    // The duplicate is looked for only after a frame, which gives its removal time to take effect.
    h.Step();
    EXPECT_EQ(GameObject::Find("dup"), nullptr);
    EXPECT_EQ(InstanceOf<PersistentService>().get(), keep->GetComponent<PersistentService>());
}

TEST_F(LifecycleTest, SceneUnloadFollowsObjectsMovedByDestroyCallbacks) {
    // While the old scene is torn down, one OnDestroy lifts a child to the
    // scene's root (it must still go) and marks another root persistent (it
    // must stay).
    SceneManager::RegisterScene("One", [] {
        auto* holder = GameObject::Create("holder");
        auto* child = GameObject::Create("child", holder);
        auto* later = GameObject::Create("later");
        // Captures raw pointers to objects of the same scene, which works because the hook runs
        // while both still exist.
        holder->AddComponent<Recorder>("holder")->onDestroy = [child, later](Recorder&) {
            child->SetParent(nullptr);
            DontDestroyOnLoad(later);
        };
    });
    SceneManager::RegisterScene("Two", [] {});
    h.LoadScene("One");
    // Handles and not pointers, because one of the two objects is gone after the next load and
    // must still be possible to ask about.
    Ref<GameObject> child(GameObject::Find("child"));
    Ref<GameObject> later(GameObject::Find("later"));
    h.LoadScene("Two");
    EXPECT_FALSE(child);
    EXPECT_TRUE(later);
    EXPECT_EQ(GameObject::Find("later"), later.get());
    // Only later is left: holder and child went with their scene, and "Two" builds nothing.
    EXPECT_EQ(h.engine().objectCount(), 1u);
}

TEST_F(LifecycleTest, UnknownSceneIsReportedAndIgnored) {
    LogCapture log;
    SceneManager::LoadScene("Nowhere");
    // The log is read after a frame, so the test passes whether the unknown name is reported at
    // the call or when the load is due.
    h.Step();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Nowhere"));
}

TEST_F(LifecycleTest, StartupHooksRunAroundFirstScene) {
    SceneManager::RegisterScene("First", [] { g_calls.push_back("build First"); });
    SceneManager::sceneLoaded().Add([](Scene& s) { g_calls.push_back("loaded " + s.name()); });
    // Added in the reverse of the order they run in, which shows that the hook point decides and
    // not the order of adding.
    h.engine().hooks().Add(HookPoint::AfterSceneLoad, [] { g_calls.push_back("after"); });
    h.engine().hooks().Add(HookPoint::BeforeSceneLoad, [] {
        g_calls.push_back("before");
        // Made before any scene exists and marked persistent, so that loading the first scene
        // leaves it in place.
        DontDestroyOnLoad(GameObject::Create("EarlyService"));
    });
    h.engine().Boot("First");
    EXPECT_EQ(Take(), (Calls{"before", "build First", "loaded First", "after"}));
    EXPECT_NE(GameObject::Find("EarlyService"), nullptr);
}

// ---- threads and time ----

TEST_F(LifecycleTest, WorkPostedFromAnotherThreadRunsOnTheNextFrame) {
    int ran = 0;
    // The worker only queues the inner function. The increment happens on the main thread inside
    // Step, so ran needs no lock.
    std::thread t([&] { PostToMainThread([&] { ++ran; }); });
    // Joining first makes sure the work has been queued, so the zero below means that it is
    // waiting and not that it is late.
    t.join();
    EXPECT_EQ(ran, 0);
    h.Step();
    EXPECT_EQ(ran, 1);
    h.Step();
    EXPECT_EQ(ran, 1);
}

TEST_F(LifecycleTest, TimeScaleAffectsScaledTimeAndFixedStepsOnly) {
    Recorder::logFixed = true;
    h.engine().SetFixedDeltaTime(0.02);
    GameObject::Create("a")->AddComponent<Recorder>("a");
    h.Step(0.1);
    EXPECT_NEAR(Time::time(), 0.1, 1e-9);
    EXPECT_EQ(Time::frameCount(), 1);
    Take();
    // With a scale of 0 the next 0.1 s add nothing to game time, which stays at 0.1, while
    // unscaled and real time go on to 0.2.
    Time::SetTimeScale(0);
    h.Step(0.1);
    auto calls = Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a.FixedUpdate"), 0);
    EXPECT_NEAR(Time::time(), 0.1, 1e-9);
    EXPECT_NEAR(Time::deltaTime(), 0.0, 1e-12);
    EXPECT_NEAR(Time::unscaledTime(), 0.2, 1e-9);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 0.2, 1e-9);
    // Back to 1 first, so that the clamped delta below can be compared with the maximum without a
    // factor.
    Time::SetTimeScale(1);
    h.Step(2.0);  // a long hitch is clamped for game time
    EXPECT_NEAR(Time::deltaTime(), h.engine().maximumDeltaTime(), 1e-9);
    EXPECT_NEAR(Time::unscaledDeltaTime(), 2.0, 1e-9);
}

}  // namespace
