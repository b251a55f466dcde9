/*
 * Lays out a tick box from a server dictionary as one row: a tick button, an optional label and an
 * optional underlined link. The row's width is the sum of these parts and its height is the tick
 * image's. `make` constructs the view and then calls `build`, since `build` needs
 * `shared_from_this`. Taps on the button or elsewhere on the row go through `toggle`, which keeps
 * `mSelected_` equal to the button state and tells the delegate. The link only reports its URL and
 * title. `checkBoxParams` reads the tick state to send the value or an empty one.
 */
#include "plugin/views/qv_check_box_view.hpp"

#include <algorithm>

#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_params.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_under_line_button.hpp"
#include "plugin/views/qv_views.hpp"

using platform::stringMember;

QVCheckBoxView::QVCheckBoxView(QVPasskey<QVCheckBoxView>, const platform::Rect& frame, platform::Json content,
                               std::weak_ptr<QVCheckBoxDelegate> delegate)
    : View(frame), boxDelegate(std::move(delegate)), boxContent_(std::move(content)) {
  // A non-object content becomes an empty object, so each later member lookup simply finds
  // nothing.
  if (!boxContent_.is_object()) boxContent_ = platform::Json::object();
}

std::shared_ptr<QVCheckBoxView> QVCheckBoxView::make(const platform::Rect& frame, platform::Json content,
                                                     std::weak_ptr<QVCheckBoxDelegate> delegate) {
  auto box = std::make_shared<QVCheckBoxView>(QVPasskey<QVCheckBoxView>(), frame, std::move(content), std::move(delegate));
  // Kept out of the constructor because it hands `self` to the button and link, which
  // `shared_from_this` can only give once a shared owner exists.
  box->build();
  return box;
}

void QVCheckBoxView::build() {
  auto self = std::static_pointer_cast<QVCheckBoxView>(shared_from_this());
  auto images = QVImageManager::instance();
  auto empty = images->imageNamed(20011);
  // Without the image, the tick is 20 by 20, which sets the row height and the label's start at
  // 25.
  platform::Size tick = empty ? realSize(*empty) : platform::Size{20, 20};
  tickButton_ = platform::Button::make(platform::ButtonType::Custom, {0, 0, tick.width, tick.height});
  tickButton_->setImage(empty, platform::Normal);
  tickButton_->setImage(images->imageNamed(20004), platform::Selected);
  tickButton_->addTarget(self, &QVCheckBoxView::tickTapped, platform::TouchDown);
  // The box starts ticked only when "checked" is exactly the text "0"; a missing key or any other
  // value leaves it clear.
  mSelected_ = stringMember(boxContent_, "checked") == "0";
  tickButton_->setSelected(mSelected_);
  addSubview(tickButton_);
  boxHeight_ = tick.height;
  xOffset_ = tick.width + 5;

  if (auto text = stringMember(boxContent_, "label")) {
    platform::Size size = sizeWithFontSize(*text, 16, QVUtils::displayWidth());
    // The label is at least as tall as the tick, so short text is centered on the same row height.
    label_ = QVViews::normalLabelWithFrame({xOffset_, 0, size.width, std::max(boxHeight_, size.height)}, *text, 16, qvlook::bodyTextColor());
    addSubview(label_);
    xOffset_ += size.width + 2;
  }
  if (auto text = stringMember(boxContent_, "href_label")) {
    auto link = QVUnderLineButton::make({xOffset_, 0, QVUtils::displayWidth(), 0}, *text, platform::Font::systemFont(16));
    platform::Rect frame = link->frame();
    // Centers the link vertically on the tick's height.
    frame.origin.y = (boxHeight_ - frame.height()) / 2;
    link->setFrame(frame);
    // The link is owned by this view, so capturing the view weakly stops the link's action from
    // keeping it alive.
    std::weak_ptr<QVCheckBoxView> weak = self;
    link->setMTarget(self);
    link->setMSelector([weak] {
      auto box = weak.lock();
      if (!box) return;
      if (auto delegate = box->boxDelegate.lock()) {
        // Missing "href_url" or "href_title" reach the delegate as empty strings.
        delegate->checkBoxHref(stringMember(box->boxContent_, "href_url").value_or(""),
                               stringMember(box->boxContent_, "href_title").value_or(""));
      }
    });
    addSubview(link);
    link_ = link;
    xOffset_ += frame.width();
  }
  // Example: a 20-wide tick gives 25, a 100-wide label gives 127, and a 60-wide link makes the row
  // 187 wide and 20 high.
  setFrame({frame().origin, {xOffset_, boxHeight_}});
}

void QVCheckBoxView::tickTapped(platform::Control&) { toggle(); }

// A touch dragged off the box and released elsewhere leaves it as it is, as a button would.
void QVCheckBoxView::touchesEnded(const platform::Touch& touch) {
  auto hit = touch.view.lock();
  // A touch ending on the link belongs to the link, so the box stays as it is.
  if (link_ && hit && hit->isDescendantOf(*link_)) return;
  if (!pointInside(touch.locationIn(*this))) return;
  toggle();
}

void QVCheckBoxView::toggle() {
  // Holds the view while the delegate runs, in case the delegate drops its last reference to the
  // box.
  auto keep = shared_from_this();
  tickButton_->setSelected(!tickButton_->isSelected());
  mSelected_ = tickButton_->isSelected();
  if (auto delegate = boxDelegate.lock()) delegate->checkBox(*this);
}

// Any value counts, even false or an empty string; only a missing key makes the box optional.
bool QVCheckBoxView::isRequired() const { return platform::member(boxContent_, "required") != nullptr; }

std::optional<std::string> QVCheckBoxView::errorInfo() const {
  if (!isRequired()) return std::nullopt;
  return stringMember(boxContent_, "error_info");
}

std::string QVCheckBoxView::checkBoxParams() const {
  std::string name = stringMember(boxContent_, "name").value_or("");
  // An unticked box still sends its name, with an empty value.
  std::string value = mSelected_ ? stringMember(boxContent_, "value").value_or("") : "";
  return paramsPair(name, value);
}
