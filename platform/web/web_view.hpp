#pragma once
// The platform's two web views. Both are views (frame, tree, look) around a WebPage
// (web_page.hpp): they fetch their pages over the platform's URL connections and run
// the pages' inline scripts in the embedded script engine with the small page
// environment of script_context.hpp. There is no layout and no DOM beyond that
// environment: nothing is drawn, links are followed only when a script assigns the
// location.
//
// WebView, the newer one: a custom user agent (by default a phone browser's),
// evaluateJavaScript, a decision before every navigation, the connections'
// authentication challenges and the script panels, all through its two delegates.
// LegacyWebView, the older one: start, finish and failure reported to its delegate;
// every navigation is followed in the view; no custom user agent, no navigation
// policy, no authentication handling (the platform's trust evaluation), and script
// panels it shows itself: an alert or a confirm on an alert view titled with the page's
// host (OK; Cancel and OK), over the key window while there is one, else answered at
// once (alert done, confirm false); a prompt always answers null.
//
// Delegates are held weakly. Every delegate call and completion runs on the main
// thread, on a later turn than the call that caused it. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/url_connection.hpp"
#include "platform/ui/view.hpp"
#include "platform/web/page_bridge.hpp"
#include "platform/web/script_context.hpp"

namespace platform::web {

class WebPage;
class WebPageClient;

// The user agent of the platform's browser on this device.
std::string defaultUserAgent();

// What the two views share: the page on show and its loading.
class PageView : public View {
 public:
  using View::View;
  ~PageView() override;

  void loadRequest(net::UrlRequest request);
  void stopLoading();
  bool isLoading() const;
  // The address of the page on show ("about:blank" before the first page arrives).
  std::string url() const;

  // The page itself, for the bridge of this view and for test drivers.
  WebPage& page();
  // Held weakly: page requests go to it until the view or the bridge goes.
  void setPageBridge(std::weak_ptr<PageBridge> bridge);

 protected:
  // Receives the page's events; called once, when the page is first needed.
  virtual std::shared_ptr<WebPageClient> makeClient() = 0;

 private:
  std::shared_ptr<WebPageClient> client_;
  std::shared_ptr<WebPage> page_;
};

enum class NavigationActionPolicy { Cancel, Allow };

struct NavigationAction {
  net::UrlRequest request;
};

class WebView;

class NavigationDelegate {
 public:
  virtual ~NavigationDelegate() = default;
  // Call the handler once; the first call counts. Not implemented: allow.
  virtual void decidePolicyForNavigationAction(WebView&, const NavigationAction&,
                                               std::function<void(NavigationActionPolicy)> decisionHandler) {
    decisionHandler(NavigationActionPolicy::Allow);
  }
  virtual void didStartProvisionalNavigation(WebView&) {}
  // The page has arrived and its inline scripts have run.
  virtual void didFinishNavigation(WebView&) {}
  virtual void didFailNavigation(WebView&, const net::UrlError&) {}
  // Not implemented: the platform's default handling (the standard trust evaluation).
  virtual void didReceiveAuthenticationChallenge(WebView&, std::shared_ptr<net::AuthenticationChallenge> challenge) {
    challenge->performDefaultHandling();
  }
};

// The script panels. Each completion counts once; one dropped without a call answers
// as the panel's cancel would. Not implemented: the platform's defaults (alert
// completes at once, confirm answers false, text input answers null).
class UIDelegate {
 public:
  virtual ~UIDelegate() = default;
  virtual void runJavaScriptAlertPanel(WebView&, const std::string&, std::function<void()> completionHandler) {
    completionHandler();
  }
  virtual void runJavaScriptConfirmPanel(WebView&, const std::string&, std::function<void(bool)> completionHandler) {
    completionHandler(false);
  }
  virtual void runJavaScriptTextInputPanel(WebView&, const std::string& /*prompt*/, const std::string& /*defaultText*/,
                                           std::function<void(std::optional<std::string>)> completionHandler) {
    completionHandler(std::nullopt);
  }
};

class WebView : public PageView {
 public:
  using PageView::PageView;
  static std::shared_ptr<WebView> make(const Rect& frame = {}) { return std::make_shared<WebView>(frame); }

  std::weak_ptr<NavigationDelegate> navigationDelegate;
  std::weak_ptr<UIDelegate> uiDelegate;

  // Empty: the default user agent. Applies to the page on show and every later load.
  const std::string& customUserAgent() const { return customUserAgent_; }
  void setCustomUserAgent(std::string userAgent);

  // Evaluates `source` in the page on show; the completion (may be empty) gets the
  // value or the error, on the main thread.
  void evaluateJavaScript(std::string source, std::function<void(const ScriptResult&)> completion);

 protected:
  std::shared_ptr<WebPageClient> makeClient() override;

 private:
  std::string customUserAgent_;
};

class LegacyWebView;

class LegacyWebViewDelegate {
 public:
  virtual ~LegacyWebViewDelegate() = default;
  virtual void webViewDidStartLoad(LegacyWebView&) {}
  // request() is the one that finished.
  virtual void webViewDidFinishLoad(LegacyWebView&) {}
  virtual void didFailLoadWithError(LegacyWebView&, const net::UrlError&) {}
};

class LegacyWebView : public PageView {
 public:
  using PageView::PageView;
  static std::shared_ptr<LegacyWebView> make(const Rect& frame = {}) { return std::make_shared<LegacyWebView>(frame); }

  std::weak_ptr<LegacyWebViewDelegate> delegate;

  // The request of the current load, or of the page on show once it has finished.
  const std::optional<net::UrlRequest>& request() const { return request_; }

 protected:
  std::shared_ptr<WebPageClient> makeClient() override;

 private:
  friend struct LegacyClient;
  std::optional<net::UrlRequest> request_;
};

}  // namespace platform::web
