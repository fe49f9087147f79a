#include "engine/core/runtime.h"

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "engine/core/engine.h"

namespace engine {
namespace {
std::atomic<Runtime*> g_current{nullptr};
// Live runtimes in order of creation; the last is current outside scopes.
std::vector<Runtime*> g_live;

std::filesystem::path MakeTempDataDir() {
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("orvistar-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    return dir;
}
}  // namespace

Runtime::Runtime(RuntimeOptions options)
    : clock_(options.clock ? std::move(options.clock) : std::make_shared<SteadyClock>()),
      dataDir_(options.dataDir.empty() ? MakeTempDataDir() : options.dataDir),
      headless_(options.headless),
      ownsDataDir_(options.dataDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir_, ec);
    g_live.push_back(this);
    g_current = this;
    engine_ = std::make_unique<Engine>(*this);
}

Runtime::~Runtime() {
    {
        // Destroy handlers read the state of this runtime, whichever was current.
        Scope scope(*this);
        // Scene objects go first: their destroy handlers may still read state.
        engine_->Shutdown();
        engine_.reset();
        states_.clear();
        while (!stateOrder_.empty()) stateOrder_.pop_back();
    }
    std::erase(g_live, this);
    if (g_current.load() == this) g_current = g_live.empty() ? nullptr : g_live.back();
    if (ownsDataDir_) {
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }
}

Runtime& Runtime::Current() {
    Runtime* r = g_current.load();
    if (!r) {
        std::fprintf(stderr, "engine: no Runtime is alive\n");
        std::abort();
    }
    return *r;
}

Runtime* Runtime::TryCurrent() { return g_current.load(); }

Runtime::Scope::Scope(Runtime& runtime) : previous_(g_current.load()) { g_current = &runtime; }

Runtime::Scope::~Scope() {
    // The runtime current before may have died inside the scope.
    const bool alive = previous_ && std::find(g_live.begin(), g_live.end(), previous_) != g_live.end();
    g_current = alive ? previous_ : (g_live.empty() ? nullptr : g_live.back());
}

}  // namespace engine
