// The cells of a table and its section headers and footers: their parts, layout, editing
// controls and touches.
#include "platform/ui/table_view.hpp"

#include <algorithm>

#include "platform/foundation/device.hpp"
#include "platform/ui/button.hpp"

namespace platform {
namespace {

// The margin used around the image, labels and accessory; the width a built-in accessory takes
// from the content view; the editing strip that also shifts the content right; and the width of
// the "Delete" confirmation button.
constexpr double kMargin = 15, kAccessoryStrip = 33, kEditingIndent = 38, kDeleteButton = 82;

// The accessory's word in stateText; None yields an empty string, which stateText's add skips.
std::string accessoryName(TableViewCellAccessory type) {
  switch (type) {
    case TableViewCellAccessory::DisclosureIndicator: return "disclosure";
    case TableViewCellAccessory::DetailDisclosureButton: return "detail-disclosure";
    case TableViewCellAccessory::Checkmark: return "checkmark";
    case TableViewCellAccessory::DetailButton: return "detail";
    case TableViewCellAccessory::None: break;
  }
  return {};
}

}  // namespace

// A fresh cell is 320 by 44 with a content view of the same size; layoutSubviews refits every part
// to whatever bounds the cell is given later.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(View::make(Rect(0, 0, 320, 44))),
      separator_(View::make()),
      textLabel_(Label::make()),
      imageView_(ImageView::make()) {
  contentView_->addSubview(imageView_);
  contentView_->addSubview(textLabel_);
  // Only non-Default styles get a detail label, so detailTextLabel() is null for Default, and
  // layoutSubviews reads it only in the Subtitle and Value cases.
  if (style != TableViewCellStyle::Default) {
    detailTextLabel_ = Label::make();
    if (style == TableViewCellStyle::Subtitle) detailTextLabel_->setFont(Font::systemFont(12));
    else detailTextLabel_->setTextColor(Color::rgb(142, 142, 147));
    contentView_->addSubview(detailTextLabel_);
  }
  // The separator stays hidden until layoutSubviews finds a hairline set.
  separator_->setHidden(true);
  // Cells are opaque white on the phone, so a table's rows read the same whatever sits
  // behind the table.
  setBackgroundColor(Color::whiteColor());
}

// The cell's own parts join its tree once it is owned (a view cannot be a superview
// from inside its constructor).
void TableViewCell::attachParts() {
  // Skips a cell not owned by a shared_ptr; a content view that already has a superview means the
  // parts are attached.
  if (weak_from_this().expired() || contentView_->superview()) return;
  std::size_t index = 0;
  // Present backgrounds take indices 0 and 1, with the content view after them, so they sit behind
  // it; with only a selected background it goes at 0 and the content view at 1.
  for (const ViewRef& v : {backgroundView_, selectedBackgroundView_, contentView_}) {
    if (v) insertSubview(v, index++);
  }
  if (accessoryView_) addSubview(accessoryView_);
  addSubview(separator_);
}

void TableViewCell::setBackgroundView(ViewRef view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  // Before attachParts has run, the view is only stored, and attachParts inserts it at the first
  // layout.
  if (backgroundView_ && contentView_->superview()) insertSubview(backgroundView_, 0);
  setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(ViewRef view) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  // Directly below the content view, and so above a plain background view.
  if (selectedBackgroundView_ && contentView_->superview()) insertSubviewBelow(selectedBackgroundView_, contentView_);
  setNeedsLayout();
}

void TableViewCell::setAccessoryView(ViewRef view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryView_ && contentView_->superview()) insertSubviewAbove(accessoryView_, contentView_);
  setNeedsLayout();
}

// The animated flag is ignored; the visible change comes at the next layout, which shows or hides
// the selected background view.
void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  setNeedsLayout();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  setNeedsLayout();
}

void TableViewCell::setEditing(bool editing, bool) {
  editing_ = editing;
  // Leaving editing drops a pending delete confirmation.
  if (!editing) showingDeleteConfirmation_ = false;
  setNeedsLayout();
}

