// Hostile replies against the plugin's JSON entry and session model, and hostile bytes
// in the plugin's settings file.
#include <filesystem>

#include "fuzz/targets.hpp"
#include "platform/foundation/text.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/sandbox.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_json_service.hpp"
#include "plugin/protocol/qv_utils.hpp"

namespace qvfuzz {
namespace {

using Parser = void (QVDataContainer::*)(const platform::Json&);
constexpr Parser kParsers[] = {
    &QVDataContainer::parseInitResponse,          &QVDataContainer::parseRulsResponse,
    &QVDataContainer::parseFollowRulesResponse,   &QVDataContainer::parseOpenRulesResponse,
    &QVDataContainer::parseLoginRulesResponse,    &QVDataContainer::parseUserInfoResponse,
    &QVDataContainer::parseQueryResponse,         &QVDataContainer::parseBingoPromotionResponse,
    &QVDataContainer::parseInstalmentChange,      &QVDataContainer::parseTempAlertWithResponse,
};

// Every stored reply member of the model, for the "arrays and objects only" rule.
constexpr QVDataContainer::Value QVDataContainer::*kValues[] = {
    &QVDataContainer::mOrderInfoArray, &QVDataContainer::mRiskInfo,         &QVDataContainer::mBindCardArray,
    &QVDataContainer::mUpdateInfo,     &QVDataContainer::mInputInfoItem,    &QVDataContainer::mAccount_info,
    &QVDataContainer::mOtherCard_info, &QVDataContainer::orderViewAction,   &QVDataContainer::findPwdUrl,
    &QVDataContainer::RegUrl,          &QVDataContainer::mPayElementArray,  &QVDataContainer::mEntrustElementArray,
    &QVDataContainer::actionButton,    &QVDataContainer::serviceCheckBox,   &QVDataContainer::bindCardCheckBox,
    &QVDataContainer::promotion,       &QVDataContainer::instalment,        &QVDataContainer::areaCodes,
    &QVDataContainer::tempAlertBox,    &QVDataContainer::openAlertBox,      &QVDataContainer::expiredAlertBox,
    &QVDataContainer::mUserInfo,       &QVDataContainer::mUserCards,        &QVDataContainer::mUserRules,
    &QVDataContainer::UserBindUrl,     &QVDataContainer::UserServiceUrl,    &QVDataContainer::mPayResultArray,
    &QVDataContainer::luckPromotions,  &QVDataContainer::updatedInstalment,
};

std::filesystem::path settingsFile() {
  return platform::AppSandbox::current().documentsDirectory() / "QVPayPluginConfig.plist";
}

}  // namespace

void fuzzReplyPath(Input input, Mode mode) {
  Reader in(input);
  const std::size_t which = in.byte() % std::size(kParsers);
  const std::string_view text = in.rest();
  // The settings file the init reply writes to starts empty each run.
  std::error_code ignored;
  std::filesystem::remove(settingsFile(), ignored);
  QVDataContainer::destory();
  const std::shared_ptr<QVDataContainer> model = QVDataContainer::instance();
  model->mTN = "201612150000001";
  model->mSessionId = "session-1";
  model->mMode = "00";

  const std::optional<platform::Json> reply = QVJsonService::instance()->parseJsonString(text);
  if (mode == Mode::Invariants && reply) {
    expect(platform::parseJson(platform::toJsonText(*reply)) == reply, "a parsed reply writes back as itself");
  }
  if (!reply) return;
  ((*model).*kParsers[which])(*reply);
  if (mode == Mode::Survive) return;
  for (auto field : kValues) {
    const auto& value = (*model).*field;
    expect(!value || value->is_array() || value->is_object(), "only arrays and objects are stored");
  }
  expect(model->mTN == "201612150000001" && model->mMode == "00", "a reply leaves the launch parameters alone");
  // Only the init reply opens a session.
  if (which != 0) expect(model->mSessionId == "session-1", "a later reply keeps the session");
  // Parsing is a function of the reply alone: a second pass changes nothing.
  const QVDataContainer::Value firstOrder = model->mOrderInfoArray, firstRules = model->mPayElementArray;
  const QVDataContainer::Text firstMessage = model->mMessageBlock, firstUser = model->mUser_id;
  ((*model).*kParsers[which])(*reply);
  expect(model->mOrderInfoArray == firstOrder && model->mPayElementArray == firstRules &&
             model->mMessageBlock == firstMessage && model->mUser_id == firstUser,
         "parsing the same reply twice gives the same model");
}

void fuzzSettingsFile(Input input, Mode mode) {
  Reader in(input);
  std::error_code ignored;
  std::filesystem::remove(settingsFile(), ignored);
  if (in.byte() & 1) {
    platform::createDirectories(settingsFile().parent_path());
    platform::writeFileAtomically(settingsFile(), in.field());
  }
  const std::string key(in.field());
  // Settings are texts; one with a NUL has no stored form.
  const std::string value(in.field());
  (void)QVUtils::userIdPath();
  const std::optional<std::string> stored = QVUtils::readUserIdFromFile(key);
  QVUtils::writeUserIdToFile(value, key);
  if (mode == Mode::Survive) return;
  (void)stored;
  expect(QVUtils::userIdPath().has_value(), "a written settings file exists");
  if (platform::isValidUtf8(value) && platform::isValidUtf8(key)) {
    expect(QVUtils::readUserIdFromFile(key) == value, "a written setting reads back");
  }
}

}  // namespace qvfuzz
