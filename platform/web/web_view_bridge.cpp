/*
 * Connects a bridge object to either web view by making it the view's delegate and attaching its
 * page bridge. Every delegate callback is forwarded to a page delegate that the caller sets. While
 * no such delegate is live, the base class's default runs instead.
 */
#include "platform/web/web_view_bridge.hpp"

namespace platform::web {

// The view keeps its delegate and its page bridge only weakly, so the returned object must be kept
// alive for callbacks and bridge calls to keep arriving.
std::shared_ptr<WebViewBridge> WebViewBridge::bridgeForWebView(const std::shared_ptr<WebView>& webView) {
  auto bridge = std::make_shared<WebViewBridge>();
  webView->navigationDelegate = bridge;
  webView->setPageBridge(bridge->bridge_);
  return bridge;
}

std::shared_ptr<WebViewBridge> WebViewBridge::bridgeForWebView(const std::shared_ptr<LegacyWebView>& webView) {
  auto bridge = std::make_shared<WebViewBridge>();
  webView->delegate = bridge;
  webView->setPageBridge(bridge->bridge_);
  return bridge;
}

// Without a page delegate each callback keeps the platform's default, which is what
// the base class does.
#define QV_PASS_ON(delegate, Base, call)  \
  if (auto d = delegate.lock()) {         \
    d->call;                              \
  } else {                                \
    Base::call;                           \
  }

// With no live delegate the base class allows the navigation at once, so the handler is called
// exactly once on either path.
void WebViewBridge::decidePolicyForNavigationAction(WebView& v, const NavigationAction& a,
                                                    std::function<void(NavigationActionPolicy)> h) {
  QV_PASS_ON(navigationDelegate_, NavigationDelegate, decidePolicyForNavigationAction(v, a, std::move(h)))
}
void WebViewBridge::didStartProvisionalNavigation(WebView& v) {
  QV_PASS_ON(navigationDelegate_, NavigationDelegate, didStartProvisionalNavigation(v))
}
void WebViewBridge::didFinishNavigation(WebView& v) { QV_PASS_ON(navigationDelegate_, NavigationDelegate, didFinishNavigation(v)) }
void WebViewBridge::didFailNavigation(WebView& v, const net::UrlError& e) {
  QV_PASS_ON(navigationDelegate_, NavigationDelegate, didFailNavigation(v, e))
}
// Without a delegate the challenge gets the platform's default handling, so it is never left
// without an answer.
void WebViewBridge::didReceiveAuthenticationChallenge(WebView& v, std::shared_ptr<net::AuthenticationChallenge> c) {
  QV_PASS_ON(navigationDelegate_, NavigationDelegate, didReceiveAuthenticationChallenge(v, std::move(c)))
}
// The older view's callbacks have empty base defaults, so without a delegate they do nothing.
void WebViewBridge::webViewDidStartLoad(LegacyWebView& v) { QV_PASS_ON(legacyDelegate_, LegacyWebViewDelegate, webViewDidStartLoad(v)) }
void WebViewBridge::webViewDidFinishLoad(LegacyWebView& v) { QV_PASS_ON(legacyDelegate_, LegacyWebViewDelegate, webViewDidFinishLoad(v)) }
void WebViewBridge::didFailLoadWithError(LegacyWebView& v, const net::UrlError& e) {
  QV_PASS_ON(legacyDelegate_, LegacyWebViewDelegate, didFailLoadWithError(v, e))
}

#undef QV_PASS_ON

}  // namespace platform::web
