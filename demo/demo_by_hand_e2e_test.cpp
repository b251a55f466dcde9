// The demo as its window serves a person, headless on the manual clock: the peers of the
// window, a payment through row 4 made twice, ten minutes on, without playing the
// scenario again by hand, and the payment app that asks before it answers and fails an
// order it does not know. Every tap lands on a point of the screen, keys included.
#include <gtest/gtest.h>

#include <algorithm>

#include "demo/demo_by_hand_test_support.hpp"
#include "demo/demo_test_support.hpp"
#include "demo/qv_demo_rows.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/render/render.hpp"
#include "platform/ui/alert.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/system_keyboard.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"
#include "platform/web/web_view.hpp"
#include "plugin/screens/qv_order_info_view_controller.hpp"
#include "plugin/screens/qv_paying_view_controller.hpp"
#include "plugin/views/qv_input_cells.hpp"
#include "plugin/views/qv_nav_controller.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "testing/merchant_sim/merchant_sim.hpp"
#include "testing/road/demo_host/demo_peers.hpp"
#include "testing/support/await_on_manual_clock.hpp"

namespace qvpaydemo::testing {
namespace {

using platform::RunLoop;

class ByHandDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::main().useManualClock();
    peers = qvtest::DemoPeers::start(qvtest::DemoPeers::Use::ByHand);
    ASSERT_TRUE(peers);
    demo = std::make_unique<LaunchedDemo>();
    payer.window = demo->app->window;
    // As the window takes a click: the system keyboard's keys first.
    payer.tapAt = [this](platform::Point at) {
      return platform::SystemKeyboard::tap(*demo->app->window, at) || platform::uitest::tapAt(demo->app->window, at) != nullptr;
    };
    // The clock moves only while no configuration request is out: a person's clock would
    // not run 0.8 s ahead of the server's answer.
    payer.wait = [](const std::function<bool()>& condition) {
      auto control = paycontrol::QVPaymentControl::defaultControl();
      auto requestOut = [&] { return control->configOperation() && control->configOperation()->connection(); };
      for (double moved = 0; moved <= 30; moved += 0.05) {
        if (RunLoop::main().runUntil([&] { return condition() || requestOut(); }, 0.02) && condition()) return true;
        if (requestOut()) {
          RunLoop::main().runUntil([&] { return !requestOut(); }, 10);
          continue;
        }
        RunLoop::main().advance(0.05);
      }
      return condition();
    };
  }
  void TearDown() override {
    // The last toast goes before the next case.
    RunLoop::main().advance(3);
    settle();
  }

  // Types on the system keyboard, key by key where each shows.
  void typeOnSystemKeyboard(const std::string& text) {
    auto field = std::dynamic_pointer_cast<platform::TextField>(platform::View::currentFirstResponder());
    ASSERT_TRUE(field);
    for (char c : text) {
      const auto keys = platform::SystemKeyboard::keys(platform::SystemKeyboard::area(*demo->app->window, *field), *field);
      auto key = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.label == std::string(1, c); });
      ASSERT_NE(key, keys.end()) << c;
      ASSERT_TRUE(payer.tapAt({key->frame.midX(), key->frame.midY()}));
    }
  }

  std::string paidWithTheApp(const std::string& tn, const char* choice) {
    demo->screen->tnText->setText("");
    if (auto fault = payer.tapText("请在此处输入正式环境tn"); !fault.empty()) return fault;
    typeOnSystemKeyboard(tn);
    const std::string before = toastText(*demo->app->window);
    if (auto fault = payer.tapText("生产验证"); !fault.empty()) return fault;
    if (choice) {
      if (!payer.wait([&] { return peers->wallet->askingScreen() != nullptr; })) return "the payment app did not ask";
      if (auto fault = payer.tapText(choice); !fault.empty()) return fault;
    }
    std::string toast;
    payer.wait([&] { return !(toast = toastText(*demo->app->window)).empty() && toast != before; });
    RunLoop::main().advance(3);  // the toast goes
    settle();
    return toast;
  }

  // The script dialog on show whose message holds `words`, once one does.
  std::shared_ptr<platform::AlertView> asking(const char* words) {
    std::shared_ptr<platform::AlertView> asked;
    payer.wait([&] {
      for (const auto& alert : platform::uitest::findAll<platform::AlertView>(demo->app->window)) {
        if (alert->isVisible() && alert->message().find(words) != std::string::npos) asked = alert;
      }
      return asked != nullptr;
    });
    return asked;
  }
  // The status bar as the screen shows it: the band's pixels.
  std::vector<std::uint32_t> statusBarPicture() {
    const auto picture = platform::render::renderScreen(*demo->app->window);
    const int rows = static_cast<int>(platform::Application::shared().statusBarFrame().height() * picture.scale);
    std::vector<std::uint32_t> band;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const auto p = picture.pixel(x, y);
        band.push_back(static_cast<std::uint32_t>(p.r) << 16 | static_cast<std::uint32_t>(p.g) << 8 | p.b);
      }
    }
    return band;
  }
  // The result toast that follows `before`, once it shows.
  std::string nextToast(const std::string& before) {
    std::string toast;
    payer.wait([&] { return !(toast = toastText(*demo->app->window)).empty() && toast != before; });
    return toast;
  }

  std::unique_ptr<qvtest::DemoPeers> peers;
  std::unique_ptr<LaunchedDemo> demo;
  ByHand payer;
};

