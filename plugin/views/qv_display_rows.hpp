#pragma once
// Views that show server texts without taking input: the form's hidden pair and
// label/value row, the order rows, region, risk notice and order view of the pull-down
// order panel, and the tappable default-card row. Each is built once from its data.
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/device.hpp"
#include "platform/foundation/json.hpp"
#include "platform/ui/control.hpp"
#include "platform/ui/image_view.hpp"
#include "plugin/views/qv_label.hpp"
#include "plugin/views/qv_lable_cell.hpp"
#include "plugin/views/qv_line_view.hpp"

// A "hidden" element: no size, never shown; it only gives its pair.
class QVHiddenCell : public platform::View {
 public:
  static std::shared_ptr<QVHiddenCell> make(const platform::Rect& frame, const std::optional<std::string>& name,
                                            const std::optional<std::string>& value);
  QVHiddenCell(const platform::Rect& frame, const std::optional<std::string>& name, const std::optional<std::string>& value);
  // The pair of name and value; none when the element lacks either, so a half-described
  // element never reaches the server as an invented text.
  std::optional<std::string> param() const;
  std::optional<std::string> name, value;
};

// A label line over a value line (either may be missing), both at the title font size.
class QVStringCell : public platform::View {
 public:
  static std::shared_ptr<QVStringCell> make(const platform::Rect& frame, const std::optional<std::string>& label,
                                            const std::optional<std::string>& value, const std::optional<std::string>& style,
                                            double titleFontSize = 16, double valueFontSize = 16);
  explicit QVStringCell(const platform::Rect& frame) : View(frame) {}
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);
  const std::shared_ptr<QVLableCell>& labelLine() const { return _label; }
  const std::shared_ptr<QVLableCell>& valueLine() const { return _value; }

 private:
  std::shared_ptr<QVLableCell> _label, _value;
};

// One order row {"label", "value", "style"}: the key column as wide as four characters,
// the value beside it, bold in the "style" colour when that is RRGGBB, else grey.
class QVOrderItemCell : public platform::View {
 public:
  static std::shared_ptr<QVOrderItemCell> make(const platform::Rect& frame, const platform::Json& content);
  explicit QVOrderItemCell(const platform::Rect& frame) : View(frame) {}
  void willRotateToInterfaceOrientation(platform::Orientation, double) {}
  const std::shared_ptr<QVLableCell>& keyLabel() const { return _keyLabel; }
  const std::shared_ptr<QVLableCell>& valueLabel() const { return _valueLabel; }
  platform::Json orderContent;

 private:
  std::shared_ptr<QVLableCell> _keyLabel, _valueLabel;
};

// The order rows, 5 points apart on whole points, and the security-code row when the
// user default "QVPayPluginCheckeCode" holds a code.
class QVOrderInfoRegion : public platform::View {
 public:
  static constexpr const char* kCheckCodeDefault = "QVPayPluginCheckeCode";
  static std::shared_ptr<QVOrderInfoRegion> make(const platform::Rect& frame, const std::optional<platform::Json>& rows);
  explicit QVOrderInfoRegion(const platform::Rect& frame) : View(frame) {}
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);
  // The height of the first two rows; 0 with fewer.
  double mKeyValueHeight = 0;
  const std::vector<std::shared_ptr<QVOrderItemCell>>& rows() const { return rows_; }

 private:
  std::vector<std::shared_ptr<QVOrderItemCell>> rows_;
};

class QVRiskInfoRegion : public platform::View {
 public:
  static std::shared_ptr<QVRiskInfoRegion> make(const platform::Rect& frame, const std::optional<platform::Json>& risk);
  explicit QVRiskInfoRegion(const platform::Rect& frame) : View(frame) {}
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);
  const std::shared_ptr<QVStringCell>& cell() const { return _cell; }

 private:
  std::shared_ptr<QVStringCell> _cell;
};

// The order region with the risk notice 6 points below it.
class QVOrderView : public platform::View {
 public:
  static std::shared_ptr<QVOrderView> make(const platform::Rect& frame, const std::shared_ptr<QVOrderInfoRegion>& orderRegion,
                                           const std::shared_ptr<QVRiskInfoRegion>& riskRegion);
  explicit QVOrderView(const platform::Rect& frame) : View(frame) {}
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);
  std::shared_ptr<QVOrderInfoRegion> mOrderInfo;
  std::shared_ptr<QVRiskInfoRegion> mRiskInfo;
};

// A white 44-point row with a text and a right-pointing arrow; the screens attach
// their tap actions.
class QVDefaultCardView : public platform::Control {
 public:
  static std::shared_ptr<QVDefaultCardView> make(const platform::Rect& frame, const std::string& text, double lineLeftMargin = 0);
  QVDefaultCardView(const platform::Rect& frame, double lineLeftMargin);
  void setText(const std::string& text);
  // The row widens itself by the turn's offset (its owner leaves it to the row), the
  // text with it, the arrow keeping its place at the right edge.
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);
  const std::shared_ptr<QVLabel>& textLabel() const { return _textLabel; }
  const std::shared_ptr<platform::ImageView>& indicatorImageView() const { return _indicatorImageView; }
  const std::vector<std::shared_ptr<QVLineView>>& lines() const { return lines_; }

 private:
  std::shared_ptr<QVLabel> _textLabel;
  double _leftMargin;
  std::shared_ptr<platform::ImageView> _indicatorImageView;
  std::vector<std::shared_ptr<QVLineView>> lines_;
};
