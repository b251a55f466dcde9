// The demo host road: QVPayDemo as a person uses it, by taps on its screens against the
// sandbox peers. A typed tn pays through the payment app; a simulator row whose
// configuration is "wap" pays on the web cashier page; row 4's configuration opens the
// payment plugin, where a new card pays screen by screen to the result screen (SMS code
// and PIN typed on the keypad); a simulator that answers 404 shows the network notice. Each step prints what the payer sees.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "demo/app_delegate.hpp"
#include "demo/qv_demo_rows.hpp"
#include "demo/view_controller.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_payment_control_test_peer.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/dispatch.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/alert.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"
#include "plugin/screens/qv_order_info_view_controller.hpp"
#include "plugin/screens/qv_paying_view_controller.hpp"
#include "plugin/screens/qv_succeed_view_controller.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_nav_controller.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_sms_code_cell.hpp"
#include "plugin/views/qv_toast.hpp"
#include "testing/payer/qv_scenario_run.hpp"
#include "testing/road/demo_host/demo_peers.hpp"
#include "testing/road/road.hpp"
#include "testing/support/await_on_manual_clock.hpp"

namespace {

using paycontrol::QVNavigationController;
using paycontrol::QVPaymentControl;
using paycontrol::QVPaymentControlTestPeer;
using paycontrol::QVWebController;
using platform::Json;
using platform::RunLoop;
namespace ui = platform::uitest;

class DemoWalk {
 public:
  explicit DemoWalk(road::Printer& out) : out_(out) {
    RunLoop::main().useManualClock();
    qvpaydemo::applyPackaging();
    platform::Application::shared().launch(app_);
    settle();
    screen_ = app_->rootScreen();
  }

  void settle() {
    for (int i = 0; i < 3; ++i) {
      platform::dispatch::waitForBackgroundIdle(10);
      for (int turn = 0; turn < 4; ++turn) RunLoop::main().runOnce();
    }
  }

  void printScreen() {
    out_.step("screen \"" + screen_->title() + "\"");
    const auto rows = qvpaydemo::demoRows();
    out_.detail("row 0: [" + screen_->tnText->placeholder + "] [生产验证]");
    for (int i = 1; i < qvpaydemo::kRowCount; ++i) {
      out_.detail("row " + std::to_string(i) + ": " + rows[i].label + " / " + rows[i].detail);
    }
  }

  bool tapRow(int row) {
    auto cell = screen_->tableView()->cellForRow({0, row});
    out_.step("tap row " + std::to_string(row) + " \"" + (cell ? cell->textLabel().text() : "?") + "\"");
    return cell && ui::tap(cell);
  }

  std::shared_ptr<platform::AlertView> visibleAlert() {
    for (const auto& alert : ui::findAll<platform::AlertView>(app_->window)) {
      if (alert->isVisible()) return alert;
    }
    return nullptr;
  }
  void printAlert(const std::shared_ptr<platform::AlertView>& alert) {
    std::string buttons;
    for (int i = 0; i < alert->numberOfButtons(); ++i) buttons += " [" + alert->buttonTitleAtIndex(i) + "]";
    out_.step("alert \"" + alert->title() + "\"" + (alert->message().empty() ? "" : " \"" + alert->message() + "\"") +
              (buttons.empty() ? " (no buttons)" : buttons));
  }

  // Waits until the wait alert has gone, printing it while it shows.
  bool awaitFetch() {
    auto wait = visibleAlert();
    if (!wait) return false;
    printAlert(wait);
    return RunLoop::main().runUntil([&] { return visibleAlert() != wait; }, 15);
  }

  // Lets the configuration request end, then the 0.3 s decision come.
  bool awaitDecision() {
    auto control = QVPaymentControl::defaultControl();
    if (QVPaymentControlTestPeer::configOperation(*control)) {
      RunLoop::main().runUntil([&] { return !QVPaymentControlTestPeer::configOperation(*control)->connection(); }, 15);
    }
    settle();
    RunLoop::main().advance(0.3);
    settle();
    return true;
  }

  // The plugin's screens wait for the payment server and for their transitions.
  bool await(const std::function<bool()>& condition) { return qvtest::awaitOnManualClock(condition, 10); }

  // The plugin's top screen once it is of that type and has appeared.
  template <class Screen>
  std::shared_ptr<Screen> awaitScreen(const std::shared_ptr<QVNavController>& plugin) {
    std::shared_ptr<Screen> screen;
    await([&] {
      screen = std::dynamic_pointer_cast<Screen>(plugin->topViewController());
      return screen && screen->appearance() == platform::ViewController::Appearance::Appeared;
    });
    return screen && screen->appearance() == platform::ViewController::Appearance::Appeared ? screen : nullptr;
  }

