#include "engine/core/hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

std::vector<std::string> g_seen;

struct Probe : Component {
    void Update() override { g_seen.push_back("Update"); }
    void LateUpdate() override { g_seen.push_back("LateUpdate"); }
};

TEST(Hooks, RunAtTheirPointsOfAFrameInOrder) {
    testsupport::Harness h;
    g_seen.clear();
    h.engine().RegisterScene("First", [] { GameObject::Create("probe")->AddComponent<Probe>(); });
    auto& hooks = h.runtime().hooks();
    hooks.Add(HookPoint::BeforeSceneLoad, [] { g_seen.push_back("BeforeSceneLoad"); });
    hooks.Add(HookPoint::AfterSceneLoad, [] { g_seen.push_back("AfterSceneLoad"); });
    for (auto [point, name] : {std::pair{HookPoint::Render, "Render"},
                               {HookPoint::Late, "Late"},
                               {HookPoint::Input, "Input"},
                               {HookPoint::Frame, "Frame"}})
        hooks.Add(point, [name] { g_seen.push_back(name); });
    h.engine().Boot("First");
    h.Step();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"BeforeSceneLoad", "AfterSceneLoad", "Frame", "Input", "Update",
                                                "LateUpdate", "Late", "Render"}));
}

TEST(Hooks, ASubscribedHookEndsWithItsSubscriptionAndOneAddedWhileRunningWaitsAFrame) {
    testsupport::Harness h;
    const size_t before = h.runtime().hooks().count(HookPoint::Frame);  // the fake HTTP client's
    int frames = 0, added = 0;
    Subscription late;
    Subscription hook = h.runtime().hooks().Subscribe(HookPoint::Frame, [&] {
        if (++frames == 1) late = h.runtime().hooks().Subscribe(HookPoint::Frame, [&] { ++added; });
    });
    h.Step();
    EXPECT_EQ(added, 0);
    h.Step();
    EXPECT_EQ(added, 1);
    hook.Reset();
    late.Reset();
    h.Frames(3);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(h.runtime().hooks().count(HookPoint::Frame), before);
}

TEST(Hooks, ASubscriptionOutlivingItsRuntimeEndsQuietly) {
    Subscription hook;
    {
        testsupport::Harness h;
        hook = h.runtime().hooks().Subscribe(HookPoint::Frame, [] {});
        EXPECT_TRUE(hook);
    }
    EXPECT_FALSE(hook);
    hook.Reset();
}

}  // namespace
