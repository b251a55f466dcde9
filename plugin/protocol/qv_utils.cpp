#include "plugin/protocol/qv_utils.hpp"

#include <unicode/uregex.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "crypto/secure_buffer.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/text.hpp"
#include "platform/storage/user_defaults.hpp"
#include "platform/ui/ui_geometry.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"

using platform::Color;
using platform::Device;
using platform::Orientation;

namespace {

bool isPortrait(Orientation orientation) {
  return orientation == Orientation::Portrait || orientation == Orientation::PortraitUpsideDown;
}

// ICU match-engine steps (nominally milliseconds) a server pattern may spend on one text;
// a catastrophic pattern then fails instead of freezing the screen.
constexpr int32_t kRegexTimeLimit = 100;

std::optional<std::u16string> toUtf16(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string out(static_cast<size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

struct RegexCloser {
  void operator()(URegularExpression* regex) const { uregex_close(regex); }
};

}  // namespace

bool QVUtils::iOS7Device() { return Device::systemVersionNumber() >= 7.0; }

double QVUtils::viewControllerBoundsOriginY() { return iOS7Device() ? statusBarHeight() : 0; }

double QVUtils::displayWidth() {
  const auto bounds = Device::screenBounds();
  if (Device::systemVersionNumber() >= 8.0 || isPortrait(Device::profile().orientation)) return bounds.width;
  return bounds.height;
}

double QVUtils::displayHeight() {
  const auto bounds = Device::screenBounds();
  if (Device::systemVersionNumber() >= 8.0 || isPortrait(Device::profile().orientation)) return bounds.height;
  return bounds.width;
}

double QVUtils::statusBarHeight() {
  // The frame is reported in screen coordinates, so in landscape on old systems its
  // height is the screen's; the bar's thickness is the smaller side either way.
  const auto frame = platform::Application::shared().statusBarFrame();
  return std::min(frame.size.width, frame.size.height);
}

platform::Point QVUtils::displayCenter() { return {displayWidth() / 2, displayHeight() / 2}; }

namespace {
platform::Size displaySize() { return {QVUtils::displayWidth(), QVUtils::displayHeight()}; }
platform::Size turnedSize() {
  return platform::rotatedSize(QVDataContainer::instance()->toRotationSize, displaySize());
}
}  // namespace

double QVUtils::rotatedWidth() { return turnedSize().width; }
double QVUtils::rotatedHeight() { return turnedSize().height; }

platform::Point QVUtils::rotatedDisplayCenter() {
  const auto size = turnedSize();
  return {size.width / 2, size.height / 2};
}

double QVUtils::rotatedOffset() {
  return platform::rotatedOffset(QVDataContainer::instance()->toRotationSize, displaySize());
}

bool QVUtils::shouldChangeOrientation(Orientation newOrientation) {
  return isPortrait(Device::profile().orientation) != isPortrait(newOrientation);
}

bool QVUtils::iPadDevice() { return Device::profile().idiom == platform::Idiom::Pad; }

platform::Color QVUtils::navBarTitleColor() { return Color::rgb(255, 255, 255); }
platform::Color QVUtils::navBarColor() { return Color::rgb(92, 163, 218); }
platform::Color QVUtils::toolBarColor() { return Color::rgb(49, 57, 69); }
platform::Color QVUtils::borderColor() { return Color::rgb(149, 210, 254); }
platform::Color QVUtils::focusedTextFieldBorderColor() { return Color::rgb(24, 127, 189); }
platform::Color QVUtils::resultTitleColor() { return Color::rgb(21, 138, 152); }
platform::Color QVUtils::underLineNormalColor() { return Color::rgb(48, 116, 171); }
platform::Color QVUtils::underLineDownColor() { return Color::rgb(13, 61, 113); }
platform::Color QVUtils::adBackgroundColor() { return Color::rgb(255, 122, 127); }
platform::Color QVUtils::greenTextColor() { return Color::rgb(12, 127, 122, 0.88); }
platform::Color QVUtils::redTextColor() { return Color::rgb(255, 82, 82, 0.88); }

std::string QVUtils::preferredLanguagePrefix() {
  const auto languages = platform::UserDefaults::standard().preferredLanguages();
  if (languages.empty()) return {};
  std::string prefix = languages.front().substr(0, 2);
  std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return prefix;
}

std::string QVUtils::currentLang() {
  const auto prefix = preferredLanguagePrefix();
  if (prefix == "zh") return "zh_CN";
  if (prefix == "en") return "en_US";
  return {};
}

std::optional<std::string> QVUtils::currentUID() { return std::nullopt; }

std::string QVUtils::currentScreen() {
  const auto bounds = Device::screenBounds();
  return std::to_string(static_cast<long>(bounds.width)) + "*" + std::to_string(static_cast<long>(bounds.height));
}

std::string QVUtils::systemType() { return Device::profile().modifiedSystem ? "1" : "0"; }

std::string QVUtils::getCurrentYear() {
  // The year in the device's time zone, from the run loop's wall clock.
  return platform::currentDateTime14().substr(0, 4);
}

std::optional<std::string> QVUtils::getFormatCardID(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return formatCardID(*text);
}

std::string QVUtils::formatCardID(std::string_view text) {
  std::string out;
  // At most one blank for every four bytes: the buffer never grows.
  out.reserve(text.size() + text.size() / 4);
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    // A character ends where the next byte does not continue its UTF-8 sequence.
    const bool endsCharacter = i + 1 == text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80;
    if (endsCharacter && ++characters % 4 == 0) out.push_back(' ');
  }
  return out;
}

std::string QVUtils::getNormalCardID(std::string_view text) {
  std::string out;
  std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != ' '; });
  return out;
}

