#pragma once
// The page of a web view, without the view: what both web views share. It fetches an
// address over the platform's URL connections (sending the user agent), asks its
// client before every navigation (loads and location assignments alike), hands the
// connection's authentication challenges to the client, and on arrival replaces the
// page's script context with a fresh one at the response's address and runs the
// page's inline scripts (page_scripts.hpp; no DOM, no layout). The page's panels go to
// the client and its bridge messages to the attached bridge. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/url_connection.hpp"
#include "platform/web/page_bridge.hpp"
#include "platform/web/script_context.hpp"

namespace platform::web {

class WebPageClient {
 public:
  virtual ~WebPageClient() = default;
  // Call `decide` once: true loads the request, false leaves the page as it is.
  virtual void decideNavigation(const net::UrlRequest&, std::function<void(bool allow)> decide) { decide(true); }
  virtual void didStartLoad(const net::UrlRequest&) {}
  // After the page's inline scripts have run.
  virtual void didFinishLoad(const net::UrlRequest&) {}
  virtual void didFailLoad(const net::UrlRequest&, const net::UrlError&) {}
  virtual void didReceiveAuthenticationChallenge(std::shared_ptr<net::AuthenticationChallenge> challenge) {
    challenge->performDefaultHandling();
  }
  // Panels: complete each once; the defaults answer at once as a dismissed panel would.
  virtual void runAlertPanel(const std::string&, std::function<void()> done) { done(); }
  virtual void runConfirmPanel(const std::string&, std::function<void(bool)> done) { done(false); }
  virtual void runTextInputPanel(const std::string&, const std::string&, std::function<void(std::optional<std::string>)> done) {
    done(std::nullopt);
  }
};

class WebPage : public ScriptHost, public std::enable_shared_from_this<WebPage> {
 public:
  static constexpr double kScriptTimeBudget = 5.0;

  // The client is held weakly.
  static std::shared_ptr<WebPage> create(std::weak_ptr<WebPageClient> client, std::string userAgent,
                                         double scriptTimeBudget = kScriptTimeBudget);
  ~WebPage() override;

  void load(net::UrlRequest request);
  void stopLoading();
  bool isLoading() const { return connection_ != nullptr; }
  // The address of the page on show ("about:blank" before the first load).
  const std::string& address() const { return context_->location(); }

  // The script context of the page on show; replaced by every arrived page.
  const std::shared_ptr<ScriptContext>& context() const { return context_; }
  void evaluate(std::string source, std::function<void(ScriptResult)> completion);
  // Applies to the page on show and every later request.
  void setUserAgent(std::string userAgent);
  const std::string& userAgent() const { return userAgent_; }
  // Held weakly.
  void setBridge(std::weak_ptr<PageBridge> bridge) { bridge_ = std::move(bridge); }

  // A challenge of the page's connections; goes to the client (cancelled without one).
  void receiveChallenge(std::shared_ptr<net::AuthenticationChallenge> challenge);

  // ScriptHost
  void scriptAlert(const std::string& message, std::function<void()> completion) override;
  void scriptConfirm(const std::string& message, std::function<void(bool)> completion) override;
  void scriptPrompt(const std::string& prompt, const std::string& defaultText,
                    std::function<void(std::optional<std::string>)> completion) override;
  void scriptNavigate(const std::string& address) override;
  void scriptBridgeMessage(PageMessage message) override;

 private:
  struct Loader;
  WebPage(std::weak_ptr<WebPageClient> client, std::string userAgent, double budget);
  void start(net::UrlRequest request);
  void arrived(const net::UrlRequest& request, const net::Url& address, const std::string& html);
  void failed(const net::UrlRequest& request, const net::UrlError& error);
  std::shared_ptr<ScriptContext> newContext(const std::string& address);

  std::weak_ptr<WebPageClient> client_;
  std::string userAgent_;
  double budget_;
  std::weak_ptr<PageBridge> bridge_;
  std::shared_ptr<ScriptContext> context_;
  std::shared_ptr<net::UrlConnection> connection_;
  std::uint64_t generation_ = 0;
  // The page's loads are answered by its one client: they share their TLS connections.
  std::shared_ptr<const net::TrustPolicy> trustPolicy_ =
      std::make_shared<const net::TrustPolicy>(net::TrustPolicy{"web page"});
};

}  // namespace platform::web