  // Taps, through hit testing, the control that shows the text (a field by its placeholder)
  // on the plugin's screen, once it shows.
  bool tapText(const platform::ViewRef& root, const std::string& text) {
    platform::ViewRef control;
    await([&] {
      for (const auto& view : ui::allViews(root)) {
        if (!qvtest::showsText(*view, text) || !shown(view, root)) continue;
        for (auto at = view; at; at = at->superview()) {
          if (std::dynamic_pointer_cast<platform::Control>(at) && ui::canTap(at)) {
            control = at;
            return true;
          }
          if (at == root) break;
        }
      }
      return false;
    });
    if (!control || !ui::tap(control)) {
      out_.step("nothing to tap shows \"" + text + "\"");
      return false;
    }
    settle();
    return true;
  }

  // Types on the plugin's keypad into the focused field; '!' is the done key.
  bool typeKeys(const std::string& keys) {
    if (auto fault = qvtest::typeAsPayer(keys); !fault.empty()) {
      out_.step(fault);
      return false;
    }
    settle();
    return true;
  }

  // What the payer reads on a plugin screen: its bar title, then every text, button title
  // and empty field's placeholder that shows, once each, in screen order.
  void printPluginScreen(const std::shared_ptr<platform::ViewController>& screen) {
    auto bar = ui::findFirst<QVNavigationBar>(screen->view());
    out_.step("plugin screen \"" + (bar && bar->barTitle() ? bar->barTitle()->text() : std::string("?")) + "\"");
    std::vector<std::string> texts;
    for (const auto& view : ui::allViews(screen->view())) {
      if (!shown(view, screen->view()) || (bar && view == bar->barTitle())) continue;
      auto field = std::dynamic_pointer_cast<platform::TextField>(view);
      std::string text = field && field->text().empty() ? "[" + field->placeholder + "]" : view->displayedText();
      if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
    std::string line;
    for (const auto& text : texts) line += (line.empty() ? "" : " | ") + text;
    out_.detail(line);
  }

  std::shared_ptr<QVWebController> presentedPage() {
    auto container = std::dynamic_pointer_cast<QVNavigationController>(screen_->presentedViewController());
    return container ? std::dynamic_pointer_cast<QVWebController>(container->viewControllers().front()) : nullptr;
  }

  // The toast of the result code, once it shows.
  std::string awaitToast() {
    std::string text;
    RunLoop::main().runUntil(
        [&] {
          for (const auto& toast : ui::findAll<QVToast>(app_->window)) {
            if (toast->titleLabel()) text = toast->titleLabel()->text();
          }
          return !text.empty();
        },
        15);
    if (!text.empty()) out_.step("toast \"" + text + "\"");
    // Let the toast go before the next payment.
    RunLoop::main().advance(2);
    settle();
    return text;
  }

  std::shared_ptr<qvpaydemo::AppDelegate> app_ = std::make_shared<qvpaydemo::AppDelegate>();
  std::shared_ptr<qvpaydemo::ViewController> screen_;

 private:
  static bool shown(platform::ViewRef view, const platform::ViewRef& root) {
    for (; view; view = view->superview()) {
      if (view->isHidden() || view->alpha() <= 0) return false;
      if (view == root) return true;
    }
    return false;
  }

  road::Printer& out_;
};

bool walk(road::Printer& out) {
  auto peers = qvtest::DemoPeers::start();
  if (!peers) return false;
  auto& config = peers->config;
  auto& site = peers->site;
  auto& sims = peers->sims;
  auto& wallet = peers->wallet;
  auto& payment = *peers->payment;
  out.step("sandbox: " + peers->describe());

  DemoWalk demo(out);
  demo.printScreen();
  road::picture(out, "demo host: environments");

  // 1. A typed production tn, paid through the payment app.
  config->script({.configs = Json::array({Json{{"type", "app"},
                                               {"sort", "1"},
                                               {"package_info", Json::array({Json{{"schema", "qvpaysdk://"}}})}}})});
  const std::string typed = "201612150001";
  if (!ui::tap(demo.screen_->tnText) || !ui::typeText(typed)) return false;
  out.step("type \"" + typed + "\" into row 0, tap [生产验证]");
  road::picture(out, "demo host: tn typed");
  if (!ui::tap(ui::findByText(demo.screen_->view(), "生产验证"))) return false;
  demo.awaitDecision();
  if (wallet->launches.empty()) return false;
  out.step("payment app opened by its scheme: " + wallet->launches.back().url.substr(0, 26) + "...");
  out.detail("it received " + platform::toJsonText(wallet->launches.back().payload.value_or(Json())));
  if (demo.awaitToast() != "success") return false;

  // 2. Row 3 fetches a tn; its configuration is the web cashier page.
  config->script({.configs = Json::array({Json{{"type", "wap"}, {"sort", "1"}, {"url", site->url("/cashier")}}})});
  if (!demo.tapRow(3) || !demo.awaitFetch()) return false;
  out.step("tn " + paycontrol::QVPaymentData::sharedData()->tn().value_or("(none)") + " fetched, mode " +
           demo.screen_->tnMode);
  demo.awaitDecision();
  auto page = demo.presentedPage();
  if (!page) return false;
  out.step("web cashier page \"" + page->title() + "\" on the older web view");
  // The picture shows the page once it has arrived (its fetch runs on the network's thread).
  RunLoop::main().runUntil([&] { return page->webView && !page->webView->isLoading() && page->webView->url() != "about:blank"; }, 15);
  out.detail("page " + (page->webView ? page->webView->url().substr(0, 48) : std::string("none")) + "...");
  road::picture(out, "demo host: web cashier page");
  if (demo.awaitToast() != "success") return false;
  // The cashier closes itself half a second (run-loop clock) after its result; its script
  // runs on a thread of its own, so the clock moves on in small steps for a while.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (demo.screen_->presentedViewController() && std::chrono::steady_clock::now() < deadline) {
    RunLoop::main().advance(0.05);
    RunLoop::main().runOnce(0.02);
  }
  demo.settle();
  if (demo.screen_->presentedViewController()) return false;
  out.step("the page closed itself: back on \"" + demo.screen_->title() + "\"");

