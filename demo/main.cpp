// QVPayDemo: runs the platform's application loop with AppDelegate; with --window it
// shows the app in a desktop window against the sandbox peers, for paying by hand.
#include <cstring>
#include <memory>

#include "demo/app_delegate.hpp"
#include "demo/window/demo_window.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/run_loop.hpp"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--window") == 0) return qvpaydemo::runDemoWindow();
  }
  {
    qvpaydemo::applyPackaging();
    platform::Application::shared().launch(std::make_shared<qvpaydemo::AppDelegate>());
    platform::RunLoop::main().run();
  }
  return 0;
}
