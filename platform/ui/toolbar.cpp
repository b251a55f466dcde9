/*
 * Builds bar button items and the views a toolbar shows for them, then places those views.
 * setItems removes the old item views and makes one view per item with makeBarItemView, keeping
 * items_ and itemViews_ at matching indices (null for a space). layoutSubviews measures each item
 * with barItemWidth and gives flexible spaces equal shares of the leftover width. It then places
 * the views left to right, centred vertically.
 */
#include "platform/ui/toolbar.hpp"

namespace platform {
namespace {

constexpr double kToolbarMargin = 12, kToolbarGap = 8;

// Forwards a button's tap to its bar item, holding the item weakly.
struct ItemRelay {
  // Weak, so a button's action never keeps its item alive; a tap after the item is gone does
  // nothing.
  std::weak_ptr<BarButtonItem> item;
  void tapped(Control&) {
    if (auto i = item.lock()) i->sendAction();
  }
};

Font itemFont(const BarButtonItem& item) {
  return item.style == BarButtonItemStyle::Done || item.systemItem == BarButtonSystemItem::Done ? Font::boldSystemFont(17) : Font::systemFont(17);
}

}  // namespace

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style) {
  auto item = std::make_shared<BarButtonItem>();
  item->title = std::move(title);
  item->style = style;
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::system(BarButtonSystemItem which) {
  auto item = std::make_shared<BarButtonItem>();
  item->systemItem = which;
  if (which == BarButtonSystemItem::Done) item->title = "Done", item->style = BarButtonItemStyle::Done;
  if (which == BarButtonSystemItem::Cancel) item->title = "Cancel";
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(ViewRef view) {
  auto item = std::make_shared<BarButtonItem>();
  item->customView = std::move(view);
  return item;
}

ViewRef makeBarItemView(const std::shared_ptr<BarButtonItem>& item) {
  // A custom view is shown as it is; a space without one gets no view, which leaves a null slot in
  // itemViews_.
  if (item->customView || item->isSpace()) return item->customView;
  auto button = Button::make(ButtonType::System);
  button->setTitle(item->title, Normal);
  button->titleLabel().setFont(itemFont(*item));
  button->setEnabled(item->enabled);
  if (item->tintColor) button->setTintColor(item->tintColor);
  auto relay = std::make_shared<ItemRelay>(ItemRelay{item});
  // The button owns the relay through the action; the relay holds the item weakly.
  button->addTarget<View>(button, std::function<void(View&, Control&)>([relay](View&, Control& c) { relay->tapped(c); }), TouchUpInside);
  return button;
}

double barItemWidth(const BarButtonItem& item) {
  if (item.systemItem == BarButtonSystemItem::FixedSpace) return item.width;
  if (item.systemItem == BarButtonSystemItem::FlexibleSpace) return 0;
  if (item.customView) return item.customView->frame().width();
  // The title's width plus 16 points of padding.
  return textWidth(item.title, itemFont(item)) + 16;
}

Toolbar::Toolbar(const Rect& frame) : View(frame) {}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
  for (auto& v : itemViews_) {
    if (v) v->removeFromSuperview();
  }
  itemViews_.clear();
  items_ = std::move(items);
  for (auto& item : items_) {
    ViewRef view = makeBarItemView(item);
    itemViews_.push_back(view);
    if (view) addSubview(view);
  }
}

ViewRef Toolbar::viewForItem(const BarButtonItem& item) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Matched by identity: items_ and itemViews_ share indices, so the item's view sits at the
    // same position.
    if (items_[i].get() == &item) return itemViews_[i];
  }
  return nullptr;
}

void Toolbar::layoutSubviews() {
  std::vector<double> widths;
  // Two margins plus one gap between each pair of neighbours: three items use 24 + 16 = 40 points
  // before their own widths.
  double used = 2 * kToolbarMargin + kToolbarGap * static_cast<double>(items_.empty() ? 0 : items_.size() - 1);
  int flexible = 0;
  for (auto& item : items_) {
    const double w = barItemWidth(*item);
    flexible += item->systemItem == BarButtonSystemItem::FlexibleSpace;
    widths.push_back(w);
    used += w;
  }
  // Flexible spaces split what is left: on a bar 320 wide with 200 used, two spaces get 60 each;
  // an overfull bar gives them 0.
  double share = flexible ? std::max(0.0, bounds().width() - used) / flexible : 0;
  double x = kToolbarMargin;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    double w = items_[i]->systemItem == BarButtonSystemItem::FlexibleSpace ? share : widths[i];
    if (auto& v = itemViews_[i]) {
      // Custom views keep their own height and title buttons are 30 high; either is centred
      // vertically in the bar.
      double h = items_[i]->customView ? v->frame().height() : 30;
      v->setFrame({x, (bounds().height() - h) / 2, w, h});
    }
    x += w + kToolbarGap;
  }
}

}  // namespace platform