// A custom button whose TouchUpInside calls the given member function on the cell.
static std::shared_ptr<Button> deleteControl(const std::shared_ptr<TableViewCell>& cell, const std::string& title,
                                             void (TableViewCell::*action)(Control&)) {
  auto button = Button::make(ButtonType::Custom);
  button->setTitle(title, Normal);
  button->addTarget(cell, action, TouchUpInside);
  return button;
}

void TableViewCell::layoutDeleteControls(double contentHeight) {
  // The controls show only while the cell is editing and is marked deletable.
  const bool show = editing_ && deletable_;
  if (!show) showingDeleteConfirmation_ = false;
  auto self = std::static_pointer_cast<TableViewCell>(shared_from_this());
  // Each control is made the first time it is needed and is only hidden afterwards, so its getter
  // stays non-null from then on.
  if (show && !editingControl_) {
    editingControl_ = deleteControl(self, "\u2212", &TableViewCell::editingControlTapped);
    addSubview(editingControl_);
  }
  if (editingControl_) {
    editingControl_->setHidden(!show);
    editingControl_->setFrame({0, 0, kEditingIndent, contentHeight});
  }
  if (showingDeleteConfirmation_ && !deleteConfirmation_) {
    deleteConfirmation_ = deleteControl(self, "Delete", &TableViewCell::deleteConfirmed);
    deleteConfirmation_->setBackgroundColor(Color::rgb(255, 59, 48));
    addSubview(deleteConfirmation_);
  }
  if (deleteConfirmation_) {
    deleteConfirmation_->setHidden(!showingDeleteConfirmation_);
    // Flush right at content height: in a 320-wide cell the frame is (238, 0, 82, h).
    deleteConfirmation_->setFrame({bounds().width() - kDeleteButton, 0, kDeleteButton, contentHeight});
  }
}

void TableViewCell::editingControlTapped(Control&) {
  // Each tap on the editing control toggles the confirmation, and the immediate layout makes the
  // button appear at once.
  showingDeleteConfirmation_ = !showingDeleteConfirmation_;
  setNeedsLayout();
  layoutIfNeeded();
}

void TableViewCell::deleteConfirmed(Control&) {
  // keep holds the cell alive while confirmDelete may lead to its removal.
  auto keep = shared_from_this();
  auto* t = table();
  // The row is looked up first; a cell that is not in a table sends nothing.
  auto path = t ? t->indexPathForCell(*this) : std::nullopt;
  showingDeleteConfirmation_ = false;
  setNeedsLayout();
  if (path) t->confirmDelete(*path);
}

std::optional<Rect> TableViewCell::separatorFrame() const {
  if (!hairline_) return std::nullopt;
  const Rect b = bounds();
  // For example, a 320x44 cell with a 0.5 hairline and insets of 15 left and 0 right gives (15,
  // 43.5, 305, 0.5).
  return Rect(separatorInset.left, b.height() - *hairline_, b.width() - separatorInset.left - separatorInset.right, *hairline_);
}

double TableViewCell::accessoryStrip() const {
  // A custom view's width plus the margin: a 24-wide view takes 39.
  if (accessoryView_) return accessoryView_->bounds().width() + kMargin;
  return accessoryType_ == TableViewCellAccessory::None ? 0 : kAccessoryStrip;
}

