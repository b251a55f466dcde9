#include "plugin/protocol/qv_image_manager.hpp"

#include <mutex>
#include <string>
#include <vector>

#include "plugin/protocol/qv_image_data.hpp"

namespace {

std::mutex gLock;
std::shared_ptr<QVImageManager> gShared;

}  // namespace

std::shared_ptr<QVImageManager> QVImageManager::instance() {
  std::lock_guard lock(gLock);
  if (!gShared) gShared = std::make_shared<QVImageManager>();
  return gShared;
}

void QVImageManager::releaseInstance() {
  std::lock_guard lock(gLock);
  gShared.reset();
}

platform::ImageRef QVImageManager::imageNamed(int id) const {
  const auto png = qvImagePng(id);
  if (png.empty()) return nullptr;
  return platform::Image::fromPng(std::vector<std::uint8_t>(png.begin(), png.end()), 1, std::to_string(id));
}

platform::Size realSize(const platform::Image& image) {
  const auto size = image.size();
  return {size.width / 3.0, size.height / 3.0};
}
