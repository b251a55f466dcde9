#pragma once
// Rectangle helpers the UI needs beyond the plain geometry (CGRect functions).
#include <algorithm>

#include "platform/foundation/geometry.hpp"

namespace platform {

inline Rect insetRect(const Rect& r, const EdgeInsets& in) {
  return {r.x() + in.left, r.y() + in.top, r.width() - in.left - in.right, r.height() - in.top - in.bottom};
}
inline Rect insetRect(const Rect& r, double dx, double dy) { return {r.x() + dx, r.y() + dy, r.width() - 2 * dx, r.height() - 2 * dy}; }
inline Rect offsetRect(const Rect& r, double dx, double dy) { return {r.x() + dx, r.y() + dy, r.width(), r.height()}; }
inline bool isEmpty(const Rect& r) { return r.width() <= 0 || r.height() <= 0; }
inline bool intersects(const Rect& a, const Rect& b) {
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}
inline Rect unionRect(const Rect& a, const Rect& b) {
  double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}
inline Rect rectWithCenter(Point c, Size s) { return {c.x - s.width / 2, c.y - s.height / 2, s.width, s.height}; }
inline Point rectCenter(const Rect& r) { return {r.midX(), r.midY()}; }

// The size a screen of `display` turns to: the size of the rotation under way when there
// is one (`inProgress` has a width), else the display's sides swapped.
inline Size rotatedSize(Size inProgress, Size display) {
  return inProgress.width > 0 ? inProgress : Size{display.height, display.width};
}
// How much wider the turned screen is than it is high.
inline double rotatedOffset(Size inProgress, Size display) {
  const Size turned = rotatedSize(inProgress, display);
  return turned.width - turned.height;
}

}  // namespace platform
