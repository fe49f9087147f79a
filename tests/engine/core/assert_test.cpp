#include "engine/core/assert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/object.h"
#include "engine/core/singleton.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "tests/support/harness.h"
#include "tests/support/temp_dir.h"

using namespace engine;

namespace {

struct Lone : Component {};

class EngineAssert : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kAssertsEnabled) GTEST_SKIP() << "asserts are on only in the sanitizer build";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // A dying child never ends its runtime, so its data folder would stay
        // behind: children get a temp folder of this test's own.
        if (const char* old = std::getenv("TMPDIR")) oldTmp_ = old;
        childTmp_.emplace("orvistar-death");
        ::setenv("TMPDIR", childTmp_->path().c_str(), 1);
    }
    void TearDown() override {
        if (!childTmp_) return;
        if (oldTmp_)
            ::setenv("TMPDIR", oldTmp_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        childTmp_.reset();
    }

private:
    std::optional<std::string> oldTmp_;
    std::optional<testsupport::ScopedTempDir> childTmp_;
};

template <class F>
void OnOtherThread(F work) {
    std::thread(work).join();
}

TEST_F(EngineAssert, StopsAtAFalseConditionWithItsWhy) {
    EXPECT_DEATH(ENGINE_ASSERT(1 + 1 == 3, "arithmetic holds"),
                 "assertion failed: arithmetic holds \\(1 \\+ 1 == 3\\)");
}

TEST_F(EngineAssert, LetsATrueConditionPass) {
    int checked = 0;
    ENGINE_ASSERT(++checked == 1, "evaluated once");
    EXPECT_EQ(checked, 1);
}

TEST_F(EngineAssert, StopsAtADereferenceOfANullOrDeadRef) {
    EXPECT_DEATH(
        {
            Ref<Lone> empty;
            (void)empty->name();
        },
        "Ref dereferenced while null");
    EXPECT_DEATH(
        {
            testsupport::Harness h;
            auto* go = GameObject::Create("lone");
            Ref<Lone> lone(go->AddComponent<Lone>());
            Destroy(go);
            h.Step();
            (void)(*lone).name();
        },
        "after its object was destroyed");
}

TEST_F(EngineAssert, StopsAtMainThreadOnlyCallsMadeFromAnotherThread) {
    struct Case {
        const char* what;
        void (*call)();
        const char* why;
    } cases[] = {
        {"preferences", [] { (void)Prefs::GetInt("k", 0); }, "Prefs is main thread only"},
        {"HTTP send", [] { (void)http::Send(http::Request::Get("https://example.test/")); },
         "HTTP sends are made on the main thread only"},
        {"HTTP send as a task", [] { (void)http::SendAsync(http::Request::Get("https://example.test/")); },
         "HTTP sends are made on the main thread only"},
        {"singleton", [] { (void)InstanceOf<Lone>(); }, "singleton instances are main thread only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(
            {
                testsupport::Harness h;
                OnOtherThread(c.call);
            },
            c.why);
    }
}

}  // namespace
