/*
 * Checks the string table from the outside: which language the first preferred language selects,
 * that the choice holds until QVLocale::destory, sample texts in both languages, the id layout of
 * both tables, and how formatText fills marks. The table is one cached instance per process, so
 * SetUp and TearDown destroy it, and no test sees a language an earlier test chose. The text
 * helper is the usual entry point: it sets the device profile's languages and then builds a fresh
 * table.
 */
#include "plugin/protocol/qv_locale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <vector>

#include "platform/foundation/device.hpp"

namespace {

struct LocaleTest : ::testing::Test {
  void SetUp() override { QVLocale::destory(); }
  void TearDown() override { QVLocale::destory(); }
  // Destroys the cached table first, so the following instance() reads the languages just set. The
  // new table stays cached after return, and the last test depends on that.
  static std::string text(std::vector<std::string> languages, int id) {
    QVLocale::destory();
    platform::Device::profile().preferredLanguages = std::move(languages);
    return QVLocale::instance()->getStringById(id);
  }
};

// Only the first language counts and only its "zh" prefix, in any case. {"en-US", "zh-Hans"}
// therefore gives English, "z" is too short to match, and an empty list falls back to English.
TEST_F(LocaleTest, FirstPreferredLanguageChoosesTheTable) {
  const struct {
    std::vector<std::string> languages;
    bool chinese;
  } cases[] = {
      {{"zh-Hans"}, true}, {{"zh-Hant-TW"}, true}, {{"ZH"}, true}, {{"zh-Hans-CN", "en"}, true},
      {{"en"}, false},     {{"fr"}, false},        {{"ja"}, false}, {{"en-US", "zh-Hans"}, false},
      {{}, false},         {{"z"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(c.languages, 10001), c.chinese ? "确定" : "OK") << ::testing::PrintToString(c.languages);
  }
}

// The English table built by text stays cached, so changing the profile alone changes nothing;
// only destory lets the next instance() pick Chinese.
TEST_F(LocaleTest, LanguageStaysFixedUntilDestory) {
  EXPECT_EQ(text({"en"}, 10004), "Cancel");
  platform::Device::profile().preferredLanguages = {"zh-Hans"};
  EXPECT_EQ(QVLocale::instance()->getStringById(10004), "Cancel");
  QVLocale::destory();
  EXPECT_EQ(QVLocale::instance()->getStringById(10004), "取消");
}

// Id 16009 is empty in Chinese but "Input" in English, and 16012 and 16013 are empty in English
// only. Ids 0, 99999 and 10020 (one past the 10001-10019 group) are held by neither table and come
// back empty.
TEST_F(LocaleTest, SampleTextsInBothLanguages) {
  const struct {
    int id;
    const char* chinese;
    const char* english;
  } cases[] = {
      {10006, "  返回", "  Back"},
      {10013, "再次获取(%d)", "Wait for %d"},
      {11015, "请输入您的银行卡卡号：", "Please enter your bank card number："},
      {12004, "%@不能为空", "Please Fill %@."},
      {12016, "请输入正确的立减券", "Coupon Numbe Error"},
      {13008, "3.3.10", "3.3.10"},
      {13017, " 还需支付:", " Payment:"},
      {13018, "您当前拥有总积分:%@(1.00积分=%@元)", "Total Point:%@(1.00 Point = %@ yuan)"},
      {14004, "04：回乡证", "04：Mainland Travel Permit for Hong Kong and Macao Residents"},
      {15006, "您已禁用程序访问麦克风功能,请到 设置->隐私->麦克风 启用麦克风", "Teh Mic Is Turned Off."},
      {16007, "密码", "Password:"},
      {16008, "密码", "Password"},
      {16009, "", "Input"},
      {16012, "证件类型", ""},
      {16013, "国际区号", ""},
      {17001, "直接付款（免登录）", "PayDirectly"},
      {0, "", ""},
      {99999, "", ""},
      {10020, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text({"zh-Hans"}, c.id), c.chinese) << c.id;
    EXPECT_EQ(text({"en"}, c.id), c.english) << c.id;
  }
}

// The tables themselves, as the classes hold them.
struct ChineseTable : QVLocaleCN {
  using QVLocaleCN::entries;
};
// The using-declarations make the protected entries() public, so the test can read the raw spans
// without going through instance().
struct EnglishTable : QVLocaleEN {
  using QVLocaleEN::entries;
};

// The eight ranges span 19+23+16+19+8+9+13+12 = 119 ids. Chinese holds all 119, with 16009 held as
// an empty text. English lacks 16012 and 16013, which gives 117. Every entry must also fall inside
// some group and have a non-null text.
TEST_F(LocaleTest, TablesHoldEveryIdOfTheEightGroupsAndNoOther) {
  const std::pair<int, int> groups[] = {{10001, 10019}, {11001, 11023}, {12001, 12016}, {13001, 13019},
                                        {14001, 14008}, {15001, 15009}, {16001, 16013}, {17001, 17012}};
  auto inGroups = [&](int id) {
    return std::any_of(std::begin(groups), std::end(groups), [id](auto g) { return id >= g.first && id <= g.second; });
  };
  struct Case {
    const char* name;
    std::span<const LocaleEntry> table;
    std::vector<int> missing;  // ids the language lacks
    std::vector<int> empty;    // ids held with the empty text
    std::size_t count;
  };
  const Case cases[] = {
      {"Chinese", ChineseTable().entries(), {}, {16009}, 119},
      {"English", EnglishTable().entries(), {16012, 16013}, {}, 117},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.table.size(), c.count);
    std::vector<int> ids;
    for (const auto& entry : c.table) {
      EXPECT_TRUE(inGroups(entry.id)) << entry.id;
      ASSERT_NE(entry.text, nullptr) << entry.id;
      const bool empty = std::find(c.empty.begin(), c.empty.end(), entry.id) != c.empty.end();
      EXPECT_EQ(std::string(entry.text).empty(), empty) << entry.id;
      ids.push_back(entry.id);
    }
    // adjacent_find with greater_equal finds the first pair where an id is not smaller than the
    // next one. Finding none proves the ids strictly increase, so they are sorted and unique. The
    // binary_search below needs exactly that.
    EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<int>()) == ids.end()) << "sorted, unique";
    for (auto [first, last] : groups) {
      for (int id = first; id <= last; ++id) {
        const bool missing = std::find(c.missing.begin(), c.missing.end(), id) != c.missing.end();
        // For each group id, being found must be the opposite of being listed as missing.
        EXPECT_NE(std::binary_search(ids.begin(), ids.end(), id), missing) << id;
      }
    }
  }
}

