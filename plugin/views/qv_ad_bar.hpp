#pragma once
// The notice bar under the navigation bar with a server text; a text of three lines or
// more scrolls inside a bar of fixed height.
#include "platform/ui/label.hpp"
#include "platform/ui/scroll_view.hpp"
#include "plugin/views/qv_passkey.hpp"

class QVADBar : public platform::View {
 public:
  // The frame's height is ignored: the text decides it.
  static std::shared_ptr<QVADBar> make(const platform::Rect& frame, std::string content);
  QVADBar(QVPasskey<QVADBar>, const platform::Rect& frame, std::string content)
      : View(frame), adContent_(std::move(content)) {}

  void willRotateToChangeOffset(double widthChange, double duration);

  const std::string& adContent() const { return adContent_; }
  platform::ScrollView& contentScrollView() { return *contentScrollView_; }
  platform::Label& contentLabel() { return *contentLabel_; }

 private:
  void build();
  std::string adContent_;
  std::shared_ptr<platform::ScrollView> contentScrollView_;
  std::shared_ptr<platform::Label> contentLabel_;
};
