#pragma once
// MD5 and SHA-1 of the platform's crypto library: bytes in, raw digest out.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 16> md5(std::string_view bytes);
std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 20> sha1(std::string_view bytes);

}  // namespace platform
