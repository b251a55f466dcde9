/*
 * Maps a mode text to a row of a constant fact table once, at construction, and answers every
 * query from that row. Texts without a row of their own share the kUnknown row. known() tests for
 * that row by its identity.
 */
#include "platform/foundation/deploy_mode.hpp"

namespace platform {

struct DeployMode::Facts {
  std::string_view text;
  int configKeySet;
  int pluginKeySet;
  int pluginKeySetWithUrlIndex;
  int keypadKeySet;
  bool production;
  bool plainHttp;
  bool encipheredEndpoint;
  bool productionAnalyticsKey;
  // Empty: the mode's own text.
  std::string_view configOrigin;
};

namespace {

using Facts = DeployMode::Facts;

// text, config key set, plugin key set (without / with a valid url index), keypad key
// set, production, plain HTTP, enciphered endpoint, production analytics key,
// configuration origin.
constexpr Facts kModes[] = {
    {"00", 4, 4, 9, 8, true, false, false, true, {}},   {"95", 4, 4, 9, 8, true, false, true, false, {}},
    {"01", 2, 2, 2, 5, false, false, false, false, {}}, {"02", 3, 3, 7, 6, true, false, false, false, "00"},
    {"98", 3, 3, 7, 6, false, false, false, false, {}}, {"99", 3, 3, 7, 6, false, true, false, false, {}},
    {"CF", 3, 3, 7, 6, false, true, false, false, {}},
};
// No row in kModes has an empty text, so the empty text also lands here and counts as unknown.
constexpr Facts kUnknown = {{}, 3, 3, 7, 6, false, false, false, false, {}};

const Facts* factsOf(std::string_view text) {
  for (const Facts& row : kModes) {
    // The comparison is exact, so "cf" finds no row.
    if (row.text == text) return &row;
  }
  return &kUnknown;
}

}  // namespace

// Every row is static, so the pointer stays valid in every copy of the object.
DeployMode::DeployMode(std::string_view text) : text_(text), facts_(factsOf(text)) {}

bool DeployMode::known() const { return facts_ != &kUnknown; }
int DeployMode::configKeySet() const { return facts_->configKeySet; }
int DeployMode::pluginKeySet(bool validUrlIndex) const {
  // For example, "02" gives 3 without a valid url index and 7 with one.
  return validUrlIndex ? facts_->pluginKeySetWithUrlIndex : facts_->pluginKeySet;
}
int DeployMode::keypadKeySet() const { return facts_->keypadKeySet; }
bool DeployMode::isProduction() const { return facts_->production; }
bool DeployMode::allowsPlainHttp() const { return facts_->plainHttp; }
bool DeployMode::hasEncipheredEndpoint() const { return facts_->encipheredEndpoint; }
bool DeployMode::takesProductionAnalyticsKey() const { return facts_->productionAnalyticsKey; }
std::string_view DeployMode::configOrigin() const {
  // An empty origin column means the mode's own text. The returned view then points into this
  // object's text, so it lives only as long as the object.
  return facts_->configOrigin.empty() ? std::string_view(text_) : facts_->configOrigin;
}

}  // namespace platform
