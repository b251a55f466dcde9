/*
 * Moves a scroll view's content offset, which is its bounds origin, and reports each change to the
 * delegate. scrollRectToVisible, pan and scrollToRow-style callers work out a target within the
 * content and its insets and pass it to setContentOffset, the one place that changes the bounds,
 * marks layout and tells the delegate; panAt walks from the touched view up to the root to find
 * who takes a drag.
 */
#include "platform/ui/scroll_view.hpp"

#include <algorithm>

#include "platform/foundation/run_loop.hpp"

namespace platform {

void ScrollView::setContentOffset(Point offset, bool animated) {
  // Held so the view outlives a delegate callback that drops its last other reference.
  auto keep = shared_from_this();
  Rect b = bounds();
  if (b.origin != offset) {
    setBounds({offset, b.size});
    setNeedsLayout();  // scrolling lays the view out again, as on the phone
    if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
  }
  // The end of the animation is reported even when the offset did not change.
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
    // std::max keeps the upper limit no lower than the lower one when the content is shorter than
    // the view. E.g. offset 0, extent 100, rect 150 to 180, content 500: the end shows at 80,
    // within 0 to 400.
    return std::clamp(offset, minOff, std::max(minOff, maxOff));
  };
  Point to{axis(b.x(), b.width(), rect.minX(), rect.maxX(), -contentInset.left, contentSize_.width + contentInset.right - b.width()),
           axis(b.y(), b.height(), rect.minY(), rect.maxY(), -contentInset.top, contentSize_.height + contentInset.bottom - b.height())};
  setContentOffset(to, animated);
}

bool ScrollView::pan(Point translation) {
  if (!scrollEnabled) return false;
  const Rect b = bounds();
  const auto axis = [](double offset, double move, double extent, double content, double before, double after) {
    const double lo = -before;
    // The offset moves against the finger: offset 50 dragged down by 20 becomes 30.
    return std::clamp(offset - move, lo, std::max(lo, content + after - extent));
  };
  const Point to{axis(b.x(), translation.x, b.width(), contentSize_.width, contentInset.left, contentInset.right),
                 axis(b.y(), translation.y, b.height(), contentSize_.height, contentInset.top, contentInset.bottom)};
  if (to == b.origin) return false;
  setContentOffset(to);
  return true;
}

bool ScrollView::panAt(const ViewRef& root, Point at, Point translation) {
  if (!root) return false;
  for (ViewRef view = root->hitTest(at); view; view = view->superview()) {
    if (auto scroll = std::dynamic_pointer_cast<ScrollView>(view); scroll && scroll->pan(translation)) return true;
    // Scroll views above the root are never asked.
    if (view == root) break;
  }
  return false;
}

}  // namespace platform
