// The web cashier page as the demo host's build shows it: the older web view without a
// user-agent suffix, the bar set up once and always shown, the back control as the
// bar's left item, the Chinese close confirmation on an alert view, and a web view that
// fills the page however the device turns. Linked into paycontrol_demo only;
// qv_web_controller_full.cpp is the full build's part.
#include <utility>

#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_web_controller.hpp"
#include "platform/foundation/device.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/toolbar.hpp"
#include "platform/web/web_view_bridge.hpp"

namespace paycontrol {

using platform::Rect;

namespace {
constexpr const char* kRootTitle = "Ostrelle";

// A page's view: its web view (the lowest subview) fills it after every change of size.
class PageRootView : public platform::View {
 public:
  using View::View;
  void layoutSubviews() override {
    if (auto page = subviews().empty() ? nullptr : std::dynamic_pointer_cast<QVPageWebView>(subviews().front())) {
      page->setFrame(bounds());
    }
  }
};
}  // namespace

void QVWebController::hearBridgeNavigation() {
  bridge->setWebViewDelegate(std::weak_ptr<platform::web::LegacyWebViewDelegate>(self()));
}

void QVWebController::leftStack() {}

void QVWebController::closeDialogs(const std::vector<platform::ViewControllerRef>&,
                                   const std::shared_ptr<QVWebController>& root) {
  // The close confirmation is a view over the window: it goes with its page.
  if (root) {
    if (auto alert = std::exchange(root->closeConfirmation_, nullptr)) {
      alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    }
  }
}

void QVWebController::loadView() {
  setView(std::make_shared<PageRootView>(Rect({0, 0}, platform::Device::screenBounds())));
}

void QVWebController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  setupNavigationBar();
}

void QVWebController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  takeStatusBar();
  if (webView) return;
  auto page = view();
  webView = QVPageWebView::make(page->bounds());
  webView->delegate = std::weak_ptr<platform::web::LegacyWebViewDelegate>(self());
  page->insertSubview(webView, 0);
  if (!subPage) registerForWebMessage();
  loadWebPage();
}

void QVWebController::setupNavigationBar() {
  if (auto container = navigationController()) {
    container->setNavigationBarHidden(false);
    auto bar = container->navigationBar();
    bar->titleTextAttributes = {platform::Color::whiteColor(), platform::Font::systemFont(18)};
    bar->setBackgroundImage(platform::Image::ofColor(platform::Color::clear()));
    // Before its first layout the bar has no width yet; it will span the screen.
    const double width = bar->frame().width() > 0 ? bar->frame().width() : platform::Device::screenBounds().width;
    insertBarBackground(width);
  }
  setTitle(subPage ? displayTitle : kRootTitle);
  addBackBtn();
}

void QVWebController::addBackBtn() {
  backBtn = makeBackButton();
  auto container = navigationController();
  auto top = container ? container->topViewController() : nullptr;
  if (top) top->navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(backBtn));
}

void QVWebController::btnClosePressed(platform::Control&) {
  if (subPage) {
    if (auto container = navigationController()) container->popViewController(true);
    return;
  }
  // With its outcome given there is no payment left to cancel.
  if (outcomeGiven_) return onClosePage();
  closeConfirmation_ =
      platform::AlertView::make("提示", "您确定要取消支付吗？", self(), std::string("取消"), {"确定"});
  closeConfirmation_->show();
}

void QVWebController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  if (&alert != closeConfirmation_.get()) return;
  closeConfirmation_.reset();
  if (index == 1) confirmClose();
}

}  // namespace paycontrol
