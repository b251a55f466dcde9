// The whole new-card payment (testing/scenarios/new-card.json) through the plugin, by
// taps and keypad typing, over loopback HTTPS on the manual clock (timers advance at
// once): wall time per payment. Beside it the bare cost of its requests: the same round
// trips, with request and reply bodies of the same sizes, made with libcurl alone on one
// handle that keeps its connection, as the platform keeps its own. A round trip that the
// payment made on a newly opened connection opens one in the bare run too, and both sides
// handshake alike (no TLS session resumption, the server's chain verified against the
// sandbox CA). Payments and bare rounds take turns, after a few untimed ones; the figures
// are medians of the timed rounds, and the closing line gives their ratio. A third round
// makes the same trips through the platform's connections alone (counter platform_ms),
// which tells the transport's share from the plugin's. The CPU time of the main thread
// during a payment (counter main_cpu_ms) is the kit's work there (screens and layout,
// the protocol's ciphers, settings) and the runner's, which acts as the payer and looks at
// the screen after every step; counter harness_cpu_ms is the runner's share and
// kit_cpu_ms the rest. Telling them apart reads the thread's CPU clock around every
// look, so those figures come from an untimed payment before each timed one, and the
// timed payments run unmetered. Counter main_waits is how often the main thread slept and
// was woken again during a metered payment (a wait for a reply, mostly): each such hand-off
// costs the kernel's time on its CPU, which the thread's CPU time holds. The server checks
// the payment's PIN blocks after the timing, not while it answers: each check is a
// private-key operation of the sandbox's, which the bare rounds do not make.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/json.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/sandbox.hpp"
#include "testing/payer/qv_scenario_run.hpp"
#include "testing/fixture/sandbox_server.hpp"
#include "testing/payment_server/payment_server.hpp"
#include "testing/payment_server/scenario_file.hpp"
#include "testing/support/harness_cpu.hpp"

namespace {

constexpr const char* kHost = "pay.sandbox.qvpay.test";
constexpr int kWarmUpRounds = 3;
constexpr int kTimedRounds = 60;

// A PIN block the path's file checks ("match" {"pin-block", "pan"}): each costs the server
// a private-key operation, which no bare round pays. The timed payment's server checks
// only that the member is there; the block's digits are checked after the timing, on the
// requests the server saw.
struct PinCheck {
  std::size_t step = 0;
  std::string member, pin, pan;
};

struct TimedPath {
  qvtest::Scenario scenario;
  std::vector<PinCheck> pinChecks;
};

const TimedPath& timedPath() {
  static const TimedPath path = [] {
    const auto file = qvtest::scenarioPath("new-card");
    auto json = platform::parseJson(platform::readTextFile(file).value_or(""));
    if (!json) throw qvtest::ScenarioError(file.string() + ": is not JSON");
    std::vector<PinCheck> checks;
    auto& steps = (*json)["steps"];
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (!steps[i].contains("match")) continue;
      for (auto& [member, test] : steps[i]["match"].items()) {
        if (!test.is_object() || !test.contains("pin-block")) continue;
        checks.push_back({i, member, test["pin-block"].get<std::string>(), test.value("pan", "")});
        test = {{"present", true}};
      }
    }
    return TimedPath{qvtest::parseScenario(*json, file.string()), std::move(checks)};
  }();
  return path;
}

const qvtest::Scenario& scenario() { return timedPath().scenario; }

// Why the PIN blocks of the payment the server saw last do not hold their digits; "" when
// they all do.
std::string pinFault(const std::vector<qvtest::SeenRequest>& seen) {
  std::vector<std::size_t> stepOf;
  for (std::size_t i = 0; i < scenario().steps.size(); ++i) stepOf.insert(stepOf.end(), scenario().steps[i].times, i);
  if (seen.size() != stepOf.size()) return "the payment made another number of requests";
  for (const PinCheck& check : timedPath().pinChecks) {
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (stepOf[i] != check.step) continue;
      const platform::Json* params = seen[i].envelope ? platform::objectMember(*seen[i].envelope, "params") : nullptr;
      const auto block = params ? platform::stringMember(*params, check.member) : std::nullopt;
      if (!block || qvtest::opensslPinOfBlock(*block, check.pan) != check.pin)
        return seen[i].command() + "'s " + check.member + " does not hold the PIN typed";
    }
  }
  return "";
}

