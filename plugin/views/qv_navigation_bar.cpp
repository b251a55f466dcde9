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

std::shared_ptr<QVNavigationBar> QVNavigationBar::build(const Rect& frame, const Text& barTitle, const Text&, bool shouldBack) {
  auto bar = std::make_shared<QVNavigationBar>(QVPasskey<QVNavigationBar>(), frame);
  bar->setBackgroundColor(createBackgroundColor());
  bar->shouldBack_ = shouldBack;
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
  barTitle_ = platform::Label::make(titleFrame());
  barTitle_->setText(title);
  barTitle_->setTextAlignment(platform::TextAlignment::Center);
  barTitle_->setFont(platform::Font::boldSystemFont(20));
  barTitle_->setBackgroundColor(platform::Color::clear());
  barTitle_->setTextColor(qvlook::navBarTitleColor());
  addSubview(barTitle_);
}

void QVNavigationBar::addLoadingIndicator() {
  loadingIndicator_ = platform::ActivityIndicator::make(platform::ActivityIndicatorStyle::White);
  loadingIndicator_->setFrame(indicatorFrame());
  loadingIndicator_->startAnimating();
  addSubview(loadingIndicator_);
}

Rect QVNavigationBar::logoFrame() const {
  platform::Size picture = logoImage_->image() ? logoImage_->image()->size() : platform::Size{};
  double width = picture.height > 0 ? picture.width / (picture.height / kLogoHeight) : 0;
  return {bounds().width() - width - 5, (bounds().height() - kLogoHeight) / 2, width, kLogoHeight};
}

void QVNavigationBar::addTavrionlogo() {
  logoImage_ = platform::ImageView::make(QVImageManager::instance()->imageNamed(20008));
  logoImage_->setBackgroundColor(platform::Color::clear());
  logoImage_->setFrame(logoFrame());
  addSubview(logoImage_);
}

std::shared_ptr<platform::Button> QVNavigationBar::addLeftButton() {
  leftButton_ = platform::Button::make(platform::ButtonType::Custom, {0, 0, kButtonWidth, kBarHeight});
  leftButton_->setExclusiveTouch(true);
  auto image = QVImageManager::instance()->imageNamed(shouldBack_ ? 20002 : 20003);
  leftButton_->setImage(image, platform::Normal);
  platform::Size size = image ? realSize(*image) : platform::Size{};
  double vertical = (kBarHeight - size.height) / 2;
  leftButton_->imageEdgeInsets = {vertical, 15, vertical, kButtonWidth - size.width - 15};
  addSubview(leftButton_);
  return leftButton_;
}

void QVNavigationBar::resetBarTitle(const std::string& title) {
  if (loadingIndicator_) {
    loadingIndicator_->removeFromSuperview();
    loadingIndicator_.reset();
  }
  if (barTitle_) barTitle_->removeFromSuperview();
  addBarTitle(title);
}

void QVNavigationBar::willRotateToInterfaceOrientation(platform::Orientation, double duration) {
  platform::Animations::beginAnimations("BaseView");
  platform::Animations::setAnimationDuration(duration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  if (barTitle_) barTitle_->setFrame(titleFrame());
  logoImage_->setFrame(logoFrame());
  if (loadingIndicator_) loadingIndicator_->setFrame(indicatorFrame());
  platform::Animations::commitAnimations();
}
