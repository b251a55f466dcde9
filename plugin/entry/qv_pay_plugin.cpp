#include "plugin/entry/qv_pay_plugin.hpp"

#include "platform/app/application.hpp"
#include "platform/foundation/call_stack.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/user_defaults.hpp"
#include "platform/ui/window.hpp"
#include "plugin/gate/qv_launch_gate.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_mp_service.hpp"
#include "plugin/protocol/qv_plugin_session.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "plugin/screens/qv_init_view_controller.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/views/qv_nav_controller.hpp"

namespace {

bool validUrlIndex(const std::optional<platform::Json>& options) {
  if (!options) return false;
  const auto index = platform::stringMember(*options, "url_index");
  return index && index->size() == 1 && (*index)[0] >= '1' && (*index)[0] <= '5';
}

std::shared_ptr<platform::Window> windowOf(const std::shared_ptr<platform::ViewController>& controller) {
  return controller && controller->isViewLoaded() ? controller->view()->window() : nullptr;
}

// The controller at the bottom of what keeps this one on show: up through the containers
// that hold it and the controllers that present it.
platform::ViewControllerRef bottomOf(platform::ViewControllerRef controller) {
  for (;;) {
    if (auto parent = controller->parentViewController()) {
      controller = parent;
    } else if (auto presenter = controller->presentingViewController()) {
      controller = presenter;
    } else {
      return controller;
    }
  }
}

// The stack is on show while it is presented over a screen its window still shows. A
// full-screen presentation takes the covered presenter's view out of the window once it
// has ended, so that view alone tells nothing; the presenter's chain down to the window's
// root does. The host took the stack away when it dismissed it, or when its window's root
// is another screen (and the presenter's view is out of the window with the old one).
bool onShow(const QVNavController& nav) {
  auto presenter = nav.presentingViewController();
  if (!presenter) return false;
  if (presenter->isViewLoaded() && presenter->view()->window()) return true;
  auto window = QVPluginSession::hostWindow();
  return window && window->rootViewController() == bottomOf(presenter);
}

// A session still on show, or leaving: a second one would take over its session model
// and key under the payer's feet, and the exit under way would report to the second
// host. One the host took away ends now, and the open goes on.
bool sessionLive() {
  switch (QVPluginSession::phase()) {
    case QVPluginSession::Phase::None: return false;
    case QVPluginSession::Phase::Leaving: return true;
    case QVPluginSession::Phase::OnShow: break;
  }
  auto data = QVDataContainer::existing();
  auto nav = data ? data->navigationController.lock() : nullptr;
  if (nav && onShow(*nav)) return true;
  if (nav) {
    nav->endSessionClosedByHost();
  } else {
    QVPluginSession::restoreHostSettings();
    platform::RunLoop::main().post(QVPluginSession::tearDown("cancel"));
  }
  return false;
}

// What no live session holds: a model or a codec some late work of an ended session
// made, or what a refused open recorded.
void releaseLeftovers() {
  QVDataContainer::destory();
  QVMPService::releaseCommon();
}

// Every refusal leaves no session behind: the next open starts with a new model, a new
// codec and a new session key.
bool refused() {
  releaseLeftovers();
  return false;
}

}  // namespace

