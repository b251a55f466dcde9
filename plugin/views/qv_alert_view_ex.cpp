/*
 * Builds a modal card over a dimming layer, in either a loading style or a button style. A show
 * call first sizes the card with `caculateSizeWithWaiting`, then builds the card with
 * `addBaseView`. The button style also picks a text holder, then adds title, message and buttons.
 * Those steps read the sizes the first step stored, so the order matters. When the texts are too
 * tall, the title and message go into a scroll view above the buttons. Button taps go to an action
 * block when one is set and otherwise to the weak delegate.
 */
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

// The gap used around and between every element of the card.
constexpr double kMargin = 12;
constexpr double kSpinnerBand = 34;
// The vertical space reserved for the buttons: the 44-point button plus room above it.
constexpr double kButtonRow = 56;
constexpr double kButtonHeight = 44;

const Color kAlertTextColor{0.2, 0.2, 0.2, 1};

using qvtext::unlessEmpty;

}  // namespace

std::shared_ptr<QVAlertViewEx> QVAlertViewEx::make(const Rect& frame) {
  auto overlay = std::make_shared<QVAlertViewEx>(QVPasskey<QVAlertViewEx>(), frame);
  overlay->setBackgroundColor(Color::clear());
  overlay->_opacityView = platform::View::make({0, 0, frame.width(), frame.height()});
  overlay->_opacityView->setBackgroundColor(Color::blackColor());
  overlay->_opacityView->setAlpha(0.6);
  overlay->addSubview(overlay->_opacityView);
  return overlay;
}

platform::Size QVAlertViewEx::measure(const std::string& text, const platform::Font& font) const {
  return newSizeWithFont(text, font, mWidth_ - 2 * kMargin, platform::LineBreakMode::CharWrapping);
}

void QVAlertViewEx::caculateSizeWithWaiting(bool waiting, const Text& title, const Text& message, const Text& btnOK,
                                            const Text& btnCancel) {
  // The card is 320 wide on an iPad and 270 elsewhere. Texts are measured 24 narrower, inside the
  // margins.
  mWidth_ = QVUtils::iPadDevice() ? 320 : 270;
  mHeight_ = kMargin;
  // The loading style stacks the logo, an optional message and the spinner band, each followed by
  // a margin. Title and buttons are ignored.
  if (waiting) {
    mLogo = QVImageManager::instance()->imageNamed(20008);
    mImgSize = mLogo ? realSize(*mLogo) : platform::Size{};
    mHeight_ += mImgSize.height + kMargin;
    if (message) {
      mMsgSize = measure(*message, mMsgFont);
      mHeight_ += mMsgSize.height + kMargin;
    }
    mHeight_ += kSpinnerBand + kMargin;
    return;
  }
  if (title) {
    mTitleSize = measure(*title, mTitleFont);
    mHeight_ += mTitleSize.height + kMargin;
  }
  if (message) {
    mMsgSize = measure(*message, mMsgFont);
    mHeight_ += mMsgSize.height + kMargin;
  }
  // `textBottom_` is where the title and message end. It becomes the scroll content height if the
  // card is cut down.
  textBottom_ = mHeight_;
  if (btnOK || btnCancel) mHeight_ += kButtonRow;
  mHeight_ += kMargin;
  // A server text of any length: the card keeps clear of the status bar at the top and
  // as far from the bottom, and its texts scroll above the buttons (see addTextHolder).
  const double tallest = QVUtils::displayHeight() - 2 * (QVUtils::statusBarHeight() + kMargin);
  // For example, a display 568 high with a 20-point status bar allows 568 - 64 = 504. A card that
  // measured 600 gets `overflow_` 96 and is cut to 504.
  overflow_ = std::max(0.0, mHeight_ - tallest);
  mHeight_ -= overflow_;
}

// With no overflow, the texts go straight onto the card. Otherwise a scroll view holds them.
void QVAlertViewEx::addTextHolder() {
  if (overflow_ <= 0) {
    textHolder_ = mBaseView;
    return;
  }
  // The scroll view shows the text area shortened by the overflow and scrolls over the full
  // `textBottom_`. Continuing the example, it would be 96 shorter than the texts, and the buttons
  // keep their full row below it.
  auto scroll = platform::ScrollView::make({0, 0, mWidth_, textBottom_ - overflow_});
  scroll->setContentSize({mWidth_, textBottom_});
  scroll->setClipsToBounds(true);
  scroll->setBackgroundColor(Color::clear());
  scroll->showsHorizontalScrollIndicator = false;
  mBaseView->addSubview(scroll);
  textScrollView_ = scroll;
  textHolder_ = scroll;
}

