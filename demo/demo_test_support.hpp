#pragma once
// Test helpers of the demo host: the app launched as the platform launches it, with its
// window, navigation controller and environment screen shown. The payment control's test
// support starts every case with a clean dispatcher and payment record.
#include <memory>
#include <string>

#include "demo/app_delegate.hpp"
#include "demo/view_controller.hpp"
#include "platform/ui/alert.hpp"

namespace qvpaydemo::testing {

struct LaunchedDemo {
  LaunchedDemo();
  // With that delegate in place of a plain one (a test's subclass that notes what it gets).
  explicit LaunchedDemo(std::shared_ptr<AppDelegate> delegate);
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<ViewController> screen;
};

// Main-loop turns until posted work has run.
void settle();
// The alert view on show in the app's window, if any.
std::shared_ptr<platform::AlertView> visibleAlert(const LaunchedDemo& demo);
// Taps row `row` of the environment table as the payer does.
bool tapRow(const LaunchedDemo& demo, int row);

}  // namespace qvpaydemo::testing
