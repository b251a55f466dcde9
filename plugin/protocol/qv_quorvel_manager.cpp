/*
 * Reads the session model's analytics flag without making a model, and passes page begins, page
 * ends and events straight to the shared analytics client, with no check of that flag.
 */
#include "plugin/protocol/qv_quorvel_manager.hpp"

#include "platform/foundation/analytics.hpp"
#include "plugin/protocol/qv_data_container.hpp"

bool QVQuorvelManager::isTrack() {
  // Asked after the session's end too (a screen leaving with its stack): no new model.
  const auto data = QVDataContainer::existing();
  const auto flag = data ? data->quorvelFlag : std::nullopt;
  // No model or no flag reads as tracking on, and so does the text "0"; any other text turns it
  // off.
  return !flag || *flag == "0";
}

void QVQuorvelManager::trackPageBegin(const std::string& page) { platform::AnalyticsClient::shared().beginPage(page); }

void QVQuorvelManager::trackPageEnd(const std::string& page) { platform::AnalyticsClient::shared().endPage(page); }

void QVQuorvelManager::trackEvent(const std::string& event) { platform::AnalyticsClient::shared().event(event); }

void QVQuorvelManager::trackEvent(const std::string& event, const platform::Json& parameters) {
  platform::AnalyticsClient::shared().event(event, parameters);
}
