/*
 * Sends every log line through one replaceable sink guarded by a mutex, or writes a formatted line
 * to standard error when no sink is set. ScopedLogCapture installs a recording sink for its
 * lifetime and puts the previous sink back when destroyed.
 */
#include "platform/foundation/log.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace platform {
namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
LogSink& sink() {
  static LogSink s;
  return s;
}
const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}
}  // namespace

void log(LogLevel level, std::string_view tag, std::string_view message) {
  // The sink runs while this lock is held, so a sink must not log itself, and lines from different
  // threads never interleave.
  std::lock_guard lock(sinkMutex());
  if (sink()) {
    sink()(level, tag, message);
    return;
  }
  // %.*s prints views that need not end in a null, e.g. "[error] digest: the crypto library failed
  // to hash".
  std::fprintf(stderr, "[%s] %.*s: %.*s\n", levelName(level), static_cast<int>(tag.size()), tag.data(),
               static_cast<int>(message.size()), message.data());
}

LogSink setLogSink(LogSink s) {
  std::lock_guard lock(sinkMutex());
  LogSink previous = std::move(sink());
  sink() = std::move(s);
  return previous;
}

ScopedLogCapture::ScopedLogCapture() {
  // The sink captures `this`, which is why copying is deleted. Its own mutex guards entries_
  // against reads through entries() and contains() from other threads.
  previous_ = setLogSink([this](LogLevel level, std::string_view tag, std::string_view message) {
    std::lock_guard lock(mutex_);
    entries_.push_back({level, std::string(tag), std::string(message)});
  });
}

// Captures must be destroyed in the reverse order of creation, or an inner capture would put back
// an outer capture's sink after the outer one is gone.
ScopedLogCapture::~ScopedLogCapture() { setLogSink(std::move(previous_)); }

// Returns a copy taken under the lock.
std::vector<LogEntry> ScopedLogCapture::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

bool ScopedLogCapture::contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_) {
    if (e.tag.find(text) != std::string::npos || e.message.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace platform