TEST_F(ByHandDemo, Row4PaysTwiceTenMinutesOnWithoutTheScenarioPlayedAgainByHand) {
  for (int payment = 1; payment <= 2; ++payment) {
    RunLoop::main().advance(600);
    ASSERT_EQ(payer.payRow4(), "") << "payment " << payment;
    RunLoop::main().advance(3);
    settle();
    EXPECT_EQ(peers->payment->starts(), static_cast<std::size_t>(payment)) << "the new payment's init plays the scenario again";
  }
  std::vector<std::string> refused;
  for (const auto& request : peers->payment->seen()) {
    if (!request.fault.empty()) refused.push_back(request.command() + ": " + request.fault);
  }
  EXPECT_EQ(refused, std::vector<std::string>{});
  EXPECT_TRUE(peers->payment->finished());
}

TEST_F(ByHandDemo, ThePaymentAppAsksBeforeItAnswersAndFailsAnOrderItDoesNotKnow) {
  using platform::Json;
  peers->config->script({.configs = Json::array({Json{{"type", "app"}, {"sort", "1"}, {"package_info", Json::array({Json{{"schema", "qvpaysdk://"}}})}}})});
  const std::string known = qvtest::merchantTnFor("/sim/getacptn", "");
  peers->wallet->asksIn(demo->app->window, [&](const std::string& tn) { return tn == known; });

  EXPECT_EQ(paidWithTheApp(known, "取消"), "cancel");
  EXPECT_EQ(peers->wallet->askingScreen(), nullptr) << "the app's screen stays after its answer";
  EXPECT_EQ(paidWithTheApp("123456", nullptr), "fail") << "an order the app does not know";
  EXPECT_EQ(peers->wallet->askingScreen(), nullptr) << "the app asked about an order it does not know";
  EXPECT_EQ(paidWithTheApp(known, "支付"), "success");
  EXPECT_EQ(peers->wallet->launches.size(), 3u);
}

// The web cashier page knows the orders the payment app knows: one the merchant never
// issued fails at once, with no question to the person, and a merchant's order is paid
// once the person says so.
TEST_F(ByHandDemo, TheCashierPageFailsAnOrderTheMerchantNeverIssuedAsThePaymentAppDoes) {
  peers->answerByHand(false);
  const struct {
    std::string tn;
    bool asks;
    const char* result;
  } cases[] = {{"777", false, "fail"},
               {qvtest::merchantTnFor("/sim/getacptn", ""), true, "success"},
               {"201612150999", false, "fail"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tn);
    demo->screen->tnText->setText("");
    ASSERT_EQ(payer.tapText("请在此处输入正式环境tn"), "");
    typeOnSystemKeyboard(c.tn);
    const std::string before = toastText(*demo->app->window);
    ASSERT_EQ(payer.tapText("生产验证"), "");
    std::shared_ptr<platform::AlertView> asked;
    std::string toast;
    ASSERT_TRUE(payer.wait([&] {
      for (const auto& alert : platform::uitest::findAll<platform::AlertView>(demo->app->window)) {
        if (alert->isVisible() && alert->message().find("付款吗") != std::string::npos) asked = alert;
      }
      toast = toastText(*demo->app->window);
      return asked || (!toast.empty() && toast != before);
    })) << "neither a question nor a result";
    EXPECT_EQ(asked != nullptr, c.asks) << "the page's question";
    if (asked) {
      const platform::ViewRef yes = platform::uitest::findByText(asked, "好");
      ASSERT_TRUE(yes);
      const platform::Rect b = yes->convertRect(yes->bounds(), demo->app->window.get());
      ASSERT_TRUE(payer.tapAt({b.midX(), b.midY()}));
      payer.wait([&] { return !(toast = toastText(*demo->app->window)).empty() && toast != before; });
    }
    EXPECT_EQ(toast, c.result);
    RunLoop::main().advance(3);  // the toast goes
    settle();
  }
  EXPECT_EQ(peers->site->decipheredS().size(), 3u);
}

