#pragma once
// What the cell tests share: a screen that records what the cells tell it, and a window
// in which a cell is shown and typed into on its own keypad, as a payer does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/analytics.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/window.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/views/qv_base_cell.hpp"
#include "plugin/views/qv_input_cells.hpp"

namespace cellstest {

struct Screen : QVTextFieldDelegate, QVTelephoneCellDelegate {
  std::vector<long> changeTypes;
  std::vector<std::string> fieldCalls;  // the platform's field messages that reached the screen
  std::vector<std::string> prefixAtModify;
  bool allowChanges = true, allowEnd = true, allowClear = true;

  void textFieldChangeType(long type) override { changeTypes.push_back(type); }
  void modifyAction() override { prefixAtModify.push_back(QVDataContainer::instance()->qvPayPrefix.value_or("<none>")); }
  void textFieldDidBeginEditing(platform::TextField&) override { fieldCalls.push_back("begin"); }
  bool shouldChangeCharacters(platform::TextField&, platform::TextRange, const std::string& replacement) override {
    fieldCalls.push_back("change " + replacement);
    return allowChanges;
  }
  bool textFieldShouldEndEditing(platform::TextField&) override {
    fieldCalls.push_back("end?");
    return allowEnd;
  }
  bool textFieldShouldClear(platform::TextField&) override {
    fieldCalls.push_back("clear?");
    return allowClear;
  }
};

// Presses keys on a keypad through hit testing: digits by the title they show, '<' the
// delete key, '!' Done.
inline void pressKeys(const std::shared_ptr<QVKeyboard>& pad, const std::string& keys) {
  for (char key : keys) {
    std::shared_ptr<platform::Button> button;
    for (auto& candidate : platform::uitest::findAll<platform::Button>(pad)) {
      const bool match = key == '<'   ? candidate->tag() == QVKeyboard::kDeleteTag
                         : key == '!' ? candidate->tag() == QVKeyboard::kDoneTag
                                      : candidate->tag() < 10 && candidate->currentTitle() == std::string(1, key);
      if (match) button = candidate;
    }
    ASSERT_TRUE(button) << "no key " << key;
    ASSERT_TRUE(platform::uitest::tap(button)) << "key " << key << " cannot be tapped";
  }
}

class CellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    QVDataContainer::destory();
    QVLocale::destory();
    QVDataContainer::instance()->payType = 101;
    window = platform::Window::make();
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    if (auto responder = platform::View::currentFirstResponder()) responder->resignFirstResponder();
    window.reset();
    QVDataContainer::destory();
    QVLocale::destory();
  }

  template <class Cell>
  std::shared_ptr<Cell> show(const platform::Json& element, double width = 375) {
    auto cell = QVBaseCell::make<Cell>({0, 100, width, 0}, element, screen);
    window->addSubview(cell);
    return cell;
  }

  // The payer taps the field; its keypad comes up.
  void focus(QVBaseCell& cell) { ASSERT_TRUE(platform::uitest::tap(cell.textField())) << "the field takes no tap"; }

  // The keypad the payer sees for the focused field: the cell's own, standing in the
  // window at the bottom of the screen.
  std::shared_ptr<QVKeyboard> shownKeypad(QVBaseCell& cell) {
    auto pad = platform::uitest::findFirst<QVKeyboard>(window);
    EXPECT_TRUE(pad && pad == cell.keyboard()) << "the cell's keypad is not in the window";
    if (pad) {
      const auto screen = platform::Device::screenBounds();
      EXPECT_EQ(pad->convertRect(pad->bounds(), nullptr),
                (platform::Rect{0, screen.height - pad->frame().height(), screen.width, pad->frame().height()}));
    }
    return pad;
  }

  // Presses keys on the shown keypad through hit testing: digits by the title they
  // show, '<' the delete key, '!' Done.
  void press(QVBaseCell& cell, const std::string& keys) {
    auto pad = shownKeypad(cell);
    ASSERT_TRUE(pad) << "no keypad";
    pressKeys(pad, keys);
  }

  static std::vector<std::string> events() {
    std::vector<std::string> names;
    for (const auto& record : platform::AnalyticsClient::shared().records()) {
      if (record.kind == platform::AnalyticsRecord::Kind::Event) names.push_back(record.name);
    }
    return names;
  }

  std::shared_ptr<platform::Window> window;
  std::shared_ptr<Screen> screen = std::make_shared<Screen>();
};

}  // namespace cellstest
