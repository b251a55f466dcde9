#include "plugin/views/qv_alert_view_ex.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_line_view.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_views.hpp"

using platform::Color;
using platform::Rect;

namespace {

constexpr double kMargin = 12;
constexpr double kSpinnerBand = 34;
constexpr double kButtonRow = 56;
constexpr double kButtonHeight = 44;

const Color kAlertTextColor{0.2, 0.2, 0.2, 1};

using qvtext::unlessEmpty;

}  // namespace

std::shared_ptr<QVAlertViewEx> QVAlertViewEx::make(const Rect& frame) {
  auto overlay = std::make_shared<QVAlertViewEx>(QVPasskey<QVAlertViewEx>(), frame);
  overlay->setBackgroundColor(Color::clear());
  overlay->opacityView_ = platform::View::make({0, 0, frame.width(), frame.height()});
  overlay->opacityView_->setBackgroundColor(Color::blackColor());
  overlay->opacityView_->setAlpha(0.6);
  overlay->addSubview(overlay->opacityView_);
  return overlay;
}

platform::Size QVAlertViewEx::measure(const std::string& text, const platform::Font& font) const {
  return newSizeWithFont(text, font, mWidth_ - 2 * kMargin, platform::LineBreakMode::CharWrapping);
}

void QVAlertViewEx::caculateSizeWithWaiting(bool waiting, const Text& title, const Text& message, const Text& btnOK,
                                            const Text& btnCancel) {
  mWidth_ = QVUtils::iPadDevice() ? 320 : 270;
  mHeight_ = kMargin;
  if (waiting) {
    mLogo_ = QVImageManager::instance()->imageNamed(20008);
    mImgSize_ = mLogo_ ? realSize(*mLogo_) : platform::Size{};
    mHeight_ += mImgSize_.height + kMargin;
    if (message) {
      mMsgSize_ = measure(*message, mMsgFont_);
      mHeight_ += mMsgSize_.height + kMargin;
    }
    mHeight_ += kSpinnerBand + kMargin;
    return;
  }
  if (title) {
    mTitleSize_ = measure(*title, mTitleFont_);
    mHeight_ += mTitleSize_.height + kMargin;
  }
  if (message) {
    mMsgSize_ = measure(*message, mMsgFont_);
    mHeight_ += mMsgSize_.height + kMargin;
  }
  textBottom_ = mHeight_;
  if (btnOK || btnCancel) mHeight_ += kButtonRow;
  mHeight_ += kMargin;
  // A server text of any length: the card keeps clear of the status bar at the top and
  // as far from the bottom, and its texts scroll above the buttons (see addTextHolder).
  const double tallest = QVUtils::displayHeight() - 2 * (QVUtils::statusBarHeight() + kMargin);
  overflow_ = std::max(0.0, mHeight_ - tallest);
  mHeight_ -= overflow_;
}

void QVAlertViewEx::addTextHolder() {
  if (overflow_ <= 0) {
    textHolder_ = mBaseView_;
    return;
  }
  auto scroll = platform::ScrollView::make({0, 0, mWidth_, textBottom_ - overflow_});
  scroll->setContentSize({mWidth_, textBottom_});
  scroll->setClipsToBounds(true);
  scroll->setBackgroundColor(Color::clear());
  scroll->showsHorizontalScrollIndicator = false;
  mBaseView_->addSubview(scroll);
  textScrollView_ = scroll;
  textHolder_ = scroll;
}

