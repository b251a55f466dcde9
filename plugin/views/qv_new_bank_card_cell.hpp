#pragma once
// The new-card block: the card-number cell at the block's top and the card's
// explanatory "string" rows below it, 12 points apart.
#include "plugin/views/qv_bank_num_cell.hpp"
#include "plugin/views/qv_display_rows.hpp"

class QVNewBankCardCell : public platform::View {
 public:
  static std::shared_ptr<QVNewBankCardCell> make(const platform::Rect& frame, const platform::Json& data,
                                                 const std::shared_ptr<QVTextFieldDelegate>& delegate);
  explicit QVNewBankCardCell(const platform::Rect& frame) : View(frame) {}
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);
  // The card-number cell when the block has one and its number passes the card rules,
  // else none: rows without a card-number row can never give a card, and every screen
  // that holds the block answers both cases with the same message.
  std::shared_ptr<QVBankNumCell> legalCardCell() const;

  std::shared_ptr<QVBankNumCell> bankCell;
  std::weak_ptr<QVTextFieldDelegate> mDelegate;

 private:
  std::vector<std::shared_ptr<QVStringCell>> rows_;
};
