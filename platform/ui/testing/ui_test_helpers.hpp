#pragma once
// Test helpers that act as the user and read the screen: tap a view the way a finger
// would (through hit testing from the root of its tree), type into the first responder
// (the platform's own input, platform/ui/input.hpp, named here too so a test speaks one
// vocabulary), find views, and dump a view tree as indented text. A library of their
// own, platform_ui_testing, that tests and the harness link and the product never does.
// The dump is also how the demo shows a screen, so its format is kept stable:
//   <indent two blanks per level><Type> (x, y, w, h)[ "text"][ state][ hidden][ alpha=a]
// Numbers print in their shortest form (12, 12.5).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/input.hpp"
#include "platform/ui/view.hpp"

namespace platform {
class TextField;
}

namespace platform::uitest {

// Taps the middle of the view's visible part of its bounds. Succeeds only when hit
// testing from the root reaches this view or one inside it, so a hidden, transparent
// (alpha below 0.01), non-interactive or covered view, or one inside such a view, is
// not tapped; nor is a disabled control, which gets no touches at all.
bool tap(const ViewRef& view);
// Whether tap() would reach the view, without tapping it.
bool canTap(const ViewRef& view);
// tap() without canTap's check: the touch at the view's middle as the platform delivers
// it, to whatever hit testing finds there (returned). For a runner that looks apart.
ViewRef touch(const ViewRef& view);
// A tap at a point, typing and deleting, as the platform's input gives them.
using input::deleteBackward;
using input::tapAt;
using input::typeText;

// Taps the field's clear button through hit testing, where the field shows it (only
// while it holds text and its clear-button mode shows it in the field's editing state);
// false when there is no button a tap reaches. Whether the field then clears is its
// delegate's answer.
bool tapClearButton(const std::shared_ptr<TextField>& field);

// Depth first, in subview order, the root included.
ViewRef findByText(const ViewRef& root, const std::string& text);
std::vector<ViewRef> findAllByText(const ViewRef& root, const std::string& text);
ViewRef findByTag(const ViewRef& root, int tag);
std::vector<ViewRef> allViews(const ViewRef& root);
template <class T>
std::vector<std::shared_ptr<T>> findAll(const ViewRef& root) {
  std::vector<std::shared_ptr<T>> found;
  for (auto& v : allViews(root)) {
    if (auto t = std::dynamic_pointer_cast<T>(v)) found.push_back(t);
  }
  return found;
}
template <class T>
std::shared_ptr<T> findFirst(const ViewRef& root) {
  auto all = findAll<T>(root);
  return all.empty() ? nullptr : all.front();
}

std::string dumpTree(const ViewRef& root);

}  // namespace platform::uitest
