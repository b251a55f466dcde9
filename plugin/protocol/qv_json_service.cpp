#include "plugin/protocol/qv_json_service.hpp"

#include <mutex>
#include <string>

#include "platform/foundation/log.hpp"

namespace {

std::mutex gJsonLock;
std::shared_ptr<QVJsonService> gJsonService;

// Finds where a text stops being JSON without keeping any of its content: the reader's
// own error description quotes the offending token, which may be part of a deciphered
// reply and must never reach the log.
struct ErrorPosition : nlohmann::json_sax<platform::Json> {
  std::size_t position = 0;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception&) override {
    position = at;
    return false;
  }
};

}  // namespace

std::shared_ptr<QVJsonService> QVJsonService::instance() {
  std::lock_guard lock(gJsonLock);
  if (!gJsonService) gJsonService = std::make_shared<QVJsonService>();
  return gJsonService;
}

void QVJsonService::releaseInstance() {
  std::lock_guard lock(gJsonLock);
  gJsonService.reset();
}

std::optional<platform::Json> QVJsonService::parseJsonString(std::string_view text) const {
  auto value = platform::parseJson(text);
  if (!value) {
    ErrorPosition error;
    platform::Json::sax_parse(text, &error, nlohmann::detail::input_format_t::json, true, false);
    platform::logError("QVJsonService",
                       "-JSONValue failed. Error trace is: syntax error at byte " + std::to_string(error.position));
  }
  return value;
}
