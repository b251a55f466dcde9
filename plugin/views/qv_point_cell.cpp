#include "plugin/views/qv_point_cell.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/text.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_string_size.hpp"

using platform::Color;
using platform::Rect;

namespace {
constexpr int kTextHead = 13016;
constexpr int kTextPayment = 13017;
constexpr int kTextOwned = 13018;
constexpr int kTextUnit = 13019;
constexpr double kTitleFontSize = 16;

// An exact decimal: units × 10^-scale. Readable numbers keep at most 15 significant
// digits and 9 decimals, so sums and products stay inside 128 bits; only bringing a
// product to the amount's decimals can pass them, and that step is checked.
struct Decimal {
  __int128 units = 0;
  int scale = 0;
};
constexpr int kMaxDigits = 15;
constexpr int kMaxScale = 9;

__int128 pow10(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// One decimal number with nothing but white space around it ("12", "-0.5", ".7",
// "1e3"); none for anything else.
std::optional<Decimal> parseDecimal(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  int fraction = 0;
  bool any = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (point) ++fraction;
      if (!digits.empty() || c != '0') digits += c;
      else if (point) digits += c;  // keeps the place of zeros after the point
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  int exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4) exponent = exponent * 10 + (text[i++] - '0');
    if (i == start) return std::nullopt;
    if (expNegative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  // Trailing zeros after the point carry no value.
  while (fraction > 0 && !digits.empty() && digits.back() == '0') digits.pop_back(), --fraction;
  const std::size_t lead = digits.find_first_not_of('0');
  digits = lead == std::string::npos ? "" : digits.substr(lead);
  int scale = fraction - exponent;
  if (digits.empty()) return Decimal{0, 0};
  if (scale < 0) {
    if (static_cast<int>(digits.size()) - scale > kMaxDigits) return std::nullopt;
    digits.append(static_cast<std::size_t>(-scale), '0');
    scale = 0;
  }
  if (static_cast<int>(digits.size()) > kMaxDigits || scale > kMaxScale) return std::nullopt;
  __int128 units = 0;
  for (char c : digits) units = units * 10 + (c - '0');
  return Decimal{negative ? -units : units, scale};
}

__int128 at(const Decimal& d, int scale) { return d.units * pow10(scale - d.scale); }

// The same, or none where absurd server values would pass what 128 bits hold (with
// room left for one sum).
std::optional<__int128> checkedAt(const Decimal& d, int scale) {
  constexpr __int128 kLimit = static_cast<__int128>(1) << 125;
  const __int128 factor = pow10(scale - d.scale);
  if (d.units > kLimit / factor || d.units < -(kLimit / factor)) return std::nullopt;
  return d.units * factor;
}

// Down to two decimals, never above the value (the points field takes two).
Decimal cutToCents(const Decimal& d) {
  if (d.scale <= 2) return d;
  const __int128 div = pow10(d.scale - 2);
  __int128 q = d.units / div;
  if (d.units < 0 && q * div != d.units) --q;
  return {q, 2};
}

int compare(const Decimal& a, const Decimal& b) {
  const int scale = std::max(a.scale, b.scale);
  const __int128 x = at(a, scale), y = at(b, scale);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Two decimals, halves rounded away from zero.
std::string twoDecimals(const Decimal& d) {
  __int128 cents;
  if (d.scale <= 2) {
    cents = at(d, 2);
  } else {
    const __int128 div = pow10(d.scale - 2);
    const __int128 magnitude = d.units < 0 ? -d.units : d.units;
    __int128 q = magnitude / div;
    if ((magnitude % div) * 2 >= div) ++q;
    cents = d.units < 0 ? -q : q;
  }
  const bool negative = cents < 0;
  __int128 magnitude = negative ? -cents : cents;
  std::string whole;
  __int128 integer = magnitude / 100;
  do {
    whole.insert(whole.begin(), static_cast<char>('0' + static_cast<int>(integer % 10)));
    integer /= 10;
  } while (integer > 0);
  const int rest = static_cast<int>(magnitude % 100);
  std::string out = (negative ? "-" : "") + whole + "." + static_cast<char>('0' + rest / 10) + static_cast<char>('0' + rest % 10);
  return out;
}

// An element value as text: a text as it stands, a number as its JSON text.
std::string memberText(const platform::Json& content, const char* key) {
  if (!content.is_object()) return "";
  auto found = content.find(key);
  if (found == content.end()) return "";
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number()) return platform::toJsonText(*found);
  return "";
}

void shiftAllBut(platform::View& owner, const platform::View* kept, double dy) {
  for (const auto& view : owner.subviews()) {
    if (view.get() == kept) continue;
    const Rect f = view->frame();
    view->setFrame({f.x(), f.y() + dy, f.width(), f.height()});
  }
}

std::string localized(int id, const std::vector<std::string>& args = {}) { return QVLocale::instance()->getStringById(id, args); }
}  // namespace

QVPointCell::~QVPointCell() {
  // A newer points cell's maximum stays while that cell is the session's.
  if (ownsMaxCanUsePoint_) {
    auto container = QVDataContainer::existing();
    if (container && (!container->pointCell || container->pointCell.get() == this)) container->maxCanUsePoint = 0;
  }
}

void QVPointCell::initWithFrame(const Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                                const std::optional<std::string>& leftTitle) {
  QVCommCell::initWithFrame(frame, content, delegate, lineFlag, leftTitle);
  const double width = frame.width();
  amount = memberText(content, "ordr_amnt");
  maxPoint = memberText(content, "point");
  canUsePoint = memberText(content, "max_use_point");
  ratio = memberText(content, "ratio");
  if (auto maximum = parseDecimal(canUsePoint)) {
    exactMaximum_ = canUsePoint;
    QVDataContainer::instance()->maxCanUsePoint = std::strtod(canUsePoint.c_str(), nullptr);
  } else {
    QVDataContainer::instance()->maxCanUsePoint = 0;
  }
  ownsMaxCanUsePoint_ = true;
  mTextField->keyboardType = platform::KeyboardType::DecimalPad;
  mTextField->setTag(kPointFieldTag);

  const bool hasLabel = !platform::stringMember(content, "label").value_or("").empty();
  const bool hasPoint = content.is_object() && content.contains("point");
  if (!hasLabel && hasPoint) {
    // Made with the head already measured, so the first announcement is the payer's and
    // the form's views start where they belong.
    mLabelCell = QVLableCell::make({0, 0, width, 0}, localized(kTextHead, {canUsePoint}), platform::Font::systemFont(kTitleFontSize),
                                   QVUtils::greenTextColor(), platform::TextAlignment::Left);
    addSubview(mLabelCell);
    // The entry row goes below the head first; a server "value" that makes the title
    // wrap then moves it once more, by the wrap alone.
    shiftAllBut(*this, mLabelCell.get(), mLabelCell->frame().height() + 5);
    shouldChangeAmout(mTextField->text());
  }
  const bool hasTip = !platform::stringMember(content, "tip").value_or("").empty();
  double bottom = 0;
  if (!hasTip) {
    const double entryBottom = mBGView ? mBGView->frame().maxY() : mTextField->frame().maxY();
    mTipCell = QVLableCell::make({0, entryBottom + 5, width, 0}, localized(kTextOwned, {maxPoint, ratio}), platform::Font::systemFont(14),
                                 Color::rgb(102, 102, 102), platform::TextAlignment::Left);
    addSubview(mTipCell);
    bottom = mTipCell->frame().maxY();
  } else {
    // The element's own tip stays the band under the field; the cell ends with it.
    for (const auto& view : subviews()) bottom = std::max(bottom, view->frame().maxY());
  }
  const Rect f = this->frame();
  setFrame({f.x(), f.y(), f.width(), bottom});
}

std::optional<std::string> QVPointCell::restToPay(const std::string& points) const {
  const auto a = parseDecimal(amount), r = parseDecimal(ratio), p = parseDecimal(points);
  if (!a || !r || !p) return std::nullopt;
  const Decimal used{r->units * p->units, r->scale + p->scale};
  const int scale = std::max(a->scale, used.scale);
  const auto owed = checkedAt(*a, scale), paid = checkedAt(used, scale);
  if (!owed || !paid) return std::nullopt;
  return twoDecimals({*owed - *paid, scale});
}

bool QVPointCell::exceedsMaximum(const std::string& points) const {
  const auto typed = parseDecimal(points);
  const auto maximum = exactMaximum_ ? parseDecimal(*exactMaximum_) : std::nullopt;
  return typed && maximum && compare(*typed, *maximum) > 0;
}

std::optional<std::string> QVPointCell::cappedMaximum() const {
  const auto maximum = exactMaximum_ ? parseDecimal(*exactMaximum_) : std::nullopt;
  if (!maximum) return std::nullopt;
  return twoDecimals(cutToCents(*maximum));
}

void QVPointCell::shouldChangeAmout(double points) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, points);
  std::string shortest(buffer, result.ptr);
  // A binary value whose shortest form holds more digits than an exact decimal reads
  // (0.1 + 0.2, a widened single) is taken at the two decimals the title shows.
  if (std::isfinite(points) && !parseDecimal(shortest)) {
    result = std::to_chars(buffer, buffer + sizeof buffer, points, std::chars_format::fixed, 2);
    shortest = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
  }
  shouldChangeAmout(shortest);
}

