// Many whole payments in one process, as a host that pays all day makes them: every
// scenario file (testing/scenarios) in turn, round after round, through the plugin over
// loopback HTTPS on the manual clock. After a warm-up round (caches, pools, the first
// connection), what the process holds must not grow with the payments: the heap in use
// (malloc's own count) and the resident size are read after the warm-up and after the
// last round, and their growth is given per payment; the threads and the open
// descriptors are counted before the first payment and after the last. A payment whose
// run broke (or that gave its host other than one result where the file expects one) is
// counted as failed.
//
//   soak_bench [--benchmark_filter=...]       QV_SOAK_ROUNDS=<n> (default 10) rounds after the warm-up
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/analytics.hpp"
#include "platform/storage/sandbox.hpp"
#include "testing/payer/qv_scenario_run.hpp"
#include "testing/payment_server/payment_server.hpp"
#include "testing/payment_server/scenario_file.hpp"

namespace {

constexpr const char* kHost = "pay.sandbox.qvpay.test";

struct ProcessFigures {
  double heapBytes = 0;      // malloc's bytes in use
  double residentBytes = 0;  // the resident set
  double threads = 0;
  double descriptors = 0;
};

ProcessFigures figures() {
  ProcessFigures f;
  f.heapBytes = static_cast<double>(mallinfo2().uordblks);
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  f.residentBytes = resident * static_cast<double>(sysconf(_SC_PAGESIZE));
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) f.threads = std::stod(line.substr(8));
  }
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ignored); it != std::filesystem::directory_iterator(); ++it)
    ++f.descriptors;
  return f;
}

int rounds() {
  const char* text = std::getenv("QV_SOAK_ROUNDS");
  const int n = text ? std::atoi(text) : 10;
  return n > 0 ? n : 10;
}

// One payment of the scenario; false when its run broke (the first such is told).
bool pay(const qvtest::Scenario& scenario, qvtest::PaymentServer& server) {
  static bool told = false;
  const auto outcome = qvtest::runScenario(scenario, server, kHost);
  // The sandbox server's own memory of the session is no part of the process under test.
  server.forgetSessions();
  // A reply the path held back and never let go of keeps one of the server's workers.
  for (int i = 0; i < 100 && server.holding() > 0; ++i) {
    server.releaseHeld();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::size_t expected = scenario.result ? 1 : 0;
  std::string fault = outcome.fault;
  if (fault.empty() && !outcome.refused.empty()) fault = "the server refused " + outcome.refused.front();
  if (fault.empty() && outcome.results.size() != expected) fault = "the host got " + std::to_string(outcome.results.size()) + " results";
  if (!fault.empty() && (std::getenv("QV_SOAK_TELL") || !std::exchange(told, true))) std::printf("%s: %s\n", scenario.description.c_str(), fault.substr(0, 2000).c_str());
  return fault.empty();
}

void Soak(benchmark::State& state) {
  std::vector<qvtest::Scenario> scenarios;
  for (const auto& name : qvtest::scenarioNames()) scenarios.push_back(qvtest::scenarioNamed(name));
  const ProcessFigures start = figures();
  auto server = qvtest::PaymentServer::start({.certificate = "server", .lifetimeSeconds = 3600});
  if (!server) return state.SkipWithError("the payment server did not start");
  double failed = 0;
  for (const auto& scenario : scenarios) failed += !pay(scenario, *server);
  malloc_trim(0);
  const ProcessFigures warm = figures();
  double payments = 0;
  for (auto _ : state) {
    for (int round = 0; round < rounds(); ++round) {
      for (const auto& scenario : scenarios) {
        failed += !pay(scenario, *server);
        ++payments;
      }
    }
  }
  malloc_trim(0);
  const ProcessFigures end = figures();
  std::printf("analytics records: %zu\n", platform::AnalyticsClient::shared().records().size());
  server.reset();
  const ProcessFigures stopped = figures();
  state.counters["payments"] = payments;
  state.counters["failed"] = failed;
  state.counters["heap_B_per_payment"] = (end.heapBytes - warm.heapBytes) / payments;
  state.counters["rss_B_per_payment"] = (end.residentBytes - warm.residentBytes) / payments;
  state.counters["threads_before"] = start.threads;
  state.counters["threads_after"] = stopped.threads;
  state.counters["fds_before"] = start.descriptors;
  state.counters["fds_after"] = stopped.descriptors;
  std::printf("soak: %.0f payments of %zu paths after a warm-up round, %.0f failed\n"
              "  heap in use %.1f KiB after the warm-up, %.1f KiB at the end: %+.1f B per payment\n"
              "  resident %.1f MiB after the warm-up, %.1f MiB at the end: %+.1f B per payment\n"
              "  threads %.0f before, %.0f after (with the server up: %.0f after the warm-up, %.0f at the end)\n"
              "  descriptors %.0f before, %.0f after (with the server up: %.0f after the warm-up, %.0f at the end)\n",
              payments, scenarios.size(), failed, warm.heapBytes / 1024, end.heapBytes / 1024,
              (end.heapBytes - warm.heapBytes) / payments, warm.residentBytes / 1048576, end.residentBytes / 1048576,
              (end.residentBytes - warm.residentBytes) / payments, start.threads, stopped.threads, warm.threads, end.threads,
              start.descriptors, stopped.descriptors, warm.descriptors, end.descriptors);
}

}  // namespace

BENCHMARK(Soak)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
  platform::AppSandbox::useFreshTemporaryRoot();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::AppSandbox::removeTemporaryRoot();
  return 0;
}
