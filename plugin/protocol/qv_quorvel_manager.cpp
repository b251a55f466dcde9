#include "plugin/protocol/qv_quorvel_manager.hpp"

#include "platform/foundation/analytics.hpp"
#include "plugin/protocol/qv_data_container.hpp"

bool QVQuorvelManager::isTrack() {
  const auto& flag = QVDataContainer::instance()->quorvelFlag;
  return !flag || *flag == "0";
}

void QVQuorvelManager::trackPageBegin(const std::string& page) { platform::AnalyticsClient::shared().beginPage(page); }

void QVQuorvelManager::trackPageEnd(const std::string& page) { platform::AnalyticsClient::shared().endPage(page); }

void QVQuorvelManager::trackEvent(const std::string& event) { platform::AnalyticsClient::shared().event(event); }

void QVQuorvelManager::trackEvent(const std::string& event, const platform::Json& parameters) {
  platform::AnalyticsClient::shared().event(event, parameters);
}
