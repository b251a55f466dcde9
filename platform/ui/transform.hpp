#pragma once
// Affine transforms (the phone platform's CGAffineTransform): x' = a·x + c·y + tx,
// y' = b·x + d·y + ty. Rotation angles are in radians; positive turns clockwise on
// the screen (y grows downwards), as on the phone.
#include "platform/foundation/geometry.hpp"

namespace platform {

struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform rotation(double radians);
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

  // this first, then `then` (CGAffineTransformConcat(this, then)).
  AffineTransform concat(const AffineTransform& then) const;
  AffineTransform rotated(double radians) const { return rotation(radians).concat(*this); }
  AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
  AffineTransform translated(double x, double y) const { return translation(x, y).concat(*this); }
  // The inverse; a singular transform returns itself, as the platform does.
  AffineTransform inverted() const;

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The smallest upright rectangle holding the transformed corners.
  Rect apply(const Rect& r) const;
  bool isIdentity() const { return *this == AffineTransform{}; }
  bool operator==(const AffineTransform&) const = default;
};

}  // namespace platform