  // 3. Row 4 fetches a tn in mode "01"; its configuration opens the payment plugin, where
  // a new card pays with the SMS code and the PIN typed on the keypad.
  if (!demo.tapRow(4) || !demo.awaitFetch()) return false;
  out.step("tn " + paycontrol::QVPaymentData::sharedData()->tn().value_or("(none)") + " fetched, mode " +
           demo.screen_->tnMode);
  demo.awaitDecision();
  auto plugin = std::dynamic_pointer_cast<QVNavController>(demo.screen_->presentedViewController());
  if (!plugin) return false;
  out.step("payment plugin opened over the host, its start screen sends init");
  auto order = demo.awaitScreen<QVOrderInfoViewController>(plugin);
  if (!order) return false;
  demo.printPluginScreen(order);
  road::picture(out, "demo host: plugin order screen");
  const std::string card = "4111111111111111";
  if (!demo.tapText(order->view(), "银行卡号") || !demo.typeKeys(card + "!")) return false;
  out.step("tap the card number field, type " + card + " on the keypad, [完成]");
  road::picture(out, "demo host: card number typed");
  if (!demo.tapText(order->view(), "下一步")) return false;
  out.step("tap [下一步]");

  auto paying = demo.awaitScreen<QVPayingViewController>(plugin);
  if (!paying) return false;
  demo.printPluginScreen(paying);
  road::picture(out, "demo host: confirmation screen");
  const std::string mobile = "13800138000";
  if (!demo.tapText(paying->view(), "手机号") || !demo.typeKeys(mobile + "!")) return false;
  out.step("type the mobile number " + mobile + " on the keypad");
  const auto before = payment.seenCount();
  if (!demo.tapText(paying->view(), "免费获取")) return false;
  auto sms = ui::findFirst<QVSmsCodeCell>(paying->view());
  if (!sms || !demo.await([&] { return payment.seenCount() > before && sms->isCountingDown(); })) return false;
  // The countdown's title changes on the next turn of the loop.
  demo.await([&] { return sms->smsCodeButton()->currentTitle() != "免费获取"; });
  out.step("tap [免费获取]: the code is sent, the button counts down \"" + sms->smsCodeButton()->currentTitle() + "\"");
  if (!demo.tapText(paying->view(), "短信验证码") || !demo.typeKeys("123456!")) return false;
  out.step("type the SMS code 123456 on the keypad");
  if (!demo.tapText(paying->view(), "银行卡密码") || !demo.typeKeys("707948!")) return false;
  out.step("type the PIN on the shuffled keypad (six dots)");
  road::picture(out, "demo host: confirmation filled");
  if (!demo.tapText(paying->view(), "确认付款")) return false;
  out.step("tap [确认付款]: the payment is sent and its outcome polled");

  auto result = demo.awaitScreen<QVSucceedViewController>(plugin);
  if (!result) return false;
  demo.printPluginScreen(result);
  road::picture(out, "demo host: plugin result screen");
  if (!demo.tapText(result->view(), "返回商户")) return false;
  out.step("tap [返回商户]: the plugin closes");
  if (demo.awaitToast() != "success") return false;
  if (demo.screen_->presentedViewController() || !payment.finished()) return false;

  // 4. Row 4's simulator answers 404.
  sims->script({.fault = qvtest::MerchantFault::NotFound});
  const auto tnBefore = paycontrol::QVPaymentData::sharedData()->tn();
  if (!demo.tapRow(4) || !demo.awaitFetch()) return false;
  auto notice = demo.visibleAlert();
  if (!notice || notice->message() != "网络错误") return false;
  demo.printAlert(notice);
  road::picture(out, "demo host: network error notice");
  if (!ui::tap(ui::findByText(notice, "确定"))) return false;
  demo.settle();
  out.step("tap [确定]: back on \"" + demo.screen_->title() + "\", no payment started");
  return paycontrol::QVPaymentData::sharedData()->tn() == tnBefore && !demo.visibleAlert();
}

const bool registered = road::add({"demo host", 70, walk});

}  // namespace
