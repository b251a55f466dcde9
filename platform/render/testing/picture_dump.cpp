/*
 * Writes PNG pictures of views from gtest tests: dumpPicture names the file after the running test
 * and note, then renders and writes it; PictureOnFailure's destructor calls it only after a
 * failure.
 */
#include "platform/render/testing/picture_dump.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>

#include "platform/render/render.hpp"
#include "platform/ui/window.hpp"

namespace platform::rendertest {
namespace {

// Letters, digits, dots and dashes; anything else (parameter slashes, blanks) becomes "_".
std::string fileNamePart(const std::string& text) {
  std::string out;
  for (char ch : text) {
    // For example "Suite/0.Test-after tap" becomes "Suite_0.Test-after_tap".
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' || ch == '-';
    out += plain ? ch : '_';
  }
  return out;
}

}  // namespace

std::string picturesFolder() {
  const char* folder = std::getenv("QV_TEST_PICTURES");
  return folder && *folder ? folder : "test-pictures";
}

std::string dumpPicture(View& view, const std::string& note) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // With no running test, current_test_info is null, hence the fixed name.
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside-a-test";
  if (!note.empty()) name += "-" + note;
  const std::string path = picturesFolder() + "/" + fileNamePart(name) + ".png";
  // Windows render the whole screen; other views only render themselves.
  const auto picture = dynamic_cast<Window*>(&view) ? render::renderScreen(view) : render::renderView(view);
  if (!render::writePng(picture, path)) return {};
  std::fprintf(stderr, "picture kept: %s\n", path.c_str());
  return path;
}

PictureOnFailure::~PictureOnFailure() {
  // HasFailure sees the failures recorded before the guard's scope ends.
  if (view_ && ::testing::Test::HasFailure()) dumpPicture(*view_, note_);
}

}  // namespace platform::rendertest
