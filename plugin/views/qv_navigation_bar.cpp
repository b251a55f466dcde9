/*
 * Builds the plugin's bar in a fixed order. The background comes from qvlook::barColor. Next comes
 * either a bold centred title or, when no title is given, a running spinner, then the logo, and
 * last, from make, the left button. resetBarTitle swaps the spinner for a title in place.
 * willRotateToInterfaceOrientation recomputes the title, logo and spinner frames inside one
 * animation named "BaseView".
 */
#include "plugin/views/qv_navigation_bar.hpp"

#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/views/qv_look.hpp"

using platform::Rect;

namespace {
constexpr double kLogoHeight = 20;
constexpr double kButtonWidth = 80;
using qvlook::kBarHeight;
}  // namespace

// The button text is dropped here. _shouldBack is stored before make calls addLeftButton, which
// uses it to pick image 20002 or 20003.
std::shared_ptr<QVNavigationBar> QVNavigationBar::build(const Rect& frame, const Text& barTitle, const Text&, bool shouldBack) {
  auto bar = std::make_shared<QVNavigationBar>(QVPasskey<QVNavigationBar>(), frame);
  bar->setBackgroundColor(createBackgroundColor());
  bar->_shouldBack = shouldBack;
  if (barTitle) {
    bar->addBarTitle(*barTitle);
  } else {
    bar->addLoadingIndicator();
  }
  bar->addTavrionlogo();
  return bar;
}

platform::Color QVNavigationBar::createBackgroundColor() { return qvlook::barColor(); }

void QVNavigationBar::addBarTitle(const std::string& title) {
  _barTitle = platform::Label::make(titleFrame());
  _barTitle->setText(title);
  _barTitle->setTextAlignment(platform::TextAlignment::Center);
  _barTitle->setFont(platform::Font::boldSystemFont(20));
  _barTitle->setBackgroundColor(platform::Color::clear());
  _barTitle->setTextColor(qvlook::navBarTitleColor());
  addSubview(_barTitle);
}

void QVNavigationBar::addLoadingIndicator() {
  _loadingIndicator = platform::ActivityIndicator::make(platform::ActivityIndicatorStyle::White);
  _loadingIndicator->setFrame(indicatorFrame());
  _loadingIndicator->startAnimating();
  addSubview(_loadingIndicator);
}

Rect QVNavigationBar::logoFrame() const {
  platform::Size picture = _logoImage->image() ? _logoImage->image()->size() : platform::Size{};
  // The width is scaled to keep the aspect at 20 pt high. The tests' 120×60 logo, at scale 1 or 3,
  // becomes 120 / (60 / 20) = 40 wide. A picture with no height gets width 0.
  double width = picture.height > 0 ? picture.width / (picture.height / kLogoHeight) : 0;
  // The logo is right-aligned with a 5-pt margin and centred vertically: in a 320×44 bar it lands
  // at x = 320 − 40 − 5 = 275, y = (44 − 20) / 2 = 12.
  return {bounds().width() - width - 5, (bounds().height() - kLogoHeight) / 2, width, kLogoHeight};
}

void QVNavigationBar::addTavrionlogo() {
  _logoImage = platform::ImageView::make(QVImageManager::instance()->imageNamed(20008));
  _logoImage->setBackgroundColor(platform::Color::clear());
  _logoImage->setFrame(logoFrame());
  addSubview(_logoImage);
}

std::shared_ptr<platform::Button> QVNavigationBar::addLeftButton() {
  leftButton_ = platform::Button::make(platform::ButtonType::Custom, {0, 0, kButtonWidth, kBarHeight});
  leftButton_->setExclusiveTouch(true);
  auto image = QVImageManager::instance()->imageNamed(_shouldBack ? 20002 : 20003);
  leftButton_->setImage(image, platform::Normal);
  platform::Size size = image ? realSize(*image) : platform::Size{};
  double vertical = (kBarHeight - size.height) / 2;
  // The image sits 15 pt from the left and is centred vertically in the 80×44 button. An image h
  // high gets (44 − h) / 2 above and below, and the right inset fills the rest of the 80.
  leftButton_->imageEdgeInsets = {vertical, 15, vertical, kButtonWidth - size.width - 15};
  addSubview(leftButton_);
  return leftButton_;
}

void QVNavigationBar::resetBarTitle(const std::string& title) {
  if (_loadingIndicator) {
    _loadingIndicator->removeFromSuperview();
    // Resetting the pointer makes loadingIndicator() report none and stops rotation from
    // repositioning the removed view.
    _loadingIndicator.reset();
  }
  // The old label leaves the view before addBarTitle replaces _barTitle, so repeated resets do not
  // stack titles.
  if (_barTitle) _barTitle->removeFromSuperview();
  addBarTitle(title);
}

void QVNavigationBar::willRotateToInterfaceOrientation(platform::Orientation, double duration) {
  platform::Animations::beginAnimations("BaseView");
  platform::Animations::setAnimationDuration(duration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  if (_barTitle) _barTitle->setFrame(titleFrame());
  _logoImage->setFrame(logoFrame());
  if (_loadingIndicator) _loadingIndicator->setFrame(indicatorFrame());
  platform::Animations::commitAnimations();
}
