#pragma once
// Colours (the phone platform's UIColor): RGBA with components in 0...1, built from
// components over 255 as the kit's look is written. Value type; comparisons are exact.
#include <string>

namespace platform {

struct Color {
  double red = 0, green = 0, blue = 0, alpha = 1;

  // Components over 255, alpha in 0...1 (the kit's colour tables use this form).
  static Color rgb(double r255, double g255, double b255, double alpha = 1) {
    return {r255 / 255.0, g255 / 255.0, b255 / 255.0, alpha};
  }
  static Color white(double white, double alpha = 1) { return {white, white, white, alpha}; }
  static Color clear() { return {0, 0, 0, 0}; }
  static Color whiteColor() { return {1, 1, 1, 1}; }
  static Color blackColor() { return {0, 0, 0, 1}; }
  static Color grayColor() { return {0.5, 0.5, 0.5, 1}; }
  static Color lightGrayColor() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
  static Color darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
  static Color redColor() { return {1, 0, 0, 1}; }
  static Color blueColor() { return {0, 0, 1, 1}; }

  Color withAlpha(double a) const { return {red, green, blue, a}; }
  // "r,g,b,a" with components rounded to whole numbers over 255 and alpha to 3 places,
  // the form the view dump and image origins show.
  std::string description() const;
  bool operator==(const Color&) const = default;
};

}  // namespace platform
