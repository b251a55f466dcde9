// 4 KiB POSTs to a loopback server, one after another: UrlConnection (worker thread,
// callbacks through the main run loop) beside a bare libcurl loop on one easy handle that
// keeps its connection, over plain HTTP and over HTTPS (the sandbox certificate; curl
// verifies it against the sandbox CA, UrlConnection through its trust challenge).
// Each benchmark iteration is 1000 requests; compare the per-request times of a pair.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "platform/foundation/run_loop.hpp"
#include "platform/net/url_connection.hpp"
#include "testing/fixture/sandbox_server.hpp"

namespace {

constexpr int kRequests = 1000;
const std::string kBody(4096, 'B');

qvtest::SandboxServer& server(bool https) {
  auto make = [](const char* certificate) {
    auto srv = qvtest::SandboxServer::start({.certificate = certificate, .lifetimeSeconds = 600});
    srv->route("POST", "/post", qvtest::Reply{.body = "ok"});
    return srv;
  };
  static auto plain = make("");
  static auto tls = make("server");
  return https ? *tls : *plain;
}

struct Done : platform::net::UrlConnectionDelegate {
  bool ended = false;
  std::size_t bytes = 0;
  void didReceiveData(platform::net::UrlConnection&, const platform::net::Bytes& d) override { bytes += d.size(); }
  void didFinishLoading(platform::net::UrlConnection&) override { ended = true; }
  void didFailWithError(platform::net::UrlConnection&, const platform::net::UrlError&) override { ended = true; }
  // The kit's requests share a policy per kind: each request rides the kept connection.
  std::shared_ptr<const platform::net::TrustPolicy> trustPolicy() const override {
    return platform::net::TrustPolicy::defaultHandling();
  }
};

void UrlConnectionPost(benchmark::State& state, bool https) {
  using namespace platform::net;
  UrlRequest request(Url::parse(server(https).url("/post")));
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

void BareCurlPost(benchmark::State& state, bool https) {
  CURL* curl = curl_easy_init();
  std::string url = server(https).url("/post");
  const std::string ca = qvtest::certificatePath("ca");
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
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

BENCHMARK_CAPTURE(BareCurlPost, http, false)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(UrlConnectionPost, http, false)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(BareCurlPost, https, true)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(UrlConnectionPost, https, true)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_MAIN();