void QVAlertViewEx::addBaseView() {
  mBaseView_ = platform::View::make({0, 0, mWidth_, mHeight_});
  mBaseView_->setCenter(QVUtils::displayCenter());
  mBaseView_->setClipsToBounds(true);
  addSubview(mBaseView_);

  // The shadow lies beneath the card's content.
  subLayer_ = platform::Layer::make();
  subLayer_->frame = {0, 0, mWidth_, mHeight_};
  subLayer_->shadowOffset = {0, 10};
  subLayer_->shadowRadius = 5;
  subLayer_->shadowColor = Color::blackColor();
  subLayer_->shadowOpacity = 0.6;
  subLayer_->borderColor = Color::blackColor().withAlpha(0.75);
  subLayer_->borderWidth = 0;
  subLayer_->cornerRadius = 10;
  mBaseView_->layer().insertSublayer(subLayer_, 0);
  mBaseView_->layer().cornerRadius = 10;

  auto fill = platform::View::make({0, 0, mWidth_, mHeight_});
  fill->setBackgroundColor(loadingStyle_ ? qvlook::barColor().withAlpha(0.7) : Color::whiteColor());
  mBaseView_->addSubview(fill);
}

void QVAlertViewEx::showLoadingViewWithMessage(const Text& message, std::weak_ptr<QVAlertViewExDelegate> delegate) {
  loadingStyle_ = true;
  mDelegate_ = std::move(delegate);
  caculateSizeWithWaiting(true, std::nullopt, message, std::nullopt, std::nullopt);
  addBaseView();
  logoView_ = platform::ImageView::make(mLogo_);
  logoView_->setFrame({(mWidth_ - mImgSize_.width) / 2, kMargin, mImgSize_.width, mImgSize_.height});
  mBaseView_->addSubview(logoView_);
  if (message) addMessage(*message, true);
  auto spinnerImage = QVImageManager::instance()->imageNamed(20009);
  double spinnerWidth = spinnerImage ? realSize(*spinnerImage).width : 0;
  loadingImageView_ = QVViews::loadingImageViewWithOriginalPoint({(mWidth_ - spinnerWidth) / 2, mImgSize_.height + 36 + mMsgSize_.height});
  mBaseView_->addSubview(loadingImageView_);
}

void QVAlertViewEx::showAlertViewWithTitle(const Text& title, const Text& message, const Text& btnOk, const Text& btnCancel,
                                           std::weak_ptr<QVAlertViewExDelegate> delegate) {
  loadingStyle_ = false;
  mDelegate_ = std::move(delegate);
  caculateSizeWithWaiting(false, title, message, btnOk, btnCancel);
  addBaseView();
  addTextHolder();
  if (title) addTitle(*title);
  if (message) addMessage(*message, false);
  if (btnOk || btnCancel) addOKButton(btnOk, btnCancel);
}

void QVAlertViewEx::showAlertViewWithItem(const platform::Json& item, QVAlertActionBlock actionBlock) {
  button_action_block = std::move(actionBlock);
  const platform::Json* func = platform::objectMember(item, "func");
  const platform::Json* cancel = platform::objectMember(item, "cancel");
  ok_block_action = func ? unlessEmpty(platform::stringMember(*func, "action")) : std::nullopt;
  cancel_block_action = cancel ? unlessEmpty(platform::stringMember(*cancel, "action")) : std::nullopt;
  Text okLabel = func ? unlessEmpty(platform::stringMember(*func, "label")) : std::nullopt;
  const Text cancelLabel = cancel ? unlessEmpty(platform::stringMember(*cancel, "label")) : std::nullopt;
  if (!okLabel && !cancelLabel) {
    // A box without a button would cover the whole screen, bar included, with nothing
    // to tap. Its own OK passes no action, so the owner takes the box's default step.
    okLabel = QVLocale::instance()->getStringById(10001);
    ok_block_action.reset();
  }
  showAlertViewWithTitle(platform::stringMember(item, "title"), platform::stringMember(item, "text"), okLabel, cancelLabel, {});
}

void QVAlertViewEx::addTitle(const std::string& title) {
  title_ = platform::Label::make({kMargin, kMargin, mWidth_ - 2 * kMargin, mTitleSize_.height});
  title_->setText(title);
  title_->setTextAlignment(platform::TextAlignment::Center);
  title_->setLineBreakMode(platform::LineBreakMode::CharWrapping);
  title_->setNumberOfLines(0);
  title_->setBackgroundColor(Color::clear());
  title_->setFont(mTitleFont_);
  title_->setTextColor(kAlertTextColor);
  textHolder_->addSubview(title_);
}

