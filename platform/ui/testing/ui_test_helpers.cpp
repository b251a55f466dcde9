/*
 * Implements the user-acting helpers on top of the view tree. Every tap starts from the tree's
 * root, found by walking superviews, and aims at the view's bounds midpoint converted into root
 * coordinates. canTap checks what root hit testing returns at that point, and tap runs canTap
 * before touch delivers the tap. tapClearButton applies the same check to the field's clear-button
 * disc. The finders all walk one depth-first list built by collect, and dumpTree writes one
 * indented line per view.
 */
#include "platform/ui/testing/ui_test_helpers.hpp"

#include <cstdio>

#include "platform/ui/control.hpp"
#include "platform/ui/text_field.hpp"

namespace platform::uitest {
namespace {

// Climbs to the topmost ancestor; a null view stays null and a view with no superview is its own
// root.
ViewRef rootOf(ViewRef view) {
  while (view && view->superview()) view = view->superview();
  return view;
}

// %g gives the shortest form the dump promises: 12.0 prints "12" and 12.5 prints "12.5"; past six
// significant digits it switches to exponent form.
std::string number(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

// Pre-order: each view before its subviews, subviews in order, which is the order every finder
// returns.
void collect(const ViewRef& view, std::vector<ViewRef>& out) {
  out.push_back(view);
  for (auto& sub : view->subviews()) collect(sub, out);
}

void dump(const View& view, int depth, std::string& out) {
  const Rect f = view.frame();
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + view.typeName() + " (" + number(f.x()) + ", " + number(f.y()) + ", " +
         number(f.width()) + ", " + number(f.height()) + ")";
  if (const std::string text = view.displayedText(); !text.empty()) out += " \"" + text + "\"";
  if (const std::string state = view.stateText(); !state.empty()) out += " " + state;
  if (view.isHidden()) out += " hidden";
  if (view.alpha() != 1) out += " alpha=" + number(view.alpha());
  out += "\n";
  for (auto& sub : view.subviews()) dump(*sub, depth + 1, out);
}

// Uses bounds, not frame, then converts into the root's space because hit testing starts at the
// root; bounds (0, 0, 80, 40) give (40, 20) before conversion.
Point middleInRoot(const View& view, const ViewRef& root) {
  const Rect b = view.bounds();
  return view.convertPoint({b.midX(), b.midY()}, root.get());
}

}  // namespace

bool canTap(const ViewRef& view) {
  if (!view) return false;
  const ViewRef root = rootOf(view);
  ViewRef hit = root->hitTest(middleInRoot(*view, root));
  // A hit on a subview (a button's label) counts as a hit on the view; any other view there, such
  // as a cover in front, makes the tap fail.
  if (!hit || (hit != view && !hit->isDescendantOf(*view))) return false;
  // Only the hit view's own enabled state is checked; a hit that is not a control passes.
  auto control = std::dynamic_pointer_cast<Control>(hit);
  return !control || control->isEnabled();
}

ViewRef touch(const ViewRef& view) {
  if (!view) return nullptr;
  const ViewRef root = rootOf(view);
  return View::deliverTap(root, middleInRoot(*view, root));
}

// canTap has made sure the middle lands on the view (or in it) and on no disabled control.
bool tap(const ViewRef& view) { return canTap(view) && touch(view) != nullptr; }

bool tapClearButton(const std::shared_ptr<TextField>& field) {
  if (!field) return false;
  const Rect button = field->clearButtonRect();
  // An empty rect means the field shows no button right now.
  if (button.width() <= 0) return false;
  // A finger on the button's disc, through hit testing as the screen takes it.
  const ViewRef root = rootOf(field);
  const Point at = field->convertPoint({button.midX(), button.midY()}, root.get());
  const ViewRef hit = root->hitTest(at);
  // Same containment rule as canTap, so a hidden or covered field's button is not reached.
  if (!hit || (hit != field && !hit->isDescendantOf(*field))) return false;
  // The tap lands on the disc rather than the field's middle, so the field's touchesEnded sees it
  // on the button.
  return tapAt(root, at) != nullptr;
}

std::vector<ViewRef> allViews(const ViewRef& root) {
  std::vector<ViewRef> out;
  if (root) collect(root, out);
  return out;
}

std::vector<ViewRef> findAllByText(const ViewRef& root, const std::string& text) {
  std::vector<ViewRef> out;
  for (auto& v : allViews(root)) {
    if (v->displayedText() == text) out.push_back(v);
  }
  return out;
}

ViewRef findByText(const ViewRef& root, const std::string& text) {
  auto all = findAllByText(root, text);
  // The first match in depth-first order, the root itself included.
  return all.empty() ? nullptr : all.front();
}

ViewRef findByTag(const ViewRef& root, int tag) { return root ? root->viewWithTag(tag) : nullptr; }

std::string dumpTree(const ViewRef& root) {
  std::string out;
  if (root) dump(*root, 0, out);
  return out;
}

}  // namespace platform::uitest
