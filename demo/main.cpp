// QVPayDemo: runs the platform's application loop with AppDelegate. The program that
// shows it in a desktop window against the sandbox peers, for paying by hand, is
// testing/road/demo_host/demo_by_hand_window.cpp (./run demo window).
#include <memory>

#include "demo/app_delegate.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/run_loop.hpp"

int main() {
  {
    qvpaydemo::applyPackaging();
    platform::Application::shared().launch(std::make_shared<qvpaydemo::AppDelegate>());
    platform::RunLoop::main().run();
  }
  return 0;
}
