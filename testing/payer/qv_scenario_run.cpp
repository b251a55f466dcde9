#include "testing/payer/qv_scenario_run.hpp"

#include <algorithm>
#include <filesystem>

#include <strings.h>

#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/property_list.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/gate/qv_launch_gate.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/entry/qv_pay_plugin.hpp"
#include "plugin/protocol/qv_pay_plugin_delegate.hpp"
#include "plugin/protocol/qv_plugin_session.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"
#include "testing/payer/qv_payer_check.hpp"
#include "plugin/screens/qv_input_card_view_controller.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/screens/qv_user_info_view_controller.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_list_view.hpp"
#include "plugin/views/qv_promotion_view.hpp"
#include "platform/foundation/notification_center.hpp"
#include "plugin/views/qv_keyboard.hpp"
#include "testing/payment_server/payment_server.hpp"
#include "testing/support/harness_cpu.hpp"

namespace qvtest {
namespace {

// A tap of the payer's. Whether it lands where the payer aims is the runner's look; the
// touch itself, hit testing and all, is the platform's work, as on a device.
bool payerTap(const platform::ViewRef& view) {
  {
    HarnessCpu::Scope looking;
    if (!platform::uitest::canTap(view)) return false;
  }
  return platform::uitest::touch(view) != nullptr;
}

using platform::Json;
using platform::RunLoop;

constexpr const char* kTn = "TN0001";
// The longest real time a reply the server has not held back is waited for.
constexpr double kRealWaitSeconds = 30;

struct Host : QVPayPluginDelegate {
  std::vector<Json> results;
  void QVPayPluginResult(const Json& result) override { results.push_back(result); }

  // The wallet-password check, for a file whose setup has "wallet": the host answers
  // with the notification after the delay on the loop's clock, or never without "answer".
  bool checksWallet = false;
  std::optional<Json> walletAnswer;
  double walletDelay = 0;
  std::size_t walletAsked = 0;
  platform::TimerRef walletTimer;
  bool WalletPayResult(const Json&) override {
    if (!checksWallet) return false;
    ++walletAsked;
    if (walletAnswer) {
      walletTimer = RunLoop::main().after(walletDelay, [answer = *walletAnswer] {
        platform::NotificationCenter::defaultCenter().post(QVUserInfoViewController::kWalletNotification, {}, answer);
      });
    }
    return true;
  }
  ~Host() override {
    if (walletTimer) walletTimer->invalidate();
  }
};

// "wallet": {"answer": {...}, "delay": 2}: "" or what is wrong with it.
std::string readWalletSetup(const Json& setup, Host& host) {
  const Json* wallet = platform::member(setup, "wallet");
  if (!wallet) return "";
  if (!wallet->is_object()) return "setup.wallet is not an object";
  for (auto it = wallet->begin(); it != wallet->end(); ++it) {
    if (it.key() != "answer" && it.key() != "delay") return "setup.wallet: unknown member \"" + it.key() + "\"";
  }
  host.checksWallet = true;
  if (const Json* answer = platform::member(*wallet, "answer")) {
    if (!answer->is_object()) return "setup.wallet.answer is not an object";
    host.walletAnswer = *answer;
  }
  if (const Json* delay = platform::member(*wallet, "delay")) {
    if (!delay->is_number() || delay->get<double>() < 0) return "setup.wallet.delay is not a number of seconds";
    host.walletDelay = delay->get<double>();
  }
  return "";
}

struct Reports : QVMPServiceDelegate {
  std::vector<long> got;
  void comunicateToQVMPDidSucceedWithEvent(long event) override { got.push_back(event); }
  void comunicateToQVMPDidSucceedWithEvent(long event, const Json&) override { got.push_back(event); }
  void comunicateToQVMPDidFailWithErrorType(long type, const std::optional<std::string>&) override { got.push_back(type); }
};

// Nothing more can happen without the clock: no posted work, and no request in flight
// but those whose reply the server holds back (only their time-out ends them).
bool idle(const PaymentServer& server) {
  return RunLoop::main().pendingWork() == 0 && platform::net::UrlConnection::runningCount() <= server.holding();
}

// Turns of the loop with the clock moving in small steps until the condition holds, for
// at most `clockSeconds` (transitions and short delays). The clock moves only once the
// session is idle; a slow reply is waited for in real time.
bool waitFor(const PaymentServer& server, const std::function<bool()>& condition, double clockSeconds = 5) {
  auto& loop = RunLoop::main();
  for (double t = 0;; t += 0.05) {
    loop.runUntil([&] { return condition() || idle(server); }, kRealWaitSeconds);
    if (condition()) return true;
    if (t >= clockSeconds) return false;
    loop.advance(0.05);
  }
}


class Run {
 public:
  Run(const Scenario& scenario, PaymentServer& server, std::string serverHost, ScenarioStart start = {})
      : scenario_(scenario), server_(server), serverHost_(std::move(serverHost)), base_(server.baseUrl(serverHost_)),
        tn_(scenarioTn(scenario)), start_(std::move(start)) {}

