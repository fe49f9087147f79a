#include "engine/core/event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

struct Listener {
    explicit Listener(Event<int>& e, std::vector<int>& seen)
        : sub(e.Subscribe([&seen](int v) { seen.push_back(v); })) {}
    Subscription sub;
};

TEST(Event, ASubscriptionEndsWithItsOwner) {
    Event<int> e;
    std::vector<int> seen;
    {
        Listener owner(e, seen);
        e.Invoke(1);
        EXPECT_EQ(e.size(), 1u);
    }
    e.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{1}));
    EXPECT_TRUE(e.empty());
}

TEST(Event, ASubscriptionMayOutliveItsEvent) {
    Subscription sub;
    {
        Event<> e;
        sub = e.Subscribe([] {});
        EXPECT_TRUE(sub);
    }
    EXPECT_FALSE(sub);
    sub.Reset();  // nothing left to end, and nothing touched
}

TEST(Event, MovingOrAssigningASubscriptionEndsOnlyTheOneItReplaces) {
    Event<> e;
    int a = 0, b = 0;
    Subscription first = e.Subscribe([&] { ++a; });
    Subscription moved = std::move(first);
    EXPECT_FALSE(first);
    moved = e.Subscribe([&] { ++b; });  // ends the first listener
    e.Invoke();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST(Event, AListenerThatDestroysTheEventStopsTheRestAndTouchesNothing) {
    auto e = std::make_unique<Event<>>();
    std::vector<std::string> calls;
    e->Add([&] {
        calls.push_back("closes");
        e.reset();
    });
    e->Add([&] { calls.push_back("after"); });
    e->Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"closes"}));
}

TEST(Event, CopiesKeepTheirOwnListenersApartFromTheOriginalsSubscriptions) {
    Event<> original;
    int calls = 0;
    Subscription sub = original.Subscribe([&] { ++calls; }, "Tap");
    Event<> copy = original;
    sub.Reset();
    copy.Invoke();
    original.Invoke();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(copy.tags(), (std::vector<std::string>{"Tap"}));
}

}  // namespace
