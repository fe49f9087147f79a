#pragma once
// Shared by the fuzz targets: a check that stops the run with a report, and
// a log that keeps quiet.
#include <cstdio>
#include <cstdlib>

#include "engine/core/log.h"

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (false)

namespace fuzzsupport {

// The parsers log every refusal; at a million inputs that is only noise.
inline void QuietLog() {
    engine::SetLogSink([](const engine::LogEntry&) {});
}

}  // namespace fuzzsupport
