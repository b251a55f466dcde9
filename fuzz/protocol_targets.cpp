// Hostile replies against the plugin's JSON entry and session model, and hostile bytes
// in the plugin's settings file.
#include <filesystem>
#include <vector>

#include "crypto/session_cipher.hpp"
#include "fuzz/targets.hpp"
#include "platform/foundation/analytics.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/random.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/text.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/sandbox.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_json_service.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/protocol/request_codec.hpp"

namespace qvfuzz {
namespace {

using Parser = void (QVDataContainer::*)(const platform::Json&);
// Parsers picked by the input's first byte modulo ten; index 0, the init reply, is the only one
// allowed to change the session id.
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

// Value members that sameModel compares but that are not held to the arrays-and-objects rule.
constexpr QVDataContainer::Value QVDataContainer::*kOtherValues[] = {&QVDataContainer::BundleConfig,
                                                                     &QVDataContainer::pomiroInfo};

// Every text member of the model.
constexpr Text QVDataContainer::*kTexts[] = {
    &QVDataContainer::mTN,
    &QVDataContainer::mMode,
    &QVDataContainer::mServer,
    &QVDataContainer::mAppId,
    &QVDataContainer::callStack,
    &QVDataContainer::latitude,
    &QVDataContainer::longitude,
    &QVDataContainer::resourceBundle,
    &QVDataContainer::mSessionId,
    &QVDataContainer::reserved,
    &QVDataContainer::timeoutMsg,
    &QVDataContainer::mBankUrl,
    &QVDataContainer::mUser_id,
    &QVDataContainer::orderViewTitle,
    &QVDataContainer::ADString,
    &QVDataContainer::warningInfo,
    &QVDataContainer::limitPayMethod,
    &QVDataContainer::merID,
    &QVDataContainer::preCmd,
    &QVDataContainer::mFailContinue,
    &QVDataContainer::viewControllerTitle,
    &QVDataContainer::promotionChangeInfo,
    &QVDataContainer::userEmptyInfo,
    &QVDataContainer::addCardTip,
    &QVDataContainer::mTemporaryFlag,
    &QVDataContainer::mTemporaryInfo,
    &QVDataContainer::successInfo,
    &QVDataContainer::paySuccessMessage,
    &QVDataContainer::promotionMessage,
    &QVDataContainer::instalmentMessage,
    &QVDataContainer::luckRrawFlag,
    &QVDataContainer::instalmentEmptyInfo,
    &QVDataContainer::qvPayPrefix,
    &QVDataContainer::mFirstPayFlag,
    &QVDataContainer::mCardId,
    &QVDataContainer::defaultPayMode,
    &QVDataContainer::quorvelFlag,
    &QVDataContainer::mediumViewClassName,
    &QVDataContainer::mediumMode,
    &QVDataContainer::mediumTypes,
    &QVDataContainer::noMediumMessage,
};

// Two secrets are the same when both are empty or both hold the same text.
bool sameSecret(const QVDataContainer::SecretText& a, const QVDataContainer::SecretText& b) {
  return a.has_value() == b.has_value() && (!a || a->view() == b->view());
}

// A model equals another when every listed value and text member, both secrets, payType and
// validUrlIndex match; members in none of these lists are not compared.
bool sameModel(const QVDataContainer& a, const QVDataContainer& b) {
  for (auto field : kValues) {
    if (a.*field != b.*field) return false;
  }
  for (auto field : kOtherValues) {
    if (a.*field != b.*field) return false;
  }
  for (auto field : kTexts) {
    if (a.*field != b.*field) return false;
  }
  if (!sameSecret(a.mMessageBlock, b.mMessageBlock) || !sameSecret(a.mEntrustedCard, b.mEntrustedCard)) return false;
  return a.payType == b.payType && a.validUrlIndex == b.validUrlIndex;
}

// Every command whose reply the service classifies.
constexpr long kCommands[] = {
    kCmdInit,           kCmdSms,         kCmdQuery,       kCmdPreCmd,          kCmdRequest,
    kCmdTemp,           kCmdBingoPromotion, kCmdReopen,   kCmdBindCardRules,   kCmdPromotionScore,
    kCmdPromotionCoupon, kCmdInstalment, kCmdUnbindCard,  kCmdRules,           kCmdFollowRules,
    kCmdOpenRules,      kCmdGetLoginRules, kCmdGetUserInfo, kCmdModifyPhone,
};

// The service a screen holds, waiting for the reply of one command.
class WaitingService : public QVMPServiceConsumption {
 public:
  // Builds a fresh service, runs its init, then sets the command whose reply it will classify.
  static std::shared_ptr<WaitingService> waitingFor(long command) {
    std::shared_ptr<WaitingService> service(new WaitingService());
    service->init();
    service->setCurrentCMD(command);
    return service;
  }
};

// Records every delegate callback: both success overloads go to events, each failure's error type
// to errors, and count is their total.
struct Reports : QVMPServiceDelegate {
  std::vector<long> events, errors;
  void comunicateToQVMPDidSucceedWithEvent(long event) override { events.push_back(event); }
  void comunicateToQVMPDidSucceedWithEvent(long event, const platform::Json&) override { events.push_back(event); }
  void comunicateToQVMPDidFailWithErrorType(long type, const std::optional<std::string>&) override {
    errors.push_back(type);
  }
  std::size_t count() const { return events.size() + errors.size(); }
};

// The key a codec draws under this source.
constexpr std::string_view kDrawnKey = "00112233445566778899AABBCCDDEEFF";

// Every target that touches the settings file removes it first, so no input sees a file another
// left behind.
std::filesystem::path settingsFile() {
  return platform::AppSandbox::current().documentsDirectory() / "QVPayPluginConfig.plist";
}

}  // namespace

void fuzzReplyPath(Input input, Mode mode) {
  Reader in(input);
  // One byte picks the parser: for example 13 % 10 = 3 selects parseOpenRulesResponse.
  const std::size_t which = in.byte() % std::size(kParsers);
  const std::string_view text = in.rest();
  // The settings file the init reply writes to starts empty each run.
  std::error_code ignored;
  std::filesystem::remove(settingsFile(), ignored);
  // Destroying and recreating the shared model gives each run empty members; the launch parameters
  // set next are the ones a reply must not change.
  QVDataContainer::destory();
  const std::shared_ptr<QVDataContainer> model = QVDataContainer::instance();
  model->mTN = "201612150000001";
  model->mSessionId = "session-1";
  model->mMode = "00";

  const std::optional<platform::Json> reply = QVJsonService::instance()->parseJsonString(text);
  // Checked before the parse result is used: writing a parsed reply and parsing it again must give
  // the same JSON.
  if (mode == Mode::Invariants && reply) {
    expect(platform::parseJson(platform::toJsonText(*reply)) == reply, "a parsed reply writes back as itself");
  }
  // Text that is not JSON never reaches a parser.
  if (!reply) return;
  ((*model).*kParsers[which])(*reply);
  if (mode == Mode::Survive) return;
  // After any parser, each stored reply member is empty, an array or an object, never a bare
  // string or number.
  for (auto field : kValues) {
    const auto& value = (*model).*field;
    expect(!value || value->is_array() || value->is_object(), "only arrays and objects are stored");
  }
  expect(model->mTN == "201612150000001" && model->mMode == "00", "a reply leaves the launch parameters alone");
  // Only the init reply opens a session.
  if (which != 0) expect(model->mSessionId == "session-1", "a later reply keeps the session");
  // Parsing is a function of the reply alone: a second pass changes nothing.
  const QVDataContainer::Value firstOrder = model->mOrderInfoArray, firstRules = model->mPayElementArray;
  const QVDataContainer::SecretText firstMessage = model->mMessageBlock;
  const Text firstUser = model->mUser_id;
  ((*model).*kParsers[which])(*reply);
  expect(model->mOrderInfoArray == firstOrder && model->mPayElementArray == firstRules &&
             sameSecret(model->mMessageBlock, firstMessage) && model->mUser_id == firstUser,
         "parsing the same reply twice gives the same model");
}

// Reads and writes the user id through a settings file that is either absent or holds hostile
// bytes, then checks the write reads back.
void fuzzSettingsFile(Input input, Mode mode) {
  Reader in(input);
  std::error_code ignored;
  std::filesystem::remove(settingsFile(), ignored);
  // With the low bit of the next byte set, the next field becomes the raw content of the settings
  // file before it is read.
  if (in.byte() & 1) {
    platform::createDirectories(settingsFile().parent_path());
    platform::writeFileAtomically(settingsFile(), in.field());
  }
  const std::string key(in.field());
  // Settings are texts; one with a NUL has no stored form.
  const std::string value(in.field());
  (void)QVUtils::userIdPath();
  // The read runs against the absent or hostile file, and its result only has to survive.
  const std::optional<std::string> stored = QVUtils::readUserIdFromFile(key);
  QVUtils::writeUserIdToFile(value, key);
  if (mode == Mode::Survive) return;
  (void)stored;
  // Whatever the file held before, a write must leave a settings file in place.
  expect(QVUtils::userIdPath().has_value(), "a written settings file exists");
  // Read-back is only required when both key and value are valid UTF-8.
  if (platform::isValidUtf8(value) && platform::isValidUtf8(key)) {
    expect(QVUtils::readUserIdFromFile(key) == value, "a written setting reads back");
  }
}

}  // namespace qvfuzz

