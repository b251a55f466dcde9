/*
 * Checks the built-in resources from outside. The chevron and logo are decoded with libpng's
 * simplified API, and the chevron's pixels are probed for shape and colour. The JSON lists are
 * parsed back and compared member by member, and numbers just outside the range must be absent.
 */
#include "paycontrol/support/qv_resource_util.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <string>

#include "platform/foundation/json.hpp"
#include "platform/foundation/profile.hpp"

namespace paycontrol {
namespace {

struct Image {
  png_uint_32 width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  // Pixels are four bytes each, R G B A, row after row; pixel (1, 2) in a 33-wide image starts at
  // byte (2 * 33 + 1) * 4 = 268.
  const std::uint8_t* at(png_uint_32 x, png_uint_32 y) const { return &rgba[(y * width + x) * 4]; }
};

// Decoded with libpng, independent of the generator's drawing.
std::optional<Image> decodePng(const std::vector<std::uint8_t>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Reading the header fills width and height; bytes that are no PNG end here as absent.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  // Setting RGBA before sizing makes PNG_IMAGE_SIZE give width * height * 4 bytes, the layout at()
  // assumes.
  Image out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 asks for tightly packed rows; RGBA output needs no background colour or
  // colour map.
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return std::nullopt;
  return out;
}

std::string textOf(int number) {
  auto bytes = QVResourceUtil::resourceNamed(number);
  // An absent resource becomes the empty text, which parseJson then refuses, so a list test stops
  // at its first assertion.
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(QVResourceUtilTest, ChevronIsALeftPointingGreyGlyphOf33By60) {
  auto bytes = QVResourceUtil::resourceNamed(10001);
  ASSERT_TRUE(bytes);
  auto image = decodePng(*bytes);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 33u);
  EXPECT_EQ(image->height, 60u);
  EXPECT_EQ(image->at(0, 0)[3], 0) << "transparent ground";
  // The tip sits at the left in the middle row; the arms reach right at top and bottom.
  auto firstInk = [&](png_uint_32 y) {
    for (png_uint_32 x = 0; x < image->width; ++x)
      if (image->at(x, y)[3] > 0xE0) return x;
    // A row with no pixel above alpha 0xE0 answers the width, 33.
    return image->width;
  };
  EXPECT_LT(firstInk(30), 10u);
  EXPECT_GT(firstInk(6), 20u);
  EXPECT_GT(firstInk(54), 20u);
  // The pixel just right of the tip's first strong ink must be grey 0xF1 and not fully opaque.
  const std::uint8_t* ink = image->at(firstInk(30) + 1, 30);
  EXPECT_EQ((std::vector<int>{ink[0], ink[1], ink[2]}), (std::vector<int>{0xF1, 0xF1, 0xF1}));
  EXPECT_LT(ink[3], 0xFF);
}

TEST(QVResourceUtilTest, LogoIsAPngAndOtherNumbersAreAbsent) {
  auto logo = QVResourceUtil::resourceNamed(10003);
  ASSERT_TRUE(logo);
  EXPECT_TRUE(decodePng(*logo));
  EXPECT_FALSE(QVResourceUtil::resourceNamed(10000));
  EXPECT_FALSE(QVResourceUtil::resourceNamed(10005));
}

TEST(QVResourceUtilTest, DefaultConfigurationListKeepsItsMemberOrder) {
  auto list = platform::parseJson(textOf(10002));
  ASSERT_TRUE(list && list->is_array());
  ASSERT_EQ(list->size(), 2u);
  const platform::Json& app = (*list)[0];
  std::vector<std::string> keys;
  // Keys are collected in stored order, so the check covers member order, not just the set of
  // keys.
  for (const auto& [key, value] : app.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"install_msg", "need_install", "type", "url", "package_info", "sort"}));
  EXPECT_EQ(app["install_msg"], "是否下载安装Tavrion在线支付服务？");
  EXPECT_EQ(app["need_install"], "false");
  EXPECT_EQ(app["type"], "app");
  EXPECT_EQ(app["url"], platform::deploySection("paycontrol")["appStoreUrl"]);
  EXPECT_EQ(app["package_info"], platform::Json::parse(R"([{"schema":"qvpaysdk://","sort":"101"},
                                                          {"schema":"qvpaywallet://","sort":"102"}])"));
  EXPECT_EQ(app["sort"], "100");
  // The second entry is compared as exact text, so both its members and their order count.
  EXPECT_EQ(platform::toJsonText((*list)[1]), R"({"type":"jar","sort":"200"})");
}

TEST(QVResourceUtilTest, DefaultScanListNamesTheKitsPaymentApps) {
  auto list = platform::parseJson(textOf(10004));
  ASSERT_TRUE(list && list->is_array() && !list->empty());
  const platform::Json& app = (*list)[0];
  EXPECT_EQ(app["type"], "app");
  ASSERT_TRUE(platform::arrayMember(app, "package_info"));
  for (const auto& package : app["package_info"]) {
    EXPECT_TRUE(platform::stringMember(package, "schema"));
    EXPECT_TRUE(platform::stringMember(package, "appEnAbbr"));
  }
}

}  // namespace
}  // namespace paycontrol
