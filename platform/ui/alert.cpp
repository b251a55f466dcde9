/*
 * Builds two alert presentations. AlertController is a view controller shown over the full screen.
 * It stacks its title, message, text fields and one button per action in a white card centred on a
 * translucent black host, and a tap dismisses it and then runs that action's handler. AlertView is
 * a full-screen view that adds itself to the key window on show. Each layout fits a scrolling text
 * area above its buttons within the screen, and its delegate hears a click before removal and
 * again on the main run loop afterwards.
 */
#include "platform/ui/alert.hpp"

#include <algorithm>

#include "platform/app/application.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {
// These are the fixed card width and the heights given to each button row, text field row and
// minimum text row.
constexpr double kCardWidth = 270, kRowHeight = 44, kFieldHeight = 30, kTextHeight = 22;
// The alert view's texts: side inset, space above the title and below the message, and
// the least distance kept from the screen's edges beyond the status bar.
constexpr double kTextInset = 12, kTextTop = 12, kTextBottom = 12, kScreenMargin = 10;

// Zero lines lets the text take as many lines as it wraps to; callers set the frame height
// themselves from measureText.
std::shared_ptr<Label> wrappingLabel(const std::string& text, const Font& font) {
  auto label = Label::make();
  label->setText(text);
  label->setFont(font);
  label->setTextAlignment(TextAlignment::Center);
  label->setNumberOfLines(0);
  label->setLineBreakMode(LineBreakMode::WordWrapping);
  return label;
}

// An alert controller's view: its card stays centred as the screen turns.
class CardHost : public View {
 public:
  using View::View;
  // Only the first subview is treated as the card, and only its origin is recentred. For example,
  // a 270-wide card in a 320-wide host gets x = 25.
  void layoutSubviews() override {
    if (subviews().empty()) return;
    const auto& card = subviews().front();
    const Rect b = bounds(), f = card->frame();
    card->setFrame({(b.width() - f.width()) / 2, (b.height() - f.height()) / 2, f.width(), f.height()});
  }
};

// Stacks labels, fields and buttons top-down in a card centred in `host`.
ViewRef buildCard(View& host, const std::vector<ViewRef>& rows, const std::vector<double>& heights) {
  // The card's height is the sum of the row heights. Rows and heights are paired by index, so
  // heights must be at least as long as rows.
  double total = 0;
  for (double h : heights) total += h;
  const Rect b = host.bounds();
  auto card = View::make({(b.width() - kCardWidth) / 2, (b.height() - total) / 2, kCardWidth, total});
  card->setBackgroundColor(Color::whiteColor());
  double y = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i]->setFrame({0, y, kCardWidth, heights[i]});
    card->addSubview(rows[i]);
    y += heights[i];
  }
  host.addSubview(card);
  return card;
}

// A text of the card, wrapped: at least one row high, as high as its lines need.
std::shared_ptr<Label> textRow(const std::string& text, double& height) {
  auto label = wrappingLabel(text, Label::make()->font());
  // The text is measured at the full card width with no inset, and a one-line text still gets
  // kTextHeight because of the max.
  height = std::max(kTextHeight, measureText(text, label->font(), kCardWidth, LineBreakMode::WordWrapping).height);
  return label;
}
}  // namespace

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertControllerStyle style)
    : message_(std::move(message)), style_(style) {
  if (title) setTitle(*title);
  modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
}

void AlertController::addAction(AlertAction action) { actions_.push_back(std::move(action)); }

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
  if (style_ != AlertControllerStyle::Alert) return;
  auto field = TextField::make();
  if (configure) configure(*field);
  textFields_.push_back(field);
}

void AlertController::loadView() {
  auto host = std::make_shared<CardHost>(Rect({0, 0}, Device::screenBounds()));
  host->setBackgroundColor(Color{0, 0, 0, 0.4});
  std::vector<ViewRef> rows;
  std::vector<double> heights;
  double height = 0;
  // The comma expressions push each row and its height together, so the two vectors stay paired.
  if (!title().empty()) rows.push_back(textRow(title(), height)), heights.push_back(height);
  if (message_) rows.push_back(textRow(*message_, height)), heights.push_back(height);
  for (auto& field : textFields_) rows.push_back(field), heights.push_back(kFieldHeight);
  // Alerts keep actions in the order they were added. Action sheets move every cancel action to
  // the end and keep the rest in order, so actions [cancel, A, B] show as A, B, cancel.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if (style_ == AlertControllerStyle::Alert || actions_[i].style != AlertActionStyle::Cancel) order.push_back(i);
  }
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if (style_ == AlertControllerStyle::ActionSheet && actions_[i].style == AlertActionStyle::Cancel) order.push_back(i);
  }
  // shared_from_this needs the controller to be owned by a shared_ptr when its view loads. Each
  // button captures the action's index in actions_, not its place in the display order.
  std::weak_ptr<AlertController> weak = std::static_pointer_cast<AlertController>(shared_from_this());
  for (std::size_t index : order) {
    auto button = Button::make(ButtonType::System);
    button->setTitle(actions_[index].title, ControlState::Normal);
    button->setEnabled(actions_[index].enabled);
    button->addTarget<AlertController>(weak.lock(), [index](AlertController& alert, Control&) { alert.tapped(index); },
                                       ControlEvent::TouchUpInside);
    rows.push_back(button), heights.push_back(kRowHeight);
  }
  buildCard(*host, rows, heights);
  setView(host);
}

