/*
 * Exercises the picker cells inside a screen hosted in a window. The tests check the first choice,
 * mask layout, tap-to-list flow, analytics events, missing area codes, read-only state,
 * non-controller delegates, language tables and rotation. Each test resets the data container and
 * locale singletons before and after it runs, so area codes, locale and rotation size do not leak
 * between tests. show() adds a cell to the screen and runs one turn, so layout has happened before
 * any assertion. events() reads the shared analytics log from where it last stopped, so each check
 * sees only new events.
 */
#include <gtest/gtest.h>

#include "platform/foundation/analytics.hpp"
#include "platform/foundation/device.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/views/qv_picker_cells.hpp"
#include "plugin/views/qv_screen_test_support.hpp"

using platform::Json;
using platform::uitest::tap;

namespace {

// The screen a picker reports to: a view controller (so the list opens over its view)
// that logs the notices and analytics events in the order they came.
struct PickerScreen : platform::ViewController, QVTextFieldDelegate {
  std::vector<std::string> log;
  void textFieldChangeType(long type) override { log.push_back("change type " + std::to_string(type)); }
  void textFieldWillChange(QVBaseCell&) override {
    // Logs whether a list is already on screen, so a test can prove the notice came before the
    // list opened.
    log.push_back(platform::uitest::findFirst<QVListView>(view()) ? "will change (list already open)" : "will change");
  }
};

// A delegate that is not a view controller.
struct PlainDelegate : QVTextFieldDelegate {
  int willChange = 0;
  void textFieldChangeType(long) override {}
  void textFieldWillChange(QVBaseCell&) override { ++willChange; }
};

class PickerCellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QVDataContainer::destory();
    QVLocale::destory();
    QVDataContainer::instance()->payType = 101;
  }
  void TearDown() override {
    QVDataContainer::destory();
    QVLocale::destory();
  }

  template <class Cell>
  std::shared_ptr<Cell> show(const Json& element) {
    // Every cell sits at y 100 with the 375 width that the layout checks use.
    auto cell = QVBaseCell::make<Cell>({0, 100, 375, 0}, element, screen.controller);
    screen.view()->addSubview(cell);
    screentest::turn();
    return cell;
  }

  // The analytics events since the last call.
  std::vector<std::string> events() {
    std::vector<std::string> names;
    auto records = platform::AnalyticsClient::shared().records();
    // Starting at seen_ counts only records added since the previous call, and records that are
    // not events are skipped.
    for (std::size_t i = seen_; i < records.size(); ++i) {
      if (records[i].kind == platform::AnalyticsRecord::Kind::Event) names.push_back(records[i].name);
    }
    seen_ = records.size();
    return names;
  }

  std::shared_ptr<QVListView> shownList() { return platform::uitest::findFirst<QVListView>(screen.view()); }
  // The payer taps the mask; the turn the touch came on ends with its layout pass.
  bool tapMask(QVPickerCell& cell) {
    // tap returns false when the button takes no touch, as in the read-only test.
    const bool tapped = tap(cell.selectButton());
    screentest::turn();
    return tapped;
  }

  screentest::ScreenInWindow<PickerScreen> screen;

 private:
  std::size_t seen_ = 0;
};

Json certElement(std::optional<std::string> value) {
  Json element = {{"type", "cert_type"}, {"name", "certType"}};
  if (value) element["value"] = *value;
  return element;
}

}  // namespace