// Needs `mWidth_` and `mHeight_` from `caculateSizeWithWaiting`. The card is centred on the
// display and clips its children to its rounded corners.
void QVAlertViewEx::addBaseView() {
  mBaseView = platform::View::make({0, 0, mWidth_, mHeight_});
  mBaseView->setCenter(QVUtils::displayCenter());
  mBaseView->setClipsToBounds(true);
  addSubview(mBaseView);

  // The shadow lies beneath the card's content.
  _subLayer = platform::Layer::make();
  _subLayer->frame = {0, 0, mWidth_, mHeight_};
  _subLayer->shadowOffset = {0, 10};
  _subLayer->shadowRadius = 5;
  _subLayer->shadowColor = Color::blackColor();
  _subLayer->shadowOpacity = 0.6;
  _subLayer->borderColor = Color::blackColor().withAlpha(0.75);
  _subLayer->borderWidth = 0;
  _subLayer->cornerRadius = 10;
  mBaseView->layer().insertSublayer(_subLayer, 0);
  mBaseView->layer().cornerRadius = 10;

  auto fill = platform::View::make({0, 0, mWidth_, mHeight_});
  // Must follow the `_loadingStyle` assignment in the show methods. The loading style gets a
  // translucent bar colour and the alert style gets white.
  fill->setBackgroundColor(_loadingStyle ? qvlook::barColor().withAlpha(0.7) : Color::whiteColor());
  mBaseView->addSubview(fill);
}

void QVAlertViewEx::showLoadingViewWithMessage(const Text& message, std::weak_ptr<QVAlertViewExDelegate> delegate) {
  _loadingStyle = true;
  mDelegate = std::move(delegate);
  caculateSizeWithWaiting(true, std::nullopt, message, std::nullopt, std::nullopt);
  addBaseView();
  _logoView = platform::ImageView::make(mLogo);
  _logoView->setFrame({(mWidth_ - mImgSize.width) / 2, kMargin, mImgSize.width, mImgSize.height});
  mBaseView->addSubview(_logoView);
  if (message) addMessage(*message, true);
  auto spinnerImage = QVImageManager::instance()->imageNamed(20009);
  double spinnerWidth = spinnerImage ? realSize(*spinnerImage).width : 0;
  // The spinner sits 12 below the message. The logo ends at 12 + image height, the message starts
  // 12 later, and the spinner starts one more margin after the message.
  _loadingImageView = QVViews::loadingImageViewWithOriginalPoint(
      {(mWidth_ - spinnerWidth) / 2, mImgSize.height + 36 + mMsgSize.height});
  mBaseView->addSubview(_loadingImageView);
}

void QVAlertViewEx::showAlertViewWithTitle(const Text& title, const Text& message, const Text& btnOk, const Text& btnCancel,
                                           std::weak_ptr<QVAlertViewExDelegate> delegate) {
  _loadingStyle = false;
  mDelegate = std::move(delegate);
  caculateSizeWithWaiting(false, title, message, btnOk, btnCancel);
  addBaseView();
  // `addTextHolder` must run before `addTitle` and `addMessage`, which add themselves to
  // `textHolder_`.
  addTextHolder();
  if (title) addTitle(*title);
  if (message) addMessage(*message, false);
  if (btnOk || btnCancel) addOKButton(btnOk, btnCancel);
}

// Reads the "func" (OK) and "cancel" objects for their labels and actions. The actions are kept
// and passed back to `actionBlock` on the matching tap.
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
  // An empty delegate is passed, so taps reach only `button_action_block`.
  showAlertViewWithTitle(platform::stringMember(item, "title"), platform::stringMember(item, "text"), okLabel, cancelLabel, {});
}

