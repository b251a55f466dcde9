#include "platform/ui/view.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/foundation/class_name.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/gesture_recognizer.hpp"

namespace platform {
namespace {

std::vector<std::weak_ptr<View>>& pendingLayout() {
  static std::vector<std::weak_ptr<View>> views;
  return views;
}

void ensureLayoutHook() {
  static const bool installed = [] {
    RunLoop::main().addTurnEndHook([] { View::runLayoutPass(); });
    return true;
  }();
  (void)installed;
}

std::weak_ptr<View>& firstResponderSlot() {
  static std::weak_ptr<View> responder;
  return responder;
}


// The walk below a move's responder check: every view of the subtree, this one first. It
// walks a copy of each list, as a view told may change the tree.
void tellMovedToWindow(View& view) {
  view.didMoveToWindow();
  auto subviews = view.subviews();
  for (auto& v : subviews) tellMovedToWindow(*v);
}

}  // namespace

Point Touch::locationIn(const View& v) const { return v.convertPointFrom(locationInWindow, nullptr); }

View::View() : View(Rect{}) {}
View::View(const Rect& frame) {
  bounds_ = {0, 0, frame.width(), frame.height()};
  center_ = {frame.midX(), frame.midY()};
}
View::~View() = default;

Layer& View::layer() {
  if (!layer_) layer_ = Layer::make();
  return *layer_;
}

const Layer& View::layer() const {
  static const Layer defaults;
  return layer_ ? *layer_ : defaults;
}

Rect View::frame() const {
  Rect local{-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height()};
  return offsetRect(transform_.apply(local), center_.x, center_.y);
}

void View::setFrame(const Rect& frame) {
  center_ = {frame.midX(), frame.midY()};
  setBounds({bounds_.origin, frame.size});
}

void View::setBounds(const Rect& bounds) {
  bool resized = bounds.size != bounds_.size;
  const Size grown{bounds.width() - bounds_.width(), bounds.height() - bounds_.height()};
  bounds_ = bounds;
  if (!resized) return;
  setNeedsLayout();
  for (const auto& sub : subviews_) {
    if (!(sub->autoresizing_ & (FlexibleWidth | FlexibleHeight))) continue;
    const Rect f = sub->frame();
    sub->setFrame({f.x(), f.y(), std::max(0.0, f.width() + (sub->autoresizing_ & FlexibleWidth ? grown.width : 0)),
                   std::max(0.0, f.height() + (sub->autoresizing_ & FlexibleHeight ? grown.height : 0))});
  }
}

std::optional<Color> View::tintColor() const {
  if (tintColor_) return tintColor_;
  if (auto s = superview()) return s->tintColor();
  return std::nullopt;
}

ViewRef View::viewWithTag(int tag) {
  if (tag_ == tag) return shared_from_this();
  for (auto& v : subviews_) {
    if (auto found = v->viewWithTag(tag)) return found;
  }
  return nullptr;
}

int View::depth() const {
  int d = 0;
  for (const View* up = parentView(); up; up = up->parentView()) ++d;
  return d;
}

ViewRef View::root() const {
  const View* top = this;
  while (const View* up = top->parentView()) top = up;
  return std::const_pointer_cast<View>(top->shared_from_this());
}

std::shared_ptr<Window> View::window() const {
  if (weak_from_this().expired()) return nullptr;
  return root()->asWindow();
}

bool View::isDescendantOf(const View& view) const {
  for (const View* v = this; v; v = v->parentView()) {
    if (v == &view) return true;
  }
  return false;
}

void View::attach(const ViewRef& view, std::size_t index) {
  if (!view || isDescendantOf(*view)) return;  // itself or an ancestor: a cycle
  auto keep = view;                            // alive while it moves between trees
  auto old = view->superview();
  bool newWindow = old.get() != this && (old ? old->window() : nullptr) != window();
  if (old.get() == this) {
    std::erase(subviews_, view);
  } else {
    view->willMoveToSuperview(this);
    if (old) old->detach(*view);
  }
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
  if (old.get() != this) {
    view->superview_ = weak_from_this();
    view->parent_ = this;
    view->didMoveToSuperview();
    if (newWindow) view->notifyMovedToWindow();
    didAddSubview(*view);
  }
  setNeedsLayout();
  view->setNeedsLayout();
}

void View::detach(View& view) {
  willRemoveSubview(view);
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewRef& v) { return v.get() == &view; });
  if (it != subviews_.end()) subviews_.erase(it);
  view.superview_.reset();
  view.parent_ = nullptr;
  setNeedsLayout();
}

