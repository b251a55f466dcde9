// The demo window under a private Xvfb display: its size, clicks and keys reaching the
// app through the window's own input path, and the window showing exactly the
// renderer's picture. Without a display the program says so and fails.
#include "demo/window/demo_window.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "demo/demo_by_hand_test_support.hpp"
#include "demo/demo_test_support.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/render/render.hpp"
#include "platform/ui/alert.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/toolbar.hpp"
#include "platform/ui/window.hpp"
#include "testing/merchant_sim/merchant_sim.hpp"
#include "testing/road/demo_host/demo_peers.hpp"

// SDL's X11 driver loads and unloads modules of the system's X libraries (input methods)
// that keep small allocations; once unloaded, the leak checker sees them only as an
// unknown module and no suppression can name them. Leak checking of this binary is off;
// every other sanitizer check stays on, and the window's code is leak-checked through the
// demo and renderer tests that share it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_DEMO_WINDOW_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QV_DEMO_WINDOW_ASAN)
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace qvpaydemo {
namespace {

std::string findXvfb() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// A display of our own: Xvfb picks a free number and tells it through a pipe, so runs
// in parallel never share one.
class XvfbDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string xvfb = findXvfb();
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb; ./run installs it)";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    server_ = ::fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screenSize, "-nolisten", "tcp", nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) GTEST_SKIP() << "Xvfb could not start a display";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  void TearDown() override {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
  }
  pid_t server_ = -1;
  const char* screenSize = "1600x1600x24";
};

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// A left press and release at a point of the app's screen (in points), where the window
// shows it.
void click(const DemoWindow& window, platform::Point at) {
  const double scale = platform::Device::profile().scale * window.fit();
  SDL_Event e{};
  e.button.windowID = window.windowId();
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = static_cast<int>(at.x * scale);
  e.button.y = static_cast<int>(at.y * scale);
  e.type = SDL_MOUSEBUTTONDOWN, e.button.state = SDL_PRESSED;
  push(e);
  e.type = SDL_MOUSEBUTTONUP, e.button.state = SDL_RELEASED;
  push(e);
}

// A press at `from`, moves in `steps` even steps to `to`, and the release there (points
// of the app's screen).
void drag(const DemoWindow& window, platform::Point from, platform::Point to, int steps = 8) {
  const double scale = platform::Device::profile().scale * window.fit();
  SDL_Event e{};
  e.button.windowID = window.windowId();
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = static_cast<int>(from.x * scale), e.button.y = static_cast<int>(from.y * scale);
  e.type = SDL_MOUSEBUTTONDOWN, e.button.state = SDL_PRESSED;
  push(e);
  for (int i = 1; i <= steps; ++i) {
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.windowID = window.windowId();
    m.motion.state = SDL_BUTTON_LMASK;
    m.motion.x = static_cast<int>((from.x + (to.x - from.x) * i / steps) * scale);
    m.motion.y = static_cast<int>((from.y + (to.y - from.y) * i / steps) * scale);
    push(m);
  }
  e.button.x = static_cast<int>(to.x * scale), e.button.y = static_cast<int>(to.y * scale);
  e.type = SDL_MOUSEBUTTONUP, e.button.state = SDL_RELEASED;
  push(e);
}

// The wheel turned by `notches` (positive away from the person) with the pointer at `at`.
void wheel(const DemoWindow& window, platform::Point at, int notches) {
  const double scale = platform::Device::profile().scale * window.fit();
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window.windowId();
  e.wheel.y = notches;
  e.wheel.preciseY = static_cast<float>(notches);
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  e.wheel.mouseX = static_cast<int>(at.x * scale), e.wheel.mouseY = static_cast<int>(at.y * scale);
  push(e);
}

platform::Point middleOf(const platform::ViewRef& view, const platform::View& root) {
  const platform::Rect b = view->bounds();
  return view->convertPoint({b.midX(), b.midY()}, &root);
}

void turns(DemoWindow& window, int count = 4) {
  for (int i = 0; i < count; ++i) window.turn(0.01);
}

using DemoWindowTest = XvfbDisplay;

