#pragma once
// The sandbox back-end on a fresh data folder of its own, for one test.
#include <string>

#include "sandbox/sandbox.h"
#include "tests/support/temp_dir.h"

namespace orvistar::integration {

struct SandboxBackEnd {
    explicit SandboxBackEnd(const std::string& dirPrefix) : dir(dirPrefix), server(Options(dir)) {}
    // False when it could not listen.
    bool Start() { return server.Start(); }

    testsupport::ScopedTempDir dir;
    sandbox::Sandbox server;

private:
    static sandbox::Options Options(const testsupport::ScopedTempDir& dir) {
        sandbox::Options options;
        options.dataDir = dir.path();
        return options;
    }
};

}  // namespace orvistar::integration