void AlertController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (!textFields_.empty()) textFields_.front()->becomeFirstResponder();
}

void AlertController::tapped(std::size_t actionIndex) {
  // A second tap during dismissal does nothing, so at most one handler runs.
  if (dismissing_) return;
  dismissing_ = true;
  // self keeps the controller alive until the completion has run the handler.
  auto self = std::static_pointer_cast<AlertController>(shared_from_this());
  dismissViewController(true, [self, actionIndex] {
    const AlertAction& action = self->actions_[actionIndex];
    if (action.handler) action.handler(action);
  });
}

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Rect({0, 0}, Device::screenBounds())), title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
  setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  // A cancel title takes index 0 and shifts the other titles up by one.
  if (cancelButtonTitle) {
    cancelIndex_ = 0;
    buttonTitles_.push_back(*cancelButtonTitle);
  }
  for (auto& t : otherButtonTitles) buttonTitles_.push_back(std::move(t));
}

int AlertView::addButtonWithTitle(std::string title) {
  buttonTitles_.push_back(std::move(title));
  if (visible_) rebuildButtons();
  return numberOfButtons() - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
  return index >= 0 && index < numberOfButtons() ? buttonTitles_[static_cast<std::size_t>(index)] : std::string();
}

void AlertView::rebuildButtons() {
  // Old buttons are removed first, so a rebuild never leaves duplicates.
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  std::weak_ptr<AlertView> weak = std::static_pointer_cast<AlertView>(shared_from_this());
  for (int i = 0; i < numberOfButtons(); ++i) {
    auto button = Button::make(ButtonType::System);
    button->setTitle(buttonTitleAtIndex(i), ControlState::Normal);
    button->addTarget<AlertView>(weak.lock(), [i](AlertView& alert, Control&) { alert.clickButtonAtIndex(i); }, ControlEvent::TouchUpInside);
    buttons_.push_back(button);
    addSubview(button);
  }
  setNeedsLayout();
}

void AlertView::layoutSubviews() {
  // The text area and labels are created on the first layout and inserted at index 0, beneath the
  // buttons.
  if (!textArea_) {
    textArea_ = ScrollView::make();
    textArea_->setClipsToBounds(true);
    textArea_->showsHorizontalScrollIndicator = false;
    titleLabel_ = wrappingLabel(title_, Font::boldSystemFont(17));
    messageLabel_ = wrappingLabel(message_, Font::systemFont(13));
    textArea_->addSubview(titleLabel_);
    textArea_->addSubview(messageLabel_);
    insertSubview(textArea_, 0);
  }
  const Rect b = bounds();
  const double inner = kCardWidth - 2 * kTextInset;
  const auto heightOf = [inner](const std::string& text, const Font& font) {
    // An empty text takes no height, so an empty title puts the message directly under the top
    // space.
    return text.empty() ? 0.0 : measureText(text, font, inner, LineBreakMode::WordWrapping).height;
  };
  const double titleH = heightOf(title_, titleLabel_->font()), messageH = heightOf(message_, messageLabel_->font());
  titleLabel_->setFrame({kTextInset, kTextTop, inner, titleH});
  messageLabel_->setFrame({kTextInset, kTextTop + titleH, inner, messageH});
  const double textH = kTextTop + titleH + messageH + kTextBottom;
  const double buttonsH = static_cast<double>(buttons_.size()) * kRowHeight;
  const double tallest = b.height() - 2 * (Application::shared().statusBarFrame().height() + kScreenMargin);
  // Buttons always get their full height, and the text area shrinks to what remains but never
  // below zero. For example, with a 480-high screen and a 20-high status bar, tallest is 420, and
  // three buttons leave 288 for text.
  const double shownTextH = std::max(0.0, std::min(textH, tallest - buttonsH));
  const double x = (b.width() - kCardWidth) / 2, top = (b.height() - shownTextH - buttonsH) / 2;
  card_ = {x, top, kCardWidth, shownTextH + buttonsH};
  textArea_->setFrame({x, top, kCardWidth, shownTextH});
  textArea_->setContentSize({kCardWidth, textH});
  const Point offset = textArea_->contentOffset();
  // After the area shrinks, the offset is clamped so the scroll view never shows past the end of
  // its text.
  if (offset.y > textH - shownTextH) textArea_->setContentOffset({offset.x, std::max(0.0, textH - shownTextH)});
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setFrame({x, top + shownTextH + static_cast<double>(i) * kRowHeight, kCardWidth, kRowHeight});
  }
}

void AlertView::show() {
  if (visible_) return;
  visible_ = true;
  rebuildButtons();
  if (auto window = Application::shared().keyWindow()) {
    setFrame(window->bounds());
    window->addSubview(shared_from_this());
  }
  layoutIfNeeded();
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
  // self is taken before visible_ is checked, so the view stays alive through its own
  // removeFromSuperview and into the posted callback.
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  if (!visible_) return;
  visible_ = false;
  if (auto d = delegate_.lock()) d->willDismissWithButtonIndex(*self, index);
  removeFromSuperview();
  // Because it is posted, the did-dismiss call arrives only after this call returns and the view
  // has left its superview.
  RunLoop::main().post([self, index] {
    if (auto d = self->delegate_.lock()) d->didDismissWithButtonIndex(*self, index);
  });
}

void AlertView::clickButtonAtIndex(int index) {
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  if (!visible_) return;
  if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*self, index);
  dismissWithClickedButtonIndex(index, true);
}

}  // namespace platform
