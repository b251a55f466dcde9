// The whole new-card payment (testing/scenarios/new-card.json) through the plugin, by
// taps and keypad typing, over loopback HTTPS on the manual clock (timers advance at
// once): wall time per payment. Beside it the bare cost of its requests: the same number
// of HTTPS round trips, with request and reply bodies of the same sizes, made with
// libcurl alone on one handle that keeps its connection. The closing line gives the ratio.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/storage/sandbox.hpp"
#include "plugin/screens/qv_scenario_run.hpp"
#include "testing/fixture/sandbox_server.hpp"
#include "testing/payment_server/payment_server.hpp"
#include "testing/payment_server/scenario_file.hpp"

namespace {

constexpr const char* kHost = "pay.sandbox.qvpay.test";

const qvtest::Scenario& scenario() {
  static const qvtest::Scenario loaded = qvtest::loadScenario(qvtest::scenarioPath("new-card"));
  return loaded;
}

qvtest::PaymentServer& paymentServer() {
  static auto server = qvtest::PaymentServer::start({.certificate = "server", .lifetimeSeconds = 3600});
  return *server;
}

// One request of a payment as the wire carried it.
struct RoundTrip {
  std::size_t requestBytes = 0;
  std::size_t replyBytes = 0;
};

// The round trips of one payment, measured on a payment made for that purpose.
const std::vector<RoundTrip>& roundTrips() {
  static const std::vector<RoundTrip> trips = [] {
    std::vector<RoundTrip> out;
    const auto outcome = qvtest::runScenario(scenario(), paymentServer(), kHost);
    if (!outcome.fault.empty()) return out;
    std::vector<std::size_t> replies;
    for (const auto& step : scenario().steps) {
      // The enciphered reply: 3DES blocks of the JSON text, as hex.
      const std::size_t text = step.reply.dump().size();
      for (int n = 0; n < step.times; ++n) replies.push_back(2 * ((text + 7) / 8 * 8));
    }
    const auto seen = paymentServer().seen();
    for (std::size_t i = 0; i < seen.size() && i < replies.size(); ++i) out.push_back({seen[i].raw.body.size(), replies[i]});
    return out;
  }();
  return trips;
}

void Payment(benchmark::State& state) {
  if (roundTrips().empty()) return state.SkipWithError("the payment does not go through");
  for (auto _ : state) {
    const auto outcome = qvtest::runScenario(scenario(), paymentServer(), kHost);
    if (!outcome.fault.empty() || outcome.results.size() != 1) state.SkipWithError(outcome.fault.c_str());
  }
  state.counters["requests"] = static_cast<double>(roundTrips().size());
}

void BareRequests(benchmark::State& state) {
  const auto& trips = roundTrips();
  if (trips.empty()) return state.SkipWithError("the payment does not go through");
  static auto server = [] {
    auto s = qvtest::SandboxServer::start({.certificate = "server", .lifetimeSeconds = 3600});
    s->route("POST", "/app/mobile/json", [](const qvtest::RecordedRequest& r) {
      return qvtest::Reply{.body = std::string(std::stoul(r.header("size").value_or("0")), 'A')};
    });
    return s;
  }();
  CURL* curl = curl_easy_init();
  const std::string url = server->url("/app/mobile/json", kHost);
  const std::string ca = qvtest::certificatePath("ca");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  curl_slist* resolve = curl_slist_append(nullptr, (std::string(kHost) + ":" + std::to_string(server->port()) + ":127.0.0.1").c_str());
  curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
  std::size_t bytes = 0;
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t, size_t n, void* arg) -> size_t {
    *static_cast<std::size_t*>(arg) += n;
    return n;
  });
  std::vector<std::string> bodies;
  std::vector<curl_slist*> headers;
  for (const auto& trip : trips) {
    bodies.emplace_back(trip.requestBytes, 'B');
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    headers.push_back(curl_slist_append(list, ("size: " + std::to_string(trip.replyBytes)).c_str()));
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < trips.size(); ++i) {
      bytes = 0;
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers[i]);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bodies[i].data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodies[i].size()));
      if (curl_easy_perform(curl) != CURLE_OK || bytes != trips[i].replyBytes) state.SkipWithError("request failed");
    }
  }
  state.counters["requests"] = static_cast<double>(trips.size());
  for (auto* list : headers) curl_slist_free_all(list);
  curl_slist_free_all(resolve);
  curl_easy_cleanup(curl);
}

// Prints the runs as usual and, at the end, the payment's wall time over the bare one.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (!run.error_occurred && run.iterations > 0) perIteration_[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto payment = perIteration_.find("Payment"), bare = perIteration_.find("BareRequests");
    if (payment != perIteration_.end() && bare != perIteration_.end() && bare->second > 0)
      std::printf("payment / bare requests: %.2f (%.2f ms / %.2f ms, target within 2x)\n", payment->second / bare->second,
                  payment->second * 1e3, bare->second * 1e3);
  }

 private:
  std::map<std::string, double> perIteration_;
};

}  // namespace

BENCHMARK(BareRequests)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();
BENCHMARK(Payment)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

int main(int argc, char** argv) {
  platform::AppSandbox::useFreshTemporaryRoot();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  platform::AppSandbox::removeTemporaryRoot();
  return 0;
}
