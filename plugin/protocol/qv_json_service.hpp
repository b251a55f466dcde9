#pragma once
// The plugin's one entry to the JSON reader; every deciphered reply is parsed here.
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/foundation/json.hpp"

class QVJsonService {
 public:
  static std::shared_ptr<QVJsonService> instance();
  static void releaseInstance();

  // The parsed value of any JSON type, or nullopt (and one log line) when the text is
  // not JSON.
  std::optional<platform::Json> parseJsonString(std::string_view text) const;

  // Zeroes the storage of every text in the value, member names included (the value
  // stays a tree of the same shape, its texts now zero bytes). Replies echo card data,
  // such as the card number a PIN block is bound to.
  static void wipeTexts(platform::Json& value) noexcept;
};

// A deciphered reply that wipes its texts when it goes.
class QVWipedReply {
 public:
  explicit QVWipedReply(platform::Json value) : value_(std::move(value)) {}
  ~QVWipedReply() { QVJsonService::wipeTexts(value_); }
  QVWipedReply(const QVWipedReply&) = delete;
  QVWipedReply& operator=(const QVWipedReply&) = delete;
  const platform::Json& value() const { return value_; }

 private:
  platform::Json value_;
};