  ScenarioOutcome run() {
    out_.fault = begin();
    for (std::size_t i = 0; i < scenario_.payer.size() && out_.fault.empty(); ++i) {
      if (auto fault = act(scenario_.payer[i]); !fault.empty()) out_.fault = "payer[" + std::to_string(i) + "]: " + fault;
      noteScreen();
    }
    // The last state counts too, whether the file ends on the exit or on a wait.
    calmDown();
    if (out_.fault.empty()) out_.fault = check_->exited() ? check_->finish() : check_->settle();
    {
      HarnessCpu::Scope looking;  // the server's record holds the plain requests
      for (const auto& request : server_.seen()) {
        out_.requests.push_back(request.command());
        if (!request.fault.empty()) out_.refused.push_back(request.command() + ": " + request.fault);
      }
    }
    out_.results = results_->results;
    out_.walletAsked = results_->walletAsked;
    // A plugin still on show where the path ends is closed by the runner, as a host may
    // close it: the result the host gets for that close is no part of the path.
    const bool closesSession = QVPluginSession::phase() == QVPluginSession::Phase::OnShow;
    const std::size_t heard = hostResults_ ? hostResults_().size() : 0;
    if (!check_) {
      dropPayerSession(host_);
    } else if (auto fault = check_->endSession(host_); out_.fault.empty()) {
      out_.fault = fault;
    }
    if (results_->walletTimer) results_->walletTimer->invalidate();
    qvgate::clearDispatcherLaunchDigest();
    // Read once the session is dropped, so that a late result or address counts too.
    if (hostResults_) {
      out_.results = hostResults_();
      if (closesSession && out_.results.size() > heard) {
        out_.closeResults = out_.results.size() - heard;
        out_.results.resize(heard);
      }
    }
    noteOpened();
    return out_;
  }

 private:
  std::string begin() {
    QVPluginSession::reset();
    RequestCodec::release();
    QVDataContainer::destory();
    QVLocale::destory();
    RunLoop::main().useManualClock();
    platform::Device::profile().preferredLanguages = {"en"};
    {
      HarnessCpu::Scope settingUp;
      server_.clearSeen();
      server_.play(scenario_.steps);
      // Each path starts on a fresh device: a login name or a pay mode kept by an earlier
      // run would change the screens this one reaches.
      if (auto settings = QVUtils::userIdPath()) {
        std::error_code ignored;
        std::filesystem::remove(*settings, ignored);
      }
    }
    if (auto fault = readWalletSetup(scenario_.setup, *results_); !fault.empty()) return fault;

    openedBefore_ = platform::Application::shared().openHistory().size();
    const std::string start = platform::stringOr(scenario_.setup, "start");
    if (start_) return openThroughHost(start);
    hostResults_ = [results = results_] { return results->results; };
    window_ = platform::Window::make();
    host_ = platform::ViewController::make();
    window_->setRootViewController(host_);
    window_->makeKeyAndVisible();
    if (!waitFor(server_, [&] { return host_->appearance() == platform::ViewController::Appearance::Appeared; })) return "the host did not appear";
    makeCheck();

    if (start == "plugin") return openPlugin();
    if (start == "card-input") return openOnCardInput();
    return "unknown start \"" + start + "\"";
  }

  void makeCheck() {
    auto requests = [this] {
      HarnessCpu::Scope counting;  // the server's count, under its lock
      return server_.seenCount();
    };
    check_ = std::make_unique<PayerCheck>(window_, [this] { return hostResults_().size(); }, requests,
                                          PayerCheck::Options{.realWaitSeconds = kRealWaitSeconds,
                                                              .repliesHeld = [this] { return idle(server_); }});
    check_->onLook = [this] { noteScreen(); };
  }