qvtest::PaymentServer& paymentServer() {
  static auto server = qvtest::PaymentServer::start({.certificate = "server", .lifetimeSeconds = 3600});
  return *server;
}

// One request of a payment as the wire carried it.
struct RoundTrip {
  std::size_t requestBytes = 0;
  std::size_t replyBytes = 0;
  bool newConnection = false;  // the first request on a connection no earlier payment used
};

std::string paymentFault(const qvtest::ScenarioOutcome& outcome) {
  if (!outcome.fault.empty()) return outcome.fault;
  if (!outcome.refused.empty()) return "the server refused " + outcome.refused.front();
  return outcome.results.size() == 1 ? "" : "the host got " + std::to_string(outcome.results.size()) + " results";
}

// The round trips of one payment, measured on the second of two payments made for that
// purpose: the first pays for what any first payment pays once (connections, caches).
const std::vector<RoundTrip>& roundTrips() {
  static const std::vector<RoundTrip> trips = [] {
    std::vector<RoundTrip> out;
    if (!paymentFault(qvtest::runScenario(scenario(), paymentServer(), kHost)).empty()) return out;
    std::set<int> earlier;
    for (const auto& request : paymentServer().seen()) earlier.insert(request.raw.remotePort);
    if (!paymentFault(qvtest::runScenario(scenario(), paymentServer(), kHost)).empty()) return out;
    std::vector<std::size_t> replies;
    for (const auto& step : scenario().steps) {
      // The enciphered reply: 3DES blocks of the JSON text, as hex.
      const std::size_t text = step.reply.dump().size();
      for (int n = 0; n < step.times; ++n) replies.push_back(2 * ((text + 7) / 8 * 8));
    }
    const auto seen = paymentServer().seen();
    if (seen.size() != replies.size()) return out;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      const bool fresh = earlier.insert(seen[i].raw.remotePort).second;
      out.push_back({seen[i].raw.body.size(), replies[i], fresh});
    }
    return out;
  }();
  return trips;
}

// Wall seconds of every timed round, by benchmark.
std::map<std::string, std::vector<double>>& rounds() {
  static std::map<std::string, std::vector<double>> all;
  return all;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// How often the calling thread has given up its CPU to wait so far.
long threadWaits() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

template <class F>
double wallSeconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The CPU time one of the runner's metered looks costs the thread outside what the look
// counts as its own: the clock reads before its start and after its end. Taken from the
// kit's share with the runner's, so that the meter does not count as the kit's work.
double lookCostOutsideSeconds() {
  constexpr int kLooks = 2000;
  const double cpuBefore = qvtest::HarnessCpu::threadSeconds(), harnessBefore = qvtest::HarnessCpu::seconds();
  for (int i = 0; i < kLooks; ++i) qvtest::HarnessCpu::Scope look;
  const double cpu = qvtest::HarnessCpu::threadSeconds() - cpuBefore, inside = qvtest::HarnessCpu::seconds() - harnessBefore;
  return (cpu - inside) / kLooks;
}

// Answers at once with as many bytes as the request's "size" header asks for.
qvtest::SandboxServer& bareServer() {
  static auto server = [] {
    auto s = qvtest::SandboxServer::start({.certificate = "server", .lifetimeSeconds = 3600});
    s->route("POST", "/app/mobile/json", [](const qvtest::RecordedRequest& r) {
      return qvtest::Reply{.body = std::string(std::stoul(r.header("size").value_or("0")), 'A')};
    });
    return s;
  }();
  return *server;
}

// The payment's round trips with libcurl alone.
class BareRound {
 public:
  explicit BareRound(const std::vector<RoundTrip>& trips) : trips_(trips) {
    auto* server = &bareServer();
    url_ = server->url("/app/mobile/json", kHost);
    ca_ = qvtest::certificatePath("ca");
    curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl_, CURLOPT_CAINFO, ca_.c_str());
    curl_easy_setopt(curl_, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    resolve_ = curl_slist_append(nullptr, (std::string(kHost) + ":" + std::to_string(server->port()) + ":127.0.0.1").c_str());
    curl_easy_setopt(curl_, CURLOPT_RESOLVE, resolve_);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &bytes_);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, +[](char*, size_t, size_t n, void* arg) -> size_t {
      *static_cast<std::size_t*>(arg) += n;
      return n;
    });
    for (const auto& trip : trips_) {
      bodies_.emplace_back(trip.requestBytes, 'B');
      curl_slist* list = curl_slist_append(nullptr, "Expect:");
      headers_.push_back(curl_slist_append(list, ("size: " + std::to_string(trip.replyBytes)).c_str()));
    }
  }
  ~BareRound() {
    for (auto* list : headers_) curl_slist_free_all(list);
    curl_slist_free_all(resolve_);
    curl_easy_cleanup(curl_);
  }
  BareRound(const BareRound&) = delete;
  BareRound& operator=(const BareRound&) = delete;

  // Every round trip once; false when one failed or brought another number of bytes.
  bool run() {
    bool ok = true;
    for (std::size_t i = 0; i < trips_.size(); ++i) {
      bytes_ = 0;
      curl_easy_setopt(curl_, CURLOPT_FRESH_CONNECT, trips_[i].newConnection ? 1L : 0L);
      curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_[i]);
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, bodies_[i].data());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodies_[i].size()));
      ok = curl_easy_perform(curl_) == CURLE_OK && bytes_ == trips_[i].replyBytes && ok;
    }
    return ok;
  }

 private:
  const std::vector<RoundTrip>& trips_;
  CURL* curl_ = curl_easy_init();
  std::string url_, ca_;
  curl_slist* resolve_ = nullptr;
  std::size_t bytes_ = 0;
  std::vector<std::string> bodies_;
  std::vector<curl_slist*> headers_;
};

