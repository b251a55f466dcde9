// 4 KiB POSTs to a loopback server, one after another: UrlConnection (worker thread,
// callbacks through the main run loop) beside a bare libcurl loop on one easy handle.
// Each benchmark iteration is 1000 requests; compare the two per-request times.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "platform/foundation/run_loop.hpp"
#include "platform/net/url_connection.hpp"
#include "testing/fixture/sandbox_server.hpp"

namespace {

constexpr int kRequests = 1000;
const std::string kBody(4096, 'B');

qvtest::SandboxServer& server() {
  static auto s = [] {
    auto srv = qvtest::SandboxServer::start({.lifetimeSeconds = 600});
    srv->route("POST", "/post", qvtest::Reply{.body = "ok"});
    return srv;
  }();
  return *s;
}

struct Done : platform::net::UrlConnectionDelegate {
  bool ended = false;
  std::size_t bytes = 0;
  void didReceiveData(platform::net::UrlConnection&, const platform::net::Bytes& d) override { bytes += d.size(); }
  void didFinishLoading(platform::net::UrlConnection&) override { ended = true; }
  void didFailWithError(platform::net::UrlConnection&, const platform::net::UrlError&) override { ended = true; }
};

void UrlConnectionPost(benchmark::State& state) {
  using namespace platform::net;
  UrlRequest request(Url::parse(server().url("/post")));
  request.method = "POST";
  request.setBody(kBody);
  request.headers["Content-Type"] = "application/octet-stream";
  auto& loop = platform::RunLoop::main();
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      auto done = std::make_shared<Done>();
      auto connection = UrlConnection::create(request, done);
      connection->start();
      loop.runUntil([&] { return done->ended; }, 10);
      if (done->bytes != 2) state.SkipWithError("request failed");
    }
  }
  state.counters["seconds_per_request"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRequests, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BareCurlPost(benchmark::State& state) {
  CURL* curl = curl_easy_init();
  std::string url = server().url("/post");
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kBody.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(kBody.size()));
  std::size_t bytes = 0;
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t, size_t n, void* arg) -> size_t {
    *static_cast<std::size_t*>(arg) += n;
    return n;
  });
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      bytes = 0;
      if (curl_easy_perform(curl) != CURLE_OK || bytes != 2) state.SkipWithError("request failed");
    }
  }
  state.counters["seconds_per_request"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRequests, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

}  // namespace

BENCHMARK(BareCurlPost)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(UrlConnectionPost)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_MAIN();