void QVAlertViewEx::addTitle(const std::string& title) {
  _title = platform::Label::make({kMargin, kMargin, mWidth_ - 2 * kMargin, mTitleSize.height});
  _title->setText(title);
  _title->setTextAlignment(platform::TextAlignment::Center);
  _title->setLineBreakMode(platform::LineBreakMode::CharWrapping);
  _title->setNumberOfLines(0);
  _title->setBackgroundColor(Color::clear());
  _title->setFont(mTitleFont);
  _title->setTextColor(kAlertTextColor);
  textHolder_->addSubview(_title);
}

void QVAlertViewEx::addMessage(const std::string& message, bool waiting) {
  // The message sits 12 below the element above it. With a title 20 high at y 12, the title ends
  // at 32 and the message starts at floor(20 + 24) = 44.
  double above = waiting ? mImgSize.height : mTitleSize.height;
  _message = platform::Label::make({kMargin, std::floor(above + 2 * kMargin), mWidth_ - 2 * kMargin, mMsgSize.height});
  _message->setText(message);
  _message->setTextAlignment(platform::TextAlignment::Center);
  _message->setLineBreakMode(platform::LineBreakMode::CharWrapping);
  _message->setNumberOfLines(0);
  _message->setBackgroundColor(Color::clear());
  _message->setFont(mMsgFont);
  _message->setTextColor(waiting ? Color::whiteColor() : kAlertTextColor);
  (waiting ? mBaseView : textHolder_)->addSubview(_message);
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
  mBaseView->addSubview(button);
  return button;
}

void QVAlertViewEx::addOKButton(const Text& ok, const Text& cancel) {
  // The separator line sits 44 above the card's bottom edge, and the button row starts one point
  // below it.
  double lineY = std::floor(mHeight_ - kButtonHeight);
  Color line = qvlook::lineColor();
  mBaseView->addSubview(QVLineView::make({0, lineY, mWidth_, 1}, line));
  double y = lineY + 1;
  if (ok) _ok = makeButton(*ok, &QVAlertViewEx::buttonOKClicked);
  if (cancel) _cancel = makeButton(*cancel, &QVAlertViewEx::buttonCancelClicked);
  // With both buttons, Cancel takes the left half and OK the right, split by a vertical line. A
  // single button takes the full width.
  if (_ok && _cancel) {
    _cancel->setFrame({0, y, mWidth_ / 2, kButtonHeight});
    _ok->setFrame({mWidth_ / 2 + 1, y, mWidth_ / 2, kButtonHeight});
    mBaseView->addSubview(QVLineView::make({mWidth_ / 2, y, 1, kButtonHeight}, line));
  } else {
    (_ok ? _ok : _cancel)->setFrame({0, y, mWidth_, kButtonHeight});
  }
}

void QVAlertViewEx::buttonOKClicked(platform::Control&) {
  // The block or delegate may remove this card and drop its last owner. The local reference keeps
  // the card alive until the call returns.
  auto keep = shared_from_this();
  if (button_action_block) {
    auto block = button_action_block;  // the block may replace itself
    // The action may be empty, for example when `showAlertViewWithItem` supplied its own OK.
    block(ok_block_action);
  } else if (auto delegate = mDelegate.lock()) {
    delegate->buttonOKClicked();
  }
}

void QVAlertViewEx::buttonCancelClicked(platform::Control&) {
  // Holds the card for the same reason as `buttonOKClicked`.
  auto keep = shared_from_this();
  if (button_action_block) {
    auto block = button_action_block;
    block(cancel_block_action);
  } else if (auto delegate = mDelegate.lock()) {
    delegate->buttonCancelClicked();
  }
}

// The card keeps its width through a rotation, so its message keeps its lines and only
// the dim layer and the card's centre follow the rotated screen.
void QVAlertViewEx::willRotateToInterfaceOrientation(platform::Orientation, double duration) {
  // Before any show call there is no card to move, so the rotation is ignored.
  if (!mBaseView) return;
  platform::Animations::beginAnimations("BaseView");
  platform::Animations::setAnimationDuration(duration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  double width = QVUtils::rotatedWidth(), height = QVUtils::rotatedHeight();
  setFrame({frame().origin, {width, height}});
  _opacityView->setFrame({0, 0, width, height});
  mBaseView->setCenter(QVUtils::rotatedDisplayCenter());
  platform::Animations::commitAnimations();
}
