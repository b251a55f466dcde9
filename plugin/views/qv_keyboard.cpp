/*
 * Builds the plugin's numeric keypad and routes its taps. The keypad has a title bar with a
 * centred image, above a key area of twelve buttons and seven separator lines. init makes the
 * buttons and separators once. Each later refresh draws a new digit order in secure mode, or keeps
 * 1234567890 otherwise, and lays the same buttons out again. A tap goes through press to the weak
 * delegate and, in secure mode, into the QVPasswordTool store. The store's outputs are forwarded
 * unchanged, and rotation re-lays the bars, keys and lines for the new width.
 */
#include "plugin/views/qv_keyboard.hpp"

#include <algorithm>
#include <cmath>

#include "crypto/secure_buffer.hpp"
#include "platform/foundation/deploy_mode.hpp"
#include "platform/foundation/random.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_utils.hpp"

using platform::Button;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {
// Only a longer screen side of exactly this many points gets the taller key area.
constexpr double kTallScreenSide = 812;
constexpr int kImageTitle = 20007, kImageDelete = 20006, kImageKey = 20018, kImageKeyPressed = 20017;
constexpr int kTextDone = 10012;

Color keypadBackground() { return Color::rgb(45, 45, 45); }

// A 1-point separator line.
platform::ViewRef separator(const Rect& frame) {
  auto line = platform::View::make(frame);
  line->setBackgroundColor(Color::rgb(60, 60, 60));
  return line;
}

// Four rows of 54-point keys fill 216 points. A screen whose longer side is exactly 812 gets 246
// instead, which leaves 30 points below the bottom row.
double keyboardHeightForScreen() {
  const auto screen = platform::Device::screenBounds();
  return std::max(screen.width, screen.height) == kTallScreenSide ? 246 : 216;
}
}  // namespace

// keyWidth_ is a third of the display width, so 375 gives 125. The frame adds the 35-point title
// bar above the key area: 216 + 35 = 251 on most screens.
QVKeyboard::QVKeyboard(QVPasskey<QVKeyboard>) : keyboardHeight_(keyboardHeightForScreen()), keyWidth_(QVUtils::displayWidth() / 3) {
  setFrame({0, 0, QVUtils::displayWidth(), keyboardHeight_ + kTitleHeight});
}

QVKeyboard::~QVKeyboard() = default;

// Building is done here and not in the constructor because addKeys needs shared_from_this, which
// works only once a shared_ptr owns the object. The first refresh runs with security off, so the
// keys start in plain order.
std::shared_ptr<QVKeyboard> QVKeyboard::init() {
  auto keyboard = std::make_shared<QVKeyboard>(QVPasskey<QVKeyboard>());
  keyboard->buildTitleBar();
  keyboard->keyboardView_ = platform::View::make({0, kTitleHeight, keyboard->frame().width(), keyboard->keyboardHeight_});
  keyboard->keyboardView_->setBackgroundColor(keypadBackground());
  keyboard->addSubview(keyboard->keyboardView_);
  keyboard->refreshKeyBoard();
  return keyboard;
}

void QVKeyboard::buildTitleBar() {
  titleView_ = platform::View::make({0, 0, frame().width(), kTitleHeight});
  titleView_->setBackgroundColor(keypadBackground());
  // A missing title image leaves the bar empty. A found one is centred at its real size.
  if (auto image = QVImageManager::instance()->imageNamed(kImageTitle)) {
    const auto size = realSize(*image);
    auto imageView = platform::ImageView::make(image);
    imageView->setFrame({(frame().width() - size.width) / 2, (kTitleHeight - size.height) / 2, size.width, size.height});
    titleView_->addSubview(imageView);
  }
  addSubview(titleView_);
}

std::int32_t QVKeyboard::keySetForMode(const std::optional<std::string>& mode) {
  return platform::DeployMode(mode.value_or("")).keypadKeySet();
}

void QVKeyboard::setSecurity(bool security) {
  mSecurity = security;
  // The key set is read from the session's mode at the moment of the call, and each call with true
  // replaces the store, dropping the digits it held. Turning security off keeps the old store, so
  // getMessage and getPayData still answer from it.
  if (security) pinBlockTool_ = std::make_unique<QVPasswordTool>(keySetForMode(QVDataContainer::instance()->mMode));
  refreshKeyBoard();
}

