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
#include <vector>

#include "demo/demo_by_hand.hpp"
#include "demo/demo_test_support.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/render/render.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/window.hpp"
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
  demo.app->window->rotate(platform::Orientation::LandscapeRight, 0);
  turns(*window);
  EXPECT_LE(window->pixelWidth(), 1024);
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

TEST(DemoWindowWithoutDisplay, SaysSoInOneLineAndFails) {
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '") + QVPAYDEMO_PROGRAM + "' --window 2>&1";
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
