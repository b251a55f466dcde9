#pragma once
// The roads that `./run demo` walks. Each road lives in its own file in this folder and
// registers itself:
//   static const bool registered = road::add({"payment control", 30, [](road::Printer& out) { ... }});
// Roads run in ascending order; each starts the sandbox peers it needs on 127.0.0.1 and
// prints its steps as a user would want to follow them. A road returns false on failure.
#include <functional>
#include <string>

namespace road {

class Printer {
 public:
  // One step of the road, indented under the road's title.
  void step(const std::string& text);
  // A detail under the last step (a screen dump, a request line, ...).
  void detail(const std::string& text);
};

struct Road {
  std::string title;
  int order;
  std::function<bool(Printer&)> walk;
};

bool add(Road road);

// A picture of the screen the road has reached (the key window as the phone shows it,
// status bar and keyboard included), saved numbered in the walk's picture folder and
// put on the walk's contact sheet; `caption` names it in both. Without a key window
// the step says so and nothing is saved.
void picture(Printer& out, const std::string& caption);

}  // namespace road
