#pragma once
// The page bridge attached to a web view (either kind): the app registers its handlers
// on it and the pages shown in that view call them (page_bridge.hpp for the page side,
// the message form and the answers). The bridge becomes the view's navigation delegate
// and passes every navigation callback on to the delegate set with
// setWebViewDelegate, so the app's page still sees its navigations.
//
// The app owns the bridge; the view holds it weakly. Main thread only.
#include <memory>
#include <string>

#include "platform/web/page_bridge.hpp"
#include "platform/web/web_view.hpp"

namespace platform::web {

class WebViewBridge : public NavigationDelegate, public LegacyWebViewDelegate {
 public:
  static std::shared_ptr<WebViewBridge> bridgeForWebView(const std::shared_ptr<WebView>& webView);
  static std::shared_ptr<WebViewBridge> bridgeForWebView(const std::shared_ptr<LegacyWebView>& webView);

  void setWebViewDelegate(std::weak_ptr<NavigationDelegate> delegate) { navigationDelegate_ = std::move(delegate); }
  void setWebViewDelegate(std::weak_ptr<LegacyWebViewDelegate> delegate) { legacyDelegate_ = std::move(delegate); }

  void registerHandler(std::string name, BridgeHandler handler) { bridge_->registerHandler(std::move(name), std::move(handler)); }
  void setDefaultHandler(BridgeHandler handler) { bridge_->setDefaultHandler(std::move(handler)); }
  // The bridge the view's pages talk to (for test drivers of the page side).
  std::weak_ptr<PageBridge> pageBridge() const { return bridge_; }

  // NavigationDelegate
  void decidePolicyForNavigationAction(WebView&, const NavigationAction&,
                                       std::function<void(NavigationActionPolicy)> decisionHandler) override;
  void didStartProvisionalNavigation(WebView&) override;
  void didFinishNavigation(WebView&) override;
  void didFailNavigation(WebView&, const net::UrlError&) override;
  void didReceiveAuthenticationChallenge(WebView&, std::shared_ptr<net::AuthenticationChallenge> challenge) override;

  // LegacyWebViewDelegate
  void webViewDidStartLoad(LegacyWebView&) override;
  void webViewDidFinishLoad(LegacyWebView&) override;
  void didFailLoadWithError(LegacyWebView&, const net::UrlError&) override;

 private:
  std::shared_ptr<PageBridge> bridge_ = std::make_shared<PageBridge>();
  std::weak_ptr<NavigationDelegate> navigationDelegate_;
  std::weak_ptr<LegacyWebViewDelegate> legacyDelegate_;
};

}  // namespace platform::web
