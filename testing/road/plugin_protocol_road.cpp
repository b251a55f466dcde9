// The plugin protocol against the sandbox payment server: an init and a rules exchange
// over HTTPS, with the events the screens would receive.
#include <memory>
#include <string>

#include "platform/foundation/run_loop.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "testing/payment_server/payment_server.hpp"
#include "testing/road/road.hpp"

namespace {

using platform::Json;

// Each delegate callback, whether success or failure, becomes a detail line. It also overwrites
// last and increments reports. exchange waits for reports to rise and then compares last with the
// expected text, so a failure ends the wait as well but leaves "error type N" in last, which fails
// the comparison.
struct PrintingDelegate : QVMPServiceDelegate {
  explicit PrintingDelegate(road::Printer& out) : out(out) {}
  void comunicateToQVMPDidSucceedWithEvent(long event) override { note("event " + std::to_string(event)); }
  void comunicateToQVMPDidSucceedWithEvent(long event, const Json&) override { note("event " + std::to_string(event)); }
  void comunicateToQVMPDidFailWithErrorType(long type, const std::optional<std::string>&) override {
    note("error type " + std::to_string(type));
  }
  void note(const std::string& text) {
    out.detail("delegate: " + text);
    last = text;
    ++reports;
  }
  road::Printer& out;
  std::string last;
  int reports = 0;
};

// What the server saw of a request: command, key headers by name, and its verdict.
std::string describe(const qvtest::SeenRequest& request) {
  std::string headers;
  // Only the names of the three headers the request actually carried are listed. For example, sid
  // and magic_number give "sid, magic_number", and a request with none of them reads "with :
  // accepted".
  for (const char* name : {"sid", "secret", "magic_number"}) {
    if (request.raw.header(name)) headers += std::string(headers.empty() ? "" : ", ") + name;
  }
  return "server got \"" + request.command() + "\" with " + headers + (request.fault.empty() ? ": accepted" : ": refused (" + request.fault + ")");
}

// Returns false if the server cannot start. Otherwise it returns true only when init and rules
// each end with their expected delegate report.
bool walk(road::Printer& out) {
  auto server = qvtest::PaymentServer::start({.certificate = "server", .keyName = "C"});
  if (!server) return false;
  out.step("sandbox payment server on " + server->baseUrl("pay.sandbox.qvpay.test") + " (HTTPS, key set 4)");
  out.step("no screen on this road (the protocol talks to the server only): no pictures");
  // Scripts the server's replies for the two commands this walk sends, init and then rules.
  server->play({
      {.command = "init",
       .reply = {{"resp", "00"}, {"msg", ""},
                 {"params", {{"sid", "SANDBOX-SID-1"}, {"secret", "A1BA13C7DCAF8846544503BE9A28BE30"},
                             {"upgrade_info", {{"type", "00"}}}, {"order", Json::array({{{"label", "Amount"}, {"value", "12.00"}}})}}}}},
      {.command = "rules",
       .reply = {{"resp", "00"}, {"msg", ""},
                 {"params", {{"rules", Json::array({{{"type", "mobile"}, {"name", "mobile"}}, {{"type", "pin"}, {"name", "pin"}}})}}}}},
  });

  // The process-wide container gets the tn, mode and server address before the service is created;
  // the init call below reads its tn back from here.
  auto data = QVDataContainer::instance();
  data->mTN = "201612150001";
  data->mMode = "00";
  data->mServer = server->baseUrl("pay.sandbox.qvpay.test");
  QVMPService::nowTestMode("00");
  RequestCodec::instance()->setVersion("1.9");
  auto delegate = std::make_shared<PrintingDelegate>(out);
  auto service = QVMPServiceConsumption::create();
  service->delegate = delegate;

  // reports is read before sending, so only a report that arrives after this send ends the wait.
  // The wait gives up after 15. The server's last seen request is printed whether or not the wait
  // succeeded.
  auto exchange = [&](const std::string& title, const std::function<void()>& send, const std::string& expected) {
    out.step(title);
    const int before = delegate->reports;
    send();
    platform::RunLoop::main().runUntil([&] { return delegate->reports > before; }, 15);
    auto seen = server->seen();
    if (!seen.empty()) out.detail(describe(seen.back()));
    return delegate->last == expected;
  };
  bool ok = exchange("init: a fresh session key, wrapped with the server key", [&] {
    service->postInitRequestWithTn(*data->mTN, "", "zh_CN", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0",
                                   "Asia/Shanghai", "wifi");
  }, "event 3002");
  out.detail(std::string("session id received: ") + (data->mSessionId ? "yes" : "no"));
  // Because of the short-circuit, the rules request is never sent when init did not report event
  // 3002.
  ok = ok && exchange("rules for the card, under the server's replacement key", [&] {
    service->postRulesRequestWithFlag("1", "card-id-1", "1", "1");
  }, "event 3006");
  const auto& rules = data->mPayElementArray;
  // Prints 0 when no element array arrived or the value is not an array.
  out.detail("form elements received: " + std::to_string(rules && rules->is_array() ? rules->size() : 0));

  // Teardown runs in this order: the service first, then the shared service state, then the
  // container.
  service.reset();
  QVMPService::releaseCommon();
  QVDataContainer::destory();
  out.step("plugin exit: service released, request codec and session key destroyed");
  return ok;
}

// Order 40 runs this road after roads with smaller numbers, such as the web cashier at 35.
const bool registered = road::add({"plugin protocol", 40, walk});

}  // namespace
