#pragma once
// The two form cells whose value is picked from a fixed list instead of typed: the
// certificate type ("cert_type") and the international area code ("area_code"). The
// cell's own field is hidden and holds the code that goes to the server; a tappable
// mask over the entry band shows the chosen name and opens the pick list over the
// screen.
//
// A picker always has a choice from its creation on (row 0 unless the element's "value"
// names another code, first match in list order), so it always gives its pair. An
// area-code picker made while the session has no area codes has nothing to show: it
// shows no choice, gives no pair and opens no list.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/button.hpp"
#include "plugin/views/qv_base_cell.hpp"
#include "plugin/views/qv_list_view.hpp"

class QVPickerCell : public QVBaseCell, public QVListViewDelegate {
 public:
  void initWithFrame(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                     const std::optional<std::string>& leftTitle) override;
  // Sent by the base construction with the element's "value": kept for the first choice;
  // the field itself is not changed here.
  void setText(const std::string& text) override;
  // Read-only switches off the whole cell, so the mask takes no tap.
  void shouldReadOnly(bool readOnly) override;
  // The pair of the name and the current code.
  std::optional<crypto::SecureString> param() override;
  // A picker with nothing to choose is never empty: the payer could not fill it, and a
  // form that asked them to could never pay.
  bool isEmpty() const override { return !_valueArray.empty() && QVBaseCell::isEmpty(); }
  // The mask's action: tells the screen, then opens the list over the screen's view.
  void startChoose(platform::Control&);
  // Makes row i the shown choice: the field holds code i, the mask shows name i.
  virtual void setDefaultAtIndex(std::int64_t index);
  // The payer picked row i.
  void listView(QVListView& list, std::int64_t index) override;
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) override;

  const std::vector<std::string>& mPickerData() const { return mPickerData_; }
  const std::vector<std::string>& valueArray() const { return _valueArray; }
  std::int64_t currentIndex() const { return _currentIndex; }
  const std::shared_ptr<platform::Button>& selectButton() const { return _selectBtn; }
  const std::shared_ptr<platform::ImageView>& pullView() const { return mPullView; }
  const std::shared_ptr<QVTextField>& maskTextField() const { return _maskTextField; }

 protected:
  // The names shown and the codes sent, in the same order.
  virtual void prepareLists(std::vector<std::string>& names, std::vector<std::string>& codes) const = 0;
  virtual int leftTitleId() const = 0;
  virtual int listHeaderId() const = 0;
  // The event of a pick in the list, if any.
  virtual std::optional<std::string> pickEvent() const { return std::nullopt; }
  // The event of every shown choice, if any.
  virtual std::optional<std::string> shownChoiceEvent() const { return std::nullopt; }

 private:
  void addMask();
  void addArrow();

  std::vector<std::string> mPickerData_;
  std::vector<std::string> _valueArray;
  std::shared_ptr<platform::Button> _selectBtn;
  std::shared_ptr<platform::ImageView> mPullView;
  std::shared_ptr<QVTextField> _maskTextField;
  std::optional<std::string> _defaultValue;
  std::int64_t _currentIndex = -1;
};

// The eight certificate types of the string tables; legal with a two-character code.
class QVCertSelectCell : public QVPickerCell {
 public:
  bool isLegalLength() override;

 protected:
  void prepareLists(std::vector<std::string>& names, std::vector<std::string>& codes) const override;
  int leftTitleId() const override { return 16012; }
  int listHeaderId() const override { return 17008; }
  std::optional<std::string> pickEvent() const override { return eventPrefix() + "select_certtype"; }
};

// The session's area codes (each entry a list: the code first, the shown text last).
class QVAreaCodeSelectCell : public QVPickerCell {
 public:
  bool isLegalLength() override { return true; }

 protected:
  void prepareLists(std::vector<std::string>& names, std::vector<std::string>& codes) const override;
  int leftTitleId() const override { return 16013; }
  int listHeaderId() const override { return 17012; }
  std::optional<std::string> shownChoiceEvent() const override { return eventPrefix() + "select_areacode"; }
};
