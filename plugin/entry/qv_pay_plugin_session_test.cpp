// One plugin session after another through the entry, as hosts end them: the plugin's own
// exit with the next payment opened while the stack still leaves, the host dismissing the
// stack itself, the host replacing its root screen. Each session keeps its own model,
// delegate and key from open to teardown; each host hears its own single result.
#include <set>

#include "plugin/entry/qv_flow_test_support.hpp"
#include "plugin/screens/qv_paying_view_controller.hpp"
#include "plugin/screens/qv_succeed_view_controller.hpp"
#include "testing/payer/qv_scenario_run.hpp"

namespace flowtest {
namespace {

using platform::uitest::tap;
using screentest::ResultRecorder;

// The host's screen: it may act once it is back on show.
struct HostScreen : platform::ViewController {
  std::function<void()> onDidAppear;
  void viewDidAppear(bool animated) override {
    ViewController::viewDidAppear(animated);
    if (auto act = onDidAppear) act();
  }
};

// How a session ends.
enum class End {
  PayerExits,          // the payer leaves through the plugin's own way out
  HostDismisses,       // the host dismisses the plugin's stack, animated
  HostDismissesAtOnce, // the same without animation
  HostReplacesRoot,    // the host puts another root screen in its window and lets the old go
};

// Where the payer is when the session ends.
enum class Stage { Order, PayHeld, Result };

class PluginSessions : public FlowSession {
 protected:
  PluginSessions() { host = screen; }

  // A bound-card payment whose outcome carries "R-<n>"; the pay reply held when asked.
  static std::vector<qvtest::PaymentStep> payment(int n, bool holdPay = false) {
    auto pay = qvtest::commandStep("pay", {{"order", "O-" + std::to_string(n)}});
    if (holdPay) pay.fault = qvtest::PaymentFault::HoldBack;
    return {{.command = "init",
             .reply = qvtest::initReply({{"cards", Json::array({Json::array({"C-7", "Demo Bank", "**** 1234"})})},
                                         {"init_button", {{"label", "Next"}, {"action", "rules"}}}})},
            {.command = "rules",
             .reply = {{"resp", "00"},
                       {"msg", ""},
                       {"params",
                        {{"rules", Json::array({{{"type", "pwd"}, {"name", "pin"}, {"placeholder", "PIN"}}})},
                         {"rules_button", {{"label", "Pay now"}, {"action", "pay"}}},
                         {"title", "Confirm payment"},
                         {"pan", "6222020200112233445"}}}}},
            pay,
            qvtest::queryStep("00", {{"succ_info", "Payment succeeded"}, {"reserved", "R-" + std::to_string(n)}})};
  }

  // Opens payment n for a host of its own and waits for the order screen.
  std::shared_ptr<ResultRecorder> openPayment(int n) {
    auto hostOfPayment = std::make_shared<ResultRecorder>();
    const std::string tn = "TN-" + std::to_string(n);
    qvgate::setDispatcherLaunchDigest(tn);
    const bool opened = QVPayPlugin::open(tn, "00", host, hostOfPayment, server->baseUrl());
    EXPECT_TRUE(opened) << "payment " << n << " did not open";
    if (!opened) return hostOfPayment;
    nav = std::dynamic_pointer_cast<QVNavController>(host->presentedViewController());
    EXPECT_TRUE(waitFor([&] { return order() && order()->appearance() == platform::ViewController::Appearance::Appeared; }))
        << "payment " << n << " did not reach the order screen";
    return hostOfPayment;
  }
  std::string topType() const { return nav && nav->topViewController() ? nav->topViewController()->typeName() : "<none>"; }
  // Taps what shows the text (or the control holding it) on the plugin's stack.
  bool tapText(const std::string& text) {
    if (!nav) return false;
    for (const auto& view : platform::uitest::allViews(nav->view())) {
      if (!qvtest::showsText(*view, text)) continue;
      for (auto v = view; v; v = v->superview())
        if (platform::uitest::canTap(v)) return tap(v);
    }
    return false;
  }

