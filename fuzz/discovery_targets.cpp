// Hostile scan and direct-app files, as fetched answers and as cache files on disk,
// against the payment control's discovery.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/paycontrol_fuzz.hpp"
#include "fuzz/targets.hpp"
#include "paycontrol/qv_config_answer.hpp"
#include "paycontrol/qv_payment_control_test_peer.hpp"
#include "paycontrol/support/qv_codec_util.hpp"
#include "platform/app/application.hpp"
#include "platform/app/installed_apps.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/files.hpp"

namespace qvfuzz {
namespace {

using paycontrol::QVNetworkOperation;
using paycontrol::QVPaymentControl;
using paycontrol::QVPaymentControlTestPeer;
using platform::Json;

// "03" has no file servers: its requests fail at once, without a socket.
constexpr const char* kOfflineMode = "03";
constexpr const char* kModes[] = {"00", "01", "03"};

std::shared_ptr<QVPaymentControl> freshControl() {
  auto control = controlForPayment("", kOfflineMode);
  platform::RunLoop::main().useManualClock();
  platform::Application::reset();
  platform::InstalledApps::reset();
  platform::Application::shared().queriesSchemes = {"qvpaysdk", "qvpaywallet", "qvbank"};
  platform::InstalledApps::install("com.qvpay.sdk", {"qvpaysdk"});
  platform::InstalledApps::install("com.qvpay.wallet", {"qvpaywallet"});
  platform::InstalledApps::install("com.qvpay.undeclared", {"qvundeclared"});
  std::error_code ignored;
  std::filesystem::remove(QVPaymentControlTestPeer::scanConfigPath(), ignored);
  std::filesystem::remove(QVPaymentControlTestPeer::directAppConfigPath(), ignored);
  return control;
}

QVNetworkOperation::Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

struct Caches {
  std::optional<std::string> scan, directApp;
  bool operator==(const Caches&) const = default;
};
Caches caches() {
  return {platform::readTextFile(QVPaymentControlTestPeer::scanConfigPath()),
          platform::readTextFile(QVPaymentControlTestPeer::directAppConfigPath())};
}

// Whether the cache at `path` now holds `answer` with `mode` added: the file was taken.
bool holds(const std::filesystem::path& path, const std::optional<Json>& answer, const std::string& mode) {
  if (!answer || !answer->is_object()) return false;
  Json expected = *answer;
  expected["mode"] = mode;
  return paycontrol::readConfigCache(path) == expected;
}

// The installed packages of a list's "app" configurations, read here on its own.
std::vector<Json> installedPackages(const Json& list) {
  std::vector<Json> found;
  if (!list.is_array()) return found;
  for (const Json& config : list) {
    if (!config.is_object() || config.value("type", Json()) != "app") continue;
    const Json packages = config.value("package_info", Json());
    if (!packages.is_array()) continue;
    for (const Json& package : packages) {
      const Json schema = package.is_object() ? package.value("schema", Json()) : Json();
      if (schema.is_string() && platform::Application::shared().canOpenURL(schema.get<std::string>())) {
        found.push_back(package);
      }
    }
  }
  return found;
}

std::string appsCall(const Json& list) {
  std::string call = "succ";
  for (const Json& package : installedPackages(list)) {
    const Json abbreviation = package.value("appEnAbbr", Json());
    if (abbreviation.is_string()) call += " " + abbreviation.get<std::string>();
  }
  return call;
}

// Runs the posted work, lets the run's 5 s time-out pass and runs what it posted.
void drain() {
  auto& loop = platform::RunLoop::main();
  while (loop.runOnce()) {
  }
  loop.advance(10);
}

// Its refresh fails at once; running that failure lets the request end.
bool installedNow(QVPaymentControl& control) {
  bool installed = false;
  try {
    installed = control.isPaymentAppInstalled(kOfflineMode, std::nullopt);
  } catch (...) {
    expect(false, "isPaymentAppInstalled never throws");
  }
  drain();
  return installed;
}

const Json& defaultScanList() {
  static const Json list = resourceList(10004);
  return list;
}

// One getDirectApps run; the blocks' calls as texts.
struct Run {
  std::vector<std::string> calls;
  void start(QVPaymentControl& control, const std::string& mode = kOfflineMode) {
    control.getDirectApps(
        mode, std::nullopt,
        [this](const std::vector<std::string>& apps) {
          std::string call = "succ";
          for (const auto& app : apps) call += " " + app;
          calls.push_back(call);
        },
        [this](const std::string& code, const std::string& message) {
          calls.push_back("fail " + code + " " + message);
        });
  }
};

void scanAnswer(QVPaymentControl& control, std::string_view text, const std::string& mode, Mode fuzzMode) {
  const Caches before = caches();
  const bool installedBefore = installedNow(control);
  QVPaymentControlTestPeer::handleScanConfigResult(control, bytesOf(text), mode);
  const bool installedAfter = installedNow(control);
  if (fuzzMode == Mode::Survive) return;
  expect(caches().directApp == before.directApp, "a scan file never touches the direct-app cache");
  const auto answer = platform::parseJson(text);
  if (!holds(QVPaymentControlTestPeer::scanConfigPath(), answer, mode)) {
    expect(caches().scan == before.scan, "a refused scan file leaves its cache alone");
    expect(installedAfter == installedBefore, "a refused scan file changes no answer");
    return;
  }
  const Json local = QVPaymentControlTestPeer::getAppScanLocalConfig(control, kOfflineMode);
  const auto list = carriedList(*answer);
  if (!paycontrol::cacheServesMode(mode, kOfflineMode)) {
    if (list != defaultScanList()) expect(local == defaultScanList(), "a scan file of another trust never serves");
  } else if (list) {
    // The kit's base64 reading is lenient; where strict decoding succeeds both agree.
    expect(local == *list, "the cached scan file reads as its list");
  }
  expect(installedAfter == !installedPackages(local).empty(), "installed means an installed package of the list");
}

void directAppAnswer(QVPaymentControl& control, std::string_view text, const std::string& mode, Mode fuzzMode) {
  const Caches before = caches();
  // The run and its answer are of one mode, as a refresh is of its run's.
  const auto local = QVPaymentControlTestPeer::getDirectAppLocalConfig(control, mode);
  Run run;
  run.start(control, mode);
  // The answer stands for the fallback request's own, which therefore never arrives.
  if (const auto& pending = QVPaymentControlTestPeer::directAppDefaultOperation(control);
      pending && pending->connection()) {
    pending->connection()->cancel();
  }
  QVPaymentControlTestPeer::handleDirectAppAnswer(control, bytesOf(text), mode);
  drain();
  if (fuzzMode == Mode::Survive) return;
  expect(caches().scan == before.scan, "a direct-app file never touches the scan cache");
  const auto answer = platform::parseJson(text);
  const bool accepted = holds(QVPaymentControlTestPeer::directAppConfigPath(), answer, mode);
  if (!accepted) expect(caches().directApp == before.directApp, "a refused direct-app file leaves its cache alone");
  std::vector<std::string> expected;
  if (local) expected.push_back(appsCall(*local));
  if (!accepted) {
    expected.push_back("fail 03 unknown error");
  } else if (!local) {
    const auto list = carriedList(*answer);
    const auto cached = QVPaymentControlTestPeer::getDirectAppLocalConfig(control, mode);
    expect(cached.has_value(), "a taken direct-app file reads back");
    if (list) expect(*cached == *list, "the cached direct-app file reads as its list");
    expected.push_back(appsCall(list.value_or(*cached)));
  }
  // A run answered from its cache may hear its refresh fail as well; nothing else
  // reports twice, and every run is told something.
  expect(run.calls == expected, "a run hears the verified list's installed apps, or one failure");
}

// A cache file on disk, as bytes or as the deciphered text.
void cacheFile(Reader& in, Mode fuzzMode) {
  auto control = freshControl();
  const std::uint8_t flags = in.byte();
  const bool directApp = flags & 1;
  const std::string_view content = in.rest();
  const auto path =
      directApp ? QVPaymentControlTestPeer::directAppConfigPath() : QVPaymentControlTestPeer::scanConfigPath();
  if (flags & 2) {
    const auto key = QVPaymentControlTestPeer::localCacheKey();
    expect(key.has_value(), "the sandbox has a cache key");
    const auto enciphered = paycontrol::QVCodecUtil::tripleDESEncrypt(content, *key);
    if (!enciphered) return;
    platform::writeFileAtomically(path, *enciphered);
  } else {
    platform::writeFileAtomically(path, content);
  }
  const Caches before = caches();
  const Json scanList = QVPaymentControlTestPeer::getAppScanLocalConfig(*control, kOfflineMode);
  const auto directList = QVPaymentControlTestPeer::getDirectAppLocalConfig(*control, kOfflineMode);
  const bool installed = installedNow(*control);
  Run run;
  run.start(*control);
  drain();
  if (fuzzMode == Mode::Survive) return;
  expect(scanList.is_array(), "the scan list is a list");
  expect(caches() == before, "reading the caches never writes them");
  expect(installed == !installedPackages(scanList).empty(), "installed means an installed package of the list");
  std::vector<std::string> expected;
  if (directList) expected.push_back(appsCall(*directList));
  expected.push_back("fail 02 network error");
  expect(run.calls == expected, "a run hears its cache's installed apps, then the refresh's failure");

  // The cache and the answer path judge one signed content alike.
  const auto cached = (flags & 2) ? platform::parseJson(content) : std::nullopt;
  if (!cached || !cached->is_object()) return;
  const auto mode = platform::stringMember(*cached, "mode");
  const auto carried = carriedList(*cached);
  if (!mode || !carried || (!directApp && *carried == defaultScanList())) return;
  const bool cacheAccepted = directApp ? directList == *carried : scanList == *carried;
  if (!paycontrol::cacheServesMode(*mode, kOfflineMode)) {
    expect(!cacheAccepted, "a cache of another trust never serves");
    return;
  }
  auto answering = freshControl();
  QVPaymentControlTestPeer::handleScanConfigResult(*answering, bytesOf(content), *mode);
  expect(holds(QVPaymentControlTestPeer::scanConfigPath(), cached, *mode) == cacheAccepted,
         "the cache and the answer path verify alike");
}

}  // namespace

void fuzzDiscoveryAnswer(Input input, Mode mode) {
  Reader in(input);
  const std::uint8_t road = in.byte();
  if (road % 3 == 2) return cacheFile(in, mode);
  // Two answers in a row: the second meets the cache the first may have left.
  const std::string answerMode = kModes[in.byte() % 3];
  const std::string_view first = in.field();
  const std::string_view second = in.rest();
  auto control = freshControl();
  const auto handle = road % 3 == 0 ? scanAnswer : directAppAnswer;
  handle(*control, first, answerMode, mode);
  handle(*control, second, answerMode, mode);
}

}  // namespace qvfuzz