// Each value is matched against the codes exactly, so no value, an unmatched partial code or a
// name all fall back to row 0.
TEST_F(PickerCellTest, CertificateTypeFirstChoiceFromTheValue) {
  struct Case {
    std::optional<std::string> value;
    std::string shown, pair;
  } cases[] = {
      {std::nullopt, "身份证", R"("certType":"01")"},
      {"99", "其他证件", R"("certType":"99")"},
      {"03", "护照", R"("certType":"03")"},
      {"1", "身份证", R"("certType":"01")"},  // not a full code: row 0 stays
      {"身份证", "身份证", R"("certType":"01")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("no value"));
    auto cell = show<QVCertSelectCell>(certElement(c.value));
    EXPECT_EQ(cell->maskTextField()->text(), c.shown);
    EXPECT_EQ(cell->param(), c.pair);
    EXPECT_TRUE(cell->isLegalLength());
    EXPECT_FALSE(cell->isEmpty());
    EXPECT_TRUE(cell->textField()->isHidden());
    EXPECT_EQ(cell->maxLength(), 2u);
    // Each case's cell is removed before the next one is shown.
    cell->removeFromSuperview();
  }
  auto cell = show<QVCertSelectCell>(certElement(std::nullopt));
  EXPECT_EQ(cell->valueArray(), (std::vector<std::string>{"01", "02", "03", "04", "05", "06", "07", "99"}));
  EXPECT_EQ(cell->mPickerData(), (std::vector<std::string>{"身份证", "军官证", "护照", "回乡证", "台胞证", "警官证", "士兵证", "其他证件"}));
  EXPECT_TRUE(events().empty()) << "the certificate cell reports picks only";
}

TEST_F(PickerCellTest, MaskCoversTheEntryBandWithTitleAndArrow) {
  auto cell = show<QVCertSelectCell>(Json{{"type", "cert_type"}, {"name", "certType"}, {"label", "证件"}});
  auto mask = cell->selectButton();
  EXPECT_EQ(mask->frame(), cell->bgView()->frame());
  EXPECT_EQ(mask->frame().height(), 44);
  EXPECT_TRUE(mask->isExclusiveTouch());
  // With an inset of 12, the title field is 375 minus 24 wide and one 44-high row tall.
  EXPECT_EQ(cell->maskTextField()->frame(), (platform::Rect{12, 0, 375 - 24, 44}));
  EXPECT_FALSE(cell->maskTextField()->isUserInteractionEnabled());
  ASSERT_TRUE(cell->maskTextField()->leftView);
  EXPECT_EQ(cell->maskTextField()->leftView->displayedText(), "证件类型");
  auto arrow = cell->pullView();
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->superview(), mask);
  // The arrow is right-aligned inside the mask: its centre is the width minus the inset minus half
  // the arrow's width.
  EXPECT_NEAR(arrow->center().x, 375 - 12 - arrow->bounds().width() / 2, 1e-9);
  EXPECT_NEAR(arrow->center().y, 22, 1e-9);
  EXPECT_FALSE(arrow->isUserInteractionEnabled());
}

TEST_F(PickerCellTest, TappingOpensTheListAfterTheNoticeAndAPickSetsTheCode) {
  auto cell = show<QVCertSelectCell>(certElement("02"));
  ASSERT_TRUE(tapMask(*cell));
  auto list = shownList();
  ASSERT_TRUE(list);
  // The single log entry has no list-open note, so textFieldWillChange ran before the list was
  // added.
  EXPECT_EQ(screen.controller->log, (std::vector<std::string>{"will change"}));
  EXPECT_EQ(list->frame(), screen.view()->bounds());
  EXPECT_EQ(list->contentList, cell->mPickerData());
  EXPECT_EQ(list->headerTitle, "请选择证件类型");
  // Value "02" is row 1 of the codes.
  EXPECT_EQ(list->selectedIndex, 1);
  EXPECT_FALSE(list->footerTitle);
  EXPECT_EQ(screen.view()->subviews().back(), list) << "on top of the screen";

  screen.wait(0.3);
  ASSERT_TRUE(tap(list->tableView()->cellForRow({0, 3})));
  // The certificate cell has only a pick event, so a pick yields exactly one event.
  EXPECT_EQ(events(), (std::vector<std::string>{"bankpay_select_certtype"}));
  EXPECT_EQ(cell->currentIndex(), 3);
  EXPECT_EQ(cell->param(), R"("certType":"04")");
  EXPECT_EQ(cell->maskTextField()->text(), "回乡证");
  screen.wait(0.3);
  EXPECT_FALSE(shownList()) << "the list closed itself";

  // The dim layer closes a second list without a pick.
  ASSERT_TRUE(tapMask(*cell));
  screen.wait(0.3);
  // A tap at (100, 100) lands on the list's background view, which closes the list without a
  // choice.
  ASSERT_EQ(platform::uitest::tapAt(screen.window, {100, 100}), shownList()->backgroundView());
  screen.wait(0.3);
  // The dismissed list records no event and leaves code "04" in place.
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(cell->param(), R"("certType":"04")");
}

TEST_F(PickerCellTest, AreaCodeReportsEveryShownChoice) {
  // The middle entry has two elements, which still yields code "852" and its shown text.
  QVDataContainer::instance()->areaCodes = Json{{"86", "中国", "+86 中国大陆"}, {"852", "+852 中国香港"}, {"853", "澳门", "+853 中国澳门"}};
  QVDataContainer::instance()->qvPayPrefix = "entrust_";
  struct Case {
    std::optional<std::string> value;
    std::size_t events;
    std::string shown;
  } cases[] = {{std::nullopt, 1, "+86 中国大陆"}, {"852", 2, "+852 中国香港"}, {"999", 1, "+86 中国大陆"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("no value"));
    Json element = {{"type", "area_code"}, {"name", "areaCode"}};
    if (c.value) element["value"] = *c.value;
    auto cell = show<QVAreaCodeSelectCell>(element);
    EXPECT_EQ(events(), std::vector<std::string>(c.events, "entrust_select_areacode"));
    EXPECT_EQ(cell->maskTextField()->text(), c.shown);
    cell->removeFromSuperview();
  }
  auto cell = show<QVAreaCodeSelectCell>(Json{{"type", "area_code"}, {"name", "areaCode"}});
  // Drains the construction event, so the next check sees only the pick.
  events();
  ASSERT_TRUE(tapMask(*cell));
  auto list = shownList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->headerTitle, "请选择国际区号");
  screen.wait(0.3);
  ASSERT_TRUE(tap(list->tableView()->cellForRow({0, 2})));
  // The area cell has no pick event, so the single event comes from showing the new choice.
  EXPECT_EQ(events(), (std::vector<std::string>{"entrust_select_areacode"}));
  EXPECT_EQ(cell->param(), R"("areaCode":"853")");
  EXPECT_TRUE(cell->isLegalLength());
}

