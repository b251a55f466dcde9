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
// How far an atomic write has gone when it returns. Synced: the content reached the
// storage device before the rename. Replaced: the rename alone, as the phone's own
// atomic writes and its defaults do: the content sits in the system's file cache, so
// every later reader, a normal exit, going to the background and a crash of the app keep
// it; only a power loss before the system writes it back can lose it (the file then
// holds the old content or the new one, never a part, on journalling file systems).
enum class WriteDurability { Synced, Replaced };
// Writes to a temporary file next to `path`, then renames it over `path`. The folder
// must exist. False (and `path` untouched) on any failure.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                         WriteDurability durability = WriteDurability::Synced);
bool writeFileAtomically(const std::filesystem::path& path, const Bytes& content,
                         WriteDurability durability = WriteDurability::Synced);
std::optional<std::string> readTextFile(const std::filesystem::path& path);
std::optional<Bytes> readBytesFile(const std::filesystem::path& path);

}  // namespace platform
