/*
 * Places the parts of the two mark rows on each layout pass. Both rows make a hidden mark image
 * view in the content view with hiddenMark and position it with placeMark. The list row puts the
 * mark at the left and starts its text after it. The promotion row first maps cellState to a mark
 * image in applyCellState, then puts the mark at the right and narrows the text to make room.
 */
#include "plugin/views/qv_table_view_cell.hpp"

#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/views/qv_line_view.hpp"
#include "plugin/views/qv_look.hpp"

using platform::Rect;
using platform::Size;

namespace {

using qvlook::kInset;
constexpr int kListMark = 20010, kChosenMark = 20004, kChoosableMark = 20011;

std::shared_ptr<platform::ImageView> hiddenMark(platform::View& contentView) {
  auto mark = platform::ImageView::make();
  mark->setHidden(true);
  contentView.addSubview(mark);
  return mark;
}

// The mark at its real size with its left edge at x, vertically centred in the content.
Size placeMark(platform::ImageView& mark, const platform::ImageRef& image, double x, double contentHeight) {
  // With no image the size is zero, so the mark view gets a 0 x 0 frame at half the content
  // height.
  Size size = image ? realSize(*image) : Size{};
  mark.setImage(image);
  // For example, a 20 pt image in 43.5 pt content gets y = (43.5 - 20) / 2 = 11.75.
  mark.setFrame({x, (contentHeight - size.height) / 2, size.width, size.height});
  return size;
}

}  // namespace

QVTableViewCell::QVTableViewCell(platform::TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)),
      indicatorImage(QVImageManager::instance()->imageNamed(kListMark)),
      indicatorImageView_(hiddenMark(contentView())) {
  setBackgroundView(platform::View::make());
  backgroundView()->setFrame(bounds());
  backgroundView()->setBackgroundColor(platform::Color::whiteColor());
}

void QVTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const Rect content = contentView().bounds();
  // The text starts 5 pt after the mark and runs to the content's right edge. With kInset 12 and a
  // 13 pt mark it starts at x 30, so a 320 content leaves 290 for the text.
  const Size mark = placeMark(*indicatorImageView_, indicatorImage, kInset, content.height());
  const double x = kInset + mark.width + 5;
  const Rect text = textLabel().frame();
  textLabel().setFrame({x, text.y(), content.width() - x, text.height()});
}

QVPromotionListCell::QVPromotionListCell(platform::TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)),
      indicatorImageView_(hiddenMark(contentView())),
      bottomLine_(QVLineView::make({}, qvlook::lineColor())) {
  setBackgroundColor(platform::Color::clear());
}

void QVPromotionListCell::applyCellState() {
  switch (cellState_) {
    case 0:
      // The mark is hidden but its last image is kept, so the layout below still reserves the
      // mark's width for the text.
      indicatorImageView_->setHidden(true);
      return;
    case 1:
    case 2:
      // The image is fetched only when the state differs from the one shown or no image is held
      // yet, so repeated layouts at the same state do not fetch it again.
      if (shownState_ != cellState_ || !indicatorImage) {
        indicatorImage = QVImageManager::instance()->imageNamed(cellState_ == 1 ? kChosenMark : kChoosableMark);
        shownState_ = cellState_;
      }
      indicatorImageView_->setHidden(false);
      return;
    // Any other state leaves the mark's image and visibility as they were.
    default:
      return;
  }
}

void QVPromotionListCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  // The line joins once the platform's parts are in place, so that it lies above them.
  if (!bottomLine_->superview()) addSubview(bottomLine_);
  applyCellState();
  const Rect row = bounds();
  const Rect content = contentView().bounds();
  // The mark size is zero before any image. On a 320 row the text is then 320 - 29 = 291 wide, and
  // with a 20 pt mark it is 271 wide.
  const Size markSize = indicatorImage ? realSize(*indicatorImage) : Size{};
  // The mark is right-aligned kInset before the content's edge: 320 - 12 - 20 = 288 for a 20 pt
  // mark.
  placeMark(*indicatorImageView_, indicatorImage, content.width() - kInset - markSize.width, content.height());
  const Rect text = textLabel().frame();
  textLabel().setFrame({text.x(), text.y(), row.width() - markSize.width - 29, text.height()});
  // A 1 pt line across the full width of the row's bottom edge.
  bottomLine_->setFrame({0, row.height() - 1, row.width(), 1});
  setBackgroundColor(platform::Color::clear());
}

std::string QVPromotionListCell::stateText() const {
  std::string base = TableViewCell::stateText();
  // A space is added only when the base text is non-empty; otherwise the result is just
  // "cellState=N".
  return (base.empty() ? "" : base + " ") + "cellState=" + std::to_string(cellState_);
}
