#include "platform/ui/alert.hpp"

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {
constexpr double kCardWidth = 270, kRowHeight = 44, kFieldHeight = 30, kTextHeight = 22;

// Stacks labels, fields and buttons top-down in a card centred in `host`.
ViewRef buildCard(View& host, const std::vector<ViewRef>& rows, const std::vector<double>& heights) {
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

std::shared_ptr<Label> textRow(const std::string& text) {
  auto label = Label::make();
  label->setText(text);
  label->setTextAlignment(TextAlignment::Center);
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
  auto host = View::make(Rect({0, 0}, Device::screenBounds()));
  host->setBackgroundColor(Color{0, 0, 0, 0.4});
  std::vector<ViewRef> rows;
  std::vector<double> heights;
  if (!title().empty()) rows.push_back(textRow(title())), heights.push_back(kTextHeight);
  if (message_) rows.push_back(textRow(*message_)), heights.push_back(kTextHeight);
  for (auto& field : textFields_) rows.push_back(field), heights.push_back(kFieldHeight);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if (style_ == AlertControllerStyle::Alert || actions_[i].style != AlertActionStyle::Cancel) order.push_back(i);
  }
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if (style_ == AlertControllerStyle::ActionSheet && actions_[i].style == AlertActionStyle::Cancel) order.push_back(i);
  }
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
  if (dismissing_) return;
  dismissing_ = true;
  auto self = std::static_pointer_cast<AlertController>(shared_from_this());
  dismissViewController(true, [self, actionIndex] {
    const AlertAction& action = self->actions_[actionIndex];
    if (action.handler) action.handler(action);
  });
}

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Rect({0, 0}, Device::screenBounds())), title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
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
  const Rect b = bounds();
  const double top = b.height() / 2;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setFrame({(b.width() - kCardWidth) / 2, top + static_cast<double>(i) * kRowHeight, kCardWidth, kRowHeight});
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
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  if (!visible_) return;
  visible_ = false;
  if (auto d = delegate_.lock()) d->willDismissWithButtonIndex(*self, index);
  removeFromSuperview();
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
