#pragma once
// The one log sink of the kit (the phone platform's system log). Tests can capture it.
// Never pass key text, PIN data, card numbers or deciphered replies to it.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Debug, Info, Warning, Error };

void log(LogLevel level, std::string_view tag, std::string_view message);
inline void logInfo(std::string_view tag, std::string_view message) { log(LogLevel::Info, tag, message); }
inline void logError(std::string_view tag, std::string_view message) { log(LogLevel::Error, tag, message); }

using LogSink = std::function<void(LogLevel, std::string_view tag, std::string_view message)>;
// Replaces the sink (standard error by default); an empty sink restores the default.
// Returns the previous sink.
LogSink setLogSink(LogSink sink);

struct LogEntry {
  LogLevel level;
  std::string tag, message;
};

// For tests: collects every log line while it lives, then puts the previous sink back.
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
  std::vector<LogEntry> entries() const;
  // Whether any captured tag or message contains the text.
  bool contains(std::string_view text) const;

 private:
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
  LogSink previous_;
};

}  // namespace platform