TEST_F(PickerCellTest, AreaCodeWithoutAreaCodesShowsNoChoiceAndGivesNoPair) {
  // No data, an empty array, and an array whose entries are not string lists each leave both lists
  // empty.
  for (const auto& codes : {std::optional<Json>(), std::optional<Json>(Json::array()), std::optional<Json>(Json{{1, 2}, "x"})}) {
    SCOPED_TRACE(codes ? codes->dump() : "none");
    QVDataContainer::instance()->areaCodes = codes;
    auto cell = show<QVAreaCodeSelectCell>(Json{{"type", "area_code"}, {"name", "areaCode"}, {"value", "86"}});
    EXPECT_EQ(cell->currentIndex(), -1);
    EXPECT_EQ(cell->maskTextField()->text(), "");
    // The index is -1, so param gives nothing even though "86" was supplied as the value.
    EXPECT_FALSE(cell->param());
    EXPECT_TRUE(events().empty());
    // The screen still hears of the tap; there is nothing to pick, so no list opens.
    screen.controller->log.clear();
    ASSERT_TRUE(tapMask(*cell));
    EXPECT_EQ(screen.controller->log, (std::vector<std::string>{"will change"}));
    EXPECT_FALSE(shownList());
    cell->removeFromSuperview();
  }
}

TEST_F(PickerCellTest, ReadOnlyPickerHasNoArrowTakesNoTapAndStillGivesItsPair) {
  Json element = certElement("05");
  // A "readonly" of text "true" makes the cell read-only, which turns off user interaction for the
  // whole cell.
  element["readonly"] = "true";
  auto cell = show<QVCertSelectCell>(element);
  EXPECT_FALSE(cell->pullView());
  EXPECT_TRUE(cell->isReadOnly());
  EXPECT_FALSE(tapMask(*cell));
  EXPECT_FALSE(shownList());
  EXPECT_TRUE(screen.controller->log.empty());
  // A read-only cell still gives its pair, with row 4 chosen from "05".
  EXPECT_EQ(cell->param(), R"("certType":"05")");
}

TEST_F(PickerCellTest, WithoutAViewControllerDelegateATapOnlyGivesTheNotice) {
  auto plain = std::make_shared<PlainDelegate>();
  // The cell is built directly because show() always passes the screen's controller as the
  // delegate.
  auto cell = QVBaseCell::make<QVCertSelectCell>({0, 100, 375, 0}, certElement(std::nullopt), plain);
  screen.view()->addSubview(cell);
  screentest::turn();
  ASSERT_TRUE(tapMask(*cell));
  EXPECT_EQ(plain->willChange, 1);
  // Searching the whole window shows that no list opened anywhere.
  EXPECT_FALSE(platform::uitest::findFirst<QVListView>(screen.window));
}

TEST_F(PickerCellTest, EnglishTablesShowNoLeftTitle) {
  // Resetting the locale after changing the preferred language makes the English tables load.
  platform::Device::profile().preferredLanguages = {"en-US"};
  QVLocale::destory();
  QVDataContainer::instance()->areaCodes = Json{{"1", "+1 USA"}};
  auto cert = show<QVCertSelectCell>(certElement("03"));
  auto area = show<QVAreaCodeSelectCell>(Json{{"type", "area_code"}, {"name", "areaCode"}});
  // The English tables have empty left-title text, so leftTitle gives none and neither cell gets a
  // left view.
  EXPECT_FALSE(cert->maskTextField()->leftView);
  EXPECT_FALSE(area->maskTextField()->leftView);
  EXPECT_EQ(cert->maskTextField()->text(), "Passport");
}

TEST_F(PickerCellTest, RotationWidensTheMaskAndMovesTheArrow) {
  auto cell = show<QVCertSelectCell>(certElement(std::nullopt));
  const double x = cell->pullView()->center().x;
  // The expected widths assume the offset is 667 minus 375, which is 292.
  QVDataContainer::instance()->toRotationSize = {667, 375};
  cell->willRotateToInterfaceOrientation(platform::Orientation::LandscapeLeft, 0.3);
  EXPECT_EQ(cell->selectButton()->frame().width(), 375 + 292);
  EXPECT_EQ(cell->pullView()->center().x, x + 292);
  EXPECT_EQ(cell->bgView()->frame().width(), 375 + 292);
}