TEST_F(DemoWindowTest, OpensAtTheDevicesPixelSizeShowingTheRenderersPicture) {
  testing::LaunchedDemo demo;
  std::string error;
  auto window = DemoWindow::open(demo.app->window, error);
  ASSERT_TRUE(window) << error;
  turns(*window);
  const platform::Size points = platform::Device::screenBounds();
  const double scale = platform::Device::profile().scale;
  EXPECT_EQ(window->pixelWidth(), static_cast<int>(points.width * scale));
  EXPECT_EQ(window->pixelHeight(), static_cast<int>(points.height * scale));
  EXPECT_EQ(window->pixelWidth(), 750);

  const platform::render::Bitmap shown = window->shownPixels();
  const platform::render::Bitmap drawn = platform::render::renderScreen(*demo.app->window);
  ASSERT_EQ(shown.width, drawn.width);
  ASSERT_EQ(shown.height, drawn.height);
  EXPECT_TRUE(shown.rgba == drawn.rgba) << "the window shows other pixels than the renderer's picture";
}

TEST_F(DemoWindowTest, ClicksAndKeysReachTheFieldAndRowZerosButton) {
  testing::LaunchedDemo demo;
  std::string error;
  auto window = DemoWindow::open(demo.app->window, error);
  ASSERT_TRUE(window) << error;
  turns(*window);
  auto& root = *demo.app->window;
  auto field = demo.screen->tnText;
  ASSERT_TRUE(field);

  click(*window, middleOf(field, root));
  turns(*window);
  ASSERT_TRUE(field->isFirstResponder()) << "the click on the field focuses it";
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = window->windowId();
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "2016");
  push(text);
  SDL_Event backspace{};
  backspace.type = SDL_KEYDOWN;
  backspace.key.windowID = window->windowId();
  backspace.key.state = SDL_PRESSED;
  backspace.key.keysym.sym = SDLK_BACKSPACE;
  push(backspace);
  turns(*window);
  EXPECT_EQ(field->text(), "201");

  const int before = window->redraws();
  EXPECT_TRUE(window->shownPixels().rgba == platform::render::renderScreen(root).rgba) << "the typed text and the keyboard show";

  auto button = platform::uitest::findByText(demo.app->window, "生产验证");
  ASSERT_TRUE(button);
  EXPECT_EQ(demo.screen->tnMode, "");
  click(*window, {1, middleOf(button, root).y});  // beside the button: no action
  turns(*window);
  EXPECT_EQ(demo.screen->tnMode, "");
  click(*window, middleOf(button, root));
  turns(*window);
  EXPECT_EQ(demo.screen->tnMode, "00") << "the click reached the button's action";
  EXPECT_GT(window->redraws(), before) << "input draws the screen again";
}

TEST_F(DemoWindowTest, CtrlRTurnsTheDeviceAndTheWindowWithItAndFunctionKeysGoToTheirHook) {
  testing::LaunchedDemo demo;
  std::string error;
  auto window = DemoWindow::open(demo.app->window, error);
  ASSERT_TRUE(window) << error;
  std::vector<int> functionKeys;
  window->onFunctionKey = [&](int n) { functionKeys.push_back(n); };
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = window->windowId();
  key.key.state = SDL_PRESSED;
  for (SDL_Keycode plain : {SDLK_r, SDLK_F2, SDLK_F12}) {
    key.key.keysym.sym = plain;
    push(key);
  }
  turns(*window);
  EXPECT_EQ(functionKeys, (std::vector<int>{2, 12}));
  EXPECT_EQ(platform::Application::shared().statusBarOrientation(), platform::Orientation::Portrait) << "R alone does not turn";
  key.key.keysym.sym = SDLK_r;
  key.key.keysym.mod = KMOD_LCTRL;
  push(key);
  turns(*window);
  EXPECT_EQ(platform::Application::shared().statusBarOrientation(), platform::Orientation::LandscapeRight);
  EXPECT_EQ(window->pixelWidth(), 1334);
  EXPECT_EQ(window->pixelHeight(), 750);
  push(key);
  turns(*window);
  EXPECT_EQ(window->pixelWidth(), 750);
}

