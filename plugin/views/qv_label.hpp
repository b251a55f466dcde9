#pragma once
// A label whose text sits at the top (0), middle (1, and any other value) or bottom (2)
// of its frame.
#include <cstdint>

#include "platform/ui/label.hpp"

class QVLabel : public platform::Label {
 public:
  explicit QVLabel(const platform::Rect& frame = {}) : Label(frame) {}
  static std::shared_ptr<QVLabel> make(const platform::Rect& frame = {}) { return std::make_shared<QVLabel>(frame); }

  std::int32_t verticalAlignment() const { return verticalAlignment_; }
  void setVerticalAlignment(std::int32_t alignment) { verticalAlignment_ = alignment, setNeedsLayout(); }

  platform::Rect textRectForBounds(const platform::Rect& bounds, int numberOfLines) const override;
  void drawTextInRect(const platform::Rect& rect) override;

 private:
  std::int32_t verticalAlignment_ = 1;
};
