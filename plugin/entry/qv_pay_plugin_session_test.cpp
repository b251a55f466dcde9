// One plugin session after another through the entry, as hosts end them: the plugin's own
// exit with the next payment opened while the stack still leaves, the host dismissing the
// stack itself, the host replacing its root screen. Each session keeps its own model,
// delegate and key from open to teardown; each host hears its own single result.
#include <algorithm>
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

// Where the payer is when the session ends, in the order a payment passes them.
enum class Stage {
  Order,         // the order screen
  Confirm,       // the confirmation screen, nothing sent from it yet
  PayHeld,       // the pay command sent, its reply held
  QueryHeld,     // the pay taken, its outcome query sent and its reply held
  QueryPending,  // the pay taken, the outcome query answered "still pending", the next poll due
  Result,        // the result screen, "Payment succeeded"
};

class PluginSessions : public FlowSession {
 protected:
  PluginSessions() { host = screen; }

  // A bound-card payment whose outcome carries "R-<n>"; the reply the stage waits on is
  // held, or the outcome is pending a while before it comes.
  static std::vector<qvtest::PaymentStep> payment(int n, Stage stage = Stage::Result) {
    auto pay = qvtest::commandStep("pay", {{"order", "O-" + std::to_string(n)}});
    if (stage == Stage::PayHeld) pay.fault = qvtest::PaymentFault::HoldBack;
    auto query = qvtest::queryStep("00", {{"succ_info", "Payment succeeded"}, {"reserved", "R-" + std::to_string(n)}});
    if (stage == Stage::QueryHeld) query.fault = qvtest::PaymentFault::HoldBack;
    std::vector<qvtest::PaymentStep> steps{
        {.command = "init",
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
        pay};
    if (stage == Stage::QueryPending) steps.push_back(qvtest::queryStep("01", {}, 2));
    steps.push_back(query);
    return steps;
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
  // Payment n opened afresh with the payer gone on to the stage; its host in hostOfPayment.
  void openAt(int n, Stage stage, std::shared_ptr<ResultRecorder>& hostOfPayment) {
    server->clearSeen();
    server->play(payment(n, stage));
    hostOfPayment = openPayment(n);
    ASSERT_NO_FATAL_FAILURE(reach(stage));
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

  std::size_t seenQueries() const {
    const auto seen = server->seen();
    return std::count_if(seen.begin(), seen.end(), [](const auto& request) { return request.command() == "query"; });
  }
  bool topAppeared(const std::string& type) const {
    return topType() == type &&
           nav->topViewController()->appearance() == platform::ViewController::Appearance::Appeared;
  }

  // The payer goes on from one stage to a later one: Next on the bound card, the PIN, Pay
  // now, and on to the result screen unless a reply is held.
  void reach(Stage stage, Stage from = Stage::Order) {
    if (stage == from) return;
    if (from == Stage::Order) {
      ASSERT_TRUE(tapText("Next"));
      ASSERT_TRUE(waitFor([&] { return topAppeared("QVPayingViewController"); }));
      if (stage == Stage::Confirm) return;
    }
    if (from <= Stage::Confirm) {
      ASSERT_TRUE(tapText("PIN"));
      ASSERT_EQ(qvtest::typeAsPayer("123456!"), "");
      const auto before = server->seen().size();
      ASSERT_TRUE(tapText("Pay now"));
      ASSERT_TRUE(waitFor([&] { return server->seen().size() > before; }));
    }
    switch (stage) {
      case Stage::PayHeld: RunLoop::main().advance(1); return;
      case Stage::QueryHeld: ASSERT_TRUE(waitFor([&] { return server->holding(); })); return;
      case Stage::QueryPending:
        // Two polls answered "still pending"; the clock stands still while the second
        // answer comes in, so the third poll is due and not yet sent.
        ASSERT_TRUE(waitFor([&] { return seenQueries() == 2; }));
        RunLoop::main().runUntil([] { return false; }, 0.3);
        ASSERT_EQ(seenQueries(), 2u);
        return;
      default: break;
    }
    ASSERT_TRUE(waitFor([&] { return topAppeared("QVSucceedViewController"); }, 10));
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
      // The payment went through at the server; its outcome is not known yet.
      {"dismissed with the outcome query held", End::HostDismisses, Stage::QueryHeld, result("fail", "")},
      {"dismissed between two outcome polls", End::HostDismisses, Stage::QueryPending, result("fail", "")},
      {"root replaced between two outcome polls", End::HostReplacesRoot, Stage::QueryPending, result("fail", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window->setBackgroundColor(platform::Color::rgb(1, 2, 3));
    std::shared_ptr<ResultRecorder> first;
    ASSERT_NO_FATAL_FAILURE(openAt(1, c.stage, first));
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

// A second open while a session is on show, full screen over the host whose view the
// platform took out of the window once the presentation ended, from the same host or
// from another: it answers NO, sends nothing, and the live session goes on whole with its
// own model, delegate, key and screens, to the one result its payer makes.
TEST_F(PluginSessions, ASecondOpenAtAnyStepOfASessionOnShowIsRefusedAndLeavesItWhole) {
  struct Case {
    const char* name;
    Stage stage;
    bool otherHost;  // the second open comes over a screen of another host
  } cases[] = {
      {"order screen", Stage::Order, false},
      {"confirmation screen", Stage::Confirm, false},
      {"confirmation screen, another host", Stage::Confirm, true},
      {"outcome query held", Stage::QueryHeld, false},
      {"between two outcome polls, another host", Stage::QueryPending, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<ResultRecorder> first;
    ASSERT_NO_FATAL_FAILURE(openAt(1, c.stage, first));
    ASSERT_FALSE(host->view()->window()) << "the full-screen stack left the host's view in the window";
    const auto seenBefore = server->seen().size();
    auto codec = RequestCodec::instance();

    auto second = std::make_shared<ResultRecorder>();
    auto otherHost = platform::ViewController::make();
    qvgate::setDispatcherLaunchDigest(std::string("TN-2"));
    EXPECT_FALSE(QVPayPlugin::open("TN-2", "00", c.otherHost ? otherHost : host, second, server->baseUrl()));
    RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(first->results.empty()) << "the live session ended: " << first->results.front().dump();
    EXPECT_TRUE(second->results.empty());
    ASSERT_TRUE(QVDataContainer::existing());
    EXPECT_EQ(QVDataContainer::existing()->mTN, "TN-1");
    EXPECT_EQ(QVDataContainer::existing()->mDelegate.lock(), first);
    EXPECT_EQ(RequestCodec::instance(), codec) << "the live session's codec and key were replaced";
    EXPECT_EQ(host->presentedViewController(), nav);
    EXPECT_FALSE(nav->sessionEnded());
    EXPECT_EQ(nav->view()->window(), window);
    EXPECT_EQ(server->seen().size(), seenBefore) << "the refused open sent a request";

    // The payer goes on to the end; the held outcome comes in.
    if (server->holding()) server->releaseHeld();
    ASSERT_NO_FATAL_FAILURE(reach(Stage::Result, c.stage));
    ASSERT_TRUE(tapText("Back To Merchant"));
    ASSERT_TRUE(sessionGone());
    RunLoop::main().advance(1);
    EXPECT_EQ(first->results, std::vector<Json>{result("success", "R-1")});
    EXPECT_TRUE(second->results.empty());
    ASSERT_TRUE(waitFor([&] { return host->presentedViewController() == nullptr; }));
    nav.reset();
  }
}

// A host that put another root screen in its window but still holds the old one (which
// still presents the plugin's stack) took the session away all the same: the next open
// over the new root ends it as closed by the host, takes its screens out of the window,
// and starts the next payment.
TEST_F(PluginSessions, AnOpenAfterTheHostReplacedItsRootEndsTheSessionItKeptAndGoesOn) {
  struct Case {
    const char* name;
    Stage stage;
    Json heard;
  } cases[] = {
      {"confirmation screen", Stage::Confirm, result("cancel", "")},
      {"pay reply held", Stage::PayHeld, result("fail", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<ResultRecorder> first;
    ASSERT_NO_FATAL_FAILURE(openAt(1, c.stage, first));
    auto keptRoot = host;
    std::weak_ptr<platform::View> firstStack = nav->view();
    end(End::HostReplacesRoot);
    ASSERT_EQ(keptRoot->presentedViewController()->typeName(), "QVNavController");
    ASSERT_TRUE(waitFor([&] { return host->appearance() == platform::ViewController::Appearance::Appeared; }));

    if (server->holding()) server->releaseHeld();
    server->clearSeen();
    server->play({{.command = "init", .reply = qvtest::initReply()}});
    auto next = openPayment(2);
    RunLoop::main().advance(1);
    EXPECT_EQ(first->results, std::vector<Json>{c.heard});
    auto stack = firstStack.lock();
    EXPECT_FALSE(stack && stack->window()) << "the first session's stack is still in the window";
    ASSERT_EQ(server->seen().size(), 1u);
    EXPECT_EQ(server->seen().front().envelope->at("params").value("tn", ""), "TN-2");
    end(End::PayerExits);
    ASSERT_TRUE(sessionGone());
    RunLoop::main().advance(1);
    EXPECT_EQ(next->results, std::vector<Json>{result("cancel", "")});
    EXPECT_EQ(first->results.size(), 1u);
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
      ASSERT_NO_FATAL_FAILURE(openAt(n, c.stage, hosts.emplace_back()));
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

// Three sessions in a row closed by the host in each way, with the pay reply held, on the
// result screen and on the order screen: once each has been torn down, the host's window
// holds the host's own screen and nothing of the plugin's (no stack, no "Waiting ..."
// overlay, no "Payment succeeded" with Back To Merchant under the next payment).
TEST_F(PluginSessions, ThreeSessionsTheHostClosesLeaveNoScreenOfThemInTheWindow) {
  struct Case {
    const char* name;
    End how;
    Stage stage;
  } cases[] = {
      {"root replaced with the pay reply held", End::HostReplacesRoot, Stage::PayHeld},
      {"root replaced on the result screen", End::HostReplacesRoot, Stage::Result},
      {"root replaced on the order screen", End::HostReplacesRoot, Stage::Order},
      {"dismissed at once with the pay reply held", End::HostDismissesAtOnce, Stage::PayHeld},
      {"dismissed on the result screen", End::HostDismisses, Stage::Result},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::weak_ptr<platform::View>> ended;
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE(n);
      std::shared_ptr<ResultRecorder> hostOfPayment;
      ASSERT_NO_FATAL_FAILURE(openAt(n, c.stage, hostOfPayment));
      ended.push_back(nav->view());
      end(c.how);
      ASSERT_TRUE(sessionGone());
      RunLoop::main().advance(1);
      EXPECT_EQ(hostOfPayment->results.size(), 1u);
      for (std::size_t i = 0; i < ended.size(); ++i) {
        auto stack = ended[i].lock();
        EXPECT_FALSE(stack && stack->window()) << "the stack of session " << i + 1 << " is still in a window";
      }
      EXPECT_EQ(window->subviews().size(), 1u) << "the window holds more than the host's screen";
      EXPECT_EQ(window->subviews().front(), host->view());
      for (const char* text : {"Waiting ...", "Payment succeeded", "Back To Merchant", "Pay now", "Next"}) {
        const auto views = platform::uitest::allViews(window);
        EXPECT_TRUE(
            std::none_of(views.begin(), views.end(), [&](const auto& v) { return qvtest::showsText(*v, text); }))
            << "\"" << text << "\" is still in the window";
      }
      if (server->holding()) server->releaseHeld();
      RunLoop::main().advance(2);
      ASSERT_TRUE(waitFor([&] { return host->presentedViewController() == nullptr; }));
    }
  }
}

// The exit that began the slide-out gives the host its one result: a second exit while
// the stack slides away (a late alert's OK, the root screen's own way out, the result
// screen again), on the same turn or the next, gives none and changes none.
TEST_F(PluginSessions, ASecondExitDuringTheSlideOutGivesTheHostNoSecondResult) {
  struct Case {
    const char* name;
    Stage stage;
    bool fromRoot;       // the second exit comes from the stack's root screen, else from the top one
    bool sameTurn;       // else on the next turn, with the dismissal under way
    const char* second;  // its result code
    Json heard;
  } cases[] = {
      {"paid, the result screen fails on the same turn", Stage::Result, false, true, "fail", result("success", "R-1")},
      {"paid, the result screen fails on the next turn", Stage::Result, false, false, "fail", result("success", "R-1")},
      {"paid, the root screen cancels on the same turn", Stage::Result, true, true, "cancel", result("success", "R-1")},
      {"paid, the root screen cancels on the next turn", Stage::Result, true, false, "cancel",
       result("success", "R-1")},
      {"cancelled, the order screen fails on the same turn", Stage::Order, false, true, "fail", result("cancel", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<ResultRecorder> first;
    ASSERT_NO_FATAL_FAILURE(openAt(1, c.stage, first));
    auto top = std::dynamic_pointer_cast<QVBaseViewController>(nav->topViewController());
    auto root = std::dynamic_pointer_cast<QVBaseViewController>(nav->viewControllers().front());
    ASSERT_TRUE(top && root);
    if (c.stage == Stage::Result) {
      ASSERT_TRUE(tapText("Back To Merchant"));
    } else {
      top->exitWithResult("cancel");
    }
    bool duringSlideOut = false;
    auto secondExit = [&, second = c.fromRoot ? root : top] {
      duringSlideOut = QVPluginSession::phase() == QVPluginSession::Phase::Leaving && host->presentedViewController();
      second->exitWithResult(c.second);
    };
    if (c.sameTurn) {
      secondExit();
    } else {
      RunLoop::main().post(secondExit);
    }
    ASSERT_TRUE(waitFor([&] { return first->results.size() > 0; }));
    EXPECT_TRUE(duringSlideOut) << "the second exit came after the slide-out";
    nav.reset();
    top.reset();
    root.reset();
    ASSERT_TRUE(sessionGone());
    RunLoop::main().advance(2);
    EXPECT_EQ(first->results, std::vector<Json>{c.heard});
    ASSERT_TRUE(waitFor([&] { return host->presentedViewController() == nullptr; }));
  }
}

}  // namespace
}  // namespace flowtest