  // The host's own way to the plugin; only the plugin's entry is a host's to open.
  std::string openThroughHost(const std::string& start) {
    if (start != "plugin") return "a host opens the plugin through its entry, not on \"" + start + "\"";
    if (auto fault = writeBundle(); !fault.empty()) return fault;
    ScenarioHost host;
    if (auto fault = start_(scenario_, server_, serverHost_, host); !fault.empty()) return fault;
    if (!host.window || !host.presenter || !host.results) return "the host's start gave no window, presenter or results";
    window_ = std::move(host.window);
    host_ = std::move(host.presenter);
    hostResults_ = std::move(host.results);
    makeCheck();
    noteScreen();
    auto fault = check_->settle();
    noteScreen();
    return fault;
  }

  // Through the plugin's entry, as the payment control's demo build opens it.
  std::string openPlugin() {
    if (auto fault = writeBundle(); !fault.empty()) return fault;
    qvgate::setDispatcherLaunchDigest(tn_);
    if (!QVPayPlugin::open(tn_, "00", host_, results_, base_)) return "the plugin did not open";
    noteScreen();
    auto fault = check_->settle();
    noteScreen();
    return fault;
  }

  // The plugin bundle's Config.plist as the file's "bundle" gives it, or none.
  std::string writeBundle() {
    HarnessCpu::Scope settingUp;
    const auto config = platform::AppSandbox::current().mainBundle() / "PluginResources.bundle" / "Config.plist";
    std::error_code ignored;
    std::filesystem::remove(config, ignored);
    if (const Json* bundle = platform::objectMember(scenario_.setup, "bundle")) {
      platform::PlistDictionary values;
      for (auto it = bundle->begin(); it != bundle->end(); ++it) values[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
      if (!platform::createDirectories(config.parent_path()) || !platform::writePropertyList(config, values))
        return "the bundle configuration could not be written";
    }
    return "";
  }

  std::string openOnCardInput() {
    QVMPService::nowTestMode("00");
    RequestCodec::instance()->setVersion("1.9");
    auto data = QVDataContainer::instance();
    data->mMode = "00";
    data->mServer = base_;
    data->mTN = tn_;
    data->mDelegate = results_;
    data->rootViewController = host_;
    data->reserved = "";
    const Json* session = platform::objectMember(scenario_.setup, "session");
    if (session) {
      if (auto payType = platform::integerMember(*session, "payType")) data->payType = *payType;
      if (auto card = platform::stringMember(*session, "mCardId")) data->mCardId = *card;
    }

    // The start screen's init, as the start and order screens leave the session.
    auto reports = std::make_shared<Reports>();
    auto service = QVMPServiceConsumption::create();
    service->delegate = reports;
    service->postInitRequestWithTn(tn_, "", "en", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0", "Asia/Shanghai", "wifi");
    if (!waitFor(server_, [&] { return !reports->got.empty(); }) || reports->got.back() != kEventInitDone)
      return "the session could not be filled";
    host_->presentViewController(QVNavController::initWithRootViewController(qvscreens::makeInputCardViewController()), false);
    auto fault = check_->settle();
    noteScreen();
    return fault;
  }

  // The host's own schemes carry its results, which the outcome holds apart.
  void noteOpened() {
    const auto& app = platform::Application::shared();
    const auto& history = app.openHistory();
    for (std::size_t i = openedBefore_; i < history.size(); ++i) {
      const std::string scheme = platform::urlScheme(history[i].url);
      const bool own = std::any_of(app.urlSchemes.begin(), app.urlSchemes.end(), [&](const std::string& s) {
        return strcasecmp(s.c_str(), scheme.c_str()) == 0;
      });
      if (!own) out_.opened.push_back(history[i].url);
    }
  }

  std::shared_ptr<QVNavController> nav() const { return std::dynamic_pointer_cast<QVNavController>(host_->presentedViewController()); }

  void noteScreen() {
    auto plugin = nav();
    auto top = plugin ? plugin->topViewController() : nullptr;
    if (top && (out_.screens.empty() || out_.screens.back() != top->typeName())) out_.screens.push_back(top->typeName());
  }

  // The deepest view the payer can tap that is, or holds, a view showing the text.
  platform::ViewRef target(const std::string& text) const {
    return targetWhere([&](const platform::View& view) { return showsText(view, text); });
  }
  platform::ViewRef targetWhere(const std::function<bool(const platform::View&)>& shows) const {
    HarnessCpu::Scope looking;
    platform::ViewRef found;
    for (const auto& tappable : check_->tappable()) {
      for (const auto& view : platform::uitest::allViews(tappable)) {
        if (shows(*view)) found = tappable;
      }
    }
    return found;
  }
  bool seen(const std::string& text) const {
    HarnessCpu::Scope looking;
    // A text in a hidden view, or in one inside a hidden view, is not on show.
    auto onShow = [](const platform::View& view) {
      for (const platform::View* v = &view; v; v = v->superview().get())
        if (v->isHidden()) return false;
      return true;
    };
    for (const auto& view : platform::uitest::allViews(window_)) {
      if (showsText(*view, text) && view->window() && onShow(*view)) return true;
    }
    return false;
  }
  std::string tapOn(const platform::ViewRef& view, const std::string& what) {
    if (!payerTap(view)) return what + " did not take the tap";
    beRestless();
    return check_->settle();
  }

  // The moves of a "restless" action, from the touch of the tap after it: at the end of
  // every turn, until a "screen" action sees its screen.
  void beRestless() {
    if (restlessMoves_.empty() || restlessHook_) return;
    restlessHook_ = RunLoop::main().addTurnEndHook([this] {
      if (inRestlessMove_) return;  // a move's own turns
      inRestlessMove_ = true;
      for (const auto& move : restlessMoves_) {
        if (move == "back-swipe") {
          if (auto plugin = nav()) plugin->performBackSwipe();
        } else if (auto view = target(move)) {
          payerTap(view);
        }
      }
      inRestlessMove_ = false;
    });
  }
  void calmDown() {
    if (restlessHook_) RunLoop::main().removeTurnEndHook(*restlessHook_);
    restlessHook_.reset();
    restlessMoves_.clear();
  }


  // A pick list ignores its rows while it slides in; the payer waits for it to stop.
  bool listsAtRest() const {
    HarnessCpu::Scope looking;
    for (const auto& list : platform::uitest::findAll<QVListView>(window_))
      if (!list->animationDidStop()) return false;
    return true;
  }

  // The switch of the offer row titled with the text: the only part of the row that
  // takes the tap, and it shows no text of its own.
  std::string toggle(const std::string& title) {
    platform::ViewRef image;
    auto find = [&] {
      HarnessCpu::Scope looking;
      const auto tappable = check_->tappable();
      for (const auto& row : platform::uitest::findAll<QVToggleView>(window_)) {
        if (!row->titleLabel() || row->titleLabel()->text() != title) continue;
        if (std::find(tappable.begin(), tappable.end(), platform::ViewRef(row->switchImage())) != tappable.end()) image = row->switchImage();
      }
      return bool(image);
    };
    if (!waitFor(server_, find)) return "no switch to tap is titled \"" + title + "\"";
    return tapOn(image, "the switch \"" + title + "\"");
  }

  std::string act(const PayerAction& action) {
    switch (action.kind) {
      case PayerAction::Kind::Tap: {
        platform::ViewRef view;
        if (!waitFor(server_, [&] { return bool(view = target(action.text)); })) return "nothing to tap shows \"" + action.text + "\"";
        if (!waitFor(server_, [&] { return listsAtRest(); })) return "a pick list never stops moving";
        view = target(action.text);
        return tapOn(view, "\"" + action.text + "\"");
      }
      case PayerAction::Kind::TapImage: {
        platform::ViewRef view;
        auto image = [&](const platform::View& v) { return showsImage(v, action.text); };
        if (!waitFor(server_, [&] { return bool(view = targetWhere(image)); })) return "nothing to tap shows the image " + action.text;
        return tapOn(view, "the image " + action.text);
      }
      case PayerAction::Kind::Type: {
        if (auto fault = typeAsPayer(action.text); !fault.empty()) return fault;
        return check_->settle();
      }
      case PayerAction::Kind::Screen: {
        auto shown = [&] {
          auto plugin = nav();
          auto top = plugin ? plugin->topViewController() : nullptr;
          return top && top->typeName() == action.text && top->appearance() == platform::ViewController::Appearance::Appeared;
        };
        if (waitFor(server_, shown)) {
          calmDown();
          return check_->settle();
        }
        calmDown();
        auto plugin = nav();
        auto top = plugin ? plugin->topViewController() : nullptr;
        return "the screen is " + (top ? top->typeName() : std::string("gone")) + ", not " + action.text;
      }
      case PayerAction::Kind::Advance: {
        auto& loop = RunLoop::main();
        for (double left = action.seconds; left > 0; left -= 0.05) {
          loop.runUntil([this] { return idle(server_); }, kRealWaitSeconds);
          loop.advance(std::min(left, 0.05));
        }
        return check_->settle();
      }
      case PayerAction::Kind::Delete: {
        std::shared_ptr<platform::TableViewCell> row;
        auto offered = [&] {
          row = std::dynamic_pointer_cast<platform::TableViewCell>(target(action.text));
          return row && row->editingControl() && platform::uitest::canTap(row->editingControl());
        };
        if (!waitFor(server_, offered)) return "no row showing \"" + action.text + "\" offers its delete control";
        if (!payerTap(row->editingControl())) return "the delete control of \"" + action.text + "\" did not take the tap";
        auto confirm = [&] { return row->deleteConfirmationButton() && platform::uitest::canTap(row->deleteConfirmationButton()); };
        if (!waitFor(server_, confirm) || !payerTap(row->deleteConfirmationButton()))
          return "the row showing \"" + action.text + "\" took no Delete confirmation";
        return check_->settle();
      }
      case PayerAction::Kind::Toggle: return toggle(action.text);
      case PayerAction::Kind::See:
        return waitFor(server_, [&] { return seen(action.text); }) ? check_->settle() : "nothing shows \"" + action.text + "\"\n" + platform::uitest::dumpTree(window_);
      case PayerAction::Kind::Gone:
        return waitFor(server_, [&] { return !seen(action.text); }) ? check_->settle() : "\"" + action.text + "\" is still shown\n" + platform::uitest::dumpTree(window_);
      case PayerAction::Kind::Unseen:
        return seen(action.text) ? "\"" + action.text + "\" is on show\n" + platform::uitest::dumpTree(window_) : "";
      case PayerAction::Kind::Restless:
        restlessMoves_ = action.moves;
        return "";
    }
    return "unknown action";
  }

  const Scenario& scenario_;
  PaymentServer& server_;
  const std::string serverHost_;
  const std::string base_;
  const std::string tn_;
  const ScenarioStart start_;
  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<platform::ViewController> host_;
  std::shared_ptr<Host> results_ = std::make_shared<Host>();
  std::function<std::vector<Json>()> hostResults_;
  std::size_t openedBefore_ = 0;
  std::unique_ptr<PayerCheck> check_;
  ScenarioOutcome out_;
  std::vector<std::string> restlessMoves_;
  std::optional<std::uint64_t> restlessHook_;
  bool inRestlessMove_ = false;
};

}  // namespace

bool showsImage(const platform::View& view, const std::string& origin) {
  platform::ImageRef image;
  if (auto button = dynamic_cast<const platform::Button*>(&view)) image = button->currentImage();
  if (auto picture = dynamic_cast<const platform::ImageView*>(&view)) image = picture->image();
  return image && image->origin() == origin;
}

bool showsText(const platform::View& view, const std::string& text) {
  if (view.displayedText() == text) return true;
  auto field = dynamic_cast<const platform::TextField*>(&view);
  return field && field->text().empty() && field->placeholder == text;
}

std::string typeAsPayer(const std::string& text) {
  auto field = std::dynamic_pointer_cast<platform::TextField>(platform::View::currentFirstResponder());
  if (!field) return "no field has the focus to type \"" + text + "\"";
  auto pad = std::dynamic_pointer_cast<QVKeyboard>(field->inputView);
  if (!pad) return platform::uitest::typeText(text) ? "" : "the field took no typing";
  for (char key : text) {
    const auto button = [&]() -> std::shared_ptr<platform::Button> {
      HarnessCpu::Scope looking;
      auto keys = platform::uitest::findAll<platform::Button>(pad);
      auto found = std::find_if(keys.begin(), keys.end(), [key](const auto& b) {
        return key == '<' ? b->tag() == QVKeyboard::kDeleteTag
             : key == '!' ? b->tag() == QVKeyboard::kDoneTag
                          : b->tag() < 10 && b->currentTitle() == std::string(1, key);
      });
      return found == keys.end() ? nullptr : *found;
    }();
    if (!button || !payerTap(button)) return std::string("the keypad has no key ") + key;
  }
  return "";
}

std::string scenarioTn(const Scenario& scenario) { return scenario.tn.empty() ? kTn : scenario.tn; }

ScenarioOutcome runScenario(const Scenario& scenario, PaymentServer& server, const std::string& serverHost) {
  return Run(scenario, server, serverHost).run();
}

ScenarioOutcome runScenario(const Scenario& scenario, PaymentServer& server, const ScenarioStart& start,
                            const std::string& serverHost) {
  return Run(scenario, server, serverHost, start).run();
}

}  // namespace qvtest
