// The screens turned with the device. Presented as the entry presents it (full screen)
// the plugin does not turn on a phone, so these tests show it as a sheet, which turns with
// the host: each screen must then lay itself out for the other orientation once, keep
// every row as wide as the screen and every button within reach of a finger, and a turn
// there and back must give the payer back the very picture they had.
#include <algorithm>
#include <map>

#include "platform/render/render.hpp"
#include "platform/render/testing/picture_dump.hpp"
#include "platform/ui/button.hpp"
#include "plugin/screens/qv_account_test_support.hpp"
#include "plugin/screens/qv_card_flow_test_support.hpp"
#include "plugin/screens/qv_init_view_controller.hpp"
#include "plugin/screens/qv_order_info_view_controller.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_input_cells.hpp"
#include "plugin/views/qv_pay_channel_view.hpp"
#include "plugin/views/qv_sms_code_cell.hpp"

namespace screentest {
namespace {

using platform::Orientation;
using platform::Rect;
using platform::ViewRef;
using platform::uitest::canTap;

const Json kCards = Json::array({Json::array({"C1", "ICBC", "****1234"}), Json::array({"C2", "BOC", "****5678"})});
const Json kCardEntry = Json::array({element("pan", "pan", {{"label", "Card"}, {"tip", "Debit cards of every bank"}}),
                                     {{"type", "string"}, {"label", "Note"}, {"value", "Debit cards only"}}});

Json orderInit(Json extra) {
  Json params = {{"title", "Order 42"},
                 {"init_button", {{"label", "Next"}}},
                 {"input_info", kCardEntry},
                 {"order", Json::array({{{"label", "Amount"}, {"value", "12.00"}}})}};
  params.update(extra);
  return params;
}

Json formRules(Json elements, const std::string& key = "rules") {
  Json more;
  more[key] = std::move(elements);
  more["rules_button"] = {{"label", "Pay"}, {"action", "pay"}};
  more["title"] = "Confirm";
  more["pan"] = "MB-1";
  return more;
}

// A form with a row of every kind the turn must carry along: buttons inside cells, a
// secure field, a picker, a tip band and a text row.
Json everyKindOfRow() {
  return Json::array({element("mobile", "phone", {{"button_label", "Change"}}), element("sms", "code"), element("pwd", "pin"),
                      element("cvn2", "cvn2", {{"tip", "The last three digits on the back"}}), element("expire", "expiry"),
                      element("cert_type", "certType"), {{"type", "string"}, {"label", "Note"}, {"value", "Debit cards only"}}});
}

template <class Session>
class TurningOn : public Session {
 protected:
  void SetUp() override {
    platform::RunLoop::main().useManualClock();
    Session::SetUp();
  }
  bool shown(const platform::ViewControllerRef& screen) {
    for (int step = 0; step < 100; ++step) {
      if (platform::RunLoop::main().runUntil([&] { return screen->appearance() == platform::ViewController::Appearance::Appeared; }, 0.02))
        return true;
      platform::RunLoop::main().advance(0.05);
    }
    return false;
  }
  // The test setup that turns: the plugin's stack shown as a page sheet over the host.
  template <class Screen>
  std::shared_ptr<Screen> openScreen(std::shared_ptr<Screen> screen) {
    this->nav = QVNavController::initWithRootViewController(screen);
    this->nav->modalPresentationStyle = platform::ModalPresentationStyle::PageSheet;
    this->host->presentViewController(this->nav, false);
    EXPECT_TRUE(shown(screen));
    return screen;
  }
  // The device turns; the transition and its completions have run when this returns.
  bool turn(Orientation orientation) {
    if (!this->window->rotate(orientation)) return false;
    platform::RunLoop::main().advance(1);
    platform::RunLoop::main().runUntil([] { return false; }, 0.05);
    return true;
  }
  platform::render::Bitmap picture() { return platform::render::renderScreen(*this->window); }
  Rect inWindow(const ViewRef& view) const { return view->convertRect(view->bounds(), this->window.get()); }

