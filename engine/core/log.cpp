/*
 * Turns each log call into an entry and hands it to the one installed sink, or to stderr when none
 * is set. The public log functions meet in Write, which marks the entry with the on/off state and
 * calls the sink under the shared mutex. LogCapture installs itself as the sink and puts the
 * previous one back at its end, so nested captures must end in reverse order.
 */
#include "engine/core/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::atomic<bool> enabled{true};
    LogSink sink;
    std::vector<LogCapture*> captures;
};

// Built on first use, so code that logs during static initialisation finds it ready.
LogState& State() {
    static LogState state;
    return state;
}

// Lines go through a buffer (stderr alone would make each one a system
// call, and some are written every frame); warnings and errors flush it,
// and so does a normal exit.
void WriteDefault(const LogEntry& e) {
    if (e.suppressed) return;
    // Runs once, at the first unsuppressed line; the buffer is static because stderr keeps using
    // it after this call.
    static const bool buffered = [] {
        static char buffer[1 << 16];
        return std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer) == 0;
    }();
    const char* tag = e.level == LogLevel::Error ? "E " : e.level == LogLevel::Warning ? "W " : "I ";
    std::fputs(tag, stderr);
    std::fwrite(e.text.data(), 1, e.text.size(), stderr);
    std::fputc('\n', stderr);
    if (!buffered || e.level != LogLevel::Info) std::fflush(stderr);
}

void Write(LogLevel level, std::string_view text) {
    auto& s = State();
    LogEntry entry{level, std::string(text), !s.enabled.load()};
    // Held while the sink runs, which keeps lines from several threads whole. A sink must not log
    // or replace the sink itself: this mutex is not recursive.
    std::lock_guard lock(s.mutex);
    if (s.sink)
        s.sink(entry);
    else
        WriteDefault(entry);
}

}  // namespace

void Log(std::string_view text) { Write(LogLevel::Info, text); }
void LogWarning(std::string_view text) { Write(LogLevel::Warning, text); }
void LogError(std::string_view text) { Write(LogLevel::Error, text); }

void SetLogEnabled(bool enabled) { State().enabled = enabled; }
bool LogEnabled() { return State().enabled; }

LogSink SetLogSink(LogSink sink) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Empty when stderr was in use; passing that empty sink back restores stderr output.
    auto old = std::move(s.sink);
    s.sink = std::move(sink);
    return old;
}

LogCapture::LogCapture() {
    previous_ = SetLogSink([this](const LogEntry& e) { entries_.push_back(e); });
}

LogCapture::~LogCapture() { SetLogSink(std::move(previous_)); }

bool LogCapture::Contains(std::string_view text) const {
    for (const auto& e : entries_)
        if (!e.suppressed && e.text.find(text) != std::string::npos) return true;
    return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    for (const auto& e : entries_)
        if (!e.suppressed && e.level == level && e.text.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace engine
