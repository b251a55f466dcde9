#include "platform/web/web_view.hpp"

#include <algorithm>
#include <utility>

#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/net/url.hpp"
#include "platform/ui/alert.hpp"
#include "platform/web/web_page.hpp"

namespace platform::web {

std::string defaultUserAgent() {
  const auto& device = Device::profile();
  std::string version = device.systemVersion;
  std::replace(version.begin(), version.end(), '.', '_');
  std::string kind = device.idiom == Idiom::Pad ? "Tablet; CPU OS " : "Phone; CPU Phone OS ";
  return "Mozilla/5.0 (" + kind + version + ") AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148";
}

PageView::~PageView() {
  if (page_) page_->stopLoading();
}

WebPage& PageView::page() {
  if (!page_) {
    client_ = makeClient();
    page_ = WebPage::create(client_, defaultUserAgent());
  }
  return *page_;
}

void PageView::loadRequest(net::UrlRequest request) { page().load(std::move(request)); }

void PageView::stopLoading() {
  if (page_) page_->stopLoading();
}

bool PageView::isLoading() const { return page_ && page_->isLoading(); }

std::string PageView::url() const { return page_ ? page_->address() : "about:blank"; }

void PageView::setPageBridge(std::weak_ptr<PageBridge> bridge) { page().setBridge(std::move(bridge)); }

namespace {

// Passes one page's events to a view's delegate. The view and the delegate are held
// strongly across each call, so neither goes while its own callback runs.
template <class ViewType>
struct ViewClient : WebPageClient {
  std::weak_ptr<ViewType> view;
  explicit ViewClient(std::weak_ptr<ViewType> v) : view(std::move(v)) {}

  template <class Delegate, class Call>
  bool toDelegate(const std::weak_ptr<Delegate> ViewType::*delegate, Call&& call) const {
    auto strongView = view.lock();
    auto strongDelegate = strongView ? ((*strongView).*delegate).lock() : nullptr;
    if (!strongDelegate) return false;
    call(*strongView, *strongDelegate);
    return true;
  }
};

template <class ViewType>
std::weak_ptr<ViewType> weakSelf(ViewType& view) {
  return std::static_pointer_cast<ViewType>(view.shared_from_this());
}

struct WebViewClient : ViewClient<WebView> {
  using ViewClient::ViewClient;
  using Nav = NavigationDelegate;

