#pragma once
// Pictures of failing tests: a test that checks a screen keeps a PNG of what it saw, so
// a person can look at it. Pictures are named after the running test
// ("<Suite>.<Test>[-<note>].png") and go to $QV_TEST_PICTURES, else to "test-pictures"
// in the working directory (the test binary's build folder under CTest).
//
//   auto keep = platform::rendertest::PictureOnFailure(window);  // at the top of a test
//   platform::rendertest::dumpPicture(*view, "after tap");       // at any point
#include <string>

#include "platform/ui/view.hpp"

namespace platform::rendertest {

std::string picturesFolder();
// Writes a picture of the view (the whole screen, status bar and keyboard included, when
// it is a window) and returns its path; empty when it could not be written.
std::string dumpPicture(View& view, const std::string& note = {});

// Writes the view's picture when the test has failed by the time the guard ends.
class PictureOnFailure {
 public:
  explicit PictureOnFailure(ViewRef view, std::string note = {}) : view_(std::move(view)), note_(std::move(note)) {}
  ~PictureOnFailure();
  PictureOnFailure(const PictureOnFailure&) = delete;
  PictureOnFailure& operator=(const PictureOnFailure&) = delete;

 private:
  ViewRef view_;
  std::string note_;
};

}  // namespace platform::rendertest
