/*
 * Checks the built-in PNG table against libpng, and then the manager built on that table. decode
 * reads each id's bytes with libpng, and kImages gives the size, colour flags and any single
 * colour that each image must have. The manager tests check scale, size, realSize, a distinct
 * object per call, and pixels equal to libpng's reading. Each manager test releases the singleton
 * when it ends.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <optional>
#include <vector>

#include "plugin/protocol/qv_image_data.hpp"
#include "plugin/protocol/qv_image_manager.hpp"

namespace {

// The two flags describe the PNG as stored. rgba is always 8-bit RGBA, four bytes a pixel, with
// packed rows.
struct Decoded {
  int width = 0, height = 0;
  bool alpha = false, palette = false;
  std::vector<unsigned char> rgba;
};

// Reads the bytes with libpng itself, so a broken encoder cannot pass.
std::optional<Decoded> decode(std::span<const unsigned char> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  Decoded out;
  out.width = int(image.width);
  out.height = int(image.height);
  // These flags are read before the format is replaced with the wanted output, so alpha and
  // palette report the file and not the RGBA result.
  out.alpha = image.format & PNG_FORMAT_FLAG_ALPHA;
  out.palette = image.format & PNG_FORMAT_FLAG_COLORMAP;
  image.format = PNG_FORMAT_RGBA;
  // The size follows the format just set, so it is width × height × 4. For 20008 that is 459 × 120
  // × 4 = 220320 bytes.
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return std::nullopt;
  return out;
}

struct Expected {
  int id, width, height;
  bool alpha, palette;
  std::optional<std::array<int, 3>> flat;  // every pixel this opaque colour
};

// The one-pixel-wide strips (20012 to 20014) and the two images without alpha (20017, 20018) must
// be one colour at full opacity in every pixel. Only 20020 has a colour map.
const Expected kImages[] = {
    {20001, 38, 24, true, false, {}},    {20002, 33, 60, true, false, {}},
    {20003, 48, 48, true, false, {}},    {20004, 60, 60, true, false, {}},
    {20005, 73, 53, true, false, {}},    {20006, 73, 53, true, false, {}},
    {20007, 415, 50, true, false, {}},   {20008, 459, 120, true, false, {}},
    {20009, 60, 60, true, false, {}},    {20010, 39, 28, true, false, {}},
    {20011, 60, 60, true, false, {}},    {20012, 1, 44, true, false, {{230, 173, 39}}},
    {20013, 1, 44, true, false, {{221, 169, 45}}}, {20014, 1, 44, true, false, {{248, 199, 85}}},
    {20015, 153, 87, true, false, {}},   {20016, 153, 87, true, false, {}},
    {20017, 20, 20, false, false, {{63, 63, 63}}}, {20018, 20, 20, false, false, {{45, 45, 45}}},
    {20019, 72, 72, true, false, {}},    {20020, 20, 10, true, true, {}},
    {20021, 99, 99, true, false, {}},
};

TEST(QVImageData, EveryImageHasItsSizeColourTypeAndFlatColour) {
  for (const auto& expected : kImages) {
    SCOPED_TRACE(expected.id);
    const auto image = decode(qvImagePng(expected.id));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, expected.width);
    EXPECT_EQ(image->height, expected.height);
    EXPECT_EQ(image->alpha, expected.alpha);
    EXPECT_EQ(image->palette, expected.palette);
    // opaque counts pixels whose alpha is 255. Requiring at least one rejects an image that has
    // the right size but is wholly transparent.
    size_t opaque = 0;
    for (size_t i = 0; i < image->rgba.size(); i += 4) {
      opaque += image->rgba[i + 3] == 255;
      if (expected.flat) {
        ASSERT_EQ((std::array<int, 3>{image->rgba[i], image->rgba[i + 1], image->rgba[i + 2]}), *expected.flat);
        ASSERT_EQ(image->rgba[i + 3], 255);
      }
    }
    EXPECT_GT(opaque, 0u) << "artwork missing";
  }
}

TEST(QVImageData, IdsOutsideTheTableHaveNoBytes) {
  for (int id : {0, 20000, 20022, -20001}) EXPECT_TRUE(qvImagePng(id).empty()) << id;
}

TEST(QVImageManager, ImagesByIdAtScaleOneWithRealSizeAThird) {
  const auto manager = QVImageManager::instance();
  for (int id : {20000, 20022, 0}) EXPECT_FALSE(manager->imageNamed(id)) << id;
  for (const auto& expected : kImages) {
    SCOPED_TRACE(expected.id);
    const auto image = manager->imageNamed(expected.id);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 1);
    EXPECT_EQ(image->size(), (platform::Size{double(expected.width), double(expected.height)}));
  }
  // realSize divides by 3, so 459 × 120 pixels give 153 × 40 and 48 × 48 pixels give 16 × 16.
  EXPECT_EQ(realSize(*manager->imageNamed(20008)), (platform::Size{153, 40}));
  EXPECT_EQ(realSize(*manager->imageNamed(20003)), (platform::Size{16, 16}));
  QVImageManager::releaseInstance();
}

TEST(QVImageManager, EveryCallGivesANewImageOfTheSamePixels) {
  const auto manager = QVImageManager::instance();
  for (const auto& expected : kImages) {
    SCOPED_TRACE(expected.id);
    const auto first = manager->imageNamed(expected.id);
    const auto second = manager->imageNamed(expected.id);
    ASSERT_TRUE(first && second);
    // This compares the pointers, so each call must give a new object even though each PNG is read
    // once. The pixels must still match.
    EXPECT_NE(first, second);
    const auto pixels = first->rgbaPixels();
    ASSERT_EQ(pixels.size(), std::size_t(expected.width) * std::size_t(expected.height) * 4);
    EXPECT_EQ(second->rgbaPixels(), pixels);
    EXPECT_EQ(pixels, decode(qvImagePng(expected.id))->rgba) << "the image shows its own artwork";
  }
  // Same size, other artwork.
  EXPECT_NE(manager->imageNamed(20004)->rgbaPixels(), manager->imageNamed(20011)->rgbaPixels());
  // 20015 and 20016 also share a size, 153 × 87, so only their pixels show that neither id yields
  // the other's artwork.
  EXPECT_NE(manager->imageNamed(20015)->rgbaPixels(), manager->imageNamed(20016)->rgbaPixels());
  QVImageManager::releaseInstance();
}

TEST(QVImageManager, ReleaseInstanceGivesANewWorkingManager) {
  const auto first = QVImageManager::instance();
  EXPECT_EQ(QVImageManager::instance(), first);
  QVImageManager::releaseInstance();
  const auto second = QVImageManager::instance();
  EXPECT_NE(first, second);
  // The new manager still gives images, because the table of read PNGs is static inside imageNamed
  // and outlives the released manager.
  EXPECT_TRUE(second->imageNamed(20001));
  QVImageManager::releaseInstance();
}

}  // namespace
