#pragma once
// Logging: three levels, one process-wide sink and a global on/off switch.
// Nothing secret (tokens, passwords, one-time codes) is ever passed here.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
    LogLevel level;
    std::string text;
    bool suppressed;  // written while logging was switched off
};

void Log(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);

// A global switch, on by default; suppressed lines never reach
// the output, but a capture still sees them marked as suppressed.
void SetLogEnabled(bool enabled);
bool LogEnabled();

using LogSink = std::function<void(const LogEntry&)>;
// Replaces the output sink (stderr by default). Returns the previous one.
LogSink SetLogSink(LogSink sink);

// Records every line while alive; restores the previous sink when destroyed.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& entries() const { return entries_; }
    // True when some written (not suppressed) line contains the text.
    bool Contains(std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const;
    void Clear() { entries_.clear(); }

private:
    std::vector<LogEntry> entries_;
    LogSink previous_;
};

}  // namespace engine