  void decideNavigation(const net::UrlRequest& request, std::function<void(bool)> decide) override {
    auto answer = [decide](NavigationActionPolicy policy) { decide(policy == NavigationActionPolicy::Allow); };
    if (!toDelegate(&WebView::navigationDelegate,
                    [&](WebView& v, Nav& d) { d.decidePolicyForNavigationAction(v, NavigationAction{request}, answer); })) {
      decide(true);
    }
  }
  void didStartLoad(const net::UrlRequest&) override {
    toDelegate(&WebView::navigationDelegate, [](WebView& v, Nav& d) { d.didStartProvisionalNavigation(v); });
  }
  void didFinishLoad(const net::UrlRequest&) override {
    toDelegate(&WebView::navigationDelegate, [](WebView& v, Nav& d) { d.didFinishNavigation(v); });
  }
  void didFailLoad(const net::UrlRequest&, const net::UrlError& error) override {
    toDelegate(&WebView::navigationDelegate, [&](WebView& v, Nav& d) { d.didFailNavigation(v, error); });
  }
  void didReceiveAuthenticationChallenge(std::shared_ptr<net::AuthenticationChallenge> challenge) override {
    if (!toDelegate(&WebView::navigationDelegate,
                    [&](WebView& v, Nav& d) { d.didReceiveAuthenticationChallenge(v, challenge); })) {
      challenge->performDefaultHandling();
    }
  }
  void runAlertPanel(const std::string& message, std::function<void()> done) override {
    if (!toDelegate(&WebView::uiDelegate, [&](WebView& v, UIDelegate& d) { d.runJavaScriptAlertPanel(v, message, done); })) done();
  }
  void runConfirmPanel(const std::string& message, std::function<void(bool)> done) override {
    if (!toDelegate(&WebView::uiDelegate, [&](WebView& v, UIDelegate& d) { d.runJavaScriptConfirmPanel(v, message, done); })) {
      done(false);
    }
  }
  void runTextInputPanel(const std::string& prompt, const std::string& defaultText,
                         std::function<void(std::optional<std::string>)> done) override {
    if (!toDelegate(&WebView::uiDelegate,
                    [&](WebView& v, UIDelegate& d) { d.runJavaScriptTextInputPanel(v, prompt, defaultText, done); })) {
      done(std::nullopt);
    }
  }
};

}  // namespace

std::shared_ptr<WebPageClient> WebView::makeClient() { return std::make_shared<WebViewClient>(weakSelf(*this)); }

void WebView::setCustomUserAgent(std::string userAgent) {
  customUserAgent_ = std::move(userAgent);
  page().setUserAgent(customUserAgent_.empty() ? defaultUserAgent() : customUserAgent_);
}

void WebView::evaluateJavaScript(std::string source, std::function<void(const ScriptResult&)> completion) {
  page().evaluate(std::move(source), [completion = std::move(completion)](ScriptResult result) {
    if (completion) completion(result);
  });
}

// A script panel of the older view, on an alert view: the button tapped answers it once.
// It lives with the page; a page that goes first drops its answer, which the script's
// side takes as the panel's cancel.
struct ScriptPanel : AlertViewDelegate {
  std::function<void(int index)> answer;
  void clickedButtonAtIndex(AlertView&, int index) override {
    if (auto done = std::exchange(answer, {})) done(index);
  }
};

// The older view keeps the platform's defaults for navigation and challenges. Its
// script alerts and confirms show as the phone's older web view shows them, on an
// alert view of its own titled with the page's host, also while a pushed page covers
// the view; with no key window (nobody to ask) they are answered at once as the
// platform's defaults do, and a prompt always so.
struct LegacyClient : ViewClient<LegacyWebView> {
  using ViewClient::ViewClient;
  using Del = LegacyWebViewDelegate;

  // Shows the panel and answers `done` with the index of the button tapped; false when
  // there is no key window to show it over.
  bool ask(const std::string& message, std::optional<std::string> cancel, const std::string& ok, std::function<void(int)> done) {
    auto v = view.lock();
    if (!v || !Application::shared().keyWindow()) return false;
    std::erase_if(panels, [](const auto& p) { return !p->answer; });
    auto panel = panels.emplace_back(std::make_shared<ScriptPanel>());
    panel->answer = std::move(done);
    const std::string host = net::Url::parse(v->url()).host();
    auto alert = AlertView::make(host, message, panel, std::move(cancel), {ok});
    alert->show();
    return true;
  }
  std::vector<std::shared_ptr<ScriptPanel>> panels;
  static bool chinese() {
    const auto& languages = Device::profile().preferredLanguages;
    return !languages.empty() && languages.front().starts_with("zh");
  }
  void runAlertPanel(const std::string& message, std::function<void()> done) override {
    if (!ask(message, std::nullopt, chinese() ? "好" : "OK", [done](int) { done(); })) done();
  }
  void runConfirmPanel(const std::string& message, std::function<void(bool)> done) override {
    // The cancel button is number 0, OK number 1.
    if (!ask(message, chinese() ? "取消" : "Cancel", chinese() ? "好" : "OK", [done](int index) { done(index == 1); })) done(false);
  }

  void didStartLoad(const net::UrlRequest& request) override {
    if (auto v = view.lock()) v->request_ = request;
    toDelegate(&LegacyWebView::delegate, [](LegacyWebView& v, Del& d) { d.webViewDidStartLoad(v); });
  }
  void didFinishLoad(const net::UrlRequest& request) override {
    if (auto v = view.lock()) v->request_ = request;
    toDelegate(&LegacyWebView::delegate, [](LegacyWebView& v, Del& d) { d.webViewDidFinishLoad(v); });
  }
  void didFailLoad(const net::UrlRequest&, const net::UrlError& error) override {
    toDelegate(&LegacyWebView::delegate, [&](LegacyWebView& v, Del& d) { d.didFailLoadWithError(v, error); });
  }
};

std::shared_ptr<WebPageClient> LegacyWebView::makeClient() { return std::make_shared<LegacyClient>(weakSelf(*this)); }

}  // namespace platform::web