void QVPointCell::shouldChangeAmout(const std::string& points) {
  if (!mLabelCell) return;
  const std::string head = localized(kTextHead, {canUsePoint});
  const auto typed = parseDecimal(points);
  const auto rest = typed && typed->units > 0 ? restToPay(points) : std::nullopt;
  const platform::Font font = platform::Font::systemFont(kTitleFontSize);
  std::string text = head;
  if (rest) {
    const std::string payment = localized(kTextPayment), unit = localized(kTextUnit);
    text = head + payment + *rest + unit;
    platform::AttributedString attributed{text, {}};
    const std::size_t total = platform::utf16Length(text), unitLength = platform::utf16Length(unit);
    const std::size_t amountLength = platform::utf16Length(*rest);
    const auto green = QVUtils::greenTextColor();
    attributed.ranges.push_back({0, total, green, font});
    attributed.ranges.push_back({total - unitLength - amountLength, amountLength, QVUtils::redTextColor(), font});
    mLabelCell->label().setLineBreakMode(platform::LineBreakMode::CharWrapping);
    mLabelCell->label().setAttributedText(attributed);
  } else {
    mLabelCell->label().setAttributedText(std::nullopt);
    mLabelCell->setLabelText(text);
  }
  const double width = mLabelCell->frame().width();
  const double difference =
      newSizeWithFont(text, font, width, platform::LineBreakMode::CharWrapping).height - mLabelCell->frame().height();
  announce(difference);
}

