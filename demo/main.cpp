// QVPayDemo: runs the platform's application loop with AppDelegate.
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
