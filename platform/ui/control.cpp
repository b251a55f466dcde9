/*
 * Control turns three flags into the state bits that subclasses key their looks on, and each flag
 * setter calls stateChanged. A touch that begins while enabled sets tracking_, turns on the
 * highlight and sends TouchDown; only a tracked touch may then end or cancel. A registration pairs
 * an event mask with its actions, and sending, counting and removing each use a registration when
 * its mask shares any bit with the events asked for.
 */
#include "platform/ui/control.hpp"

namespace platform {

std::uint32_t Control::state() const {
  // Highlighted and disabled gives 1 | 2 = 3; an enabled control with no flags set is Normal, 0.
  return (highlighted_ ? Highlighted : 0u) | (enabled_ ? 0u : Disabled) | (selected_ ? Selected : 0u);
}

void Control::removeTarget(const std::shared_ptr<void>& target, std::uint32_t events) {
  for (auto& r : targets_) {
    if (r.events & events) r.actions.remove(target);
  }
  // Registrations left with no actions are dropped, so targetCount and sending never walk empty
  // entries.
  std::erase_if(targets_, [](const Registration& r) { return r.actions.size() == 0; });
}

std::size_t Control::targetCount(std::uint32_t events) const {
  std::size_t n = 0;
  for (auto& r : targets_) {
    if (r.events & events) n += r.actions.size();
  }
  return n;
}

void Control::sendActionsForControlEvents(std::uint32_t events) {
  auto keep = weak_from_this().lock();  // an action may drop the last owner of this control
  // Iterating over a copy lets an action add or remove targets without invalidating the loop;
  // changes take effect from the next send.
  auto targets = targets_;
  for (auto& r : targets) {
    if (r.events & events) r.actions.send(*this);
  }
}

void Control::touchesBegan(const Touch& touch) {
  // tracking_ stays false here, so the matching end or cancel also goes to View.
  if (!enabled_) return View::touchesBegan(touch);
  tracking_ = true;
  setHighlighted(true);
  sendActionsForControlEvents(TouchDown);
}

void Control::touchesEnded(const Touch& touch) {
  if (!tracking_) return View::touchesEnded(touch);
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(pointInside(touch.locationIn(*this)) ? TouchUpInside : TouchUpOutside);
}

void Control::touchesCancelled(const Touch& touch) {
  if (!tracking_) return View::touchesCancelled(touch);
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(TouchCancel);
}

std::string Control::stateText() const {
  // Disabled and selected gives "disabled selected"; enabled and selected gives "selected";
  // highlight is never shown.
  std::string s = enabled_ ? "" : "disabled";
  if (selected_) s += s.empty() ? "selected" : " selected";
  return s;
}

}  // namespace platform
