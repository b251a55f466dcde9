#pragma once
// A scrolling view (the phone platform's UIScrollView). The content offset is the
// bounds origin. Offsets set directly are not clamped (as on the phone);
// scrollRectToVisible moves the least that shows the rectangle, within the content.
// A change of offset marks the view for layout (tables bring in rows that way).
// Animated scrolling applies the offset at once and tells the delegate that the
// scrolling animation ended 0.3 s later on the run-loop clock.
#include "platform/ui/view.hpp"

namespace platform {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

class ScrollView : public View {
 public:
  using View::View;
  static std::shared_ptr<ScrollView> make(const Rect& frame = {}) { return std::make_shared<ScrollView>(frame); }
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size) { contentSize_ = size; }
  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset, bool animated = false);
  EdgeInsets contentInset;
  bool scrollEnabled = true;
  bool showsHorizontalScrollIndicator = true, showsVerticalScrollIndicator = true;
  bool bounces = true, pagingEnabled = false;
  std::weak_ptr<ScrollViewDelegate> delegate;
  void scrollRectToVisible(const Rect& rect, bool animated);
  // A finger dragging the content by `translation` (points): the offset moves against
  // it, held within the content and its insets on each axis (at rest, so no bounce),
  // and the delegate hears the scroll as for any change. Nothing moves while scrolling
  // is off. Returns whether the offset moved.
  bool pan(Point translation);
  // A pan by a finger that went down at `at` (in the root's coordinates): the innermost
  // scroll view under that point that can move that way takes it. False when none can.
  static bool panAt(const ViewRef& root, Point at, Point translation);

 protected:
  virtual std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return delegate.lock(); }

 private:
  Size contentSize_;
};

}  // namespace platform