void View::notifyMovedToWindow() {
  // Leaving the window ends editing inside, as the platform resigns a removed responder.
  // Asked once for the whole subtree that moves: a responder anywhere in it is inside its
  // top, and no view out of a window can become one while the subtree is told.
  if (auto r = currentFirstResponder(); r && r->isDescendantOf(*this) && !window()) r->forceResignFirstResponder();
  tellMovedToWindow(*this);
}

void View::addSubview(const ViewRef& view) { attach(view, subviews_.size()); }
void View::insertSubview(const ViewRef& view, std::size_t index) { attach(view, index); }

void View::insertNextTo(const ViewRef& view, const ViewRef& sibling, std::size_t offset) {
  if (!view || view == sibling) return;
  auto at = std::find(subviews_.begin(), subviews_.end(), sibling);
  if (at == subviews_.end()) return attach(view, subviews_.size());
  auto index = static_cast<std::size_t>(at - subviews_.begin());
  auto mine = std::find(subviews_.begin(), subviews_.end(), view);
  if (mine < at) --index;  // attach takes the view out first
  attach(view, index + offset);
}

void View::insertSubviewAbove(const ViewRef& view, const ViewRef& sibling) { insertNextTo(view, sibling, 1); }
void View::insertSubviewBelow(const ViewRef& view, const ViewRef& sibling) { insertNextTo(view, sibling, 0); }

void View::bringSubviewToFront(const ViewRef& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  std::rotate(it, it + 1, subviews_.end());
}

void View::sendSubviewToBack(const ViewRef& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  std::rotate(subviews_.begin(), it, it + 1);
}

void View::removeFromSuperview() {
  auto old = superview();
  if (!old) return;
  auto keep = shared_from_this();
  bool hadWindow = old->window() != nullptr;
  willMoveToSuperview(nullptr);
  old->detach(*this);
  didMoveToSuperview();
  if (hadWindow) notifyMovedToWindow();
}

Point View::toSuperview(Point p) const {
  Point rel{p.x - bounds_.x() - bounds_.width() / 2, p.y - bounds_.y() - bounds_.height() / 2};
  Point t = transform_.apply(rel);
  return {t.x + center_.x, t.y + center_.y};
}

Point View::fromSuperview(Point p) const {
  // Most views are not transformed: hit testing asks this at every level of its walk.
  const Point centred{p.x - center_.x, p.y - center_.y};
  const Point t = transform_.isIdentity() ? centred : transform_.inverted().apply(centred);
  return {t.x + bounds_.x() + bounds_.width() / 2, t.y + bounds_.y() + bounds_.height() / 2};
}

Point View::convertPoint(Point point, const View* to) const {
  // Up to the root, then down to the target.
  const View* v = this;
  for (; v->parentView(); v = v->parentView()) {
    if (v == to) return point;
    point = v->toSuperview(point);
  }
  if (!to || to == v) return point;
  return to->convertPointFrom(point, nullptr);
}

Point View::fromRoot(Point point) const {
  const View* parent = parentView();
  return parent ? fromSuperview(parent->fromRoot(point)) : point;
}

Point View::convertPointFrom(Point point, const View* from) const {
  if (from) point = from->convertPoint(point, nullptr);
  return fromRoot(point);
}

