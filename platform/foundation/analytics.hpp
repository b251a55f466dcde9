#pragma once
// Stand-in for the usage-analytics and crash-report client: it records what it is told
// so tests can read it back, while a test asks for the records (reset() starts keeping
// them, as every test case does): an app that tracks all day keeps none. Nothing leaves
// the process.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/json.hpp"

namespace platform {

struct AnalyticsRecord {
  enum class Kind { PageBegin, PageEnd, Event, SessionStart };
  Kind kind;
  std::string name;                      // page or event name; the app key for a session
  Json parameters = Json::object();      // event parameters; {"channel": id} for a session
  bool operator==(const AnalyticsRecord&) const = default;
};

class AnalyticsClient {
 public:
  static AnalyticsClient& shared();

  void beginPage(std::string page);
  void endPage(std::string page);
  void event(std::string name, Json parameters = Json::object());
  void startSession(std::string appKey, std::string channelId);
  void setLogEnabled(bool enabled);
  void setCrashReportEnabled(bool enabled);
  void setAppVersion(std::string code, std::string name);

  struct State {
    std::vector<AnalyticsRecord> records;
    std::optional<bool> logEnabled, crashReportEnabled;  // nullopt until set
    std::string versionCode, versionName;
  };
  State state() const;
  std::vector<AnalyticsRecord> records() const { return state().records; }
  void reset();
  // Stopping drops what was kept.
  void keepRecords(bool keep);


 private:
  AnalyticsClient() = default;
  void record(AnalyticsRecord record);
  mutable std::mutex mutex_;
  State state_;
  bool keepRecords_ = false;
};

}  // namespace platform
