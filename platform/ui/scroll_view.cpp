#include "platform/ui/scroll_view.hpp"

#include <algorithm>

#include "platform/foundation/run_loop.hpp"

namespace platform {

void ScrollView::setContentOffset(Point offset, bool animated) {
  auto keep = shared_from_this();
  Rect b = bounds();
  if (b.origin != offset) {
    setBounds({offset, b.size});
    if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
  }
  if (!animated) return;
  RunLoop::main().scheduleWeak<View>(0.3, false, keep, [](View& v) {
    auto& self = static_cast<ScrollView&>(v);
    if (auto d = self.scrollDelegate()) d->scrollViewDidEndScrollingAnimation(self);
  });
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
  Rect b = bounds();
  // Each axis: the least move that shows the rectangle (its start when it is larger).
  auto axis = [](double offset, double extent, double lo, double hi, double minOff, double maxOff) {
    if (hi > offset + extent) offset = hi - extent;
    if (lo < offset) offset = lo;
    return std::clamp(offset, minOff, std::max(minOff, maxOff));
  };
  Point to{axis(b.x(), b.width(), rect.minX(), rect.maxX(), -contentInset.left, contentSize_.width + contentInset.right - b.width()),
           axis(b.y(), b.height(), rect.minY(), rect.maxY(), -contentInset.top, contentSize_.height + contentInset.bottom - b.height())};
  setContentOffset(to, animated);
}

}  // namespace platform