  // The views that are rows of the screen: each must keep its margins to the screen's
  // edges whichever way the screen stands.
  std::vector<ViewRef> rows(const std::shared_ptr<QVBaseViewController>& screen) const {
    std::vector<ViewRef> found;
    for (const auto& view : platform::uitest::allViews(screen->view())) {
      if (view->isHidden() || view->frame().width() == 0) continue;
      const bool row = std::dynamic_pointer_cast<QVBaseCell>(view) || std::dynamic_pointer_cast<QVStringCell>(view) ||
                       std::dynamic_pointer_cast<QVDefaultCardView>(view) || std::dynamic_pointer_cast<QVPaymentElementsView>(view) ||
                       std::dynamic_pointer_cast<QVPayChannelView>(view) || std::dynamic_pointer_cast<QVNavigationBar>(view) ||
                       (view->superview() && std::dynamic_pointer_cast<QVPayChannelView>(view->superview()));
      if (row) found.push_back(view);
    }
    return found;
  }
  std::map<const platform::View*, std::pair<double, double>> margins(const std::shared_ptr<QVBaseViewController>& screen) const {
    std::map<const platform::View*, std::pair<double, double>> out;
    const double width = this->window->bounds().width();
    for (const auto& row : rows(screen)) out[row.get()] = {inWindow(row).minX(), width - inWindow(row).maxX()};
    return out;
  }
  // Every control (buttons, rows, fields) the payer could tap before the turn, scrolled
  // into view as a payer would.
  std::vector<ViewRef> controls(const std::shared_ptr<QVBaseViewController>& screen) {
    std::vector<ViewRef> found;
    for (const auto& view : platform::uitest::allViews(screen->view())) {
      if (std::dynamic_pointer_cast<platform::Control>(view) && reachable(screen, view)) found.push_back(view);
    }
    return found;
  }
  // Dragged near the top of the content area (a sheet hangs below the screen's edge, so
  // the content's last points cannot be scrolled into view otherwise).
  bool reachable(const std::shared_ptr<QVBaseViewController>& screen, const ViewRef& view) {
    if (auto scroll = screen->scrollView(); scroll && view->isDescendantOf(*scroll)) {
      scroll->setContentOffset({0, std::max(0.0, view->convertRect(view->bounds(), scroll.get()).y() - 8)});
    }
    return canTap(view);
  }

  // Turns to landscape and back: rows keep their margins and buttons their reach in
  // landscape, and the portrait picture comes back pixel for pixel.
  void turnThereAndBack(const std::shared_ptr<QVBaseViewController>& screen, const std::string& note, bool keypadUp = false) {
    SCOPED_TRACE(note);
    if (auto scroll = screen->scrollView()) scroll->setContentOffset({0, 0});
    const auto before = picture();
    const auto portraitMargins = margins(screen);
    // Under a keypad the screen's buttons lie beneath the keys; the keys are checked then.
    const auto tappable = keypadUp ? std::vector<ViewRef>{} : controls(screen);
    ASSERT_FALSE(portraitMargins.empty());
    if (auto scroll = screen->scrollView()) scroll->setContentOffset({0, 0});

    ASSERT_TRUE(turn(Orientation::LandscapeLeft));
    ASSERT_EQ(this->window->bounds().width(), 667);
    for (const auto& [row, edges] : margins(screen)) {
      ASSERT_TRUE(portraitMargins.count(row)) << row->typeName() << " appeared with the turn";
      EXPECT_EQ(edges, portraitMargins.at(row)) << row->typeName() << " " << row->stateText() << " no longer spans the screen";
    }
    for (const auto& button : tappable) {
      auto titled = std::dynamic_pointer_cast<platform::Button>(button);
      EXPECT_TRUE(reachable(screen, button)) << button->typeName() << " \"" << (titled ? titled->currentTitle() : "") << "\" out of reach at "
                                             << inWindow(button).x() << "," << inWindow(button).y() << " " << inWindow(button).width() << "x"
                                             << inWindow(button).height() << " under " << button->superview()->typeName();
    }
    if (auto field = std::dynamic_pointer_cast<platform::TextField>(this->window->currentFirstResponder())) {
      if (auto pad = std::dynamic_pointer_cast<QVKeyboard>(field->inputView)) {
        EXPECT_EQ(pad->keyboardView()->frame().width(), 667) << "the keys keep their portrait width";
        for (int digit = 0; digit < 10; ++digit) EXPECT_TRUE(canTap(pad->viewWithTag(digit))) << "key " << digit;
      }
    }

    if (auto scroll = screen->scrollView()) scroll->setContentOffset({0, 0});
    ASSERT_TRUE(turn(Orientation::Portrait));
    if (auto scroll = screen->scrollView()) scroll->setContentOffset({0, 0});
    const auto after = picture();
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < before.rgba.size(); i += 4)
      differing += !std::equal(before.rgba.begin() + i, before.rgba.begin() + i + 4, after.rgba.begin() + i);
    if (differing) {
      platform::render::writePng(before, platform::rendertest::picturesFolder() + "/" + note + "-before.png");
      platform::rendertest::dumpPicture(*this->window, note + "-after");
    }
    EXPECT_EQ(differing, 0u) << "pixels changed by a turn there and back";
  }

