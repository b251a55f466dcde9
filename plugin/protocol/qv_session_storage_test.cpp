/*
 * Tests the settings file and the resource bundle through QVUtils and QVDataContainer, reading
 * results both through the API and straight from the file. The fixture destroys any session model
 * before and after each test, so one session's kept copy of the settings never leaks into the
 * next. Some tests open a session with instance() to show that the file is read once per session,
 * and close it with destory() so the next session reads the file anew.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "crypto/proguard_util.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/property_list.hpp"
#include "platform/storage/sandbox.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_utils.hpp"

namespace {

using platform::Json;
using platform::PlistDictionary;

// The same path the storage code uses, rebuilt here so the tests can check the file itself rather
// than a session's copy.
std::filesystem::path settingsFile() {
  return platform::AppSandbox::current().documentsDirectory() / "QVPayPluginConfig.plist";
}

// A missing file, or one holding no dictionary, reads as empty, as the storage code reads it.
PlistDictionary storedSettings() {
  const auto value = platform::readPropertyList(settingsFile());
  return value && value->get<PlistDictionary>() ? *value->get<PlistDictionary>() : PlistDictionary{};
}

struct SettingsTest : ::testing::Test {
  void SetUp() override { QVDataContainer::destory(); }
  void TearDown() override { QVDataContainer::destory(); }
};

TEST_F(SettingsTest, FileIsCreatedAndKeepsEveryKey) {
  // Before any write there is no file, so userIdPath gives none and nothing reads back.
  EXPECT_FALSE(QVUtils::userIdPath());
  EXPECT_FALSE(QVUtils::readUserIdFromFile("UserId"));

  QVUtils::writeUserIdToFile("u-1", "UserId");
  EXPECT_EQ(QVUtils::userIdPath(), settingsFile().string());
  EXPECT_EQ(storedSettings(), (PlistDictionary{{"UserId", "u-1"}}));

  QVUtils::writeUserIdToFile("2", "UserDefaultPayMode");
  QVUtils::writeUserIdToFile("u-2", "UserId");
  EXPECT_EQ(storedSettings(), (PlistDictionary{{"UserDefaultPayMode", "2"}, {"UserId", "u-2"}}));
  EXPECT_EQ(QVUtils::readUserIdFromFile("UserId"), "u-2");
  EXPECT_FALSE(QVUtils::readUserIdFromFile("UserAccount"));
}

// Each payment stores its pay mode again; the file is rewritten only when it changes.
TEST_F(SettingsTest, StoringTheValueTheFileHoldsLeavesTheFileAlone) {
  // The inode changes when the file is replaced whole, so an unchanged inode shows that no write
  // took place.
  auto inode = [] {
    struct stat st {};
    return ::stat(settingsFile().c_str(), &st) == 0 ? st.st_ino : 0;
  };
  QVUtils::writeUserIdToFile("1", "UserDefaultPayMode");
  const auto written = inode();
  ASSERT_NE(written, 0u);
  QVUtils::writeUserIdToFile("1", "UserDefaultPayMode");
  EXPECT_EQ(inode(), written);
  QVUtils::writeUserIdToFile("1", "UserId");  // the same text under another key
  // A new key changes the dictionary, so the file is replaced and gets a new inode.
  EXPECT_NE(inode(), written);
  EXPECT_EQ(storedSettings(), (PlistDictionary{{"UserDefaultPayMode", "1"}, {"UserId", "1"}}));
  QVUtils::writeUserIdToFile("2", "UserDefaultPayMode");
  EXPECT_EQ(storedSettings(), (PlistDictionary{{"UserDefaultPayMode", "2"}, {"UserId", "1"}}));
}

// A session reads the file once; a host may change or clear it between payments, and
// the next session goes by what the host left.
TEST_F(SettingsTest, EachSessionReadsTheFileOnceAndKeepsItsOwnCopy) {
  QVUtils::writeUserIdToFile("u-1", "UserId");  // outside a session: the file itself
  // The session opens after the write, so its first read below loads the file holding u-1.
  QVDataContainer::instance();
  EXPECT_EQ(QVUtils::readUserIdFromFile("UserId"), "u-1");

  ASSERT_TRUE(platform::writePropertyList(settingsFile(), PlistDictionary{{"UserId", "host"}, {"UserAccount", "A"}}));
  // The host's change is not seen: the session keeps the dictionary it read on first use.
  EXPECT_EQ(QVUtils::readUserIdFromFile("UserId"), "u-1");
  EXPECT_FALSE(QVUtils::readUserIdFromFile("UserAccount"));
  // What the session stores goes to the file whole: its copy, not the host's change.
  QVUtils::writeUserIdToFile("2", "UserDefaultPayMode");
  EXPECT_EQ(storedSettings(), (PlistDictionary{{"UserDefaultPayMode", "2"}, {"UserId", "u-1"}}));
  EXPECT_EQ(QVUtils::readUserIdFromFile("UserDefaultPayMode"), "2");

  QVDataContainer::destory();
  ASSERT_TRUE(platform::writePropertyList(settingsFile(), PlistDictionary{{"UserAccount", "B"}}));
  // The new session reads the host's file, which has no UserId.
  QVDataContainer::instance();
  EXPECT_EQ(QVUtils::readUserIdFromFile("UserAccount"), "B");
  EXPECT_FALSE(QVUtils::readUserIdFromFile("UserId"));

  QVDataContainer::destory();
  std::filesystem::remove(settingsFile());
  // With the file removed, the new session starts from an empty dictionary.
  QVDataContainer::instance();
  EXPECT_FALSE(QVUtils::readUserIdFromFile("UserAccount"));
  EXPECT_FALSE(QVUtils::readUserIdFromFile("UserDefaultPayMode"));
}

// The documents folder is made by the write that finds it missing, in a session or not.
TEST_F(SettingsTest, AWriteMakesAMissingDocumentsFolder) {
  for (const bool inSession : {false, true}) {
    SCOPED_TRACE(inSession ? "in a session" : "outside a session");
    QVDataContainer::destory();
    if (inSession) QVDataContainer::instance();
    // Removing the whole documents folder makes the first write attempt fail, which exercises the
    // path that creates the folder and writes again.
    std::filesystem::remove_all(settingsFile().parent_path());
    QVUtils::writeUserIdToFile("u-1", "UserId");
    EXPECT_EQ(storedSettings(), (PlistDictionary{{"UserId", "u-1"}}));
    EXPECT_EQ(QVUtils::readUserIdFromFile("UserId"), "u-1");
  }
}

TEST_F(SettingsTest, EncipheredValuesNeverAppearInClear) {
  const crypto::QVPProguardUtil util;
  const std::string account = "zhang.san@example.com";
  QVUtils::writeUserIdToFile(*util.encrypt(account), "UserAccount");
  QVUtils::writeUserIdToFile(*util.encrypt("2"), "UserDefaultPayMode");
  const auto bytes = platform::readTextFile(settingsFile());
  ASSERT_TRUE(bytes);
  // The values are stored enciphered, so neither the account text nor the pay mode as a bare value
  // shows in the file's bytes.
  EXPECT_EQ(bytes->find(account), std::string::npos);
  EXPECT_EQ(bytes->find(">2<"), std::string::npos);
  const auto stored = QVUtils::readUserIdFromFile("UserAccount");
  ASSERT_TRUE(stored);
  // What reads back is the cipher text itself, upper-case hex only, which deciphers to the
  // original.
  EXPECT_EQ(stored->find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(*util.decrypt(*stored), account);
  EXPECT_EQ(*util.decrypt(*QVUtils::readUserIdFromFile("UserDefaultPayMode")), "2");
}

TEST_F(SettingsTest, UnreadableFileOrValueReadsAsNothing) {
  ASSERT_TRUE(platform::createDirectories(settingsFile().parent_path()));
  ASSERT_TRUE(platform::writeFileAtomically(settingsFile(), std::string_view("not a property list")));
  // A file that is no property list reads as an empty dictionary, so the key reads as none.
  EXPECT_FALSE(QVUtils::readUserIdFromFile("UserId"));
  QVUtils::writeUserIdToFile("u-1", "UserId");  // a broken file is replaced, not kept broken
  EXPECT_EQ(QVUtils::readUserIdFromFile("UserId"), "u-1");

  ASSERT_TRUE(platform::writePropertyList(settingsFile(), PlistDictionary{{"UserId", 42}}));
  // A value that is not a text, here the number 42, reads as none.
  EXPECT_FALSE(QVUtils::readUserIdFromFile("UserId"));
}

TEST_F(SettingsTest, InitReplyStoresTheUidOnlyWhenItCarriesOne) {
  QVUtils::writeUserIdToFile("kept", "UserId");
  const struct {
    Json params;
    const char* stored;
  } cases[] = {
      {Json::object(), "kept"},
      {Json{{"uid", 7}}, "kept"},  // not a text: as good as absent
      {Json{{"uid", "u-9"}}, "u-9"},
      {Json{{"user_id", "other"}}, "u-9"},
  };
  // Each case passes an init reply with resp "00" through the session model; the stored UserId
  // changes only when params carries "uid" as a text.
  for (const auto& c : cases) {
    QVDataContainer::instance()->parseInitResponse(Json{{"resp", "00"}, {"params", c.params}});
    EXPECT_EQ(QVUtils::readUserIdFromFile("UserId"), c.stored) << c.params.dump();
  }
}

TEST_F(SettingsTest, ResourceBundleAndConfigComeTogetherOrNotAtAll) {
  const auto bundle = platform::AppSandbox::current().mainBundle() / "PluginResources.bundle";
  const auto config = bundle / "Config.plist";
  const struct {
    const char* name;
    std::function<void()> prepare;
    bool loaded;
  } cases[] = {
      {"no bundle", [] {}, false},
      {"bundle without Config.plist", [&] { ASSERT_TRUE(platform::createDirectories(bundle)); }, false},
      {"Config.plist that is no dictionary",
       [&] { ASSERT_TRUE(platform::writePropertyList(config, platform::PlistArray{"x"})); }, false},
      {"bundle with Config.plist",
       [&] {
         ASSERT_TRUE(platform::writePropertyList(
             config, PlistDictionary{{"StandardPluginLoading", "NO"}, {"NavigationBarColors", "5ca3da"}}));
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each preparation builds on what earlier cases left: first the bundle folder, then a
    // Config.plist that is an array, then a dictionary written over it.
    c.prepare();
    QVDataContainer::destory();
    // A fresh container is made after each preparation, so its bundle fields match that case.
    const auto container = QVDataContainer::instance();
    EXPECT_EQ(container->resourceBundle.has_value(), c.loaded);
    EXPECT_EQ(container->BundleConfig.has_value(), c.loaded);
    if (c.loaded) {
      EXPECT_EQ(container->resourceBundle, bundle.string());
      EXPECT_EQ(container->BundleConfig, (Json{{"NavigationBarColors", "5ca3da"}, {"StandardPluginLoading", "NO"}}));
    }
  }
}

}  // namespace