bool QVPayPlugin::open(const Text& tn, const Text& mode, const ViewControllerRef& viewController, const Delegate& delegate,
                       const Text& server, const std::optional<platform::Json>& options, const Text& latitude,
                       const Text& longitude) {
  platform::CallFrame frame("+[QVPayPlugin open:m:v:d:s:a:la:lo:]");
  if (sessionLive()) return false;
  if (!qvgate::gatePasses(tn)) return refused();
  releaseLeftovers();
  auto data = QVDataContainer::instance();
  data->callStack = callStack5();
  data->latitude = latitude;
  data->longitude = longitude;
  const bool animated = platform::UserDefaults::standard().string("QVPayPluginClient") != std::optional<std::string>("YES");
  if (delegate.expired() || !viewController || !tn || tn->empty()) return refused();

  data->mServer = server;
  data->mTN = tn;
  data->mDelegate = delegate;
  data->mMode = mode;
  data->mAppId = options ? platform::stringMember(*options, "appId") : std::nullopt;
  data->validUrlIndex = validUrlIndex(options);
  if (data->validUrlIndex) {
    QVMPService::nowTestMode(mode.value_or(""), true);
  } else {
    QVMPService::nowTestMode(mode.value_or(""));
  }
  RequestCodec::instance()->setVersion(kVersion);
  data->defaultOrientation = platform::Application::shared().statusBarOrientation();

  auto nav = QVNavController::initWithRootViewController(qvscreens::makeInitViewController());
  nav->modalTransitionStyle = platform::ModalTransitionStyle::CrossDissolve;
  // The host's colour is read before anything is shown and the window painted only once
  // the platform took the presentation: a refused one leaves the host as it was, and a
  // later session does not keep the white as the colour to put back.
  auto window = windowOf(viewController);
  const auto hostColor = window ? window->backgroundColor() : std::nullopt;
  bool presented = false;
  if (data->standardPluginLoadingIsNo()) {
    presented = QVPayPlugin::viewController(viewController, nav, animated);
  } else {
    // The screens are laid out for the whole screen and the stack allows portrait only;
    // the system's default page sheet would cut the bottom off and turn with the host.
    nav->modalPresentationStyle = platform::ModalPresentationStyle::FullScreen;
    viewController->presentViewController(nav, animated);
    presented = nav->presentingViewController() != nullptr;
  }
  if (!presented) return refused();
  QVPluginSession::began(nav.get(), window);
  data->navigationController = nav;
  data->rootViewController = viewController;
  data->windowColor = hostColor;
  if (window) window->setBackgroundColor(platform::Color::whiteColor());
  return true;
}

bool QVPayPlugin::open(const Text& tn, const Text& mode, const ViewControllerRef& viewController, const Delegate& delegate,
                       const Text& server, const std::optional<platform::Json>& options) {
  platform::CallFrame frame("+[QVPayPlugin open:m:v:d:s:a:]");
  return open(tn, mode, viewController, delegate, server, options, std::nullopt, std::nullopt);
}

bool QVPayPlugin::open(const Text& tn, const Text& mode, const ViewControllerRef& viewController, const Delegate& delegate,
                       const Text& server) {
  platform::CallFrame frame("+[QVPayPlugin open:m:v:d:s:]");
  return open(tn, mode, viewController, delegate, server, std::optional<platform::Json>());
}

bool QVPayPlugin::open(const Text& tn, const Text& mode, const ViewControllerRef& viewController, const Delegate& delegate,
                       const Text& server, const Text& latitude, const Text& longitude) {
  platform::CallFrame frame("+[QVPayPlugin open:m:v:d:s:la:lo:]");
  return open(tn, mode, viewController, delegate, server, std::nullopt, latitude, longitude);
}

std::string QVPayPlugin::callStack5() {
  platform::CallFrame frame("+[QVPayPlugin callStack5]");
  const auto symbols = platform::callStackSymbols();
  std::string out;
  for (std::size_t i = 0; i < symbols.size() && i < 5; ++i) {
    // The pieces between the characters "[" and "]": the second names the frame's
    // class and operation.
    const std::string& entry = symbols[i];
    const auto open = entry.find_first_of("[]");
    if (open == std::string::npos) continue;
    const auto close = entry.find_first_of("[]", open + 1);
    out += entry.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    out += '\n';
  }
  return out;
}

bool QVPayPlugin::viewController(const ViewControllerRef& presenting, const ViewControllerRef& presented, bool animate) {
  auto data = QVDataContainer::instance();
  const auto previousRoot = data->rootViewController;
  const auto previousStyle = data->rootViewControllerPresentationStyle;
  data->rootViewController = presenting;
  auto window = windowOf(presenting);
  auto windowRoot = window ? window->rootViewController() : nullptr;
  const auto windowRootStyle = windowRoot ? windowRoot->modalPresentationStyle : platform::ModalPresentationStyle::FullScreen;
  data->rootViewControllerPresentationStyle = windowRootStyle;
  if (platform::Device::systemVersionNumber() >= 8.0) {
    presented->modalPresentationStyle = platform::ModalPresentationStyle::OverCurrentContext;
  } else {
    if (windowRoot) windowRoot->modalPresentationStyle = platform::ModalPresentationStyle::CurrentContext;
    presented->modalPresentationStyle = platform::ModalPresentationStyle::CurrentContext;
  }
  presenting->presentViewController(presented, animate);
  if (presented->presentingViewController()) return true;
  // Refused: what was changed for this presentation goes back, so no exit restores a
  // style or a host that belonged to nothing on show.
  if (windowRoot) windowRoot->modalPresentationStyle = windowRootStyle;
  data->rootViewController = previousRoot;
  data->rootViewControllerPresentationStyle = previousStyle;
  return false;
}