void QVAlertViewEx::addMessage(const std::string& message, bool waiting) {
  double above = waiting ? mImgSize_.height : mTitleSize_.height;
  message_ = platform::Label::make({kMargin, std::floor(above + 2 * kMargin), mWidth_ - 2 * kMargin, mMsgSize_.height});
  message_->setText(message);
  message_->setTextAlignment(platform::TextAlignment::Center);
  message_->setLineBreakMode(platform::LineBreakMode::CharWrapping);
  message_->setNumberOfLines(0);
  message_->setBackgroundColor(Color::clear());
  message_->setFont(mMsgFont_);
  message_->setTextColor(waiting ? Color::whiteColor() : kAlertTextColor);
  (waiting ? mBaseView_ : textHolder_)->addSubview(message_);
}

std::shared_ptr<platform::Button> QVAlertViewEx::makeButton(const std::string& title, void (QVAlertViewEx::*action)(platform::Control&)) {
  auto button = platform::Button::make(platform::ButtonType::Custom);
  button->setClipsToBounds(true);
  button->setExclusiveTouch(true);
  button->setAlpha(0.7);
  button->setTitle(title, platform::Normal);
  button->titleLabel().setFont(platform::Font::systemFont(16));
  button->setTitleColor(qvlook::navBarColor(), platform::Normal);
  button->setBackgroundImage(QVViews::imageWithR(0, 0, 0, 0.3), platform::Highlighted);
  button->addTarget(std::static_pointer_cast<QVAlertViewEx>(shared_from_this()), action, platform::TouchUpInside);
  mBaseView_->addSubview(button);
  return button;
}

void QVAlertViewEx::addOKButton(const Text& ok, const Text& cancel) {
  double lineY = std::floor(mHeight_ - kButtonHeight);
  Color line = qvlook::lineColor();
  mBaseView_->addSubview(QVLineView::make({0, lineY, mWidth_, 1}, line));
  double y = lineY + 1;
  if (ok) ok_ = makeButton(*ok, &QVAlertViewEx::buttonOKClicked);
  if (cancel) cancel_ = makeButton(*cancel, &QVAlertViewEx::buttonCancelClicked);
  if (ok_ && cancel_) {
    cancel_->setFrame({0, y, mWidth_ / 2, kButtonHeight});
    ok_->setFrame({mWidth_ / 2 + 1, y, mWidth_ / 2, kButtonHeight});
    mBaseView_->addSubview(QVLineView::make({mWidth_ / 2, y, 1, kButtonHeight}, line));
  } else {
    (ok_ ? ok_ : cancel_)->setFrame({0, y, mWidth_, kButtonHeight});
  }
}

void QVAlertViewEx::buttonOKClicked(platform::Control&) {
  auto keep = shared_from_this();
  if (button_action_block) {
    auto block = button_action_block;  // the block may replace itself
    block(ok_block_action);
  } else if (auto delegate = mDelegate_.lock()) {
    delegate->buttonOKClicked();
  }
}

void QVAlertViewEx::buttonCancelClicked(platform::Control&) {
  auto keep = shared_from_this();
  if (button_action_block) {
    auto block = button_action_block;
    block(cancel_block_action);
  } else if (auto delegate = mDelegate_.lock()) {
    delegate->buttonCancelClicked();
  }
}

// The card keeps its width through a rotation, so its message keeps its lines and only
// the dim layer and the card's centre follow the rotated screen.
void QVAlertViewEx::willRotateToInterfaceOrientation(platform::Orientation, double duration) {
  if (!mBaseView_) return;
  platform::Animations::beginAnimations("BaseView");
  platform::Animations::setAnimationDuration(duration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  double width = QVUtils::rotatedWidth(), height = QVUtils::rotatedHeight();
  setFrame({frame().origin, {width, height}});
  opacityView_->setFrame({0, 0, width, height});
  mBaseView_->setCenter(QVUtils::rotatedDisplayCenter());
  platform::Animations::commitAnimations();
}