static Rect boundingBox(const std::array<Point, 4>& corners) {
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (auto& p : corners) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect View::convertRect(const Rect& r, const View* to) const {
  return boundingBox({convertPoint({r.minX(), r.minY()}, to), convertPoint({r.maxX(), r.minY()}, to),
                      convertPoint({r.minX(), r.maxY()}, to), convertPoint({r.maxX(), r.maxY()}, to)});
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
  return boundingBox({convertPointFrom({r.minX(), r.minY()}, from), convertPointFrom({r.maxX(), r.minY()}, from),
                      convertPointFrom({r.minX(), r.maxY()}, from), convertPointFrom({r.maxX(), r.maxY()}, from)});
}

void View::setNeedsLayout() {
  // Every view above a marked one knows that something below it waits, so that a layout
  // walk passes by the subtrees where nothing does. A view marked anew may have moved
  // under a new superview since it was last marked, so its ancestors are told each time;
  // the climb stops at the first one that knows already (its own ancestors know too).
  for (View* up = parentView(); up && !up->subviewNeedsLayout_; up = up->parentView()) {
    up->subviewNeedsLayout_ = true;
  }
  // A view marked before anything owns it (in its constructor) cannot be queued yet; it
  // stays marked and joins the queue the next time it is marked.
  if (needsLayout_ && layoutQueued_) return;
  needsLayout_ = true;
  ensureLayoutHook();
  if (auto self = weak_from_this(); !self.expired()) {
    layoutQueued_ = true;
    pendingLayout().push_back(std::move(self));
  }
}

void View::layoutIfNeeded() {
  auto keep = weak_from_this().lock();
  if (needsLayout_) {
    needsLayout_ = false;
    layoutSubviews();
  }
  if (!subviewNeedsLayout_) return;  // nothing below waits: the walk would call nothing there
  auto subviews = subviews_;
  for (auto& v : subviews) {
    if (v->needsLayout_ || v->subviewNeedsLayout_) v->layoutIfNeeded();
  }
  // What the walk's own layouts marked below again is still waiting.
  subviewNeedsLayout_ = std::any_of(subviews_.begin(), subviews_.end(),
                                    [](const ViewRef& v) { return v->needsLayout_ || v->subviewNeedsLayout_; });
}

void View::runLayoutPass() {
  // Layout may mark more views; keep going until nothing is marked (bounded, so a view
  // that marks itself in every layoutSubviews cannot hang the loop).
  for (int round = 0; round < 16 && !pendingLayout().empty(); ++round) {
    // Shallow views first, in the order they were marked among the same depth; each
    // view's depth is counted once, not at every comparison. Sorting by (depth, order)
    // gives the stable order without the stable sort's temporary buffer.
    struct Queued {
      int depth;
      std::size_t order;
      ViewRef view;
    };
    std::vector<Queued> views;
    views.reserve(pendingLayout().size());
    for (auto& w : pendingLayout()) {
      if (auto v = w.lock()) {
        v->layoutQueued_ = false;
        views.push_back({v->depth(), views.size(), std::move(v)});
      }
    }
    pendingLayout().clear();
    std::sort(views.begin(), views.end(),
              [](const Queued& a, const Queued& b) { return a.depth != b.depth ? a.depth < b.depth : a.order < b.order; });
    for (auto& q : views) q.view->layoutIfNeeded();
  }
}

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
  Size s = sizeThatFits(bounds_.size);
  Rect f = frame();
  setFrame({f.origin, s});
}

ViewRef View::hitTest(Point point) {
  if (hidden_ || !userInteractionEnabled_ || isClear() || !pointInside(point)) return nullptr;
  // Front to back by position. Hit testing changes nothing, so the walk neither copies
  // the list nor holds each subview it asks: the tree holds them meanwhile.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View& v = **it;
    if (auto hit = v.hitTest(v.fromSuperview(point))) return hit;
  }
  return shared_from_this();
}

void View::touchesBegan(const Touch& t) {
  if (auto s = superview()) s->touchesBegan(t);
}
void View::touchesEnded(const Touch& t) {
  if (auto s = superview()) s->touchesEnded(t);
}
void View::touchesCancelled(const Touch& t) {
  if (auto s = superview()) s->touchesCancelled(t);
}

bool View::becomeFirstResponder() {
  if (!canBecomeFirstResponder() || !window()) return false;
  auto& slot = firstResponderSlot();
  auto current = slot.lock();
  if (current.get() == this) return true;
  if (current && !current->resignFirstResponder()) return false;
  slot = weak_from_this();
  return true;
}

bool View::resignFirstResponder() {
  auto& slot = firstResponderSlot();
  if (slot.lock().get() == this) slot.reset();
  return true;
}

bool View::isFirstResponder() const { return firstResponderSlot().lock().get() == this; }
ViewRef View::currentFirstResponder() { return firstResponderSlot().lock(); }

bool View::endEditing(bool force) {
  auto r = currentFirstResponder();
  if (!r || !r->isDescendantOf(*this)) return false;
  return force ? r->forceResignFirstResponder() : r->resignFirstResponder();
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!recognizer) return;
  if (auto old = recognizer->view()) old->removeGestureRecognizer(recognizer);
  recognizer->view_ = weak_from_this();
  recognizers_.push_back(recognizer);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (std::erase(recognizers_, recognizer)) recognizer->view_.reset();
}

ViewRef View::deliverTap(const ViewRef& root, Point point) {
  if (!root) return nullptr;
  auto hit = root->hitTest(point);
  if (!hit) return nullptr;
  Touch touch{root->convertPoint(point, nullptr), hit, 1};
  std::shared_ptr<GestureRecognizer> taker;
  for (auto v = hit; v && !taker; v = v->superview()) {
    for (auto& r : v->recognizers_) {
      if (r->isEnabled() && r->accepts(touch.tapCount)) {
        taker = r;
        break;
      }
    }
    if (v->isEnabledControl()) break;  // a control keeps the tap from its ancestors' recognisers
  }
  hit->touchesBegan(touch);
  if (taker) {
    if (taker->cancelsTouchesInView()) {
      taker->recognize();
      hit->touchesCancelled(touch);
      return hit;
    }
    taker->recognize();
  }
  hit->touchesEnded(touch);
  return hit;
}

std::string View::typeName() const { return className(typeid(*this)); }

}  // namespace platform
