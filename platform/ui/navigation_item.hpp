#pragma once
// What a controller shows in a navigation bar while it is on top (the phone platform's
// UINavigationItem): title, title view, left and right bar button items, the back
// button flag. The bar showing it refreshes when any of these change.
#include <functional>
#include <memory>
#include <string>

namespace platform {

class View;
class BarButtonItem;

class NavigationItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); changed(); }
  std::shared_ptr<View> titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> view) { titleView_ = std::move(view); changed(); }
  std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_; }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { left_ = std::move(item); changed(); }
  std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_; }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) { right_ = std::move(item); changed(); }
  bool hidesBackButton() const { return hidesBackButton_; }
  void setHidesBackButton(bool hides) { hidesBackButton_ = hides; changed(); }

  // Set by the navigation controller that shows this item.
  std::function<void()> onChange;

 private:
  void changed() {
    if (onChange) onChange();
  }
  std::string title_;
  std::shared_ptr<View> titleView_;
  std::shared_ptr<BarButtonItem> left_, right_;
  bool hidesBackButton_ = false;
};

}  // namespace platform
