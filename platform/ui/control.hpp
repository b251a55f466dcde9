#pragma once
// Controls (the phone platform's UIControl): state, events and target-action with
// weak targets. A tap delivers touch down on touchesBegan, then touch up inside or
// outside (by where the touch ends) on touchesEnded, touch cancel when a recogniser
// took the tap. A disabled control sends nothing and hands its touches on to its
// superview, and tap recognisers of its ancestors may then take the tap.
#include <cstdint>

#include "platform/ui/target_action.hpp"
#include "platform/ui/view.hpp"

namespace platform {

// The platform's event bits.
enum ControlEvent : std::uint32_t {
  TouchDown = 1u << 0,
  TouchDownRepeat = 1u << 1,
  TouchUpInside = 1u << 6,
  TouchUpOutside = 1u << 7,
  TouchCancel = 1u << 8,
  ValueChanged = 1u << 12,
  EditingDidBegin = 1u << 16,
  EditingChanged = 1u << 17,
  EditingDidEnd = 1u << 18,
  EditingDidEndOnExit = 1u << 19,
  AllEvents = 0xffffffffu,
};

// The platform's state bits; Normal is no bit.
enum ControlState : std::uint32_t { Normal = 0, Highlighted = 1u << 0, Disabled = 1u << 1, Selected = 1u << 2 };

enum class ContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

class Control : public View {
 public:
  using View::View;
  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled) { enabled_ = enabled, stateChanged(); }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected, stateChanged(); }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted, stateChanged(); }
  std::uint32_t state() const;
  ContentHorizontalAlignment contentHorizontalAlignment = ContentHorizontalAlignment::Center;
  ContentVerticalAlignment contentVerticalAlignment = ContentVerticalAlignment::Center;

  template <class T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*action)(Control&), std::uint32_t events) {
    addTarget<T>(target, std::function<void(T&, Control&)>([action](T& t, Control& c) { (t.*action)(c); }), events);
  }
  template <class T>
  void addTarget(const std::shared_ptr<T>& target, std::function<void(T&, Control&)> action, std::uint32_t events) {
    targets_.push_back({events, {}});
    targets_.back().actions.add(target, std::move(action));
  }
  // Removes the target's actions for the events (every target when null).
  void removeTarget(const std::shared_ptr<void>& target, std::uint32_t events);
  std::size_t targetCount(std::uint32_t events) const;
  // Sends the actions registered for any of the events, in registration order.
  void sendActionsForControlEvents(std::uint32_t events);

  void touchesBegan(const Touch& touch) override;
  void touchesEnded(const Touch& touch) override;
  void touchesCancelled(const Touch& touch) override;
  std::string stateText() const override;

 protected:
  virtual void stateChanged() {}
  bool isEnabledControl() const override { return enabled_; }

 private:
  struct Registration {
    std::uint32_t events;
    TargetActions<Control&> actions;
  };
  std::vector<Registration> targets_;
  bool enabled_ = true, selected_ = false, highlighted_ = false;
  bool tracking_ = false;
};

}  // namespace platform