// The base class's entries() is empty, so any id gives the empty text.
TEST_F(LocaleTest, BaseTableHoldsNoText) { EXPECT_EQ(QVLocale().getStringById(10001), ""); }

// Each case shows one rule of formatText: marks are filled in order, "%%" becomes one "%", a mark
// left over becomes nothing, spare arguments are dropped, and other "%" sequences and the argument
// texts are copied unchanged.
TEST_F(LocaleTest, MarksTakeTheArgumentsInOrder) {
  const struct {
    const char* format;
    std::vector<std::string> args;
    const char* shown;
  } cases[] = {
      {"%@不能为空", {"卡号"}, "卡号不能为空"},
      {"Total Point:%@(1.00 Point = %@ yuan)", {"500", "0.01"}, "Total Point:500(1.00 Point = 0.01 yuan)"},
      {"Wait for %d", {"59"}, "Wait for 59"},
      {"%d%%", {"7"}, "7%"},
      {"%@ and %@", {"one"}, "one and "},        // a mark without an argument shows nothing
      {"no marks", {"spare"}, "no marks"},        // a spare argument is dropped
      {"%s stays, 100%", {"x"}, "%s stays, 100%"},
      {"%@", {"%@ %d"}, "%@ %d"},                 // an argument is never read as a format
      {"", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QVLocale::formatText(c.format, c.args), c.shown) << c.format;
}

TEST_F(LocaleTest, TableTextsWithMarksFilledInBothLanguages) {
  const struct {
    int id;
    std::vector<std::string> args;
    const char* chinese;
    const char* english;
  } cases[] = {
      {10013, {"60"}, "再次获取(60)", "Wait for 60"},
      {12004, {"手机号"}, "手机号不能为空", "Please Fill 手机号."},
      {12007, {"CVN2"}, "请输入正确的CVN2", "Input Error In CVN2"},
      {13016, {"500"}, "本次可用积分:500", "Maximum Can Use:500"},
      {13018, {"900", "0.01"}, "您当前拥有总积分:900(1.00积分=0.01元)", "Total Point:900(1.00 Point = 0.01 yuan)"},
  };
  for (const auto& c : cases) {
    // The helper is called only to rebuild the cached table in this language; its result is thrown
    // away.
    text({"zh-Hans"}, c.id);
    EXPECT_EQ(QVLocale::instance()->getStringById(c.id, c.args), c.chinese) << c.id;
    text({"en"}, c.id);
    EXPECT_EQ(QVLocale::instance()->getStringById(c.id, c.args), c.english) << c.id;
  }
}

}  // namespace
