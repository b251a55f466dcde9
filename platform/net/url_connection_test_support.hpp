#pragma once
// What the URL connection's tests share: a delegate that records, one that keeps its
// challenge for later, and requests run to their end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/run_loop.hpp"
#include "platform/net/url_connection.hpp"

namespace urltest {

using namespace platform::net;
using platform::RunLoop;

// Records every callback in order; answers challenges with `answer`.
struct Recorder : UrlConnectionDelegate {
  std::vector<std::string> events;
  UrlResponse response;
  std::string body;
  std::optional<UrlError> error;
  std::vector<std::pair<AuthenticationMethod, TrustResult>> challenges;
  std::string challengeHost;
  std::function<void(AuthenticationChallenge&)> answer = [](AuthenticationChallenge& c) { c.performDefaultHandling(); };
  std::function<void(UrlConnection&)> onData;
  bool ended = false;
  std::shared_ptr<const TrustPolicy> policy;  // none: a policy of its own

  std::shared_ptr<const TrustPolicy> trustPolicy() const override { return policy; }

  void didReceiveResponse(UrlConnection&, const UrlResponse& r) override {
    events.push_back("response");
    response = r;
  }
  void didReceiveData(UrlConnection& c, const Bytes& d) override {
    if (events.empty() || events.back() != "data") events.push_back("data");
    body.append(d.begin(), d.end());
    if (onData) onData(c);
  }
  void didFinishLoading(UrlConnection&) override {
    events.push_back("finish");
    ended = true;
  }
  void didFailWithError(UrlConnection&, const UrlError& e) override {
    events.push_back("fail");
    error = e;
    ended = true;
  }
  void willSendRequestForAuthenticationChallenge(UrlConnection&, std::shared_ptr<AuthenticationChallenge> c) override {
    events.push_back("challenge");
    challenges.emplace_back(c->method(), c->evaluationResult());
    challengeHost = c->host();
    answer(*c);
  }
};

// Keeps each challenge in `slot`, unanswered, for the test to answer later.
struct Keeper : Recorder {
  std::shared_ptr<AuthenticationChallenge>* slot = nullptr;
  void willSendRequestForAuthenticationChallenge(UrlConnection&, std::shared_ptr<AuthenticationChallenge> c) override {
    *slot = c;
  }
};

struct Started {
  std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
  std::shared_ptr<UrlConnection> connection;
};

inline Started startRequest(UrlRequest request, std::function<void(Recorder&)> setUp = {}) {
  Started run;
  if (setUp) setUp(*run.delegate);
  run.connection = UrlConnection::create(std::move(request), run.delegate);
  run.connection->start();
  return run;
}

inline Started runRequest(UrlRequest request, std::function<void(Recorder&)> setUp = {}) {
  Started run = startRequest(std::move(request), std::move(setUp));
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return run.delegate->ended; }, 10)) << "no end in time";
  return run;
}

inline UrlRequest get(const std::string& url) { return UrlRequest(Url::parse(url)); }

// Delegates of one trust policy, the tests' own: their TLS connections serve one another.
inline const std::shared_ptr<const TrustPolicy> kShared = std::make_shared<const TrustPolicy>(TrustPolicy{"tests"});
inline void shared(Recorder& r) { r.policy = kShared; }

// Starts a request that keeps its challenge in `slot`, and runs until the challenge comes.
struct Held {
  std::shared_ptr<Keeper> delegate = std::make_shared<Keeper>();
  std::shared_ptr<UrlConnection> connection;
};

inline Held startHeld(UrlRequest request, std::shared_ptr<AuthenticationChallenge>& slot,
                      std::shared_ptr<const TrustPolicy> policy = nullptr) {
  Held run;
  run.delegate->slot = &slot;
  run.delegate->policy = std::move(policy);
  run.connection = UrlConnection::create(std::move(request), run.delegate);
  run.connection->start();
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return slot != nullptr; }, 10)) << "no challenge in time";
  return run;
}

}  // namespace urltest