// The same round trips through the platform's connections (worker thread, callbacks on
// the main loop, the trust challenge answered by default), without the plugin: what the
// transport adds to the bare cost.
class PlatformRound {
 public:
  explicit PlatformRound(const std::vector<RoundTrip>& trips) : trips_(trips) {
    using namespace platform::net;
    for (const auto& trip : trips_) {
      UrlRequest request(Url::parse(bareServer().url("/app/mobile/json", kHost)));
      request.method = "POST";
      request.setBody(std::string(trip.requestBytes, 'B'));
      request.headers["size"] = std::to_string(trip.replyBytes);
      requests_.push_back(std::move(request));
    }
  }

  bool run() {
    using namespace platform::net;
    struct Done : UrlConnectionDelegate {
      bool ended = false;
      std::size_t bytes = 0;
      void didReceiveData(UrlConnection&, const Bytes& d) override { bytes += d.size(); }
      void didFinishLoading(UrlConnection&) override { ended = true; }
      void didFailWithError(UrlConnection&, const UrlError&) override { ended = true; }
      // One policy for every trip, as the plugin's transports share theirs: the trips
      // ride the connection the first one's handshake accepted.
      std::shared_ptr<const TrustPolicy> trustPolicy() const override { return TrustPolicy::defaultHandling(); }
    };
    bool ok = true;
    for (std::size_t i = 0; i < trips_.size(); ++i) {
      auto done = std::make_shared<Done>();
      UrlConnection::create(requests_[i], done)->start();
      ok = platform::RunLoop::main().runUntil([&] { return done->ended; }, 10) && done->bytes == trips_[i].replyBytes && ok;
    }
    return ok;
  }

 private:
  const std::vector<RoundTrip>& trips_;
  std::vector<platform::net::UrlRequest> requests_;
};

