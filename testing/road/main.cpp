// The main job of `./run demo`: starts the sandbox peers on 127.0.0.1 and walks every road
// of the kit that has landed against them, printing each step as it happens.
#include <cstdio>

#include "platform/foundation/device.hpp"
#include "platform/foundation/profile.hpp"

int main() {
  const auto& device = platform::Device::profile();
  std::printf("QVPay sandbox road\n");
  std::printf("  device: %s, %s %s, %.0fx%.0f at scale %.0f\n", device.modelIdentifier.c_str(),
              device.systemName.c_str(), device.systemVersion.c_str(), device.screenSize.width,
              device.screenSize.height, device.scale);
  std::printf("  deployment: sandbox domain %s\n",
              platform::stringOr(platform::deployProfile(), "sandboxDomain").c_str());
  std::printf("No payment road has landed yet.\n");
  return 0;
}
