#pragma once
// A view (the phone platform's UIView with its responder part): geometry, look, the
// ordered view tree, rect conversion, the layout pass, first responder and touches.
//
// Ownership: a superview holds its subviews; a view holds its superview weakly.
// Create views with make() (or std::make_shared of a subclass); they must be owned
// by a shared_ptr before they join a tree.
//
// Choices where the platform leaves things open (tested):
// - frame with a non-identity transform reads as the bounding box of the transformed
//   bounds; setting it then moves the centre to the rectangle's middle and sets the
//   bounds size to the rectangle's size.
// - Adding a view to itself or to one of its own subviews (a cycle) is ignored.
//   Adding a view that is already a subview moves it to the front. Inserting above or
//   below a view that is not a subview appends. Removing is idempotent.
// - Layout: setNeedsLayout marks the view; a bounds size change, adding a subview
//   (both views) and removing one (the old superview) mark it too. At the end of every
//   run-loop turn the marked views lay out, superviews before their subviews;
//   layoutIfNeeded does it at once for the view and its subtree.
// - Hit testing: a view that is hidden, has user interaction off or alpha below 0.01
//   is never hit, nor is anything inside it; subviews are tried front to back; a
//   point is inside when it lies in the bounds, min edges included, max edges not.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/geometry.hpp"
#include "platform/ui/color.hpp"
#include "platform/ui/layer.hpp"
#include "platform/ui/transform.hpp"
#include "platform/ui/ui_geometry.hpp"

namespace platform {

class View;
class Window;  // the root of a shown tree; defined with the window
class GestureRecognizer;
using ViewRef = std::shared_ptr<View>;

// One finger's touch of a tap, in window (root) coordinates.
struct Touch {
  Point locationInWindow;
  std::weak_ptr<View> view;  // the hit view
  int tapCount = 1;
  Point locationIn(const View& view) const;
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right };

class View : public std::enable_shared_from_this<View> {
 public:
  View();
  explicit View(const Rect& frame);
  virtual ~View();
  static ViewRef make(const Rect& frame = {}) { return std::make_shared<View>(frame); }

  // Geometry. frame is in the superview's coordinates; bounds in the view's own.
  Rect frame() const;
  void setFrame(const Rect& frame);
  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  void setCenter(Point center) { center_ = center; }
  AffineTransform transform() const { return transform_; }
  void setTransform(const AffineTransform& transform) { transform_ = transform; }