// A person goes back from the confirmation screen and on again, and mistypes the PIN:
// the payment server answers the repeated command from its step, refuses the wrong PIN
// as a bank does (its OK leaves the payer on the screen), and the payment goes through
// with the right one.
TEST_F(ByHandDemo, Row4GoesBackAndOnAgainAndAMistypedPinIsRefusedAsABankWould) {
  const auto top = [&] {
    auto plugin = std::dynamic_pointer_cast<QVNavController>(demo->screen->presentedViewController());
    return plugin ? plugin->topViewController() : nullptr;
  };
  const auto on = [&](auto* screen) {
    using Screen = std::remove_pointer_t<decltype(screen)>;
    return payer.wait([&] { return std::dynamic_pointer_cast<Screen>(top()) && top()->isViewLoaded(); });
  };
  const std::string before = toastText(*demo->app->window);
  ASSERT_EQ(payer.tapText("QVMP-PM环境"), "");
  ASSERT_EQ(payer.tapText("银行卡号"), "");
  ASSERT_EQ(payer.typeOnKeypad("4111111111111111!"), "");
  ASSERT_EQ(payer.tapText("下一步"), "");
  ASSERT_TRUE(on(static_cast<QVPayingViewController*>(nullptr)));
  auto bar = platform::uitest::findFirst<QVNavigationBar>(top()->view());
  ASSERT_TRUE(bar && bar->leftButton());
  ASSERT_TRUE(payer.wait([&] { return platform::uitest::canTap(bar->leftButton()); }));
  const platform::Rect back = bar->leftButton()->convertRect(bar->leftButton()->bounds(), demo->app->window.get());
  ASSERT_TRUE(payer.tapAt({back.midX(), back.midY()}));
  ASSERT_TRUE(on(static_cast<QVOrderInfoViewController*>(nullptr)));
  ASSERT_EQ(payer.tapText("下一步"), "");
  ASSERT_TRUE(on(static_cast<QVPayingViewController*>(nullptr))) << "the second 下一步";
  for (const auto& [tap, keys] : std::initializer_list<std::pair<const char*, const char*>>{
           {"手机号", "13800138000!"}, {"免费获取", ""}, {"短信验证码", "123456!"}, {"银行卡密码", "111111!"}, {"确认付款", ""}}) {
    ASSERT_EQ(payer.tapText(tap), "");
    if (*keys) {
      ASSERT_EQ(payer.typeOnKeypad(keys), "");
    }
  }
  ASSERT_TRUE(payer.wait([&] { return platform::uitest::findByText(demo->app->window, "银行卡密码错误，请重新输入") != nullptr; }));
  ASSERT_EQ(payer.tapText("确定"), "");
  settle();
  ASSERT_TRUE(std::dynamic_pointer_cast<QVPayingViewController>(top())) << "the refusal's OK left the screen";
  auto pin = platform::uitest::findFirst<QVPasswordCell>(top()->view());
  ASSERT_TRUE(pin);
  const auto field = pin->textField();
  const platform::Rect box = field->convertRect(field->bounds(), demo->app->window.get());
  ASSERT_TRUE(payer.tapAt({box.x() + 20, box.midY()}));
  ASSERT_TRUE(payer.wait([&] { return field->isFirstResponder(); }));
  // What the refused PIN left goes with the field's clear button.
  if (!field->text().empty()) {
    ASSERT_TRUE(platform::uitest::tapClearButton(field));
  }
  EXPECT_EQ(field->text(), "");
  ASSERT_EQ(payer.typeOnKeypad("707948!"), "");
  ASSERT_EQ(payer.tapText("确认付款"), "");
  ASSERT_EQ(payer.tapText("返回商户"), "");
  std::string toast;
  payer.wait([&] { return !(toast = toastText(*demo->app->window)).empty() && toast != before; });
  EXPECT_EQ(toast, "success");
  std::vector<std::string> refused;
  for (const auto& request : peers->payment->seen()) {
    if (!request.fault.empty()) refused.push_back(request.command() + ": " + request.fault);
  }
  EXPECT_EQ(refused, std::vector<std::string>{});
  EXPECT_TRUE(peers->payment->finished());
}

