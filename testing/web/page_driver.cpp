/*
 * Plays a web page against a page bridge from C++. Each handler call builds the bridge message
 * with the handler's name and a callbackId, and sends it with the current origin. It also passes a
 * reply callback that appends to that call's own shared record. Replies hold the current page
 * token weakly, so navigate(), which swaps in a new token, silences answers to earlier calls.
 * WebViewDriver raises navigations, trust challenges and script panels on a real view, and stores
 * each completion's answer in records that the completions share.
 */
#include "testing/web/page_driver.hpp"

#include "platform/web/web_page.hpp"

namespace qvtest {

using platform::Json;
using platform::web::PageMessage;

// The played page; replies hold it weakly, so they fall silent once it is replaced.
struct PageDriver::Page {};

PageDriver::PageDriver(std::weak_ptr<platform::web::PageBridge> bridge, std::string origin)
    : bridge_(std::move(bridge)), origin_(std::move(origin)), page_(std::make_shared<Page>()) {}

// The record is added even when the bridge is gone, so call numbers stay aligned with calls_.
// callbackId is the size after the push, so the first call sends id 1 and returns index 0.
std::size_t PageDriver::callHandler(const std::string& name, std::optional<Json> data) {
  auto record = std::make_shared<std::vector<Json>>();
  calls_.push_back(record);
  Json message = {{"handlerName", name}, {"callbackId", static_cast<std::int64_t>(calls_.size())}};
  if (data) message["data"] = std::move(*data);
  auto bridge = bridge_.lock();
  // With the bridge expired nothing is sent, and the call's answers stay empty.
  if (bridge) {
    bridge->receive(PageMessage{platform::toJsonText(message), origin_,
                                [page = std::weak_ptr(page_), record](std::int64_t, const Json& answer) {
                                  // The lock fails once navigate() has replaced the token and
                                  // nothing else owns the old one, so the answer is dropped.
                                  if (page.lock()) record->push_back(answer);
                                },
                                page_});
  }
  return calls_.size() - 1;
}

// at() throws std::out_of_range for a number callHandler never returned.
const std::vector<Json>& PageDriver::answers(std::size_t call) const { return *calls_.at(call); }

// Sums every recorded answer of every call, repeats included.
std::size_t PageDriver::answerCount() const {
  std::size_t count = 0;
  for (const auto& call : calls_) count += call->size();
  return count;
}

void PageDriver::navigate(std::string origin) {
  origin_ = std::move(origin);
  page_ = std::make_shared<Page>();
}

void WebViewDriver::navigate(const std::string& address) { view_.page().scriptNavigate(address); }

std::shared_ptr<platform::net::AuthenticationChallenge> WebViewDriver::challenge(const std::string& host,
                                                                                 platform::net::TrustResult result) {
  // Port 443 is fixed, so only the host varies between challenges.
  auto challenge = std::make_shared<platform::net::AuthenticationChallenge>(platform::net::AuthenticationMethod::ServerTrust,
                                                                            host, 443, result, nullptr);
  view_.page().receiveChallenge(challenge);
  return challenge;
}

// The records are shared with the completions, which may outlive the driver.
void WebViewDriver::alert(const std::string& message) {
  // The lambda captures a copy of the shared pointer, so a completion arriving after the driver is
  // gone still has its counter.
  view_.page().scriptAlert(message, [record = alerts_] { ++*record; });
}

void WebViewDriver::confirm(const std::string& message) {
  view_.page().scriptConfirm(message, [record = confirms_](bool answer) { record->push_back(answer); });
}

void WebViewDriver::prompt(const std::string& prompt, const std::string& defaultText) {
  view_.page().scriptPrompt(prompt, defaultText, [record = prompts_](std::optional<std::string> answer) {
    record->push_back(std::move(answer));
  });
}

}  // namespace qvtest
