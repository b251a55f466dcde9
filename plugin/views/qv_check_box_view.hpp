#pragma once
// An agreement or option box that the server (or a screen) describes as a dictionary of
// texts: "label", "href_label", "href_url", "href_title", "checked", "required",
// "error_info", "name", "value".
#include <optional>
#include <string>

#include "platform/foundation/json.hpp"
#include "platform/ui/button.hpp"
#include "plugin/views/qv_passkey.hpp"

class QVCheckBoxView;

class QVCheckBoxDelegate {
 public:
  virtual ~QVCheckBoxDelegate() = default;
  // After every toggle.
  virtual void checkBox(QVCheckBoxView&) {}
  // A tap on the link.
  virtual void checkBoxHref(const std::string& /*url*/, const std::string& /*title*/) {}
};

class QVCheckBoxView : public platform::View {
 public:
  static std::shared_ptr<QVCheckBoxView> make(const platform::Rect& frame, platform::Json content,
                                              std::weak_ptr<QVCheckBoxDelegate> delegate);
  QVCheckBoxView(QVPasskey<QVCheckBoxView>, const platform::Rect& frame, platform::Json content,
                 std::weak_ptr<QVCheckBoxDelegate> delegate);

  const platform::Json& boxContent() const { return boxContent_; }
  std::weak_ptr<QVCheckBoxDelegate> boxDelegate;
  bool mSelected() const { return mSelected_; }

  // "required" present, whatever its value: the box must be ticked to go on.
  bool isRequired() const;
  // The message for a required box, else none (a required box may have none).
  std::optional<std::string> errorInfo() const;
  // `"name":"value"` when ticked, `"name":""` when not.
  std::string checkBoxParams() const;

  platform::Button& tickButton() { return *tickButton_; }
  void touchesEnded(const platform::Touch& touch) override;

 private:
  void build();
  void tickTapped(platform::Control&);
  void toggle();

  platform::Json boxContent_;
  bool mSelected_ = false;
  std::shared_ptr<platform::Button> tickButton_;
  std::shared_ptr<platform::View> label_, link_;
  double xOffset_ = 0, boxHeight_ = 0;
};