// With the device in landscape, row 4's plugin stands upright on the phone from its first
// screen and stays so when the device turns; the keypad makes room in the order form and,
// once it has gone, the form is back where it was; the payment goes through, and the list
// turns back with the device once the plugin has gone.
TEST_F(ByHandDemo, InLandscapeRow4ShowsThePluginUprightAndItsFormReturnsWhenTheKeypadGoes) {
  using platform::Orientation;
  auto& window = *demo->app->window;
  ASSERT_TRUE(window.rotate(Orientation::LandscapeRight, 0));
  settle();
  const std::string before = toastText(window);
  ASSERT_EQ(payer.tapText("QVMP-PM环境"), "");
  std::shared_ptr<QVOrderInfoViewController> order;
  ASSERT_TRUE(payer.wait([&] {
    auto plugin = std::dynamic_pointer_cast<QVNavController>(demo->screen->presentedViewController());
    order = plugin ? std::dynamic_pointer_cast<QVOrderInfoViewController>(plugin->topViewController()) : nullptr;
    return order && order->isViewLoaded() && order->scrollView();
  }));
  EXPECT_EQ(platform::Application::shared().statusBarOrientation(), Orientation::Portrait);
  EXPECT_EQ(window.bounds(), (platform::Rect{0, 0, 375, 667}));
  EXPECT_EQ(order->view()->convertRect(order->view()->bounds(), &window), window.bounds())
      << "the order screen is not upright";
  EXPECT_FALSE(window.rotate(Orientation::LandscapeLeft, 0)) << "the plugin turned with the device";
  auto scroll = order->scrollView();
  settle();
  EXPECT_LE(scroll->frame().width(), 375);
  const platform::Point rest = scroll->contentOffset();
  const platform::Rect frame = scroll->frame();
  ASSERT_EQ(payer.tapText("银行卡号"), "");
  ASSERT_TRUE(payer.wait([&] { return scroll->frame().height() < frame.height(); })) << "the keypad did not shrink the form";
  ASSERT_EQ(payer.typeOnKeypad("4111111111111111!"), "");
  ASSERT_TRUE(payer.wait([&] { return scroll->frame() == frame; }));
  EXPECT_EQ(scroll->contentOffset(), rest) << "the form stays scrolled once the keypad has gone";
  for (const auto& [tap, keys] : std::initializer_list<std::pair<const char*, const char*>>{
           {"下一步", ""}, {"手机号", "13800138000!"}, {"免费获取", ""}, {"短信验证码", "123456!"},
           {"银行卡密码", "707948!"}, {"确认付款", ""}, {"返回商户", ""}}) {
    ASSERT_EQ(payer.tapText(tap), "") << tap;
    if (*keys) {
      ASSERT_EQ(payer.typeOnKeypad(keys), "");
    }
  }
  std::string toast;
  payer.wait([&] { return !(toast = toastText(window)).empty() && toast != before; });
  EXPECT_EQ(toast, "success");
  settle();
  EXPECT_EQ(platform::Application::shared().statusBarOrientation(), Orientation::LandscapeLeft)
      << "the list stays upright";
  ASSERT_TRUE(window.rotate(Orientation::Portrait, 0));
  settle();
}