// Whether the whole window lies on the usable part of its display (the frame a window
// manager adds included), else what sticks out.
std::string offScreen(const DemoWindow& window) {
  SDL_Window* w = SDL_GetWindowFromID(window.windowId());
  SDL_Rect usable{};
  if (!w || SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(w)), &usable) != 0) return SDL_GetError();
  int x = 0, y = 0, width = 0, height = 0, top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowPosition(w, &x, &y);
  SDL_GetWindowSize(w, &width, &height);
  SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right);
  const bool inside = x - left >= usable.x && y - top >= usable.y && x + width + right <= usable.x + usable.w &&
                      y + height + bottom <= usable.y + usable.h;
  if (inside) return "";
  return "the window at (" + std::to_string(x) + ", " + std::to_string(y) + ") " + std::to_string(width) + "x" +
         std::to_string(height) + " leaves the display " + std::to_string(usable.w) + "x" + std::to_string(usable.h);
}

// A display smaller than the landscape phone: the window fits it, and taps land where the
// picture shows them.
class SmallDisplay : public XvfbDisplay {
 protected:
  SmallDisplay() { screenSize = "1024x768x24"; }
};

TEST_F(SmallDisplay, TheLandscapeWindowFitsTheDisplayAndClicksLandWhereThePictureShows) {
  testing::LaunchedDemo demo;
  std::string error;
  auto window = DemoWindow::open(demo.app->window, error);
  ASSERT_TRUE(window) << error;
  turns(*window);
  EXPECT_LE(window->pixelHeight(), 768) << "the portrait window is taller than the display";
  EXPECT_EQ(offScreen(*window), "") << "at start";
  demo.app->window->rotate(platform::Orientation::LandscapeRight, 0);
  turns(*window);
  EXPECT_LE(window->pixelWidth(), 1024);
  EXPECT_EQ(offScreen(*window), "") << "after the turn";
  EXPECT_NEAR(static_cast<double>(window->pixelWidth()) / window->pixelHeight(), 1334.0 / 750, 0.01) << "the picture keeps its shape";
  EXPECT_LT(window->fit(), 1);

  // The host's list follows the width in landscape.
  EXPECT_EQ(demo.screen->tableView()->frame().width(), 667);
  auto button = platform::uitest::findByText(demo.app->window, "生产验证");
  ASSERT_TRUE(button);
  click(*window, middleOf(button, *demo.app->window));
  turns(*window);
  EXPECT_EQ(demo.screen->tnMode, "00") << "the click on the scaled picture missed the button";
  demo.app->window->rotate(platform::Orientation::Portrait, 0);
  turns(*window);
  EXPECT_EQ(offScreen(*window), "") << "after turning back";
}

// In landscape the list is taller than the screen: the wheel and a drag scroll it as a
// pan does, a drag that starts on a row opens nothing, and the last row is then in reach
// of a click.
TEST_F(DemoWindowTest, TheWheelAndADragScrollTheListAndADragIsNoTap) {
  testing::LaunchedDemo demo;
  std::string error;
  auto window = DemoWindow::open(demo.app->window, error);
  ASSERT_TRUE(window) << error;
  ASSERT_TRUE(demo.app->window->rotate(platform::Orientation::LandscapeRight, 0));
  turns(*window);
  auto table = demo.screen->tableView();
  auto& root = *demo.app->window;
  const auto rowMiddle = [&](int row) {
    const platform::Rect r = table->rectForRow({0, row});
    return table->convertPoint({r.midX(), r.midY()}, &root);
  };
  ASSERT_EQ(table->contentOffset().y, 0);
  ASSERT_GT(rowMiddle(11).y, root.bounds().height()) << "the last row shows without scrolling";

  wheel(*window, rowMiddle(3), -2);  // toward the person: the content rises
  turns(*window);
  const double wheeled = table->contentOffset().y;
  EXPECT_GT(wheeled, 0) << "the wheel did not scroll";
  wheel(*window, rowMiddle(3), 1);
  turns(*window);
  EXPECT_LT(table->contentOffset().y, wheeled) << "the wheel the other way";

  const platform::Point from = rowMiddle(5);
  drag(*window, from, {from.x, from.y - 250});
  turns(*window);
  EXPECT_GT(table->contentOffset().y, wheeled) << "the drag did not scroll";
  EXPECT_EQ(demo.screen->tnMode, "") << "the drag opened the row it began on";
  EXPECT_FALSE(testing::visibleAlert(demo)) << "the drag started a fetch";

  drag(*window, rowMiddle(6), {rowMiddle(6).x, rowMiddle(6).y - 600});
  turns(*window);
  ASSERT_LT(rowMiddle(11).y, root.bounds().height()) << "the last row is still out of reach";
  click(*window, rowMiddle(11));
  turns(*window);
  EXPECT_EQ(demo.screen->tnMode, "CF") << "the click on row 11";
  demo.app->window->rotate(platform::Orientation::Portrait, 0);
  turns(*window);
}

