#pragma once
// The plugin's built-in icons and button backgrounds by numeric id (20001-20021), so the
// plugin needs no image files in the host app. The images are drawn at three pixels
// per point; lay them out at realSize.
#include <memory>

#include "platform/ui/image.hpp"

class QVImageManager {
 public:
  static std::shared_ptr<QVImageManager> instance();
  static void releaseInstance();

  // A new image (scale 1) on every call, or none for an id outside the table.
  platform::ImageRef imageNamed(int id) const;
};

// The layout size of a built-in image: its size divided by 3.
platform::Size realSize(const platform::Image& image);