void QVKeyboard::refreshKeyBoard() {
  // A reshuffle changes only what the keys show and send; the keys, with their images
  // and actions, and the separators between them are made once per keypad (a secure
  // keypad is shuffled when made, when it turns secure and whenever its field gains
  // focus). A turn moves both where a new build would put them.
  computeKeyOrder();
  // The buttons and separators exist only after this first pass, which init makes.
  if (keys_.empty()) {
    addKeys();
    addSeparators();
  }
  labelKeys();
}

void QVKeyboard::computeKeyOrder() {
  keyOrder_ = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
  if (!mSecurity) return;
  // Each draw takes draws[i] modulo the remaining pool size and removes that digit, so the result
  // is always a permutation. Ten draws all equal to 10 pick indices 0, 1, 2, 3, 4, 0, 2, 1, 0, 0
  // and give 1357928640.
  std::vector<int> pool(keyOrder_.begin(), keyOrder_.end());
  std::array<std::uint32_t, 10> draws;  // one for each digit key, in one request
  platform::random32s(draws);
  for (std::size_t i = 0; i < keyOrder_.size(); ++i) {
    const auto index = draws[i] % pool.size();
    keyOrder_[i] = pool[index];
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

Rect QVKeyboard::keyFrame(int row, int column) const { return {column * keyWidth_, row * kKeyHeight, keyWidth_, kKeyHeight}; }

void QVKeyboard::addKeys() {
  auto self = std::static_pointer_cast<QVKeyboard>(shared_from_this());
  const auto images = QVImageManager::instance();
  // Index order matters to labelKeys and rotation: 0-9 are digit keys, 10 is Done and 11 is
  // Delete. The digit keys get their tags from labelKeys, not here.
  for (int n = 0; n < 12; ++n) {
    auto key = Button::make(platform::ButtonType::Custom, {});
    key->setBackgroundImage(images->imageNamed(kImageKey), platform::Normal);
    key->setBackgroundImage(images->imageNamed(kImageKeyPressed), platform::Highlighted);
    key->setExclusiveTouch(true);
    key->setTitleColor(Color::whiteColor(), platform::Normal);
    key->addTarget(self, &QVKeyboard::keyTapped, platform::TouchUpInside);
    keyboardView_->addSubview(key);
    keys_.push_back(std::move(key));
  }
  for (int position = 0; position < 10; ++position) keys_[static_cast<std::size_t>(position)]->titleLabel().setFont(Font::systemFont(30));
  keys_[10]->setTag(kDoneTag);
  keys_[10]->titleLabel().setFont(Font::boldSystemFont(18));
  keys_[11]->setTag(kDeleteTag);
  keys_[11]->setImage(images->imageNamed(kImageDelete), platform::Normal);
}

void QVKeyboard::labelKeys() {
  for (int position = 0; position < 10; ++position) {
    // Positions 0-8 fill three rows of three, and position 9 sits in the middle of the bottom row,
    // between Done and Delete. Setting the tag to the digit is what makes a tap send the digit the
    // key shows.
    const int row = position < 9 ? position / 3 : 3;
    const int column = position < 9 ? position % 3 : 1;
    const auto& key = keys_[static_cast<std::size_t>(position)];
    const int digit = keyOrder_[static_cast<std::size_t>(position)];
    key->setFrame(keyFrame(row, column));
    key->setTag(digit);
    key->setTitle(std::to_string(digit), platform::Normal);
  }
  keys_[10]->setFrame(keyFrame(3, 0));
  keys_[10]->setTitle(QVLocale::instance()->getStringById(kTextDone), platform::Normal);
  keys_[11]->setFrame(keyFrame(3, 2));
}

void QVKeyboard::addSeparators() {
  const double width = keyboardView_->frame().width();
  // There are five full-width lines at y 0, 54, …, 216 and two vertical ones, 217 points tall, at
  // one and two key widths. Rotation tells the two kinds apart by width.
  for (int row = 0; row <= 4; ++row) rowLines_.push_back(separator({0, row * kKeyHeight, width, 1}));
  for (int column = 1; column <= 2; ++column) rowLines_.push_back(separator({column * keyWidth_, 0, 1, 4 * kKeyHeight + 1}));
  for (const auto& line : rowLines_) keyboardView_->addSubview(line);
}

void QVKeyboard::keyTapped(platform::Control& key) { press(key.tag()); }

void QVKeyboard::press(int tag) {
  // The reference keeps the keypad alive through delegate callbacks that might release its last
  // owner.
  auto keepAlive = shared_from_this();
  const auto delegate = mDelegate();
  switch (tag) {
    case kDoneTag:
      if (delegate) delegate->doneClick();
      break;
    case kDeleteTag:
      // Delete removes from the store before telling the cell. The cell hears of it even when the
      // store is empty.
      if (mSecurity) deleteEncrypted();
      if (delegate) delegate->deleteClick();
      break;
    default:
      // Tags outside 0-9 and the two command tags are dropped without any callback.
      if (tag < 0 || tag > 9) return;
      if (mSecurity) {
        // The digit's text lives only in a wiped buffer, never in a string's inline one.
        const crypto::SecureString digit(1, static_cast<char>('0' + tag));
        encryptText(digit);
        if (delegate) delegate->textChanged("*");
      } else if (delegate) {
        delegate->textChanged(std::to_string(tag));
      }
  }
}

void QVKeyboard::encryptText(std::string_view text) {
  if (pinBlockTool_) pinBlockTool_->encryptText(text);
}

void QVKeyboard::deleteEncrypted() {
  if (pinBlockTool_) pinBlockTool_->deleteEncrypted();
}

void QVKeyboard::cleanSecurity() {
  if (pinBlockTool_) pinBlockTool_->cleanSecurity();
}

// Until security has been turned on once there is no store, and these forwards give nullopt or
// false.
std::optional<std::string> QVKeyboard::getPayData() {
  return pinBlockTool_ ? pinBlockTool_->getPayData() : std::nullopt;
}

std::optional<std::string> QVKeyboard::getMessage(std::string_view cardNumber) {
  return pinBlockTool_ ? pinBlockTool_->getMessage(cardNumber) : std::nullopt;
}

bool QVKeyboard::canGiveMessage() { return pinBlockTool_ && pinBlockTool_->canGiveMessage(); }

bool QVKeyboard::canGivePayData() { return pinBlockTool_ && pinBlockTool_->canGivePayData(); }

void QVKeyboard::willRotateToInterfaceOrientation(platform::Orientation, double) {
  // The keypad spans the turned screen as it spanned the old one: the bars widen by the
  // whole offset and the keys take their thirds of the new width. The keys keep their
  // places in the order, so a turn in the middle of a PIN shows the same digits where
  // they were.
  const double offset = QVUtils::rotatedOffset();
  const double oldKeyWidth = keyWidth_;
  for (const auto& view : {titleView_, keyboardView_}) {
    auto f = view->frame();
    f.size.width += offset;
    view->setFrame(f);
  }
  for (const auto& part : titleView_->subviews()) {
    const platform::Point c = part->center();
    part->setCenter({c.x + offset / 2, c.y});
  }
  // Each key's row and column are recovered by rounding its old frame by the old key width, then
  // laid out with the new width. Turning from 375 to 667 points, a key at x 250 is column 2 and
  // moves to 444.67. Separators are plain views, so this loop skips them.
  keyWidth_ = keyboardView_->frame().width() / 3;
  for (const auto& view : keyboardView_->subviews()) {
    if (!std::dynamic_pointer_cast<Button>(view)) continue;
    const Rect f = view->frame();
    view->setFrame(keyFrame(static_cast<int>(std::lround(f.y() / kKeyHeight)), static_cast<int>(std::lround(f.x() / oldKeyWidth))));
  }
  for (const auto& line : rowLines_) {
    Rect f = line->frame();
    // Horizontal lines are the only ones wider than one point; the vertical ones snap to the new
    // column edges.
    if (f.width() > 1) {
      f.size.width += offset;
    } else {
      f.origin.x = std::lround(f.x() / oldKeyWidth) * keyWidth_;
    }
    line->setFrame(f);
  }
}