// One whole plugin payment through row 4, clicked in the window as a person does: the
// fields, the keypad's drawn keys, the buttons; the result toast says "success".
TEST_F(DemoWindowTest, APersonPaysThroughRow4ByClicksOnTheKeypadsKeys) {
  auto peers = qvtest::DemoPeers::start(qvtest::DemoPeers::Use::ByHand);
  ASSERT_TRUE(peers);
  testing::LaunchedDemo demo;
  std::string error;
  auto window = DemoWindow::open(demo.app->window, error);
  ASSERT_TRUE(window) << error;
  turns(*window);
  testing::ByHand person;
  person.window = demo.app->window;
  person.tapAt = [&](platform::Point at) {
    click(*window, at);
    const int before = window->redraws();
    turns(*window);
    return window->redraws() > before;
  };
  person.wait = [&](const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      window->turn(0.02);
    }
    return true;
  };
  EXPECT_EQ(person.payRow4(), "");
  EXPECT_TRUE(peers->payment->finished());
}

// The demo with its by-hand peers in a window, and a person's waits and taps in it.
struct ByHandWindow {
  std::unique_ptr<qvtest::DemoPeers> peers = qvtest::DemoPeers::start(qvtest::DemoPeers::Use::ByHand);
  testing::LaunchedDemo demo;
  std::unique_ptr<DemoWindow> window;
  testing::ByHand person;

  explicit ByHandWindow(bool paymentApp) {
    if (!peers) return;
    peers->answerByHand(paymentApp);
    peers->wallet->asksIn(demo.app->window, qvtest::isMerchantTn);
    std::string error;
    window = DemoWindow::open(demo.app->window, error);
    if (!window) return;
    turns(*window);
    person.window = demo.app->window;
    person.tapAt = [this](platform::Point at) {
      click(*window, at);
      const int before = window->redraws();
      turns(*window);
      return window->redraws() > before;
    };
    person.wait = [this](const std::function<bool()>& condition) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        window->turn(0.02);
      }
      return true;
    };
  }
  void type(const std::string& text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window->windowId();
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
    push(e);
    turns(*window);
  }
  // The tn typed into row 0 and paid with its button.
  std::string payTyped(const std::string& tn) {
    if (auto fault = person.tapText("请在此处输入正式环境tn"); !fault.empty()) return fault;
    type(tn);
    return person.tapText("生产验证");
  }
  std::string toastAfter(const std::string& before) {
    std::string toast;
    person.wait([&] { return !(toast = testing::toastText(*demo.app->window)).empty() && toast != before; });
    return toast;
  }
};