  // The payer goes on to the stage: Next on the bound card, the PIN, Pay now, and the
  // result screen unless the pay reply is held.
  void reach(Stage stage) {
    if (stage == Stage::Order) return;
    ASSERT_TRUE(tapText("Next"));
    ASSERT_TRUE(waitFor([&] { return topType() == "QVPayingViewController" && nav->topViewController()->appearance() ==
                                                                                  platform::ViewController::Appearance::Appeared; }));
    ASSERT_TRUE(tapText("PIN"));
    ASSERT_EQ(qvtest::typeAsPayer("123456!"), "");
    const auto before = server->seen().size();
    ASSERT_TRUE(tapText("Pay now"));
    ASSERT_TRUE(waitFor([&] { return server->seen().size() > before; }));
    if (stage == Stage::PayHeld) {
      RunLoop::main().advance(1);
      return;
    }
    ASSERT_TRUE(waitFor([&] { return topType() == "QVSucceedViewController" && nav->topViewController()->appearance() ==
                                                                                  platform::ViewController::Appearance::Appeared; },
                        10));
  }

  // Ends the session as asked; the stack is let go of.
  void end(End how) {
    auto stack = std::exchange(nav, nullptr);
    start.reset();
    switch (how) {
      case End::PayerExits: {
        auto top = std::dynamic_pointer_cast<QVBaseViewController>(stack->topViewController());
        stack.reset();
        top->exitWithResult(dynamic_cast<QVSucceedViewController*>(top.get()) ? "success" : "cancel");
        return;
      }
      case End::HostDismisses: host->dismissViewController(true); return;
      case End::HostDismissesAtOnce: host->dismissViewController(false); return;
      case End::HostReplacesRoot: {
        auto next = std::make_shared<HostScreen>();
        window->setRootViewController(next);
        host = screen = next;
        return;
      }
    }
  }
  // The session's teardown has run: no model, no codec and no key are left.
  bool sessionGone() { return waitFor([] { return !QVDataContainer::existing() && !RequestCodec::exists(); }); }

  std::vector<std::string> initSecrets() const {
    std::vector<std::string> secrets;
    for (const auto& request : server->seen())
      if (request.command() == "init") secrets.push_back(request.envelope->at("params").value("secret", ""));
    return secrets;
  }

