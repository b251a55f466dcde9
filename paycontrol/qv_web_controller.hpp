#pragma once
// The in-app page that shows the web cashier ("wap", "wcd") or a download page ("link"),
// presented full screen by the dispatcher. It hosts a web view whose user agent names
// the library's version, draws its own back or close control, asks before the user
// abandons the payment, opens App Store links outside and answers the page's script
// dialogs natively. On a root page it connects the page bridge and its handlers
// (qv_web_handlers.cpp); pages opened by "openNewPage" are sub pages of the same kind,
// pushed on the same container, without a bridge.
//
// The handlers serve only pages of the start page's own origin (scheme, host and port)
// or of the deployment's server domains, and only over HTTPS (plain HTTP in the modes
// whose configuration endpoint is plain HTTP): a page that navigated away to a foreign
// site, or one reached in the clear, gets no answer and changes nothing.
//
// One payment, one outcome: a root page reports either the page's result or, once the
// payer confirms the close, the cancel, whichever comes first; after that its handlers
// answer nothing and a close only closes. Dialogs the page has up go with it. Script
// questions wait until the screen is free (behind another question, the close
// confirmation or a transition), one at a time, and are always answered: as cancelled
// when their page goes first. Main thread only.
//
// The demo host's build (qv_build.hpp) shows the page on the older web view, with a
// shown blue bar titled "Ostrelle", the back control as the bar's left item, a Chinese
// close confirmation on an alert view and ten handlers (qv_web_controller_demo.cpp).
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "paycontrol/qv_build.hpp"
#include "platform/foundation/json.hpp"
#if QV_PAYCONTROL_DEMO
#include "platform/ui/alert.hpp"
#endif
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/web/web_view.hpp"

namespace platform {
class AlertController;
class Button;
class Control;
class Timer;
}  // namespace platform
namespace platform::web {
class WebViewBridge;
}