namespace qvfuzz {

// The first byte: bit 0 enciphers the rest under the session key here (past the cipher,
// into parse and classification), bit 1 replaces the drawn key by the input's next 32
// characters (as init's "secret" does), the rest picks the command waiting for a reply.
void fuzzMpReply(Input input, Mode mode) {
  Reader in(input);
  const std::uint8_t road = in.byte();
  // Bits 2 and up pick one of the 19 commands: for example road 0x0B gives 0x0B >> 2 = 2,
  // kCmdQuery, with bits 0 and 1 also set, so the body is enciphered under a key taken from the
  // input.
  const long command = kCommands[(road >> 2) % std::size(kCommands)];
  // The log, the main run loop with its manual clock, analytics, the settings file, the codec and
  // the model are all reset so every run starts from the same shared state.
  platform::ScopedLogCapture quiet;
  platform::RunLoop::main().reset();
  platform::RunLoop::main().useManualClock();
  platform::AnalyticsClient::shared().reset();
  std::error_code ignored;
  std::filesystem::remove(settingsFile(), ignored);
  RequestCodec::release();
  QVDataContainer::destory();
  // A source that yields 0x00, 0x11, 0x22 and so on, wrapping in eight bits, so the key the codec
  // draws while it is created is always the same; it is reset right after the codec exists.
  platform::setRandomSource([next = std::uint8_t{0}](std::uint8_t* out, std::size_t n) mutable {
    for (std::size_t i = 0; i < n; ++i, next += 0x11) out[i] = next;
  });
  const std::shared_ptr<RequestCodec> codec = RequestCodec::instance();
  platform::resetRandomSource();
  // A local cipher under the codec's key, used to encipher the input and later to decrypt the body
  // as the reply path would.
  crypto::SessionCipher cipher;
  cipher.setKey(kDrawnKey);
  // Bit 1 takes the input's next kKeyLength characters as the session key for both the codec and
  // the local cipher.
  if (road & 2) {
    const std::string_view key = in.text(crypto::SessionCipher::kKeyLength);
    codec->setSessionKey(key);
    cipher.setKey(key);
  }
  std::string body(in.rest());
  // Bit 0 enciphers the body so it can pass the decryption step; if encryption fails, the plain
  // body is sent.
  if (road & 1) body = cipher.encrypt(body).value_or(body);

  const std::shared_ptr<QVDataContainer> model = QVDataContainer::instance();
  model->mTN = "201612150000001";
  model->mMode = "ZZ";  // no endpoint: a query the reply starts fails on a later turn, offline
  model->mSessionId = "session-1";
  // A copy of the model before the reply, for the unchanged-model checks.
  const QVDataContainer before = *model;
  auto reports = std::make_shared<Reports>();
  const std::shared_ptr<WaitingService> service = WaitingService::waitingFor(command);
  // The delegate is attached before the data arrives so every report is recorded.
  service->delegate = reports;
  service->httpsRecvDataFinished(platform::net::Bytes(body.begin(), body.end()));
  // Reports must wait for the run loop; none may be made inside the transport callback itself.
  if (mode == Mode::Invariants) expect(reports->count() == 0, "nothing is reported inside the transport callback");
  // One turn of the main loop delivers whatever the reply scheduled.
  platform::RunLoop::main().runOnce();
  if (mode == Mode::Invariants) {
    expect(reports->count() <= 1, "a reply gives at most one report");
    expect(model->mTN == before.mTN && model->mMode == before.mMode, "a reply leaves the launch parameters alone");
    for (auto field : kValues) {
      const auto& value = (*model).*field;
      expect(!value || value->is_array() || value->is_object(), "only arrays and objects are stored");
    }
    if (command != kCmdInit) expect(model->mSessionId == before.mSessionId, "a later reply keeps the session");
    // Mirrors the reply path: a body that is not UTF-8, or that the local cipher cannot decrypt,
    // gives no text and so counts as a reply that does not parse.
    const auto text = platform::isValidUtf8(body) ? cipher.decrypt(body) : std::nullopt;
    const auto reply = text ? QVJsonService::instance()->parseJsonString(text->view()) : std::nullopt;
    if (!reply || !reply->is_object()) {
      // Only the error list is checked here: it must be exactly one 2000.
      expect(reports->errors == std::vector<long>{2000}, "a reply that does not parse is a format error");
      expect(sameModel(*model, before), "a reply that does not parse leaves the model as it was");
    } else if (!QVUtils::succeed(platform::stringMember(*reply, "resp"))) {
      expect(reports->errors.size() == 1 && reports->events.empty(), "a refusal is one error");
      expect(sameModel(*model, before), "a refusal leaves the model as it was");
    }
  }
  // Resetting the main loop again drops any work the reply left queued, such as the later turn of
  // a query it started.
  platform::RunLoop::main().reset();
}

}  // namespace qvfuzz
