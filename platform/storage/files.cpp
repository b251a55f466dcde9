/*
 * Wraps filesystem and POSIX calls so that every failure comes back as false or nullopt rather
 * than an exception. The atomic write puts the content in a hidden temporary file in the same
 * folder, then renames it over the target. The byte overloads reinterpret their input and call the
 * text versions.
 */
#include "platform/storage/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace platform {

namespace fs = std::filesystem;

bool fileExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool createDirectories(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // create_directories reports false when the folder already existed, so success is judged by
  // whether a directory is there afterwards.
  return fs::is_directory(path, ec);
}

bool writeFileAtomically(const fs::path& path, std::string_view content, WriteDurability durability) {
  std::string name = ".";
  name += path.filename().string();
  name += ".XXXXXX";
  std::string temp = (path.parent_path() / name).string();
  // mkstemp fills in the six X characters of the buffer in place, and the file is created with
  // 0600 permissions, which the fchmod below widens.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < content.size();) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so the loop cannot spin forever.
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fchmod(fd, 0644) == 0 && (durability == WriteDurability::Replaced || ::fsync(fd) == 0);
  // Close runs even after a failure, so the descriptor never leaks.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  // After a successful rename the temporary name is gone, so cleanup is only needed on failure.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool writeFileAtomically(const fs::path& path, const Bytes& content, WriteDurability durability) {
  return writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()), durability);
}

std::optional<std::string> readTextFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file is normal here, so only badbit marks a read error.
  if (in.bad()) return std::nullopt;
  return content;
}

std::optional<Bytes> readBytesFile(const fs::path& path) {
  auto text = readTextFile(path);
  if (!text) return std::nullopt;
  return Bytes(text->begin(), text->end());
}

}  // namespace platform