  std::shared_ptr<HostScreen> screen = std::make_shared<HostScreen>();
};

Json result(const std::string& code, const std::string& data) { return {{"code", code}, {"data", data}}; }

// A host that opens the next payment as soon as the plugin goes (from its screen's
// viewDidAppear, or on the next turn after the exit began) is refused until the exit has
// ended: the leaving session keeps its model, delegate and key, its own host hears its
// result, and no second init goes out. From the result callback the open goes through,
// on a fresh model with a new key.
TEST_F(PluginSessions, AnOpenWhileTheLastSessionLeavesIsRefusedUntilItsExitHasEnded) {
  struct Case {
    const char* name;
    bool fromDidAppear;  // else on the next turn after the exit began
  } cases[] = {{"from the host's viewDidAppear", true}, {"on the next turn after the exit began", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->clearSeen();
    server->play(payment(1));
    auto first = openPayment(1);
    auto second = std::make_shared<ResultRecorder>();
    std::vector<bool> answers;
    auto openSecond = [&] {
      qvgate::setDispatcherLaunchDigest(std::string("TN-2"));
      answers.push_back(QVPayPlugin::open("TN-2", "00", host, second, server->baseUrl()));
    };
    if (c.fromDidAppear) screen->onDidAppear = openSecond;
    order()->exitWithResult("cancel");
    if (!c.fromDidAppear) RunLoop::main().post(openSecond);
    ASSERT_TRUE(sessionGone());
    screen->onDidAppear = nullptr;
    ASSERT_EQ(answers, std::vector<bool>{false});
    RunLoop::main().advance(1);
    EXPECT_EQ(first->results, std::vector<Json>{result("cancel", "")});
    EXPECT_TRUE(second->results.empty());
    EXPECT_EQ(server->seen().size(), 1u) << "an init from the refused open";
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_FALSE(QVDataContainer::existing()) << "the first session's model outlived its exit";
    EXPECT_FALSE(RequestCodec::exists());
    nav.reset();
    start.reset();
  }
  // Opened from the first host's result, the next session starts afresh.
  server->clearSeen();
  server->play(payment(1));
  auto first = openPayment(1);
  auto second = std::make_shared<ResultRecorder>();
  bool secondOpened = false;
  first->onResult = [&] {
    EXPECT_FALSE(QVDataContainer::existing()) << "the leaving model is still there for the next open";
    server->play(payment(2));
    qvgate::setDispatcherLaunchDigest(std::string("TN-2"));
    secondOpened = QVPayPlugin::open("TN-2", "00", host, second, server->baseUrl());
  };
  order()->exitWithResult("cancel");
  ASSERT_TRUE(waitFor([&] { return secondOpened && server->seen().size() == 2u; }));
  EXPECT_EQ(server->seen().back().envelope->at("params").value("tn", ""), "TN-2");
  EXPECT_NE(initSecrets().back(), initSecrets().front()) << "the second session's secret is the first's";
  EXPECT_EQ(first->results, std::vector<Json>{result("cancel", "")});
  EXPECT_EQ(QVDataContainer::instance()->mDelegate.lock(), second);
  nav = std::dynamic_pointer_cast<QVNavController>(host->presentedViewController());
  ASSERT_TRUE(waitFor([&] { return order() != nullptr; }));
  end(End::PayerExits);
  ASSERT_TRUE(sessionGone());
  RunLoop::main().advance(1);
  EXPECT_EQ(second->results, std::vector<Json>{result("cancel", "")});
}

// The host closes the plugin itself on the order screen, with the pay reply held, or on
// the result screen: the session is torn down all the same. Its host hears one result
// (what the payer's own way out would say there: "cancel", "fail" while the payment's
// outcome is not known, "success" once it is), the window gets its colour back, the held
// reply reaches nobody, and the next session's init carries a new secret and its cancel
// none of the earlier payment's data.
TEST_F(PluginSessions, ASessionTheHostClosesIsTornDownAndTheNextStartsAfresh) {
  struct Case {
    const char* name;
    End how;
    Stage stage;
    Json heard;
  } cases[] = {
      {"dismissed on the order screen", End::HostDismisses, Stage::Order, result("cancel", "")},
      {"dismissed at once with the pay reply held", End::HostDismissesAtOnce, Stage::PayHeld, result("fail", "")},
      {"root replaced on the result screen", End::HostReplacesRoot, Stage::Result, result("success", "R-1")},
      {"root replaced with the pay reply held", End::HostReplacesRoot, Stage::PayHeld, result("fail", "")},
      {"dismissed on the result screen", End::HostDismisses, Stage::Result, result("success", "R-1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window->setBackgroundColor(platform::Color::rgb(1, 2, 3));
    server->clearSeen();
    server->play(payment(1, c.stage == Stage::PayHeld));
    auto first = openPayment(1);
    ASSERT_NO_FATAL_FAILURE(reach(c.stage));
    const auto firstSecret = initSecrets();
    end(c.how);
    ASSERT_TRUE(sessionGone()) << "nothing tore the session down";
    RunLoop::main().advance(1);
    EXPECT_EQ(first->results, std::vector<Json>{c.heard});
    EXPECT_EQ(window->backgroundColor(), platform::Color::rgb(1, 2, 3));
    EXPECT_FALSE(RequestCodec::exists()) << "the key outlived its session";
    if (server->holding()) server->releaseHeld();
    RunLoop::main().advance(2);
    ASSERT_TRUE(waitFor([&] { return host->presentedViewController() == nullptr; }));

    server->play({{.command = "init", .reply = qvtest::initReply()}});
    auto next = openPayment(2);
    ASSERT_EQ(initSecrets().size(), firstSecret.size() + 1);
    EXPECT_NE(initSecrets().back(), firstSecret.front()) << "the next session sent the earlier secret";
    EXPECT_EQ(topType(), "QVOrderInfoViewController");
    EXPECT_FALSE(order()->alertView()) << "an overlay with nothing pending";
    end(End::PayerExits);
    ASSERT_TRUE(sessionGone());
    RunLoop::main().advance(1);
    EXPECT_EQ(next->results, std::vector<Json>{result("cancel", "")});
    EXPECT_EQ(first->results.size(), 1u) << "the first host heard again";
  }
}

// A refused open keeps nothing: not the model's tn, server and delegate, not the codec
// and its key, whichever check refused it.
TEST_F(PluginSessions, ARefusedOpenReleasesTheModelAndTheCodec) {
  auto other = platform::ViewController::make();
  other->modalPresentationStyle = platform::ModalPresentationStyle::OverFullScreen;
  host->presentViewController(other, false);
  ASSERT_TRUE(waitFor([&] { return other->appearance() == platform::ViewController::Appearance::Appeared; }));
  qvgate::setDispatcherLaunchDigest(std::string("TN-R"));
  EXPECT_FALSE(QVPayPlugin::open("TN-R", "00", host, recorder, server->baseUrl())) << "the host already presents";
  EXPECT_FALSE(RequestCodec::exists()) << "the codec kept its session key";
  EXPECT_FALSE(QVDataContainer::existing()) << "the model kept tn, server and delegate";
  qvgate::setDispatcherLaunchDigest(std::string("TN-OTHER"));
  EXPECT_FALSE(QVPayPlugin::open("TN-R", "00", host, recorder, server->baseUrl())) << "the gate";
  EXPECT_FALSE(QVDataContainer::existing());
  EXPECT_FALSE(RequestCodec::exists());
}

// Three payments in a row in each way a session ends: each is paid (or has its pay reply
// held) and closed, each host hears its own single result, each init a new secret.
TEST_F(PluginSessions, ThreePaymentsInARowInEachWayEachWithItsOwnResultAndSecret) {
  struct Case {
    const char* name;
    End how;
    Stage stage;
    std::string code;
    bool nextDuringExit;  // the host tries the next payment from its viewDidAppear
  } cases[] = {
      {"paid, exit, next tried as the stack leaves", End::PayerExits, Stage::Result, "success", true},
      {"paid, host dismisses", End::HostDismisses, Stage::Result, "success", false},
      {"pay held, host dismisses at once", End::HostDismissesAtOnce, Stage::PayHeld, "fail", false},
      {"paid, host replaces its root", End::HostReplacesRoot, Stage::Result, "success", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::shared_ptr<ResultRecorder>> hosts;
    std::vector<std::string> secrets;
    int refusedDuringExit = 0;
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE(n);
      server->clearSeen();
      server->play(payment(n, c.stage == Stage::PayHeld));
      hosts.push_back(openPayment(n));
      ASSERT_NO_FATAL_FAILURE(reach(c.stage));
      ASSERT_EQ(initSecrets().size(), 1u);
      secrets.push_back(initSecrets().front());
      if (c.nextDuringExit) {
        screen->onDidAppear = [&, n] {
          qvgate::setDispatcherLaunchDigest("TN-" + std::to_string(n + 1));
          refusedDuringExit += !QVPayPlugin::open("TN-" + std::to_string(n + 1), "00", host, std::make_shared<ResultRecorder>(),
                                                  server->baseUrl());
        };
      }
      end(c.how);
      ASSERT_TRUE(sessionGone());
      screen->onDidAppear = nullptr;
      if (server->holding()) server->releaseHeld();
      RunLoop::main().advance(2);
      ASSERT_TRUE(waitFor([&] { return host->presentedViewController() == nullptr; }));
    }
    RunLoop::main().advance(61);
    for (int n = 1; n <= 3; ++n) {
      const std::string data = c.code == "success" ? "R-" + std::to_string(n) : "";
      EXPECT_EQ(hosts[n - 1]->results, std::vector<Json>{result(c.code, data)}) << "payment " << n;
    }
    EXPECT_EQ(std::set<std::string>(secrets.begin(), secrets.end()).size(), 3u) << "a secret sent twice";
    EXPECT_EQ(refusedDuringExit, c.nextDuringExit ? 3 : 0);
  }
}

}  // namespace
}  // namespace flowtest
