#pragma once
// The in-app page that shows the web cashier or a download page, presented full screen
// by the dispatcher. This holds what the dispatcher sets and reads; the page's web view,
// bar and script bridge build on it.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/view_controller.hpp"

namespace paycontrol {

class QVWebPayDelegate;

// The answer callback of a page request: one argument, the answer text.
using BridgeResponseCallback = std::function<void(const std::string& answer)>;

class QVWebController : public platform::ViewController {
 public:
  static std::shared_ptr<QVWebController> make() { return std::make_shared<QVWebController>(); }

  bool subPage = false;
  bool isWCDPage = false;
  bool isDownloadPage = false;
  std::weak_ptr<QVWebPayDelegate> delegate;
  std::string startPage;
  std::string displayTitle;
  // The pending answer of "openBankApp"; while set, results from the bank app are
  // relayed here.
  BridgeResponseCallback payResultCallback;

  // The page-active flag shared by the dispatcher and the page's handlers; it starts
  // absent, which reads as NO.
  static std::optional<bool> fl2;
  static bool pageActive() { return fl2.value_or(false); }

  std::string typeName() const override { return "QVWebController"; }
};

// The pages' container: a navigation controller with the page as its root.
class QVNavigationController : public platform::NavigationController {
 public:
  using platform::NavigationController::NavigationController;
  static std::shared_ptr<QVNavigationController> make(const platform::ViewControllerRef& root) {
    return std::make_shared<QVNavigationController>(root);
  }
  std::string typeName() const override { return "QVNavigationController"; }
};

}  // namespace paycontrol
