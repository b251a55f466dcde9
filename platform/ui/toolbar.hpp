#pragma once
// Toolbars and bar button items (the phone platform's UIToolbar and UIBarButtonItem).
// Items are laid out left to right with 12-point margins and 8 points between them;
// flexible spaces share what is left evenly; a fixed space takes its width; a text
// item is its title's width in the system font of 17 (bold for the done style) plus 16.
// Tapping an item's view sends its action to its weakly held target.
#include "platform/ui/button.hpp"
#include "platform/ui/target_action.hpp"

namespace platform {

enum class BarButtonSystemItem { Done = 0, Cancel = 1, FlexibleSpace = 5, FixedSpace = 6 };
enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
 public:
  static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style = BarButtonItemStyle::Plain);
  static std::shared_ptr<BarButtonItem> system(BarButtonSystemItem item);
  static std::shared_ptr<BarButtonItem> withCustomView(ViewRef view);

  std::string title;
  BarButtonItemStyle style = BarButtonItemStyle::Plain;
  std::optional<BarButtonSystemItem> systemItem;
  ViewRef customView;
  double width = 0;  // a fixed space's width
  bool enabled = true;
  std::optional<Color> tintColor;
  TargetActions<BarButtonItem&>& actions() { return actions_; }
  template <class T>
  void setTarget(const std::shared_ptr<T>& target, void (T::*action)(BarButtonItem&)) {
    actions_.remove(nullptr);
    actions_.add(target, action);
  }
  void sendAction() {
    if (enabled) actions_.send(*this);
  }
  bool isSpace() const { return systemItem == BarButtonSystemItem::FlexibleSpace || systemItem == BarButtonSystemItem::FixedSpace; }

 private:
  TargetActions<BarButtonItem&> actions_;
};

// The view a bar shows for an item: its custom view, or a system button with its
// title that sends the item's action; none for spaces. The width is the custom view's
// or the title's (see above); a title button is 30 points high.
ViewRef makeBarItemView(const std::shared_ptr<BarButtonItem>& item);
double barItemWidth(const BarButtonItem& item);

class Toolbar : public View {
 public:
  explicit Toolbar(const Rect& frame = {});
  static std::shared_ptr<Toolbar> make(const Rect& frame = {}) { return std::make_shared<Toolbar>(frame); }
  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items);
  std::optional<Color> barTintColor;
  bool translucent = true;
  // The view showing an item (its custom view or a button); none for spaces.
  ViewRef viewForItem(const BarButtonItem& item) const;
  void layoutSubviews() override;

 private:
  std::vector<std::shared_ptr<BarButtonItem>> items_;
  std::vector<ViewRef> itemViews_;  // one per item, null for spaces
};

}  // namespace platform
