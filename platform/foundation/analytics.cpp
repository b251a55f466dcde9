/*
 * Collects analytics calls into one mutex-guarded state that tests read back as a copy. Page,
 * event and session calls all go through record, which drops them unless keeping is on. The
 * setters write the state directly, and reset clears everything and turns keeping on.
 */
#include "platform/foundation/analytics.hpp"

namespace platform {

AnalyticsClient& AnalyticsClient::shared() {
  // Allocated and never deleted, so the client stays usable during static destruction.
  static AnalyticsClient* client = new AnalyticsClient();
  return *client;
}

void AnalyticsClient::record(AnalyticsRecord record) {
  std::lock_guard lock(mutex_);
  if (keepRecords_) state_.records.push_back(std::move(record));
}

void AnalyticsClient::keepRecords(bool keep) {
  std::lock_guard lock(mutex_);
  keepRecords_ = keep;
  // Turning keeping off drops the records already kept, but not the settings.
  if (!keep) state_.records.clear();
}

void AnalyticsClient::beginPage(std::string page) { record({AnalyticsRecord::Kind::PageBegin, std::move(page)}); }
void AnalyticsClient::endPage(std::string page) { record({AnalyticsRecord::Kind::PageEnd, std::move(page)}); }
void AnalyticsClient::event(std::string name, Json parameters) {
  // A parameter value that is not an object is replaced by an empty object.
  record({AnalyticsRecord::Kind::Event, std::move(name), parameters.is_object() ? std::move(parameters) : Json::object()});
}
void AnalyticsClient::startSession(std::string appKey, std::string channelId) {
  record({AnalyticsRecord::Kind::SessionStart, std::move(appKey), Json{{"channel", std::move(channelId)}}});
}

void AnalyticsClient::setLogEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  state_.logEnabled = enabled;
}
void AnalyticsClient::setCrashReportEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  state_.crashReportEnabled = enabled;
}
void AnalyticsClient::setAppVersion(std::string code, std::string name) {
  std::lock_guard lock(mutex_);
  state_.versionCode = std::move(code);
  state_.versionName = std::move(name);
}

AnalyticsClient::State AnalyticsClient::state() const {
  std::lock_guard lock(mutex_);
  // Returned by value under the lock, so callers get a consistent snapshot.
  return state_;
}

void AnalyticsClient::reset() {
  std::lock_guard lock(mutex_);
  state_ = State{};
  keepRecords_ = true;
}

}  // namespace platform
