// The main job of `./run demo`: walks every registered road of the kit against the sandbox
// peers, in order, and prints what happens step by step.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/foundation/device.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/run_loop.hpp"
#include "testing/road/road.hpp"
#include "testing/road/road_pictures.hpp"

namespace road {
namespace {
std::vector<Road>& roads() {
  static std::vector<Road> r;
  return r;
}
}  // namespace

void Printer::step(const std::string& text) { std::printf("  - %s\n", text.c_str()); }
void Printer::detail(const std::string& text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) std::printf("      %s\n", text.substr(start, end - start).c_str());
    start = end + 1;
  }
}

bool add(Road r) {
  roads().push_back(std::move(r));
  return true;
}
}  // namespace road

namespace {
std::filesystem::path runner() {
  std::error_code error;
  auto exe = std::filesystem::canonical("/proc/self/exe", error);
  return error ? std::filesystem::path("./qvpay_road") : exe;
}
}  // namespace

int main() {
  const auto& device = platform::Device::profile();
  std::printf("QVPay sandbox road\n");
  std::printf("  device: %s, %s %s, %.0fx%.0f points at scale %.0f\n", device.modelIdentifier.c_str(),
              device.systemName.c_str(), device.systemVersion.c_str(), device.screenSize.width,
              device.screenSize.height, device.scale);
  std::printf("  deployment: sandbox domain %s, every peer on 127.0.0.1\n",
              platform::stringOr(platform::deployProfile(), "sandboxDomain").c_str());
  auto& all = road::roads();
  std::stable_sort(all.begin(), all.end(), [](const road::Road& a, const road::Road& b) { return a.order < b.order; });
  if (all.empty()) {
    // Each runner's roads are listed in its build, so none here is a build fault.
    std::fprintf(stderr, "This road runner was built without its roads.\n");
    return 1;
  }
  // Pictures beside the runner in the build tree, unless QV_DEMO_PICTURES names a folder;
  // each road program has a folder of its own there, so one walk never clears another's.
  const char* pictures = std::getenv("QV_DEMO_PICTURES");
  const std::filesystem::path base = pictures && *pictures ? std::filesystem::path(pictures)
                                                           : runner().parent_path() / "demo-pictures";
  road::startPictures((base / runner().filename()).string());
  int failed = 0;
  road::Printer printer;
  for (const auto& r : all) {
    std::printf("\n== %s\n", r.title.c_str());
    platform::RunLoop::main().reset();
    bool ok = r.walk(printer);
    std::printf("== %s: %s\n", r.title.c_str(), ok ? "done" : "FAILED");
    if (!ok) ++failed;
  }
  road::finishPictures();
  std::printf("\n%zu road(s), %d failed\n", all.size(), failed);
  return failed == 0 ? 0 : 1;
}
