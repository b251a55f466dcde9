#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Base64 with the standard alphabet, "=" padding and no line breaks.
std::string base64Encode(std::span<const std::uint8_t> bytes);
std::string base64Encode(std::string_view bytes);
enum class Base64Decoding {
  Strict,                  // only alphabet and final padding, length a multiple of 4
  IgnoreUnknownCharacters  // other characters are skipped first
};
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text,
                                                      Base64Decoding mode = Base64Decoding::Strict);

}  // namespace platform