void TableViewCell::layoutSubviews() {
  attachParts();
  const Rect b = bounds();
  const double hairline = hairline_.value_or(0);
  const double indent = editing_ && indentsForEditing_ ? kEditingIndent : 0;
  const double strip = accessoryStrip();
  // Example: a 320x44 cell that is editing and indents, with a disclosure accessory and a 0.5
  // hairline, gets a content frame of (38, 0, 249, 43.5); the clamps keep the sizes from going
  // negative.
  const double cw = std::max(0.0, b.width() - indent - strip), ch = std::max(0.0, b.height() - hairline);
  contentView_->setFrame({indent, 0, cw, ch});
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) {
    selectedBackgroundView_->setFrame(b);
    selectedBackgroundView_->setHidden(!(selected_ || highlighted_) || selectionStyle == TableViewCellSelectionStyle::None);
  }
  if (accessoryView_) {
    const Size s = accessoryView_->bounds().size;
    // Right-aligned 15 from the cell's edge and centred in the content height.
    accessoryView_->setFrame({b.width() - kMargin - s.width, (ch - s.height) / 2, s.width, s.height});
  }
  separator_->setHidden(!hairline_);
  if (auto f = separatorFrame()) separator_->setFrame(*f);
  // The delete controls need shared ownership for their button targets, so an unowned cell skips
  // them.
  if (!weak_from_this().expired()) layoutDeleteControls(ch);
  if (separatorColor_) separator_->setBackgroundColor(separatorColor_);

  double x = kMargin;
  if (ImageRef image = imageView_->image()) {
    const Size s = image->size();
    imageView_->setFrame({kMargin, (ch - s.height) / 2, s.width, s.height});
    // A 29-wide image moves the text start to 59.
    x = kMargin + s.width + kMargin;
  } else {
    imageView_->setFrame({});
  }
  // right is the content's right margin: with cw 249 it is 234, and x 59 leaves a width of 175.
  const double right = cw - kMargin, width = std::max(0.0, right - x);
  switch (style_) {
    case TableViewCellStyle::Default:
      textLabel_->setFrame({x, 0, width, ch});
      break;
    case TableViewCellStyle::Subtitle: {
      const double th = textLabel_->font().lineHeight(), dh = detailTextLabel_->font().lineHeight();
      // Centres the two lines as a block; the top goes negative when the lines are taller than the
      // content.
      const double top = (ch - th - dh) / 2;
      textLabel_->setFrame({x, top, width, th});
      detailTextLabel_->setFrame({x, top + th, width, dh});
      break;
    }
    case TableViewCellStyle::Value1:
    case TableViewCellStyle::Value2: {
      // The detail is fitted first, so it wins the space: with x 15, right 305 and a 60-wide
      // detail, the detail sits at 245 and the text may take at most 230.
      const double dw = std::min(textWidth(detailTextLabel_->text(), detailTextLabel_->font()), width);
      detailTextLabel_->setFrame({right - dw, 0, dw, ch});
      const double tw = std::min(textWidth(textLabel_->text(), textLabel_->font()), std::max(0.0, right - dw - x));
      textLabel_->setFrame({x, 0, tw, ch});
      break;
    }
  }
}

// Only a direct TableView superview counts; otherwise touches change nothing.
TableView* TableViewCell::table() const { return dynamic_cast<TableView*>(superview().get()); }

void TableViewCell::touchesBegan(const Touch&) {
  if (auto* t = table()) t->userHighlight(*this, true);
}

void TableViewCell::touchesEnded(const Touch& touch) {
  // keep holds the cell while delegate calls made from userTapped may remove it.
  auto keep = shared_from_this();
  auto* t = table();
  if (!t) return;
  t->userHighlight(*this, false);
  // The highlight clears either way; a tap counts only when the touch ends inside the cell.
  if (pointInside(touch.locationIn(*this))) t->userTapped(*this);
}

void TableViewCell::touchesCancelled(const Touch&) {
  if (auto* t = table()) t->userHighlight(*this, false);
}

// Space-separated words in a fixed order, such as "selected editing checkmark".
std::string TableViewCell::stateText() const {
  std::string s;
  auto add = [&s](const std::string& part) {
    if (part.empty()) return;
    if (!s.empty()) s += ' ';
    s += part;
  };
  if (selected_) add("selected");
  if (highlighted_) add("highlighted");
  if (editing_) add("editing");
  add(accessoryName(accessoryType_));
  return s;
}

TableViewHeaderFooterView::TableViewHeaderFooterView(const Rect& frame) : View(frame), textLabel_(Label::make()) {}

void TableViewHeaderFooterView::layoutSubviews() {
  // The label joins at the first layout rather than in the constructor.
  if (!textLabel_->superview()) addSubview(textLabel_);
  // Inset 15 on both sides at full height: a 320-wide view gives a 290-wide label.
  textLabel_->setFrame({kMargin, 0, std::max(0.0, bounds().width() - 2 * kMargin), bounds().height()});
}

}  // namespace platform