// A payment and a bare round in turn, so that both meet the same load of the machine;
// the payment's time is the benchmark's, the bare rounds' go beside it.
void Payment(benchmark::State& state) {
  const auto& trips = roundTrips();
  if (trips.empty()) return state.SkipWithError("the payment does not go through");
  BareRound bare(trips);
  PlatformRound transport(trips);
  // The first bare round opens the connection the later ones keep, as the payment's
  // warm-up does.
  for (int i = 0; i < kWarmUpRounds; ++i) {
    qvtest::runScenario(scenario(), paymentServer(), kHost);
    bare.run();
    transport.run();
  }
  auto& payments = rounds()["Payment"];
  auto& bares = rounds()["BareRequests"];
  auto& transports = rounds()["PlatformRequests"];
  auto& mainCpu = rounds()["PaymentMainThreadCpu"];
  auto& harnessCpu = rounds()["PaymentHarnessCpu"];
  auto& kitCpu = rounds()["PaymentKitCpu"];
  auto& mainWaits = rounds()["PaymentMainThreadWaits"];
  const double lookCost = lookCostOutsideSeconds();
  for (auto _ : state) {
    // A metered payment gives the CPU figures; the timed one after it runs with the meter
    // off, so that the meter's clock reads are no part of its wall time.
    state.PauseTiming();
    const double cpuBefore = qvtest::HarnessCpu::threadSeconds(), harnessBefore = qvtest::HarnessCpu::seconds();
    const long looksBefore = qvtest::HarnessCpu::scopes(), waitsBefore = threadWaits();
    std::string fault = paymentFault(qvtest::runScenario(scenario(), paymentServer(), kHost));
    mainCpu.push_back(qvtest::HarnessCpu::threadSeconds() - cpuBefore);
    mainWaits.push_back(double(threadWaits() - waitsBefore));
    harnessCpu.push_back(qvtest::HarnessCpu::seconds() - harnessBefore +
                         double(qvtest::HarnessCpu::scopes() - looksBefore) * lookCost);
    kitCpu.push_back(mainCpu.back() - harnessCpu.back());
    state.ResumeTiming();
    if (!fault.empty()) return state.SkipWithError(fault.c_str());
    const double seconds = wallSeconds([&] {
      qvtest::HarnessCpu::Off unmetered;
      fault = paymentFault(qvtest::runScenario(scenario(), paymentServer(), kHost));
    });
    if (!fault.empty()) return state.SkipWithError(fault.c_str());
    state.SetIterationTime(seconds);
    payments.push_back(seconds);
    state.PauseTiming();
    const std::string pins = pinFault(paymentServer().seen());
    bool ok = false;
    bares.push_back(wallSeconds([&] { ok = bare.run(); }));
    bool carried = false;
    transports.push_back(wallSeconds([&] { carried = transport.run(); }));
    state.ResumeTiming();
    if (!pins.empty()) return state.SkipWithError(pins.c_str());
    if (!ok) return state.SkipWithError("a bare request failed");
    if (!carried) return state.SkipWithError("a platform request failed");
  }
  state.counters["requests"] = static_cast<double>(trips.size());
  state.counters["new_connections"] =
      static_cast<double>(std::count_if(trips.begin(), trips.end(), [](const RoundTrip& t) { return t.newConnection; }));
  state.counters["bare_ms"] = median(bares) * 1e3;
  state.counters["platform_ms"] = median(transports) * 1e3;
  state.counters["main_cpu_ms"] = median(mainCpu) * 1e3;
  state.counters["harness_cpu_ms"] = median(harnessCpu) * 1e3;
  state.counters["kit_cpu_ms"] = median(kitCpu) * 1e3;
  state.counters["main_waits"] = median(mainWaits);
}

// Prints the runs as usual and, at the end, the medians and the payment's over the bare one.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double payment = median(rounds()["Payment"]), bare = median(rounds()["BareRequests"]);
    if (payment > 0 && bare > 0)
      std::printf("median payment / bare requests: %.2f (%.2f ms / %.2f ms over %zu and %zu rounds, target within 3x)\n",
                  payment / bare, payment * 1e3, bare * 1e3, rounds()["Payment"].size(), rounds()["BareRequests"].size());
    if (!rounds()["PaymentMainThreadCpu"].empty())
      std::printf("median main-thread CPU per payment: %.2f ms, of which the kit's own %.2f ms and the runner's %.2f ms\n",
                  median(rounds()["PaymentMainThreadCpu"]) * 1e3, median(rounds()["PaymentKitCpu"]) * 1e3,
                  median(rounds()["PaymentHarnessCpu"]) * 1e3);
  }
};

}  // namespace

BENCHMARK(Payment)->Unit(benchmark::kMillisecond)->Iterations(kTimedRounds)->UseManualTime();

int main(int argc, char** argv) {
  platform::AppSandbox::useFreshTemporaryRoot();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  platform::AppSandbox::removeTemporaryRoot();
  return 0;
}
