/*
 * Exercises the page store through its file: saves merge and read back across value types, refused
 * saves leave the file's bytes unchanged, and removal rewrites the file. A file that is not a
 * property list is left alone by every operation. The tests expect no store file at their start.
 */
#include "paycontrol/support/qv_web_interface.hpp"

#include <gtest/gtest.h>

#include "platform/storage/files.hpp"
#include "platform/storage/property_list.hpp"
#include "platform/storage/sandbox.hpp"

namespace paycontrol {
namespace {

using platform::Json;

// Raw file text, absent when there is no file, so byte-for-byte comparisons catch any rewrite.
std::optional<std::string> storeText() { return platform::readTextFile(QVWebInterface::infoPath()); }

TEST(QVWebInterfaceTest, SavesMergeAndReadBack) {
  EXPECT_EQ(QVWebInterface::infoPath(),
            platform::AppSandbox::current().cachesDirectory() / "Tavrion" / "qvpay.db");
  EXPECT_FALSE(QVWebInterface::getDataForKey("a"));
  ASSERT_TRUE(QVWebInterface::saveData(R"({"a":"1","list":[true,1.5,{"k":"v"}]})"));
  // "a" is overwritten with "3" and "b" is added, while "list" from the first save stays, for
  // three keys in all.
  ASSERT_TRUE(QVWebInterface::saveData(R"({"b":2,"a":"3"})"));
  EXPECT_EQ(QVWebInterface::getDataForKey("a"), Json("3"));
  EXPECT_EQ(QVWebInterface::getDataForKey("b"), Json(2));
  EXPECT_EQ(QVWebInterface::getDataForKey("list"), Json::parse(R"([true,1.5,{"k":"v"}])"));
  EXPECT_FALSE(QVWebInterface::getDataForKey("c"));
  // The file is a property-list dictionary others can read.
  auto plist = platform::readPropertyList(QVWebInterface::infoPath());
  ASSERT_TRUE(plist && plist->get<platform::PlistDictionary>());
  EXPECT_EQ(plist->get<platform::PlistDictionary>()->size(), 3u);
}

TEST(QVWebInterfaceTest, RefusedSavesLeaveTheStoreAsItWas) {
  ASSERT_TRUE(QVWebInterface::saveData(R"({"a":"1"})"));
  const std::string before = *storeText();
  const std::pair<const char*, bool> cases[] = {
      {"not json", true}, {R"([{"a":"2"}])", true}, {R"("text")", true}, {R"({"a":"2","b":null})", false}};
  for (const auto& [text, reportsError] : cases) {
    std::optional<QVWebError> error;
    EXPECT_FALSE(QVWebInterface::saveData(text, &error)) << text;
    EXPECT_EQ(error.has_value(), reportsError) << text;
    if (error) {
      EXPECT_EQ(error->code, 3840);
    }
    EXPECT_EQ(storeText(), before) << text;
  }
}

TEST(QVWebInterfaceTest, RemovalRewritesTheStore) {
  EXPECT_FALSE(QVWebInterface::removeData("a")) << "no store file yet";
  ASSERT_TRUE(QVWebInterface::saveData(R"({"a":"1","b":"2"})"));
  // Removing a key that was never stored still rewrites the file and answers true.
  EXPECT_TRUE(QVWebInterface::removeData("missing"));
  EXPECT_TRUE(QVWebInterface::removeData("a"));
  EXPECT_FALSE(QVWebInterface::getDataForKey("a"));
  EXPECT_EQ(QVWebInterface::getDataForKey("b"), Json("2"));
}

TEST(QVWebInterfaceTest, UnreadableStoreIsNeitherExtendedNorPruned) {
  ASSERT_TRUE(platform::writeFileAtomically(QVWebInterface::infoPath(), std::string_view("garbage")));
  EXPECT_FALSE(QVWebInterface::saveData(R"({"a":"1"})"));
  EXPECT_FALSE(QVWebInterface::removeData("a"));
  EXPECT_FALSE(QVWebInterface::getDataForKey("a"));
  EXPECT_EQ(storeText(), "garbage");
}

}  // namespace
}  // namespace paycontrol
