#pragma once
// What the list and panel tests share: a screen shown in a window on the manual clock,
// and one turn of the run loop (whose layout pass builds what was just added).
#include <memory>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/window.hpp"

namespace screentest {

inline void turn() {
  platform::RunLoop::main().post([] {});
  platform::RunLoop::main().advance(0);
}

template <class Controller = platform::ViewController>
struct ScreenInWindow {
  std::shared_ptr<platform::Window> window = platform::Window::make();
  std::shared_ptr<Controller> controller = std::make_shared<Controller>();
  ScreenInWindow() {
    platform::RunLoop::main().useManualClock();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    platform::RunLoop::main().advance(1);  // past the appearance
  }
  platform::ViewRef view() { return controller->view(); }
  void wait(double seconds) { platform::RunLoop::main().advance(seconds); }
};

}  // namespace screentest
