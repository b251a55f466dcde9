#pragma once
// Notifications by name (the phone platform's notification centre) and key-value
// observation of named keys. Both deliver synchronously, in registration order, on the
// posting thread. Observers are removed when their token is destroyed.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/json.hpp"

namespace platform {

struct Notification {
  std::string name;
  std::any object;  // the sender or the payload the poster attaches
  Json userInfo = Json::object();
};

// Keeps an observation alive; destroying it (or calling remove()) ends it.
class ObserverToken {
 public:
  virtual ~ObserverToken() = default;
  virtual void remove() = 0;
};
using Observation = std::unique_ptr<ObserverToken>;

class NotificationCenter {
 public:
  static NotificationCenter& defaultCenter();
  // An empty name observes every notification.
  [[nodiscard]] Observation addObserver(std::string name, std::function<void(const Notification&)> block);
  void post(const Notification& notification);
  void post(std::string name, std::any object = {}, Json userInfo = Json::object());
  std::size_t observerCount() const;

 private:
  struct Impl;
  NotificationCenter();
  std::shared_ptr<Impl> impl_;
};

// Mix-in for objects whose named keys can be observed. The owner calls
// didChangeValue(key, newValue) after it changes the key.
class KeyValueObservable {
 public:
  KeyValueObservable();
  virtual ~KeyValueObservable();
  [[nodiscard]] Observation observeValue(std::string key, std::function<void(const Json& newValue)> block);

 protected:
  void didChangeValue(const std::string& key, const Json& newValue);

 private:
  struct Impl;
  std::shared_ptr<Impl> kvo_;
};

}  // namespace platform
