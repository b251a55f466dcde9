#include "plugin/protocol/qv_image_manager.hpp"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/protocol/qv_image_data.hpp"

namespace {

std::mutex gImageLock;
std::shared_ptr<QVImageManager> gImageManager;

}  // namespace

std::shared_ptr<QVImageManager> QVImageManager::instance() {
  std::lock_guard lock(gImageLock);
  if (!gImageManager) gImageManager = std::make_shared<QVImageManager>();
  return gImageManager;
}

void QVImageManager::releaseInstance() {
  std::lock_guard lock(gImageLock);
  gImageManager.reset();
}

platform::ImageRef QVImageManager::imageNamed(int id) const {
  // The table is built in: each PNG is read once for the process, not again for every
  // key of every keypad and every screen, nor after the manager is released at each
  // exit. A call still gets an image of its own, sharing the read one's data.
  static std::mutex cacheLock;
  static std::map<int, platform::ImageRef> read;
  std::lock_guard lock(cacheLock);
  auto it = read.find(id);
  if (it == read.end()) {
    const auto png = qvImagePng(id);
    if (png.empty()) return nullptr;
    auto image = platform::Image::fromPng(std::vector<std::uint8_t>(png.begin(), png.end()), 1, std::to_string(id));
    if (!image) return nullptr;
    it = read.emplace(id, std::move(image)).first;
  }
  return std::make_shared<const platform::Image>(*it->second);
}

platform::Size realSize(const platform::Image& image) {
  const auto size = image.size();
  return {size.width / 3.0, size.height / 3.0};
}