// When the payment app comes to the front the host's editing ends (its keyboard goes,
// keys reach no host field), and the app's screen covers the whole screen however the
// device turns, so no tap reaches the host behind it.
TEST_F(ByHandDemo, ThePaymentAppsScreenCoversTheHostInEveryOrientationAndEndsItsEditing) {
  using platform::Json;
  peers->answerWith(Json::array({Json{{"type", "app"}, {"sort", "1"}, {"package_info", Json::array({Json{{"schema", "qvpaysdk://"}}})}}}));
  peers->wallet->asksIn(demo->app->window, qvtest::isMerchantTn);
  demo->screen->tnText->setText("");
  ASSERT_EQ(payer.tapText("请在此处输入正式环境tn"), "");
  typeOnSystemKeyboard(qvtest::merchantTnFor("/sim/getacptn", ""));
  ASSERT_EQ(payer.tapText("生产验证"), "");
  ASSERT_TRUE(payer.wait([&] { return peers->wallet->askingScreen() != nullptr; }));
  auto asking = peers->wallet->askingScreen();
  EXPECT_EQ(platform::View::currentFirstResponder(), nullptr) << "the host's field still edits under the app";
  EXPECT_FALSE(platform::uitest::typeText("9"));
  EXPECT_EQ(demo->screen->tnText->text(), qvtest::merchantTnFor("/sim/getacptn", ""));
  auto& window = *demo->app->window;
  for (auto orientation : {platform::Orientation::LandscapeRight, platform::Orientation::Portrait}) {
    SCOPED_TRACE(static_cast<int>(orientation));
    ASSERT_TRUE(window.rotate(orientation, 0));
    settle();
    EXPECT_EQ(asking->frame(), window.bounds());
    const platform::Rect b = window.bounds();
    for (platform::Point corner : {platform::Point{b.maxX() - 4, b.maxY() - 4}, platform::Point{b.maxX() - 4, 80}}) {
      auto hit = window.hitTest(corner);
      EXPECT_TRUE(hit && (hit == asking || hit->isDescendantOf(*asking))) << "a tap at (" << corner.x << ", " << corner.y << ") reaches the host";
    }
    auto cancel = platform::uitest::findByText(asking, "取消");
    ASSERT_TRUE(cancel);
    EXPECT_LE(cancel->convertRect(cancel->bounds(), &window).maxX(), b.maxX());
  }
  ASSERT_EQ(payer.tapText("取消"), "");
}

// Every row but row 4 (the plugin's, paid above) fetches its order from the sandbox and
// opens the payment app for it: none answers "网络错误".
TEST_F(ByHandDemo, EveryRowFetchesItsOrderFromTheSandboxAndReachesThePaymentApp) {
  using platform::Json;
  peers->answerWith(Json::array({Json{{"type", "app"}, {"sort", "1"}, {"package_info", Json::array({Json{{"schema", "qvpaysdk://"}}})}}}));
  peers->wallet->asksIn(demo->app->window, qvtest::isMerchantTn);
  const auto rows = demoRows();
  for (int row = 1; row < kRowCount; ++row) {
    if (row == 4) continue;
    SCOPED_TRACE("row " + std::to_string(row) + " " + rows[row].label + " (mode " + rows[row].mode + ")");
    auto cell = demo->screen->tableView()->cellForRow({0, row});
    ASSERT_TRUE(cell);
    const auto launches = peers->wallet->launches.size();
    const std::string before = toastText(*demo->app->window);
    const platform::Rect b = cell->bounds();
    ASSERT_TRUE(payer.tapAt(cell->convertPoint({b.midX(), b.midY()}, demo->app->window.get())));
    const auto refused = [&] {
      auto alert = visibleAlert(*demo);
      return alert && alert->message() == "网络错误";
    };
    ASSERT_TRUE(payer.wait([&] { return peers->wallet->askingScreen() != nullptr || refused(); }));
    ASSERT_FALSE(refused()) << "the notice \"网络错误\"";
    ASSERT_GT(peers->wallet->launches.size(), launches);
    EXPECT_TRUE(qvtest::isMerchantTn(platform::stringOr(peers->wallet->launches.back().payload.value_or(Json::object()), "tn")));
    ASSERT_EQ(payer.tapText("取消"), "");
    std::string toast;
    payer.wait([&] { return !(toast = toastText(*demo->app->window)).empty() && toast != before; });
    EXPECT_EQ(toast, "cancel");
    RunLoop::main().advance(3);  // the toast goes
    settle();
  }
}

// Once the kit's screens have gone the list looks as it did before: the host's status
// bar (not the page's dark ink on the black above the list), and a title that says the
// payment app is installed, as it is and as the payment-app rows go on to show.
TEST_F(ByHandDemo, AfterEachRoadTheListShowsItsOwnStatusBarAndThatThePaymentAppIsInstalled) {
  const auto kitGone = [&] {
    return demo->screen->presentedViewController() == nullptr && demo->screen->isViewLoaded();
  };
  settle();
  ASSERT_EQ(demo->screen->title(), "控件已安装");
  const auto before = statusBarPicture();
  const auto style = platform::Application::shared().statusBarStyle();
  for (const char* road : {"web cashier page", "plugin"}) {
    SCOPED_TRACE(road);
    if (std::string(road) == "plugin") {
      ASSERT_EQ(payer.payRow4(), "");
    } else {
      peers->answerByHand(false);
      demo->screen->tnText->setText(qvtest::merchantTnFor("/sim/getacptn", ""));
      const std::string toastBefore = toastText(*demo->app->window);
      ASSERT_EQ(payer.tapText("生产验证"), "");
      ASSERT_TRUE(asking("付款吗"));
      ASSERT_EQ(payer.tapText("好"), "");
      ASSERT_EQ(nextToast(toastBefore), "success");
    }
    RunLoop::main().advance(3);  // the toast goes
    settle();
    ASSERT_TRUE(payer.wait(kitGone)) << "the kit's screens stay";
    RunLoop::main().advance(1);
    settle();
    EXPECT_EQ(platform::Application::shared().statusBarStyle(), style);
    EXPECT_TRUE(statusBarPicture() == before) << "the status bar does not look as it did before the payment";
    EXPECT_EQ(demo->screen->title(), "控件已安装");
  }
}

