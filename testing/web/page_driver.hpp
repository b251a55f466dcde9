#pragma once
// Test side of the page bridge: plays the page from C++. Each call goes through the
// bridge exactly as a page's QVBridge.callHandler would (the same message form and
// checks) and every answer is recorded, repeated ones included. navigate() moves the
// played page to another address: later requests carry it, and answers to the earlier
// page's requests are dropped and those requests' document has expired, as for a page
// that has gone.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/json.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/web/page_bridge.hpp"
#include "platform/web/web_view.hpp"

namespace qvtest {

class PageDriver {
 public:
  PageDriver(std::weak_ptr<platform::web::PageBridge> bridge, std::string origin);

  // Returns the call's number, for answers().
  std::size_t callHandler(const std::string& name, std::optional<platform::Json> data = std::nullopt);
  // The answers the call has received so far, in order (JSON null: an answer with no
  // data). Empty while it has none, for example for an unknown handler.
  const std::vector<platform::Json>& answers(std::size_t call) const;
  std::size_t answerCount() const;

  void navigate(std::string origin);
  const std::string& origin() const { return origin_; }

 private:
  struct Page;
  std::weak_ptr<platform::web::PageBridge> bridge_;
  std::string origin_;
  std::shared_ptr<Page> page_;
  std::vector<std::shared_ptr<std::vector<platform::Json>>> calls_;
};

// Test side of a real web view: raises what its page or the page's connections would,
// so the view's delegates answer as they do for a served page. Panel answers are
// recorded on every call, so a completion called twice shows.
class WebViewDriver {
 public:
  explicit WebViewDriver(platform::web::PageView& view) : view_(view) {}

  // As if the page assigned its location: goes through the navigation decision.
  void navigate(const std::string& address);
  // A server-trust challenge for `host` with the given evaluation; read its
  // disposition() for the answer.
  std::shared_ptr<platform::net::AuthenticationChallenge> challenge(const std::string& host, platform::net::TrustResult result);

  void alert(const std::string& message);
  void confirm(const std::string& message);
  void prompt(const std::string& prompt, const std::string& defaultText);
  int alertsCompleted() const { return *alerts_; }
  const std::vector<bool>& confirmAnswers() const { return *confirms_; }
  const std::vector<std::optional<std::string>>& promptAnswers() const { return *prompts_; }

 private:
  platform::web::PageView& view_;
  std::shared_ptr<int> alerts_ = std::make_shared<int>(0);
  std::shared_ptr<std::vector<bool>> confirms_ = std::make_shared<std::vector<bool>>();
  std::shared_ptr<std::vector<std::optional<std::string>>> prompts_ = std::make_shared<std::vector<std::optional<std::string>>>();
};

}  // namespace qvtest
