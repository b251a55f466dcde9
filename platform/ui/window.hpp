#pragma once
// A window (the phone platform's UIWindow): the root of a shown view tree, with a root
// view controller whose view fills it, a background colour and the key-window role.
//
// The root controller's view joins the window at once; it gets its appearance calls
// (on later turns) only while the window is visible, from makeKeyAndVisible on.
// rotate() stands for the device turning. When the topmost full-screen presented
// controller (else the root) allows the orientation, the root gets the size-transition
// call with the new size and willRotate while the screen still has its old orientation
// and size (the calls pass down to what is on screen); then the status-bar orientation
// and the screen bounds change, the window, the root's view and presented views take
// the new size, a shown keyboard moves, and the alongside animations run; the
// coordinator's completions and didRotate run after the duration. The device keeps the
// orientation it was turned to even when the screen's controller refuses it.
//
// A full-screen presentation that starts in an orientation its controller refuses, and
// any presentation that ends, hand the screen to another controller, and the interface
// follows it (followCoveringController) as the phone's does: to the device's orientation
// when that controller allows it, else, when it does not allow the interface's own, to
// its preferred orientation for presentation; a portrait-only controller presented over
// a landscape host shows in portrait from its first layout, and the host turns back with
// the device once it is gone. A presented controller whose
// view has not loaded yet gets no rotation calls: it loads for the new size.
#include <memory>
#include <optional>

#include "platform/ui/view.hpp"
#include "platform/ui/view_controller.hpp"

namespace platform {

class Window : public View {
 public:
  explicit Window(const Rect& frame) : View(frame) {}
  // A window as large as the screen.
  static std::shared_ptr<Window> make();

  ViewControllerRef rootViewController() const { return root_; }
  void setRootViewController(const ViewControllerRef& controller);
  void makeKeyAndVisible();
  bool isKeyWindow() const;
  bool isVisible() const { return visible_; }

  // Returns whether the root controller accepted the orientation.
  bool rotate(Orientation orientation, double duration = 0.3);
  // The interface follows the controller covering the screen (see above); returns
  // whether it turned.
  bool followCoveringController(double duration = 0);

  // The keyboard's stand-in (see text_field.hpp): the input view at the bottom of
  // `keyboard` (in window coordinates), as wide as it, with the accessory right above,
  // both kept the frontmost subviews until removed. Showing replaces what is shown.
  void showInputViews(const ViewRef& input, const ViewRef& accessory, const Rect& keyboard);
  void removeInputViews();

  std::string typeName() const override { return "Window"; }
  void didAddSubview(View& subview) override;

 protected:
  std::shared_ptr<Window> asWindow() override { return std::static_pointer_cast<Window>(shared_from_this()); }

 private:
  // The interface turns, the root's controllers told as above.
  void turn(Orientation orientation, double duration);

  ViewControllerRef root_;
  bool visible_ = false;
  std::optional<Orientation> device_;  // unset: the interface's orientation
  std::weak_ptr<View> inputView_, accessoryView_;
};

}  // namespace platform