// The cashier page and its dialogs follow the device as it turns: the dimming covers the
// screen, the page fills it, each dialog's whole message shows (wrapped) and its buttons
// lie where a tap reaches them; the payer's answers still decide the payment.
TEST_F(ByHandDemo, TheCashierPageAndItsDialogsFollowEachTurnAndShowTheirWholeMessage) {
  peers->answerByHand(false);
  demo->screen->tnText->setText(qvtest::merchantTnFor("/sim/getacptn", ""));
  const std::string toastBefore = toastText(*demo->app->window);
  ASSERT_EQ(payer.tapText("生产验证"), "");
  auto& window = *demo->app->window;
  const auto looksRight = [&](const std::shared_ptr<platform::AlertView>& alert) {
    const platform::Rect screen = window.bounds();
    EXPECT_EQ(alert->frame(), screen) << "the dimming does not cover the screen";
    for (const auto& page : platform::uitest::findAll<platform::web::PageView>(demo->app->window)) {
      EXPECT_EQ(page->frame(), page->superview()->bounds()) << "the page does not fill its view";
    }
    const auto message =
        std::dynamic_pointer_cast<platform::Label>(platform::uitest::findByText(alert, alert->message()));
    ASSERT_TRUE(message) << "the message shows on no label";
    const platform::Size whole = platform::measureText(alert->message(), message->font(), message->bounds().width(),
                                                       platform::LineBreakMode::WordWrapping);
    EXPECT_GE(message->bounds().height(), whole.height) << "the message is cut";
    const platform::Rect shown = message->convertRect(message->bounds(), &window);
    EXPECT_TRUE(screen.contains({shown.x(), shown.y()}) && shown.maxX() <= screen.maxX() &&
                shown.maxY() <= screen.maxY());
    for (const char* title : {"取消", "好"}) {
      auto button = platform::uitest::findByText(alert, title);
      ASSERT_TRUE(button);
      const platform::Rect at = button->convertRect(button->bounds(), &window);
      auto hit = window.hitTest({at.midX(), at.midY()});
      EXPECT_TRUE(screen.contains({at.midX(), at.midY()}) && hit && (hit == button || hit->isDescendantOf(*button)))
          << title << " cannot be tapped";
    }
  };
  for (const char* words : {"付款吗", "不付款"}) {
    SCOPED_TRACE(words);
    auto alert = asking(words);
    ASSERT_TRUE(alert);
    for (auto orientation : {platform::Orientation::LandscapeRight, platform::Orientation::Portrait}) {
      SCOPED_TRACE(static_cast<int>(orientation));
      ASSERT_TRUE(window.rotate(orientation, 0.3));
      RunLoop::main().advance(0.5);
      settle();
      looksRight(alert);
    }
    ASSERT_EQ(payer.tapText(std::string(words) == "付款吗" ? "取消" : "好"), "");
  }
  EXPECT_EQ(nextToast(toastBefore), "cancel");
}

// An empty tn fails on the web road as on the payment-app road: the person sees "fail".
TEST_F(ByHandDemo, AnEmptyTnFailsOnTheWebRoadAsOnThePaymentAppRoad) {
  peers->wallet->asksIn(demo->app->window, qvtest::isMerchantTn);
  for (bool paymentApp : {true, false}) {
    SCOPED_TRACE(paymentApp ? "payment app" : "web cashier page");
    peers->answerByHand(paymentApp);
    demo->screen->tnText->setText("");
    ASSERT_EQ(payer.tapText("生产验证"), "");
    EXPECT_EQ(nextToast(""), "fail");
    EXPECT_EQ(demo->screen->presentedViewController(), nullptr) << "a page opened for no order";
    RunLoop::main().advance(3);  // the toast goes
    settle();
  }
}

}  // namespace
}  // namespace qvpaydemo::testing
