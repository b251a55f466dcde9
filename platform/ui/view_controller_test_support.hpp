#pragma once
// The controllers' test fixture: a recorder of appearance calls and a key window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"

namespace platform::testing_controllers {

using Log = std::vector<std::string>;

class Recorder : public ViewController {
 public:
  Recorder(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
  void viewDidLoad() override { log_.push_back(name_ + " load"); }
  void viewWillAppear(bool) override { log_.push_back(name_ + " willAppear"); }
  void viewDidAppear(bool) override { log_.push_back(name_ + " didAppear"); }
  void viewWillDisappear(bool) override { log_.push_back(name_ + " willDisappear"); }
  void viewDidDisappear(bool) override { log_.push_back(name_ + " didDisappear"); }

 private:
  std::string name_;
  Log& log_;
};

inline void runIdle() {
  while (RunLoop::main().runOnce()) {
  }
}

class ControllerTest : public ::testing::Test {
  public:
  std::shared_ptr<Recorder> make(const std::string& name) { return std::make_shared<Recorder>(name, log); }
  // Shows `root` in a key window and forgets what that logged.
  void show(const ViewControllerRef& root) {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    runIdle();
    log.clear();
  }
  // Nothing may happen inside the call; the will-calls come on the next turn.
  void expectNothingYet() { EXPECT_TRUE(log.empty()) << "appearance calls inside the call: " << log.front(); }

  Log log;
  std::shared_ptr<Window> window = Window::make();
};

}  // namespace platform::testing_controllers
