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

}  // namespace platform