void QVPointCell::announce(double difference) {
  if (difference == keyPath) return;
  setKeyPath(difference);
  if (difference == 0) return;
  const Rect title = mLabelCell->frame();
  mLabelCell->setFrame({title.x(), title.y(), title.width(), title.height() + difference});
  const Rect inner = mLabelCell->label().frame();
  mLabelCell->label().setFrame({inner.x(), inner.y(), inner.width(), inner.height() + difference});
  shiftAllBut(*this, mLabelCell.get(), difference);
  const Rect f = frame();
  setFrame({f.x(), f.y(), f.width(), f.height() + difference});
}

void QVPointCell::setKeyPath(double value) {
  keyPath = value;
  // Observers are told synchronously, before the cell grows, in the order they came.
  const auto current = observers;
  for (const auto& weak : current) {
    if (auto observer = weak.lock()) observer->observeValueForKeyPath(kKeyPath, *this, value);
  }
}

bool QVPointCell::isLegalLength() {
  const std::string typed = text();
  // A lone point is no number yet: no points are used.
  if (typed.empty() || typed == ".") return true;
  // Digits, at most one point, at most two digits after it.
  const std::size_t dot = typed.find('.');
  const auto digitsOnly = [](std::string_view part) { return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }); };
  if (dot == std::string::npos ? !digitsOnly(typed)
                               : (!digitsOnly(std::string_view(typed).substr(0, dot)) || !digitsOnly(std::string_view(typed).substr(dot + 1)) ||
                                  typed.size() - dot - 1 > 2))
    return false;
  const auto value = parseDecimal(typed);
  const auto maximum = exactMaximum_ ? parseDecimal(*exactMaximum_) : std::optional<Decimal>(Decimal{0, 0});
  return value && maximum && compare(*value, *maximum) <= 0;
}

std::optional<crypto::SecureString> QVPointCell::param() {
  const std::string typed = text();
  const auto value = parseDecimal(typed);
  if (typed.empty() || !value || value->units <= 0 || !mName) return std::nullopt;
  return secretPair(*mName, twoDecimals(*value));
}

void QVPointCell::addOffsetObserver(const std::shared_ptr<QVPointOffsetObserver>& observer) {
  if (observer) observers.push_back(observer);
}

void QVPointCell::removeAllObservers() { observers.clear(); }
