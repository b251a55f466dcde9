#pragma once
// The sandbox web cashier site on the loopback fixture (HTTPS, the sandbox server
// certificate, reached under cashier.sandbox.qvpay.test).
//
//   /cashier?s=...   the "wap" cashier: reads the device facts, saves and reads back a
//                    visit count, opens a sub page, checks bank apps, hides the back
//                    control and reports its result with "payResult"; resultData is the
//                    JSON text of what the page saw: {"agent", "version", "visits",
//                    "subPage", "banks", "back"}. Half a second (run-loop clock) after
//                    its result it closes itself with "closePage". With a person to
//                    ask (`asksThePerson`) the result is theirs: a script confirm asks
//                    whether to pay ("success"), and when not, a second one whether to
//                    cancel ("cancel") or let the payment fail ("fail"). An order the
//                    site does not know (`knowsTn`) fails at once, asking no one.
//   /wcd?s=...       the "wcd" cashier: checks and opens the bank app, waits for the
//                    relayed bank result and reports its code with "payResult".
//   /sub             a sub page (no bridge there: its request gets no answer).
//   /download        the download page of a "link" configuration: "downloadApp".
//
// The site deciphers every "s" it is given with the sandbox private key of its mode, so
// tests can assert what the payment control enciphered. Thread-safe.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/fixture/sandbox_server.hpp"

namespace qvtest {

struct CashierScript {
  std::string resultCode = "success";
  // The cashier page asks through script dialogs instead of answering `resultCode`.
  bool asksThePerson = false;
  // The scheme prefix of the bank app the wcd page checks and opens.
  std::string bankScheme = "qvbank://";
  // What the download page asks to open.
  std::string downloadUrl = "https://apps.sandbox.qvpay.test/app/qvpay";
  // The orders the wap cashier knows, by the tn its "s" carries; unset, it knows every
  // one. The demo's peers give the merchant simulator's, as the payment app has them.
  std::function<bool(const std::string& tn)> knowsTn{};
};

class CashierSite {
 public:
  static constexpr const char* kHost = "cashier.sandbox.qvpay.test";

  // It stops by itself after `lifetimeSeconds` (as ServerOptions).
  static std::unique_ptr<CashierSite> start(const std::string& mode, CashierScript script = {}, double lifetimeSeconds = 120);

  // Addresses under the site's host name.
  std::string url(const std::string& path) const;
  // The "s" of every cashier page request, deciphered ("?" when it does not decipher).
  std::vector<std::string> decipheredS() const;
  SandboxServer& server() { return *server_; }

 private:
  CashierSite() = default;
  std::string mode_;
  CashierScript script_;
  std::unique_ptr<SandboxServer> server_;
  mutable std::mutex mutex_;
  std::vector<std::string> deciphered_;
};

}  // namespace qvtest