namespace paycontrol {

class QVWebPayDelegate;
struct QVWebError;

// The answer callback of a page request: one argument, the answer text.
using BridgeResponseCallback = std::function<void(const std::string& answer)>;

#if QV_PAYCONTROL_DEMO
using QVPageWebView = platform::web::LegacyWebView;
#else
using QVPageWebView = platform::web::WebView;
#endif

class QVWebController : public platform::ViewController,
#if QV_PAYCONTROL_DEMO
                        public platform::web::LegacyWebViewDelegate,
                        public platform::AlertViewDelegate {
#else
                        public platform::web::NavigationDelegate,
                        public platform::web::UIDelegate {
#endif
 public:
  static std::shared_ptr<QVWebController> make() { return std::make_shared<QVWebController>(); }

  std::shared_ptr<platform::web::WebViewBridge> bridge;
  std::shared_ptr<QVPageWebView> webView;
  std::shared_ptr<platform::Button> backBtn;
  bool subPage = false;
  bool isWCDPage = false;
  bool isDownloadPage = false;
  std::weak_ptr<QVWebPayDelegate> delegate;
  std::string startPage;
  std::string displayTitle;
  // The pending answer of "openBankApp"; while set, and while the document that asked
  // for it is still on show, results from the bank app are relayed here.
  BridgeResponseCallback payResultCallback;

  // The page-active flag shared by the dispatcher and the page's handlers; it starts
  // absent, which reads as NO.
  static std::optional<bool> fl2;
  static bool pageActive() { return fl2.value_or(false); }

  void viewWillAppear(bool animated) override;
  // Once the container is no longer presented the page is closed, however that came
  // about: its dialogs go, its bank-app relay ends and its delegate hears of it.
  void viewDidDisappear(bool animated) override;
  platform::StatusBarStyle preferredStatusBarStyle() const override;
  void loadWebPage();
  void setupNavigationBar();
  void setCustomTitleView(const std::string& title, double gapWidth);
  static platform::Font mediumFontWithSize(double size);
  void setCustomNavigationBarBackground();
  void rotateCustomNavigationBarBackground();
  void addBackBtn();
  void btnClosePressed(platform::Control&);
  static bool isIPhoneXScreen();
  static bool isChinese();
  void registerForWebMessage();
  // The handlers (twelve, ten in the demo build), on the page's bridge (or, for
  // fuzzing, on a bridge of its own).
  void registerHandlers(platform::web::WebViewBridge& target);
  bool openNewPage(const std::string& jsonText);
  void onClosePage();
  // Reports the result to the delegate (none when the text is no JSON object, which
  // the dispatcher turns into "fail"); false with `error` set on a parse error.
  bool payResult(const std::string& jsonText, std::optional<QVWebError>* error);
  void onBackEnable(bool enable);
  // The payer confirmed the close: the cancel, unless the page's payment already has
  // its outcome; then the page closes.
  void confirmClose();
  // The plugin gives the page's payment its outcome from now on.
  void handOverToPlugin() { outcomeGiven_ = true; }
  // Keeps the answer of "openBankApp" for the bank app's result, for as long as
  // `document` (the page that asked) is on show; a later launch replaces it.
  void keepBankAppAnswer(BridgeResponseCallback callback, std::weak_ptr<const void> document);
  // A bank-app answer is kept and the document that asked for it is still there: the
  // bank app's result URLs go to it.
  bool holdsBankAppAnswer() const { return payResultCallback && !bankAppDocumentGone(); }
  // A bank-app answer is kept but the document that asked for it has gone (the page
  // navigated): nobody is left to hear the relay.
  bool bankAppDocumentGone() const { return payResultCallback && bankAppDocument_ && bankAppDocument_->expired(); }
  // The bank app's result URL went to the host as this payment's outcome, with the
  // document that would have reported it gone: the relay ends, and the page's own result
  // or close adds none.
  void bankAppResultReachedHost();
  // Whether the gated handlers serve: the page is active and its payment still open.
  bool servesPayment() const { return pageActive() && !outcomeGiven_; }
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) override;
  static double rotatedWidth();
  static double rotatedHeight();
  static double rotatedOffset();
  static double displayWidth();
  static double displayHeight();

  // Whether a bridge request comes from a page this page trusts.
  bool servesOrigin(const std::string& origin) const;

 private:
  static constexpr double kBarHeight = 44;
  // The build flavour's part of the shared steps, in qv_web_controller_full.cpp or
  // qv_web_controller_demo.cpp, whichever the build links.
  // The page hears of its web view's navigation through its bridge.
  void hearBridgeNavigation();
  // The page left its container's stack while the container stays on show.
  void leftStack();
  // The page's container was closed: the dialogs of its pages (`stack`, `root` first) go.
  void closeDialogs(const std::vector<platform::ViewControllerRef>& stack,
                    const std::shared_ptr<QVWebController>& root);
  // The blue band behind the bar, `width` wide, as the bar's lowest subview (tag 5341).
  void insertBarBackground(double width);
  // The back or close control: the image of resource 10001, `btnClosePressed` on touch up.
  std::shared_ptr<platform::Button> makeBackButton();
  std::shared_ptr<QVWebController> self() { return std::static_pointer_cast<QVWebController>(shared_from_this()); }
  // What the page is presented in: its container, else itself.
  platform::ViewControllerRef shownController();
  void pageClosed();
  // The page sets the status bar's look while it shows; the host's own look comes back
  // when the root page goes.
  void takeStatusBar();
  std::optional<platform::StatusBarStyle> hostStatusBarStyle_;
  // The page's payment has its outcome (a result or the cancel), or went to the plugin.
  bool outcomeGiven_ = false;
  // The document that asked for the kept bank-app answer; none when the answer was set
  // without one.
  std::optional<std::weak_ptr<const void>> bankAppDocument_;
#if QV_PAYCONTROL_DEMO
  // The demo build's own part (qv_web_controller_demo.cpp).
 public:
  // The page's view keeps its web view filling it, however the device turns.
  void loadView() override;
  // The bar is set up once, when the view loads.
  void viewDidLoad() override;
  // The close confirmation's buttons: 1 "确定" cancels the payment and closes.
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

 private:
  std::shared_ptr<platform::AlertView> closeConfirmation_;
#else
  // The full build's own part (qv_web_controller_full.cpp).
 public:
  std::shared_ptr<platform::web::WebView> tempWebView;
  // The suffix that names the library's version in the user agent.
  static std::string userAgentSuffix();
  // The page's user agent from the reading of "navigator.userAgent".
  static std::string userAgentFrom(const platform::web::ScriptResult& result);
  void viewDidAppear(bool animated) override;
  // NavigationDelegate
  void decidePolicyForNavigationAction(
      platform::web::WebView& view, const platform::web::NavigationAction& action,
      std::function<void(platform::web::NavigationActionPolicy)> decisionHandler) override;
  // UIDelegate
  void runJavaScriptAlertPanel(platform::web::WebView&, const std::string& message,
                               std::function<void()> completionHandler) override;
  void runJavaScriptConfirmPanel(platform::web::WebView&, const std::string& message,
                                 std::function<void(bool)> completionHandler) override;
  void runJavaScriptTextInputPanel(platform::web::WebView&, const std::string& prompt, const std::string& defaultText,
                                   std::function<void(std::optional<std::string>)> completionHandler) override;

 private:
  void userAgentArrived(const std::string& userAgent);
  // Script questions: each one's alert, and its answer as cancelled.
  struct ScriptQuestion {
    std::shared_ptr<platform::AlertController> alert;
    std::function<void()> cancel;
  };
  void ask(std::shared_ptr<platform::AlertController> alert, std::function<void()> cancel);
  void askNextQuestion();
  // A dialog went: the questions of every page of the container may be shown.
  void askOnEveryPage();
  void questionEnded();
  // The page has gone (closed, or popped off its stack): its questions are answered as
  // cancelled, now and from now on.
  void cancelQuestions();
  bool gone_ = false;
  std::deque<ScriptQuestion> questions_;
  std::optional<ScriptQuestion> asking_;
  std::weak_ptr<platform::Timer> retry_;
#endif
};

// The pages' container: a navigation controller with the page as its root.
class QVNavigationController : public platform::NavigationController {
 public:
  using platform::NavigationController::NavigationController;
  static std::shared_ptr<QVNavigationController> make(const platform::ViewControllerRef& root) {
    return std::make_shared<QVNavigationController>(root);
  }
};

}  // namespace paycontrol
