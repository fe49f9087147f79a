/*
 * Checks that several engine runtimes can live in one process, each with its own state and
 * preferences, and that the right one is current at any moment. A runtime becomes current when it
 * is made, for the length of a Scope, and while its own frame or a device's On call runs. The last
 * two tests destroy runtimes out of order to see which one is current afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

// Starts at 0, so a device that reads 0 shows that it did not share the 7 written on the other.
struct Counter {
    int value = 0;
};

// Notes which runtime was current during its Update, for comparison with the device it was made
// on.
struct Recorder : Component {
    Runtime* seen = nullptr;
    void Update() override { seen = &Runtime::Current(); }
};

TEST(RuntimeScope, MakesARuntimeCurrentAndRestoresTheOneBefore) {
    testsupport::Devices devices(2);
    Runtime& a = devices[0].runtime();
    Runtime& b = devices[1].runtime();
    EXPECT_EQ(&Runtime::Current(), &b);  // made last
    {
        // Scopes nest: leaving the inner one brings back a and not b, although b was current
        // before both.
        Runtime::Scope scope(a);
        EXPECT_EQ(&Runtime::Current(), &a);
        {
            Runtime::Scope inner(b);
            EXPECT_EQ(&Runtime::Current(), &b);
        }
        EXPECT_EQ(&Runtime::Current(), &a);
    }
    EXPECT_EQ(&Runtime::Current(), &b);
}

TEST(RuntimeScope, EachDeviceKeepsItsOwnStateAndPreferences) {
    testsupport::Devices devices(2);
    devices[0].On([] {
        Runtime::Current().State<Counter>().value = 7;
        Prefs::SetString("PID", "first");
    });
    devices[1].On([] { Prefs::SetString("PID", "second"); });
    EXPECT_EQ(devices[0].On([] { return Runtime::Current().State<Counter>().value; }), 7);
    EXPECT_EQ(devices[1].On([] { return Runtime::Current().State<Counter>().value; }), 0);
    EXPECT_EQ(devices[0].On([] { return Prefs::GetString("PID"); }), "first");
    EXPECT_EQ(devices[1].On([] { return Prefs::GetString("PID"); }), "second");
}

TEST(RuntimeScope, AFrameRunsWithItsOwnRuntimeCurrent) {
    testsupport::Devices devices(2);
    auto* first = devices[0].On([] { return GameObject::Create("r")->AddComponent<Recorder>(); });
    auto* second = devices[1].On([] { return GameObject::Create("r")->AddComponent<Recorder>(); });
    devices.Frames(2);
    EXPECT_EQ(first->seen, &devices[0].runtime());
    EXPECT_EQ(second->seen, &devices[1].runtime());
}

TEST(RuntimeScope, DestroyingAnOlderRuntimeLeavesTheNewerOneCurrent) {
    auto clock = std::make_shared<ManualClock>();
    auto older = std::make_unique<testsupport::Harness>(clock);
    testsupport::Harness newer(clock);
    // Only the current runtime matters here: destroying one that is not current must leave the
    // choice alone.
    older.reset();
    EXPECT_EQ(Runtime::TryCurrent(), &newer.runtime());
}

TEST(RuntimeScope, AScopeWhoseRuntimeDiedFallsBackToTheLastLiveOne) {
    auto clock = std::make_shared<ManualClock>();
    testsupport::Harness kept(clock);
    // Made last and so current when the scope opens, which makes it the one that the scope would
    // put back at its end.
    auto doomed = std::make_unique<testsupport::Harness>(clock);
    {
        Runtime::Scope scope(kept.runtime());
        doomed.reset();
        EXPECT_EQ(Runtime::TryCurrent(), &kept.runtime());
    }
    EXPECT_EQ(Runtime::TryCurrent(), &kept.runtime());
}

}  // namespace
