#pragma once
// Tap gesture recognisers (the phone platform's UITapGestureRecognizer). Held by the
// view they are added to; their targets are weak. Only single-finger taps exist here:
// a recogniser needing more taps than the tap has does not take it.
#include <memory>

#include "platform/ui/target_action.hpp"

namespace platform {

class View;

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  virtual ~GestureRecognizer() = default;
  std::shared_ptr<View> view() const { return view_.lock(); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
  TargetActions<GestureRecognizer&>& actions() { return actions_; }
  template <class T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*method)(GestureRecognizer&)) { actions_.add(target, method); }
  // Whether this recogniser takes a tap with `tapCount` taps.
  virtual bool accepts(int tapCount) const = 0;
  void recognize() { actions_.send(*this); }

 private:
  friend class View;
  std::weak_ptr<View> view_;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  TargetActions<GestureRecognizer&> actions_;
};

class TapGestureRecognizer : public GestureRecognizer {
 public:
  static std::shared_ptr<TapGestureRecognizer> make() { return std::make_shared<TapGestureRecognizer>(); }
  int numberOfTapsRequired = 1;
  bool accepts(int tapCount) const override { return tapCount >= numberOfTapsRequired; }
};

}  // namespace platform