// The payment app in front: the host's keyboard has gone and typed keys no longer reach
// its field; turned to landscape, the app's screen covers the whole window, so a click
// where the host's list shows in landscape starts nothing.
TEST_F(DemoWindowTest, ThePaymentAppCoversTheHostAndTakesItsKeyboardAwayInEveryOrientation) {
  ByHandWindow w(true);
  ASSERT_TRUE(w.peers && w.window);
  const std::string tn = qvtest::merchantTnFor("/sim/getacptn", "");
  const std::string before = testing::toastText(*w.demo.app->window);
  ASSERT_EQ(w.payTyped(tn), "");
  ASSERT_TRUE(w.person.wait([&] { return w.peers->wallet->askingScreen() != nullptr; }));
  EXPECT_FALSE(w.demo.screen->tnText->isFirstResponder());
  w.type("99");
  EXPECT_EQ(w.demo.screen->tnText->text(), tn) << "keys typed over the payment app reached the host's field";
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = w.window->windowId();
  key.key.state = SDL_PRESSED;
  key.key.keysym.sym = SDLK_r;
  key.key.keysym.mod = KMOD_LCTRL;
  push(key);
  turns(*w.window);
  ASSERT_EQ(platform::Application::shared().statusBarOrientation(), platform::Orientation::LandscapeRight);
  const auto launches = w.peers->wallet->launches.size();
  const platform::Rect b = w.demo.app->window->bounds();
  click(*w.window, {b.maxX() - 8, 64 + 5 * 44 + 22});  // where row 5 (mode 02) lies behind, beside the app's buttons
  turns(*w.window, 10);
  EXPECT_EQ(w.demo.screen->tnMode, "00") << "a click reached the host's list";
  EXPECT_EQ(w.peers->wallet->launches.size(), launches);
  EXPECT_EQ(testing::visibleAlert(w.demo), nullptr) << "a click started a fetch behind the app";
  const platform::Rect shown = w.peers->wallet->askingScreen()->frame();
  EXPECT_EQ(shown, b) << "the app's screen does not cover the landscape screen";
  ASSERT_EQ(w.person.tapText("取消"), "");
  EXPECT_EQ(w.toastAfter(before), "cancel");
  push(key);
  turns(*w.window);
}

// A person types row 4's payment on the computer's keyboard instead of the keypads: the
// keys reach the keypad fields as the keypads' own, so the card number shows in groups,
// the PIN field's six marks stand for six stored keys, and the payment goes through.
TEST_F(DemoWindowTest, APaymentTypedOnTheComputersKeyboardIsPaidAsATappedOne) {
  ByHandWindow w(true);
  ASSERT_TRUE(w.peers && w.window);
  const std::string before = testing::toastText(*w.demo.app->window);
  const auto focused = [] {
    return std::dynamic_pointer_cast<platform::TextField>(platform::View::currentFirstResponder());
  };
  ASSERT_EQ(w.person.tapText("QVMP-PM环境"), "");
  const struct {
    const char* tap;
    const char* typed;
    const char* shown;  // empty: not looked at
  } steps[] = {{"银行卡号", "4111111111111111", "4111 1111 1111 1111 "},
               {"下一步", "", ""},
               {"手机号", "13800138000", ""},
               {"免费获取", "", ""},
               {"短信验证码", "123456", ""},
               {"银行卡密码", "707948", "******"},
               {"确认付款", "", ""},
               {"返回商户", "", ""}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.tap);
    ASSERT_EQ(w.person.tapText(step.tap), "");
    if (!*step.typed) continue;
    ASSERT_TRUE(w.person.wait([&] { return focused() != nullptr; }));
    w.type(step.typed);
    auto field = focused();
    ASSERT_TRUE(field);
    if (*step.shown) {
      EXPECT_EQ(field->displayedText(), step.shown);
    }
    ASSERT_EQ(w.person.typeOnKeypad("!"), "");  // the keypad's Done
  }
  EXPECT_EQ(w.toastAfter(before), "success");
  std::vector<std::string> refused;
  for (const auto& request : w.peers->payment->seen()) {
    if (!request.fault.empty()) refused.push_back(request.command() + ": " + request.fault);
  }
  EXPECT_EQ(refused, std::vector<std::string>{});
  EXPECT_TRUE(w.peers->payment->finished());
}

