#pragma once
// The plugin's one entry to the JSON reader; every deciphered reply is parsed here.
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/json.hpp"

class QVJsonService {
 public:
  static std::shared_ptr<QVJsonService> instance();
  static void releaseInstance();

  // The parsed value of any JSON type, or nullopt (and one log line) when the text is
  // not JSON.
  std::optional<platform::Json> parseJsonString(std::string_view text) const;
};
