#pragma once
// Test helpers of the payment control: a host screen to present pages over, and a clean
// dispatcher, page flag and payment record before every case.
#include <memory>

#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"

namespace paycontrol::testing {

struct HostScreen {
  HostScreen();
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> root;
};

// Runs main-loop turns until the background walk is idle and posted work has run.
void settle();

}  // namespace paycontrol::testing
