/*
 * Checks that dumpPicture names files after the running test and draws the view, and that
 * PictureOnFailure writes nothing when the test passes; the fixture points QV_TEST_PICTURES at a
 * fresh per-process temporary folder and removes it again afterwards.
 */
#include "platform/render/testing/picture_dump.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/render/render.hpp"
#include "platform/storage/sandbox.hpp"

namespace platform::rendertest {
namespace {

std::vector<std::uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PictureDump : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("qv-pictures-" + std::to_string(::getpid()));
    // Removed first so that leftovers from an earlier run cannot make exists() true.
    std::filesystem::remove_all(folder_);
    ::setenv("QV_TEST_PICTURES", folder_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QV_TEST_PICTURES");
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};

TEST_F(PictureDump, PictureIsNamedAfterTheTestAndShowsTheView) {
  auto view = View::make({0, 0, 30, 20});
  view->setBackgroundColor(Color::redColor());
  const std::string path = dumpPicture(*view, "after tap");
  EXPECT_EQ(path, (folder_ / "PictureDump.PictureIsNamedAfterTheTestAndShowsTheView-after_tap.png").string());
  auto picture = render::decodePng(readAll(path));
  ASSERT_TRUE(picture);
  // 30 points at scale 2 give 60 pixels.
  EXPECT_EQ(picture->width, 60) << "at the device's scale";
  // (30, 20) is the centre of the 60 by 40 picture.
  EXPECT_EQ(picture->pixel(30, 20), (render::Rgba{255, 0, 0, 255}));
}

TEST_F(PictureDump, PassingTestKeepsNoPicture) {
  { PictureOnFailure keep(View::make({0, 0, 10, 10})); }
  // SetUp removed the folder, so its absence shows that nothing was written.
  EXPECT_FALSE(std::filesystem::exists(folder_));
}

}  // namespace
}  // namespace platform::rendertest