  // The same with the keypad of the first form field up.
  void turnWithKeypadUp(const std::shared_ptr<QVBaseViewController>& screen, const std::shared_ptr<platform::TextField>& field, const std::string& note) {
    ASSERT_TRUE(platform::uitest::tap(field));
    ASSERT_TRUE(field->isFirstResponder());
    platform::RunLoop::main().advance(1);  // the keypad's slide and the screen's answer to it
    turnThereAndBack(screen, note + "-keypad", true);
  }
};

using Turning = TurningOn<CardFlow>;

struct ScreenCase {
  const char* name;
  std::function<std::shared_ptr<QVBaseViewController>(Turning&)> open;
};

class EveryScreen : public Turning, public ::testing::WithParamInterface<ScreenCase> {
 public:
  // Public for the table's makers.
  using Turning::openScreen;
  using CardFlow::play;
};

TEST_P(EveryScreen, TurnsWithItsRowsAndButtonsAndComesBackAsItWas) {
  auto screen = GetParam().open(*this);
  ASSERT_TRUE(screen);
  ASSERT_TRUE(onShow(screen));
  platform::rendertest::PictureOnFailure keep(window);
  turnThereAndBack(screen, GetParam().name);
  if (auto form = screen->paymentElementsView(); form && !form->elementArray().empty()) {
    turnWithKeypadUp(screen, form->elementArray().front()->textField(), GetParam().name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, EveryScreen,
    ::testing::Values(
        ScreenCase{"paying",
                   [](Turning& t) -> std::shared_ptr<QVBaseViewController> {
                     static_cast<EveryScreen&>(t).play({}, formRules(everyKindOfRow()));
                     return static_cast<EveryScreen&>(t).openScreen(QVPayingViewController::make());
                   }},
        ScreenCase{"entrust",
                   [](Turning& t) -> std::shared_ptr<QVBaseViewController> {
                     static_cast<EveryScreen&>(t).play({}, formRules(everyKindOfRow(), "entrust_rules"));
                     return static_cast<EveryScreen&>(t).openScreen(QVEntrustViewController::make());
                   }},
        ScreenCase{"inputCard",
                   [](Turning& t) -> std::shared_ptr<QVBaseViewController> {
                     static_cast<EveryScreen&>(t).play({}, std::nullopt, {{"input_info", kCardEntry}});
                     return static_cast<EveryScreen&>(t).openScreen(QVInputCardViewController::initForAccount(false));
                   }},
        ScreenCase{"orderBoundCardAndChooser",
                   [](Turning& t) -> std::shared_ptr<QVBaseViewController> {
                     static_cast<EveryScreen&>(t).play({}, std::nullopt,
                                                       orderInit({{"account_info", {{"label", "Tavrion account"}}}, {"cards", kCards}}));
                     return static_cast<EveryScreen&>(t).openScreen(QVOrderInfoViewController::initWithType(101, true));
                   }},
        ScreenCase{"orderNewCard",
                   [](Turning& t) -> std::shared_ptr<QVBaseViewController> {
                     static_cast<EveryScreen&>(t).play({}, std::nullopt, orderInit(Json::object()));
                     return static_cast<EveryScreen&>(t).openScreen(QVOrderInfoViewController::initWithType(101, true));
                   }},
        ScreenCase{"result",
                   [](Turning& t) -> std::shared_ptr<QVBaseViewController> {
                     static_cast<EveryScreen&>(t).play({});
                     return static_cast<EveryScreen&>(t).openScreen(QVSucceedViewController::make());
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

class TurningAccount : public TurningOn<AccountSession> {};

// The account-pay screen pushed over a root as the order screen leaves it: its account
// rows, bound-card row and card form turn with it.
TEST_F(TurningAccount, TheAccountPayScreenTurnsWithItsRowsAndComesBackAsItWas) {
  login(boundCardsUserInfo());
  root = std::make_shared<TestScreen>();
  openScreen(root);
  nav->setNavigationBarHidden(true);
  account = std::static_pointer_cast<QVUserInfoViewController>(qvscreens::makeUserInfoViewController());
  nav->pushViewController(account, false);
  ASSERT_TRUE(shown(account));
  platform::rendertest::PictureOnFailure keep(window);
  turnThereAndBack(account, "account");
}

// After a turn the SMS button lies within its cell, where a tap reaches it: placed for the
// old width, it would sit beyond the cell's right edge.
TEST_F(Turning, TheCodeButtonStillSendsAfterATurn) {
  const auto isSms = [](const Json& p) { return p.value("phone", "") == "13800138000"; };
  play({{.command = "sms", .matcher = isSms, .reply = ok({})}}, formRules(everyKindOfRow()));
  auto paying = openScreen(QVPayingViewController::make());
  type(*paying, "phone", "13800138000");
  ASSERT_TRUE(turn(Orientation::LandscapeLeft));
  auto sms = platform::uitest::findFirst<QVSmsCodeCell>(paying->paymentElementsView());
  ASSERT_TRUE(sms);
  EXPECT_EQ(sms->frame().width(), 667);
  EXPECT_LE(sms->smsCodeButton()->frame().maxX(), sms->bounds().width());
  ASSERT_TRUE(platform::uitest::tap(sms->smsCodeButton()));
  ASSERT_TRUE(waitFor([&] { return sms->isCountingDown(); }, 1)) << "the code was not asked for";
  EXPECT_EQ(flowCommands(), std::vector<std::string>{"sms"});
}

// A screen that counts the relayouts it is asked for.
class CountingScreen : public TestScreen {
 public:
  int turns = 0;
  void willRotateToInterfaceOrientation(Orientation orientation, double duration) override {
    ++turns;
    TestScreen::willRotateToInterfaceOrientation(orientation, duration);
  }
};

// Each screen on the stack, the covered one too, relays itself once a turn, for the size
// the screen turns to: the form, told twice, grew by twice the offset and stayed wide.
TEST_F(Turning, EveryScreenOnTheStackRelaysItselfOnceATurnForTheNewSize) {
  auto below = std::make_shared<CountingScreen>();
  below->formElements = Json::array({element("mobile", "phone")});
  auto top = std::make_shared<CountingScreen>();
  top->formElements = below->formElements;
  openScreen(below);
  nav->pushViewController(top, false);
  ASSERT_TRUE(onShow(top));
  for (const auto& [to, width] : {std::pair{Orientation::LandscapeLeft, 667.0}, std::pair{Orientation::Portrait, 375.0}}) {
    ASSERT_TRUE(turn(to));
    for (const auto& screen : {below, top}) {
      SCOPED_TRACE(screen == top ? "on show" : "covered");
      EXPECT_EQ(screen->turns, to == Orientation::Portrait ? 2 : 1);
      EXPECT_EQ(screen->scrollView()->frame().width(), width);
      EXPECT_EQ(screen->paymentElementsView()->frame().width(), width);
      EXPECT_EQ(screen->paymentElementsView()->elementArray().front()->frame().width(), width);
    }
  }
  nav->popViewController(false);
  ASSERT_TRUE(onShow(below));
  EXPECT_TRUE(canTap(below->btnNext()));
}

// The start screen lays its splash out again for the size it turns to.
TEST_F(Turning, TheSplashFollowsTheTurn) {
  server->play({{.command = "init", .reply = ok({}), .fault = qvtest::PaymentFault::HoldBack}});
  auto start = openScreen(qvscreens::makeInitViewController());
  const double logoHeight = start->logoView()->frame().height();
  ASSERT_TRUE(turn(Orientation::LandscapeLeft));
  EXPECT_EQ(start->backGroundView()->frame(), (Rect{0, 0, 667, 375}));
  EXPECT_EQ(start->backGroundLayer()->frame, start->backGroundView()->frame());
  EXPECT_EQ(start->versionLabel()->frame(), (Rect{0, 375 - 88, 667, 44}));
  EXPECT_EQ(start->copyRightLabel()->frame(), (Rect{0, 375 - 56, 667, 44}));
  EXPECT_DOUBLE_EQ(start->logoView()->frame().maxY(), 375.0 / 2 - 60);
  EXPECT_DOUBLE_EQ(start->logoView()->frame().height(), logoHeight);
  EXPECT_DOUBLE_EQ(start->logoView()->frame().midX(), 667.0 / 2);
  ASSERT_TRUE(turn(Orientation::Portrait));
  EXPECT_EQ(start->backGroundView()->frame(), (Rect{0, 0, 375, 667}));
  server->releaseHeld();
}

}  // namespace
}  // namespace screentest
