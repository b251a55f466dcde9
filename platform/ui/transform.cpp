/*
 * Builds rotations, composes transforms with this one applied first, inverts them, and maps
 * rectangles to the upright box around their transformed corners.
 */
#include "platform/ui/transform.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

AffineTransform AffineTransform::rotation(double radians) {
  double c = std::cos(radians), s = std::sin(radians);
  return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& t) const {
  return {a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c, c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const {
  double det = a * d - b * c;
  // A determinant of zero means no inverse exists, so the transform comes back unchanged.
  if (det == 0) return *this;
  return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect AffineTransform::apply(const Rect& r) const {
  Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}), apply(Point{r.minX(), r.maxY()}),
                apply(Point{r.maxX(), r.maxY()})};
  // All four corners are needed: a square turned 45° has each of its corners at a different
  // extreme of the box.
  double x0 = p[0].x, x1 = x0, y0 = p[0].y, y1 = y0;
  for (auto& q : p) {
    x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace platform
