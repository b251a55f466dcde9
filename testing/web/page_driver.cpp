#include "testing/web/page_driver.hpp"

namespace qvtest {

using platform::Json;
using platform::web::PageMessage;

// The played page; replies hold it weakly, so they fall silent once it is replaced.
struct PageDriver::Page {};

PageDriver::PageDriver(std::weak_ptr<platform::web::PageBridge> bridge, std::string origin)
    : bridge_(std::move(bridge)), origin_(std::move(origin)), page_(std::make_shared<Page>()) {}

std::size_t PageDriver::callHandler(const std::string& name, std::optional<Json> data) {
  auto record = std::make_shared<std::vector<Json>>();
  calls_.push_back(record);
  Json message = {{"handlerName", name}, {"callbackId", static_cast<std::int64_t>(calls_.size())}};
  if (data) message["data"] = std::move(*data);
  auto bridge = bridge_.lock();
  if (bridge) {
    bridge->receive(PageMessage{platform::toJsonText(message), origin_,
                                [page = std::weak_ptr(page_), record](std::int64_t, const Json& answer) {
                                  if (page.lock()) record->push_back(answer);
                                }});
  }
  return calls_.size() - 1;
}

const std::vector<Json>& PageDriver::answers(std::size_t call) const { return *calls_.at(call); }

std::size_t PageDriver::answerCount() const {
  std::size_t count = 0;
  for (const auto& call : calls_) count += call->size();
  return count;
}

void PageDriver::navigate(std::string origin) {
  origin_ = std::move(origin);
  page_ = std::make_shared<Page>();
}

}  // namespace qvtest
