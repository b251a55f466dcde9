/*
 * Loads one page's HTML over a URL connection, runs its inline scripts in a fresh script context,
 * and acts as that context's ScriptHost. Panels and navigation go to a weakly held client, bridge
 * messages to a weakly held bridge. A generation counter ties each Loader to one load: start and
 * stopLoading bump it, so callbacks from a superseded or cancelled connection find current() empty
 * and are ignored. A navigation, whether from load() or from a page script, first goes to the
 * client's decideNavigation, and only an allowed one reaches start.
 */
#include "platform/web/web_page.hpp"

#include "platform/foundation/log.hpp"
#include "platform/web/page_scripts.hpp"

namespace platform::web {

// Collects one page's bytes; reports only while its load is the page's current one.
struct WebPage::Loader : net::UrlConnectionDelegate {
  std::weak_ptr<WebPage> page;
  std::uint64_t generation = 0;
  net::UrlRequest request;
  net::Url address;
  std::string body;

  // A load counts only while the page lives and no start or stopLoading has bumped its generation
  // since this loader was made.
  std::shared_ptr<WebPage> current() const {
    auto p = page.lock();
    return p && p->generation_ == generation ? p : nullptr;
  }
  void didReceiveResponse(net::UrlConnection&, const net::UrlResponse& response) override { address = response.url; }
  void didReceiveData(net::UrlConnection&, const net::Bytes& data) override { body.append(data.begin(), data.end()); }
  void didFinishLoading(net::UrlConnection&) override {
    // The response's address is used when valid, so the page's location is where the response came
    // from; otherwise the requested address is used.
    if (auto p = current()) p->arrived(request, address.isValid() ? address : request.url, body);
  }
  void didFailWithError(net::UrlConnection&, const net::UrlError& error) override {
    if (auto p = current()) p->failed(request, error);
  }
  void willSendRequestForAuthenticationChallenge(net::UrlConnection&, std::shared_ptr<net::AuthenticationChallenge> challenge) override {
    if (auto p = current()) {
      p->receiveChallenge(std::move(challenge));
    } else {
      // A challenge that no page will answer is cancelled rather than left pending.
      challenge->cancel();
    }
  }
  std::shared_ptr<const net::TrustPolicy> trustPolicy() const override {
    auto p = page.lock();
    // Unlike the other callbacks this one has no generation check: any living page's policy is
    // used.
    return p ? p->trustPolicy_ : nullptr;
  }
};

std::shared_ptr<WebPage> WebPage::create(std::weak_ptr<WebPageClient> client, std::string userAgent, double scriptTimeBudget) {
  // The context is made only after the shared_ptr exists, because newContext needs weak_from_this,
  // which is empty inside the constructor.
  std::shared_ptr<WebPage> page(new WebPage(std::move(client), std::move(userAgent), scriptTimeBudget));
  page->context_ = page->newContext("about:blank");
  return page;
}

WebPage::WebPage(std::weak_ptr<WebPageClient> client, std::string userAgent, double budget)
    : client_(std::move(client)), userAgent_(std::move(userAgent)), budget_(budget) {}

WebPage::~WebPage() { stopLoading(); }

std::shared_ptr<ScriptContext> WebPage::newContext(const std::string& address) {
  return ScriptContext::create(weak_from_this(), {.userAgent = userAgent_, .location = address, .timeBudgetSeconds = budget_});
}

void WebPage::load(net::UrlRequest request) {
  auto client = client_.lock();
  // Without a client there is nobody to ask, so the load starts at once.
  if (!client) return start(std::move(request));
  // Every copy of the callback shares `decided`, so a client that answers twice starts at most one
  // load; the weak page makes a late answer after the page is gone do nothing.
  auto decided = std::make_shared<bool>(false);
  auto copy = request;
  client->decideNavigation(copy, [weak = weak_from_this(), decided, request = std::move(request)](bool allow) mutable {
    if (*decided) return;  // only the first decision counts
    *decided = true;
    auto page = weak.lock();
    if (page && allow) page->start(std::move(request));
  });
}

void WebPage::start(net::UrlRequest request) {
  stopLoading();
  // stopLoading has already bumped the generation; this second bump gives the new loader a value
  // of its own.
  ++generation_;
  // A User-Agent header set by the caller is kept; otherwise the page's current one is added.
  if (!request.headers.contains("User-Agent")) request.headers["User-Agent"] = userAgent_;
  auto loader = std::make_shared<Loader>();
  loader->page = weak_from_this();
  loader->generation = generation_;
  loader->request = request;
  connection_ = net::UrlConnection::create(request, loader);
  if (auto client = client_.lock()) client->didStartLoad(request);
  // didStartLoad is reported even when no connection could be created.
  if (connection_) connection_->start();
}

void WebPage::stopLoading() {
  if (connection_) connection_->cancel();
  connection_.reset();
  ++generation_;
}

void WebPage::arrived(const net::UrlRequest& request, const net::Url& address, const std::string& html) {
  connection_.reset();
  context_ = newContext(address.absoluteString());  // the old page and its answers go
  // Inline scripts are queued on the new context in document order.
  for (auto& script : inlineScripts(html)) context_->runPageScript(std::move(script));
  // didFinishLoad waits until every inline script has run, and is skipped if another start or stop
  // has changed the generation meanwhile.
  context_->afterQueuedWork([weak = weak_from_this(), generation = generation_, request] {
    auto page = weak.lock();
    auto client = page && page->generation_ == generation ? page->client_.lock() : nullptr;
    if (client) client->didFinishLoad(request);
  });
}

void WebPage::failed(const net::UrlRequest& request, const net::UrlError& error) {
  connection_.reset();
  if (auto client = client_.lock()) client->didFailLoad(request, error);
}

void WebPage::receiveChallenge(std::shared_ptr<net::AuthenticationChallenge> challenge) {
  if (auto client = client_.lock()) {
    client->didReceiveAuthenticationChallenge(std::move(challenge));
  } else {
    challenge->cancel();
  }
}

void WebPage::evaluate(std::string source, std::function<void(ScriptResult)> completion) {
  context_->evaluate(std::move(source), std::move(completion));
}

void WebPage::setUserAgent(std::string userAgent) {
  userAgent_ = std::move(userAgent);
  context_->setUserAgent(userAgent_);
}

void WebPage::scriptAlert(const std::string& message, std::function<void()> completion) {
  // Without a client the completion is dropped, which ScriptHost's contract answers as a cancel.
  if (auto client = client_.lock()) client->runAlertPanel(message, std::move(completion));
}

void WebPage::scriptConfirm(const std::string& message, std::function<void(bool)> completion) {
  if (auto client = client_.lock()) client->runConfirmPanel(message, std::move(completion));
}

void WebPage::scriptPrompt(const std::string& prompt, const std::string& defaultText,
                           std::function<void(std::optional<std::string>)> completion) {
  if (auto client = client_.lock()) client->runTextInputPanel(prompt, defaultText, std::move(completion));
}

void WebPage::scriptNavigate(const std::string& address) {
  auto url = net::Url::parse(address);
  if (!url.isValid() && !address.empty() && address[0] == '/') {
    // A path on the page's own server.
    auto here = net::Url::parse(context_->location());
    if (here.isValid()) url = net::Url::parse(here.scheme() + "://" + here.host() + ":" + std::to_string(here.port()) + address);
  }
  if (!url.isValid()) {
    // The log line leaves out the address, which is page data.
    logError("web", "a page asked to navigate to an address that is not valid");
    return;
  }
  // Going through load lets the client decide, as for any other navigation.
  load(net::UrlRequest(url));
}

void WebPage::scriptBridgeMessage(PageMessage message) {
  // A message that arrives while no bridge is attached is dropped.
  if (auto bridge = bridge_.lock()) bridge->receive(message);
}

}  // namespace platform::web
