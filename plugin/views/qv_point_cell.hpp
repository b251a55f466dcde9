#pragma once
// The loyalty-points cell: the payer types how many points to use on the decimal pad;
// the title line shows the usable maximum and the money still to pay, the points line
// what the payer owns and the rate. When the title line changes height the cell
// announces the difference under "keyPath" to its observers (the form, then the screen)
// before it grows itself, so they move what lies below it.
//
// Amounts, the rate, the maximum and the typed points are read and computed as exact
// decimals, never binary floating point: a maximum of 0.7 accepts 0.7, and what is
// left to pay is exact to the cent.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/views/qv_comm_cell.hpp"

class QVPointCell;

class QVPointOffsetObserver {
 public:
  virtual ~QVPointOffsetObserver() = default;
  // The observed value changed; keyPath is always "keyPath", value the new height difference.
  virtual void observeValueForKeyPath(const std::string& keyPath, QVPointCell& cell, double value) = 0;
};

class QVPointCell : public QVCommCell {
 public:
  static constexpr int kPointFieldTag = 9998;
  static constexpr const char* kKeyPath = "keyPath";

  ~QVPointCell() override;
  void initWithFrame(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                     const std::optional<std::string>& leftTitle) override;

  // Recomputes the title line for that many points (the field's text as typed; an empty
  // or non-numeric text counts as none).
  void shouldChangeAmout(const std::string& points);
  // A binary value by its shortest form, or at two decimals when that form has more
  // digits than an exact decimal holds (0.1 + 0.2).
  void shouldChangeAmout(double points);
  // Empty, or at most two decimals and not above the usable maximum.
  bool isLegalLength() override;
  // The name and the points with two decimals, when points above 0 are typed.
  std::optional<crypto::SecureString> param() override;

  // Observers are held weakly; each is told in the order it was added.
  void addOffsetObserver(const std::shared_ptr<QVPointOffsetObserver>& observer);
  void removeAllObservers();
  std::size_t observerCount() const { return observers.size(); }

  // The element's values as the server sent them (a number is kept as its JSON text).
  std::string amount, maxPoint, canUsePoint, ratio;
  double keyPath = 0;  // the last announced height difference

  // The money left to pay for that many points, with two decimals; none when the
  // amount or rate cannot be read or the numbers are too large to work with.
  std::optional<std::string> restToPay(const std::string& points) const;
  // Typed points above the usable maximum (exact decimals; false when either is no number).
  bool exceedsMaximum(const std::string& points) const;
  // The usable maximum cut down to two decimals, what the screen's cap puts in the field:
  // never above the maximum, so the cell accepts it. None when the maximum is no number.
  std::optional<std::string> cappedMaximum() const;

 private:
  void announce(double difference);
  void setKeyPath(double value);
  std::vector<std::weak_ptr<QVPointOffsetObserver>> observers;
  bool ownsMaxCanUsePoint_ = false;
  std::optional<std::string> exactMaximum_;  // "max_use_point" when it is one number
};
