#pragma once
// The 44-pt bar every plugin screen draws at its top: a title or, until there is one, a
// spinner; the maker's logo at the right; an optional left button (back or close).
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/device.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "plugin/protocol/qv_text.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_passkey.hpp"

class QVNavigationBar : public platform::View {
 public:
  // The button title is accepted and not shown: the left button shows an image only.
  // The left button exists only with both a target (held weakly) and an action.
  template <class T>
  static std::shared_ptr<QVNavigationBar> make(const platform::Rect& frame, const Text& barTitle, const Text& btnTitle,
                                               const std::shared_ptr<T>& target, void (T::*action)(platform::Control&), bool shouldBack) {
    auto bar = build(frame, barTitle, btnTitle, shouldBack);
    if (target && action) bar->addLeftButton()->addTarget(target, action, platform::TouchUpInside);
    return bar;
  }
  static std::shared_ptr<QVNavigationBar> make(const platform::Rect& frame, const Text& barTitle, bool shouldBack = false) {
    return build(frame, barTitle, std::nullopt, shouldBack);
  }
  QVNavigationBar(QVPasskey<QVNavigationBar>, const platform::Rect& frame) : View(frame) {}

  void resetBarTitle(const std::string& title);
  void hideTavrionLogo() { _logoImage->setHidden(true); }
  void showTavrionLogo() { _logoImage->setHidden(false); }
  static platform::Color createBackgroundColor();
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);

  bool shouldBack() const { return _shouldBack; }
  std::shared_ptr<platform::ImageView> logoImage() const { return _logoImage; }
  std::shared_ptr<platform::Label> barTitle() const { return _barTitle; }
  std::shared_ptr<platform::ActivityIndicator> loadingIndicator() const { return _loadingIndicator; }
  std::shared_ptr<platform::Button> leftButton() const { return leftButton_; }

 private:
  static std::shared_ptr<QVNavigationBar> build(const platform::Rect& frame, const Text& barTitle, const Text& btnTitle, bool shouldBack);
  void addBarTitle(const std::string& title);
  void addLoadingIndicator();
  void addTavrionlogo();
  std::shared_ptr<platform::Button> addLeftButton();
  platform::Rect titleFrame() const { return {0, 0, bounds().width(), qvlook::kBarHeight}; }
  platform::Rect indicatorFrame() const { return {(bounds().width() - 22) / 2, 11, 22, 22}; }
  platform::Rect logoFrame() const;

  bool _shouldBack = false;
  std::shared_ptr<platform::ImageView> _logoImage;
  std::shared_ptr<platform::Label> _barTitle;
  std::shared_ptr<platform::ActivityIndicator> _loadingIndicator;
  std::shared_ptr<platform::Button> leftButton_;
};
