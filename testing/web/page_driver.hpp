#pragma once
// Test side of the page bridge: plays the page from C++. Each call goes through the
// bridge exactly as a page's QVBridge.callHandler would (the same message form and
// checks) and every answer is recorded, repeated ones included. navigate() moves the
// played page to another address: later requests carry it, and answers to the earlier
// page's requests are dropped, as they are for a page that has gone.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/json.hpp"
#include "platform/web/page_bridge.hpp"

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

}  // namespace qvtest
