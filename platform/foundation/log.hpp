#pragma once
// The one log sink of the kit (the phone platform's system log). Tests can capture it.
// Never pass key text, PIN data, card numbers or deciphered replies to it.
#include <functional>
#include <string_view>

namespace platform {

enum class LogLevel { Debug, Info, Warning, Error };

void log(LogLevel level, std::string_view tag, std::string_view message);
inline void logInfo(std::string_view tag, std::string_view message) { log(LogLevel::Info, tag, message); }
inline void logError(std::string_view tag, std::string_view message) { log(LogLevel::Error, tag, message); }

using LogSink = std::function<void(LogLevel, std::string_view tag, std::string_view message)>;
// Replaces the sink (standard error by default); an empty sink restores the default.
// Returns the previous sink.
LogSink setLogSink(LogSink sink);

}  // namespace platform