bool QVUtils::checkCardId(const std::optional<std::string>& cardNumber) { return cardNumber && checkCardId(std::string_view(*cardNumber)); }

bool QVUtils::checkCardId(std::string_view cardNumber) {
  if (cardNumber.size() < 13 || cardNumber.size() > 19) return false;
  const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
  int sum = digit(cardNumber.back());
  bool doubled = true;
  for (auto it = cardNumber.rbegin() + 1; it != cardNumber.rend(); ++it, doubled = !doubled) {
    int value = digit(*it);
    if (doubled) {
      value *= 2;
      if (value > 9) value -= 9;
    }
    sum += value;
  }
  return sum % 10 == 0;
}

namespace {
// The pattern compiled, with its time limit; none when it does not compile.
std::unique_ptr<URegularExpression, RegexCloser> compile(std::string_view pattern) {
  const auto pattern16 = toUtf16(pattern);
  if (!pattern16) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<URegularExpression, RegexCloser> regex(
      uregex_open(reinterpret_cast<const UChar*>(pattern16->data()), static_cast<int32_t>(pattern16->size()), 0, nullptr, &status));
  if (U_FAILURE(status)) return nullptr;
  uregex_setTimeLimit(regex.get(), kRegexTimeLimit, &status);
  return U_SUCCESS(status) ? std::move(regex) : nullptr;
}
}  // namespace

bool QVUtils::isValidateTextField(const std::optional<std::string>& text, std::string_view pattern) {
  return text && matchesPattern(*text, pattern);
}

bool QVUtils::matchesPattern(std::string_view text, std::string_view pattern) {
  auto text16 = toUtf16(text);
  if (!text16) return false;
  struct Wiped {
    std::u16string& units;
    ~Wiped() { crypto::secureWipe(units.data(), units.capacity() * sizeof(char16_t)); }
  } noCopyLeft{*text16};
  // One matcher per pattern, compiled once, a pattern that does not compile remembered as
  // such: a field is checked against its rule's pattern on every key typed and again when
  // the form is sent. Patterns come from the server's rules, so the store is kept small.
  // Checks may come from any thread; the store's lock covers the match, since a matcher
  // holds the text it runs on.
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<URegularExpression, RegexCloser>, std::less<>> compiled;
  constexpr std::size_t kKept = 64;
  std::lock_guard hold(lock);
  auto it = compiled.find(pattern);
  if (it == compiled.end()) {
    if (compiled.size() >= kKept) compiled.clear();
    it = compiled.emplace(std::string(pattern), compile(pattern)).first;
  }
  URegularExpression* regex = it->second.get();
  if (!regex) return false;
  UErrorCode status = U_ZERO_ERROR;
  uregex_setText(regex, reinterpret_cast<const UChar*>(text16->data()), static_cast<int32_t>(text16->size()), &status);
  const bool matched = uregex_matches(regex, 0, &status);
  // The matcher must not point at this call's text once it returns (a match that ran out
  // of time is reset by the next text as well).
  UErrorCode cleared = U_ZERO_ERROR;
  uregex_setText(regex, u"", 0, &cleared);
  return U_SUCCESS(status) && matched;
}

bool QVUtils::succeed(const std::optional<std::string>& status) {
  return status && status->size() == 2 && (*status)[0] == '0' && (*status)[1] == '0';
}

std::shared_ptr<platform::Toolbar> QVUtils::doneToolBar(std::function<void()> editDone) {
  auto bar = platform::Toolbar::make({0, 0, displayWidth(), 44});
  bar->setTintColor(iOS7Device() ? navBarColor() : toolBarColor());
  auto done = platform::BarButtonItem::withTitle(QVLocale::instance()->getStringById(10012), platform::BarButtonItemStyle::Done);
  // The item holds the action; the bar keeps the item, so the action lives with the bar.
  done->actions().add<platform::Toolbar>(bar, std::function<void(platform::Toolbar&, platform::BarButtonItem&)>(
                                                  [editDone = std::move(editDone)](platform::Toolbar&, platform::BarButtonItem&) { editDone(); }));
  bar->setItems({platform::BarButtonItem::system(platform::BarButtonSystemItem::FlexibleSpace), done});
  return bar;
}

std::optional<platform::Color> hexToColor(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.size() != 6) return std::nullopt;
  unsigned components[3];
  for (int i = 0; i < 3; ++i) {
    const auto pair = text.substr(std::size_t(i) * 2, 2);
    // Only hex digits: a server or configuration typo gives no colour rather than a
    // half-read one.
    const auto [end, error] = std::from_chars(pair.data(), pair.data() + 2, components[i], 16);
    if (error != std::errc{} || end != pair.data() + 2) return std::nullopt;
  }
  return Color::rgb(components[0], components[1], components[2]);
}