  // Look.
  std::optional<Color> backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = color; }
  double alpha() const { return layer_ ? layer_->opacity : 1.0; }
  // Too faint to see or to touch: hit testing passes such a view (and what is in it) by.
  bool isClear() const { return alpha() < 0.01; }
  void setAlpha(double alpha) { layer().opacity = alpha; }
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden) { hidden_ = hidden; }
  bool clipsToBounds() const { return layer_ && layer_->masksToBounds; }
  void setClipsToBounds(bool clips) { layer().masksToBounds = clips; }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode) { contentMode_ = mode; }
  std::optional<Color> tintColor() const;  // inherited from the superview when unset
  void setTintColor(std::optional<Color> color) { tintColor_ = color; }
  // The layer is made when first asked for to change: most views never touch theirs, and
  // a view is then one allocation rather than two. Read through a const view before that,
  // it is a layer with every field at its default (a shared one, no sublayers).
  Layer& layer();
  const Layer& layer() const;

  // Identity and interaction.
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // Depth first, this view first; the first match in subview order.
  ViewRef viewWithTag(int tag);
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
  std::string accessibilityIdentifier;

  // The tree.
  const std::vector<ViewRef>& subviews() const { return subviews_; }
  ViewRef superview() const { return superview_.lock(); }
  // The window at the root of this view's tree, if the root is one.
  std::shared_ptr<Window> window() const;
  void addSubview(const ViewRef& view);
  void insertSubview(const ViewRef& view, std::size_t index);
  void insertSubviewAbove(const ViewRef& view, const ViewRef& sibling);
  void insertSubviewBelow(const ViewRef& view, const ViewRef& sibling);
  void bringSubviewToFront(const ViewRef& view);
  void sendSubviewToBack(const ViewRef& view);
  void removeFromSuperview();
  bool isDescendantOf(const View& view) const;

  // Coordinates. A null view means the root of this view's tree (the window).
  Point convertPoint(Point point, const View* to) const;
  Point convertPointFrom(Point point, const View* from) const;
  Rect convertRect(const Rect& rect, const View* to) const;
  Rect convertRectFrom(const Rect& rect, const View* from) const;

  // Autoresizing: a view with a flexible width (height) grows and shrinks by as much as
  // its superview's bounds do; its margins stay as they are.
  enum Autoresizing : unsigned { FlexibleWidth = 1u << 1, FlexibleHeight = 1u << 4 };
  unsigned autoresizingMask() const { return autoresizing_; }
  void setAutoresizingMask(unsigned mask) { autoresizing_ = static_cast<std::uint8_t>(mask); }

  // Layout.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();
  // Views not in any tree that were marked are laid out too; the pass is what the
  // run loop's turn-end hook runs.
  static void runLayoutPass();
  // Hooks around tree changes (the window moves when the root changes).
  virtual void willMoveToSuperview(View* /*newSuperview*/) {}
  virtual void didMoveToSuperview() {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View& /*subview*/) {}
  virtual void willRemoveSubview(View& /*subview*/) {}

  // Hit testing, point in this view's bounds coordinates.
  virtual ViewRef hitTest(Point point);
  virtual bool pointInside(Point point) const { return bounds_.contains(point); }

  // Touches; by default they go on to the superview (the next responder).
  virtual void touchesBegan(const Touch& touch);
  virtual void touchesEnded(const Touch& touch);
  virtual void touchesCancelled(const Touch& touch);

  // First responder: one for the whole process (there is one window on screen); only a
  // view in a window can become it.
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  // The resign no delegate can refuse: leaving the window and endEditing with force.
  virtual bool forceResignFirstResponder() { return resignFirstResponder(); }
  bool isFirstResponder() const;
  static ViewRef currentFirstResponder();
  // Resigns the first responder if it is this view or inside it; with force its
  // delegate cannot refuse.
  bool endEditing(bool force);

  // Gesture recognisers are held by their view.
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

  // A tap at `point` in `root`'s coordinates, delivered as the platform does: the hit
  // view is found; the nearest enabled tap recogniser on it or an ancestor takes the
  // tap, unless an enabled control lies between the recogniser's view and the hit view
  // (controls win over their ancestors' recognisers). A recogniser that takes the tap
  // and cancels touches gives the view touchesBegan then touchesCancelled; otherwise
  // the view gets touchesBegan then touchesEnded. Returns the hit view.
  static ViewRef deliverTap(const ViewRef& root, Point point);

  // For the view dump and finders: the class name (platform::className of the view's own
  // class; a test double may pose as another) and a short state text.
  virtual std::string typeName() const;
  virtual std::string stateText() const { return {}; }
  // Text a finder matches (a label's text, a button's current title, a field's text).
  virtual std::string displayedText() const { return {}; }

 protected:
  // The window overrides this to say it is one.
  virtual std::shared_ptr<Window> asWindow() { return nullptr; }
  // Whether this view takes part in a control's touch rule (see deliverTap).
  virtual bool isEnabledControl() const { return false; }

 private:
  void attach(const ViewRef& view, std::size_t index);
  void insertNextTo(const ViewRef& view, const ViewRef& sibling, std::size_t offset);
  void detach(View& view);
  void notifyMovedToWindow();
  ViewRef root() const;
  int depth() const;  // superviews above this view
  Point toSuperview(Point p) const;
  Point fromSuperview(Point p) const;
  Point fromRoot(Point p) const;  // a point of the root's space, mapped down through each superview

  Rect bounds_;
  Point center_;
  AffineTransform transform_;
  std::optional<Color> backgroundColor_;
  std::optional<Color> tintColor_;
  bool hidden_ = false;
  int tag_ = 0;
  bool userInteractionEnabled_ = true;
  bool exclusiveTouch_ = false;
  std::uint8_t autoresizing_ = 0;
  bool needsLayout_ = false;
  bool layoutQueued_ = false;
  bool subviewNeedsLayout_ = false;  // a view below is marked (may be set when none is)
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  std::shared_ptr<Layer> layer_;
  std::vector<ViewRef> subviews_;
  std::weak_ptr<View> superview_;
  // The superview as a plain pointer, for the walks up the tree (the window, depths,
  // ancestry) that would otherwise lock a reference at every step. Valid only while
  // superview_ has not expired; read it through parentView().
  View* parent_ = nullptr;
  View* parentView() const { return superview_.expired() ? nullptr : parent_; }
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
};

}  // namespace platform
