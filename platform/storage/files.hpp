#pragma once
// File helpers of the app sandbox. Writes are atomic: a reader sees the old content or
// the new one, never a part.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

bool fileExists(const std::filesystem::path& path);
// Creates the folder and every missing folder above it; true when it exists afterwards.
bool createDirectories(const std::filesystem::path& path);
// Writes to a temporary file next to `path`, then renames it over `path`. The folder
// must exist. False (and `path` untouched) on any failure.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view content);
bool writeFileAtomically(const std::filesystem::path& path, const Bytes& content);
std::optional<std::string> readTextFile(const std::filesystem::path& path);
std::optional<Bytes> readBytesFile(const std::filesystem::path& path);

}  // namespace platform
