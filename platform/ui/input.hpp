#pragma once
// Input as a person gives it to the screen: a tap at a point, through hit testing from
// the root of the view tree, and typing into the first responder one character at a
// time as the keyboard does. A finger that drags or a wheel pans through
// ScrollView::panAt; a tap on the system keyboard is SystemKeyboard::tap's. The demo
// window turns its clicks and keys into these calls, and tests act through them too.
#include <string>

#include "platform/ui/view.hpp"

namespace platform::input {

// A tap at a point in the root's coordinates, delivered to what hit testing finds there
// (see View::deliverTap), unless that is a disabled control, which gets no touches.
// Returns the hit view, or null when the tap reached nothing.
ViewRef tapAt(const ViewRef& root, Point point);

// Types into the first responder (a text field), one code point at a time. False when
// no text field is first responder.
bool typeText(const std::string& text);
// The delete key `count` times on the first responder; false when no text field is.
bool deleteBackward(int count = 1);

}  // namespace platform::input
