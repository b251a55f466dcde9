/*
 * Builds the new-card block from a JSON array. It keeps only elements whose "type" is "pan" or
 * "string", ignoring case, and skips the rest. A "pan" element makes a card-number cell, and each
 * "string" element adds a 12-pt gap and then a label/value row. The block's height becomes the
 * running y. Rotation widens every kept row by QVUtils::rotatedOffset before passing the call on
 * to it.
 */
#include "plugin/views/qv_new_bank_card_cell.hpp"

#include <algorithm>

#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_utils.hpp"

namespace {
bool typeIs(const platform::Json& element, std::string_view type) {
  auto text = platform::stringMember(element, "type").value_or("");
  // Lower-cases through unsigned char so that bytes above 127 reach tolower as non-negative
  // values. A missing type becomes "" and matches neither kind.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text == type;
}
}  // namespace

std::shared_ptr<QVNewBankCardCell> QVNewBankCardCell::make(const platform::Rect& frame, const platform::Json& data,
                                                           const std::shared_ptr<QVTextFieldDelegate>& delegate) {
  auto block = std::make_shared<QVNewBankCardCell>(frame);
  block->mDelegate = delegate;
  const double width = frame.width();
  double y = 0;
  if (data.is_array()) {
    for (const auto& element : data) {
      if (typeIs(element, "pan")) {
        // The cell is placed at y 0 whatever the running y is, and its height is still added to y.
        block->bankCell = QVBaseCell::make<QVBankNumCell>({0, 0, width, QVBaseCell::kRowHeight}, element, delegate, true,
                                                          QVLocale::instance()->getStringById(QVBankNumCell::kTitle));
        block->addSubview(block->bankCell);
        y += block->bankCell->frame().height();
      } else if (typeIs(element, "string")) {
        y += 12;
        auto row = QVStringCell::make({0, y, width, 0}, platform::stringMember(element, "label"), platform::stringMember(element, "value"),
                                      std::nullopt);
        block->addSubview(row);
        block->rows_.push_back(row);
        y += row->frame().height();
      }
    }
  }
  // The height is the running y. A card cell of height p and one string row of height h give p +
  // 12 + h. Data that is not an array gives 0.
  block->setFrame({frame.x(), frame.y(), width, y});
  block->setBackgroundColor(platform::Color::clear());
  return block;
}

std::shared_ptr<QVBankNumCell> QVNewBankCardCell::legalCardCell() const {
  // An empty number and a number of illegal length both give nullptr.
  if (!bankCell || bankCell->isEmpty() || !bankCell->isLegalLength()) return nullptr;
  return bankCell;
}

void QVNewBankCardCell::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  const double offset = QVUtils::rotatedOffset();
  if (bankCell) {
    QVBaseCell::widen(bankCell, offset);
    bankCell->willRotateToInterfaceOrientation(orientation, duration);
  }
  for (const auto& row : rows_) {
    QVBaseCell::widen(row, offset);
    row->willRotateToInterfaceOrientation(orientation, duration);
  }
}
