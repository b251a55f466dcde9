#pragma once
// The two table rows with a mark image: the list view's row (mark at the left, shown on
// the chosen row) and the promotion panel's option row (mark at the right, chosen by
// cellState). Both place their parts on every layout pass.
#include <cstdint>

#include "platform/ui/table_view.hpp"

class QVTableViewCell : public platform::TableViewCell {
 public:
  explicit QVTableViewCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default, std::string reuseIdentifier = {});
  static std::shared_ptr<QVTableViewCell> make(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                                               std::string reuseIdentifier = {}) {
    return std::make_shared<QVTableViewCell>(style, std::move(reuseIdentifier));
  }

  // Image 20010; hidden until the list shows it on the chosen row.
  platform::ImageRef indicatorImage;
  platform::ImageView& indicatorImageView() { return *indicatorImageView_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ImageView> indicatorImageView_;
};

class QVPromotionListCell : public platform::TableViewCell {
 public:
  explicit QVPromotionListCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                               std::string reuseIdentifier = {});
  static std::shared_ptr<QVPromotionListCell> make(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                                                   std::string reuseIdentifier = {}) {
    return std::make_shared<QVPromotionListCell>(style, std::move(reuseIdentifier));
  }

  // 0 no mark, 1 the chosen mark (image 20004), 2 the choosable mark (image 20011); any
  // other value keeps the mark as it was. Applied at the next layout pass.
  std::int64_t cellState() const { return cellState_; }
  void setCellState(std::int64_t state) { cellState_ = state, setNeedsLayout(); }

  // The mark's image as last applied, none before the first mark.
  platform::ImageRef indicatorImage;
  platform::ImageView& indicatorImageView() { return *indicatorImageView_; }
  const platform::View& bottomLine() const { return *bottomLine_; }

  void layoutSubviews() override;
  std::string stateText() const override;

 private:
  void applyCellState();

  std::int64_t cellState_ = 0;
  std::int64_t shownState_ = 0;  // the state whose image the mark holds
  std::shared_ptr<platform::ImageView> indicatorImageView_;
  platform::ViewRef bottomLine_;
};