// The web cashier page asks the person through script dialogs, which the window shows
// and a click answers.
TEST_F(DemoWindowTest, TheWebCashierPageAsksThePersonThroughScriptDialogs) {
  for (const auto& [first, second, code] : {std::tuple{"好", "", "success"}, std::tuple{"取消", "好", "cancel"}, std::tuple{"取消", "取消", "fail"}}) {
    SCOPED_TRACE(code);
    ByHandWindow w(false);
    ASSERT_TRUE(w.peers && w.window);
    const std::string before = testing::toastText(*w.demo.app->window);
    ASSERT_EQ(w.payTyped(qvtest::merchantTnFor("/sim/getacptn", "")), "");
    std::shared_ptr<platform::AlertView> asked;
    const auto asking = [&](const char* words) {
      return w.person.wait([&] {
        for (const auto& alert : platform::uitest::findAll<platform::AlertView>(w.demo.app->window)) {
          if (alert->isVisible() && alert->message().find(words) != std::string::npos) asked = alert;
        }
        return asked != nullptr;
      });
    };
    ASSERT_TRUE(asking("付款吗")) << "the page did not ask";
    EXPECT_TRUE(w.window->shownPixels().rgba == platform::render::renderScreen(*w.demo.app->window).rgba);
    const platform::ViewRef button = platform::uitest::findByText(asked, first);
    ASSERT_TRUE(button);
    ASSERT_TRUE(w.person.tapAt(middleOf(button, *w.demo.app->window)));
    if (*second) {
      asked.reset();
      ASSERT_TRUE(asking("不付款"));
      const platform::ViewRef next = platform::uitest::findByText(asked, second);
      ASSERT_TRUE(next);
      ASSERT_TRUE(w.person.tapAt(middleOf(next, *w.demo.app->window)));
    }
    EXPECT_EQ(w.toastAfter(before), code);
  }
}

// The web cashier page opens in the phone's default style for the system, a sheet below
// the status bar: its bar starts at the sheet's top, the status bar's ink shows on the
// black the host stepped back onto, the host's keyboard has gone, and the sub page the
// cashier opens keeps its own image back button.
TEST_F(DemoWindowTest, TheCashierSheetShowsItsBarStatusBarAndBackButtonWithoutTheHostsKeyboard) {
  ByHandWindow w(false);
  ASSERT_TRUE(w.peers && w.window);
  ASSERT_EQ(w.payTyped(qvtest::merchantTnFor("/sim/getacptn", "")), "");
  const auto host = w.demo.app->window->rootViewController();
  std::shared_ptr<platform::NavigationController> container;
  ASSERT_TRUE(w.person.wait([&] {
    container = std::dynamic_pointer_cast<platform::NavigationController>(host->presentedViewController());
    return container && container->viewControllers().size() == 2 && testing::visibleAlert(w.demo);
  })) << "the cashier page did not open its sub page and ask";
  turns(*w.window);
  EXPECT_FALSE(w.demo.screen->tnText->isFirstResponder());
  EXPECT_EQ(platform::View::currentFirstResponder(), nullptr) << "the host's keyboard stayed over the cashier page";

  const platform::View& root = *w.demo.app->window;
  const platform::Rect sheet = container->view()->convertRect(container->view()->bounds(), &root);
  const double status = platform::Application::shared().statusBarFrame().height();
  EXPECT_GT(sheet.y(), status) << "a sheet below the status bar on this system";
  auto bar = container->navigationBar();
  EXPECT_EQ(bar->convertRect(bar->bounds(), &root).y(), sheet.y()) << "the bar starts at the sheet's top";

  auto sub = container->topViewController();
  auto back = sub->navigationItem().leftBarButtonItem();
  ASSERT_TRUE(back && back->customView);
  auto button = std::dynamic_pointer_cast<platform::Button>(back->customView);
  ASSERT_TRUE(button && button->currentImage()) << "the back item is no image button";
  EXPECT_TRUE(button->currentTitle().empty());
  EXPECT_EQ(platform::uitest::findByText(container->view(), "Ostrelle"), nullptr);

  const platform::render::Bitmap shown = w.window->shownPixels();
  int white = 0;
  for (int y = 0; y < static_cast<int>(status * shown.scale); ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const platform::render::Rgba p = shown.pixel(x, y);
      white += p.r > 200 && p.g > 200 && p.b > 200;
    }
  }
  EXPECT_GT(white, 50) << "the status bar cannot be seen";
}

TEST(DemoWindowWithoutDisplay, SaysSoInOneLineAndFails) {
  const std::string command =
      std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '") + QV_DEMO_BY_HAND_PROGRAM + "' 2>&1";
  FILE* out = ::popen(command.c_str(), "r");
  ASSERT_TRUE(out);
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, out)) text += buf;
  const int status = ::pclose(out);
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_NE(WEXITSTATUS(status), 0);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
  EXPECT_NE(text.find("no display"), std::string::npos) << text;
}

}  // namespace
}  // namespace qvpaydemo
