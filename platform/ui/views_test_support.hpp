#pragma once
// What the views' tests share: a frame compared to the numbers layout gives.
#include <gtest/gtest.h>

#include "platform/foundation/geometry.hpp"

namespace platform {

inline void expectRect(const Rect& r, double x, double y, double w, double h) {
  EXPECT_NEAR(r.x(), x, 1e-9);
  EXPECT_NEAR(r.y(), y, 1e-9);
  EXPECT_NEAR(r.width(), w, 1e-9);
  EXPECT_NEAR(r.height(), h, 1e-9);
}

}  // namespace platform
