#pragma once
// Target-action with weak targets (how the phone platform's controls, recognisers and
// bar items call their targets): an action runs only while its target lives; entries
// whose target is gone are dropped. The target is held strongly across its call.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

template <class... Args>
class TargetActions {
 public:
  template <class T>
  void add(const std::shared_ptr<T>& target, std::function<void(T&, Args...)> action) {
    std::weak_ptr<T> weak = target;
    entries_.push_back({weak, [weak, action = std::move(action)](Args... args) {
                          if (auto t = weak.lock()) action(*t, args...);
                        }});
  }
  template <class T>
  void add(const std::shared_ptr<T>& target, void (T::*method)(Args...)) {
    add<T>(target, std::function<void(T&, Args...)>([method](T& t, Args... args) { (t.*method)(args...); }));
  }
  // Removes every action of the target (all targets when null).
  void remove(const std::shared_ptr<void>& target) {
    std::erase_if(entries_, [&](const Entry& e) { return !target || e.target.lock() == target; });
  }
  void send(Args... args) {
    std::erase_if(entries_, [](const Entry& e) { return e.target.expired(); });
    auto entries = entries_;  // an action may add or remove actions
    for (auto& e : entries) e.call(args...);
  }
  std::size_t size() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.target.expired(); }));
  }

 private:
  struct Entry {
    std::weak_ptr<void> target;
    std::function<void(Args...)> call;
  };
  std::vector<Entry> entries_;
};

}  // namespace platform
