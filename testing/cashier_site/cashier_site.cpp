/*
 * Runs a local sandbox server with four HTML pages whose scripts talk to the app through bridge
 * handler calls: a cashier page, a bank cashier page, an order-details sub-page and a download
 * page. The /cashier and /wcd routes decipher the query's s value with the key set of the site's
 * mode and record the text, or '?' on failure. The record is kept under a mutex, so decipheredS
 * can be read while requests are served. The CashierScript given to start fixes how every page
 * behaves.
 */
#include "testing/cashier_site/cashier_site.hpp"

#include "platform/foundation/json.hpp"
#include "testing/config_server/config_server.hpp"

namespace qvtest {

namespace {

// The value of `key` in a raw query, undecoded.
std::string queryValue(const std::string& target, const std::string& key) {
  // Only the first '?' starts the query. Pairs split on '&' are matched by the exact prefix key=,
  // so 'ss=1' does not match s, and values are returned undecoded: 's=x%20y' yields 'x%20y'. The
  // first matching pair wins.
  const auto question = target.find('?');
  if (question == std::string::npos) return {};
  std::size_t at = question + 1;
  while (at <= target.size()) {
    // A missing '&' gives npos, which min turns into the string's end, so the last pair runs to
    // the end and the loop then stops.
    const auto end = std::min(target.find('&', at), target.size());
    const std::string pair = target.substr(at, end - at);
    if (pair.starts_with(key + "=")) return pair.substr(key.size() + 1);
    at = end + 1;
  }
  return {};
}

// The page-side helper every page shares: ask(name, data, next) calls a handler and
// hands the parsed envelope (null for no answer) to next.
const char* kAsk = R"JS(
function ask(name, data, next) {
  QVBridge.callHandler(name, data, function (text) {
    next(typeof text === 'string' ? JSON.parse(text) : null);
  });
}
)JS";

std::string page(const std::string& title, const std::string& script) {
  // The title and script are inserted as given. String values reach the scripts through quoted,
  // which writes them as JSON literals that are also valid JS strings.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>\n<script>" +
         kAsk + script + "</script>\n</body></html>\n";
}

std::string quoted(const std::string& text) { return platform::toJsonText(platform::Json(text)); }

std::string cashierPage(const CashierScript& script, const std::string& subPageUrl, bool knownOrder) {
  // outcome() gives 'fail' for an unknown order, the scripted code when no one is asked, and
  // otherwise lets two confirm dialogs pick success, cancel or fail. The handlers then run
  // strictly in sequence, each inside the previous callback. What they return is gathered into
  // seen, sent back as resultData, and followed half a second later by closePage.
  return page("Cashier", "var CODE = " + quoted(script.resultCode) + ", BANK = " + quoted(script.bankScheme) +
                             ", SUB = " + quoted(subPageUrl) + ", ASK = " + (script.asksThePerson ? "true" : "false") +
                             ", KNOWN = " + (knownOrder ? "true" : "false") + ";\n" + R"JS(
function outcome() {
  if (!KNOWN) return 'fail';
  if (!ASK) return CODE;
  if (confirm('沙箱收银台：付款吗？（好：付款；取消：不付款）')) return 'success';
  return confirm('不付款：取消这次支付吗？（好：取消；取消：让支付失败）') ? 'cancel' : 'fail';
}
var seen = { agent: navigator.userAgent };
ask('getDeviceInfo', undefined, function (a) {
  seen.version = a ? JSON.parse(a.value).terminal_version : null;
  ask('getData', 'visits', function (a) {
    var visits = a && typeof a.value === 'number' ? a.value + 1 : 1;
    ask('saveData', JSON.stringify({ visits: visits }), function () {
      ask('getData', 'visits', function (a) {
        seen.visits = a ? a.value : null;
        ask('openNewPage', JSON.stringify({ url: SUB, title: 'Order details' }), function (a) {
          seen.subPage = a ? a.code : null;
          ask('checkBankSchemes', [BANK, 'nobank://', 7], function (a) {
            seen.banks = a ? a.value : null;
            ask('setPageBackEnable', false, function (a) {
              seen.back = a ? a.code : null;
              ask('payResult', JSON.stringify({ resultCode: outcome(), resultData: JSON.stringify(seen) }), function () {
                setTimeout(function () { ask('closePage', undefined, function () {}); }, 500);
              });
            });
          });
        });
      });
    });
  });
});
)JS");
}

std::string wcdPage(const CashierScript& script) {
  // The page reports fail unless checkBankSchemes answers '1' for the scheme. Otherwise it opens
  // the bank app and relays the returned code and data when the call's code is '0', and reports
  // fail if not.
  return page("Bank cashier", "var BANK = " + quoted(script.bankScheme) + ";\n" + R"JS(
ask('checkBankSchemes', [BANK], function (a) {
  if (!a || !a.value || a.value[BANK] !== '1') {
    ask('payResult', JSON.stringify({ resultCode: 'fail', resultData: 'no bank app' }), function () {});
    return;
  }
  ask('openBankApp', BANK + 'pay?order=1', function (a) {
    var relayed = a && a.code === '0' && a.value;
    ask('payResult', JSON.stringify({ resultCode: relayed ? a.value.code : 'fail', resultData: relayed ? a.value.data : '' }),
        function () { ask('closePage', undefined, function () {}); });
  });
});
)JS");
}

std::string subPage() {
  return page("Order details", R"JS(
ask('getDeviceInfo', undefined, function () {});
)JS");
}

std::string downloadPage(const CashierScript& script) {
  return page("Download", "ask('downloadApp', JSON.stringify({ url: " + quoted(script.downloadUrl) +
                              " }), function () {});\n");
}

Reply html(std::string body) { return Reply{.status = 200, .body = std::move(body), .contentType = "text/html; charset=utf-8"}; }

}  // namespace

std::unique_ptr<CashierSite> CashierSite::start(const std::string& mode, CashierScript script, double lifetimeSeconds) {
  // Returns null when the sandbox server does not start.
  auto server = SandboxServer::start({.certificate = "server", .lifetimeSeconds = lifetimeSeconds});
  if (!server) return nullptr;
  std::unique_ptr<CashierSite> site(new CashierSite());
  site->mode_ = mode;
  site->script_ = std::move(script);
  site->server_ = std::move(server);
  // Route handlers keep this raw pointer; the server they are registered on is owned by the site.
  CashierSite* self = site.get();
  auto recordS = [self](const RecordedRequest& request) {
    auto text = decipherUnderKeySet(queryValue(request.target, "s"), keySetForMode(self->mode_));
    std::lock_guard lock(self->mutex_);
    self->deciphered_.push_back(text.value_or("?"));
    return text;
  };
  // Computed once and written into every cashier page.
  const std::string subUrl = site->url("/sub");
  site->server_->route("GET", "/cashier", [self, recordS, subUrl](const RecordedRequest& request) {
    // The wap cashier's "s" is the tn itself.
    const auto tn = recordS(request);
    // Without a knowsTn callback every order counts as known. With one, an s that fails to
    // decipher counts as unknown.
    const bool known = !self->script_.knowsTn || (tn && self->script_.knowsTn(*tn));
    return html(cashierPage(self->script_, subUrl, known));
  });
  site->server_->route("GET", "/wcd", [self, recordS](const RecordedRequest& request) {
    recordS(request);
    return html(wcdPage(self->script_));
  });
  // These two pages are rendered once at start and served unchanged to every request.
  site->server_->route("GET", "/sub", html(subPage()));
  site->server_->route("GET", "/download", html(downloadPage(site->script_)));
  return site;
}

std::string CashierSite::url(const std::string& path) const { return server_->url(path, kHost); }

std::vector<std::string> CashierSite::decipheredS() const {
  std::lock_guard lock(mutex_);
  return deciphered_;
}

}  // namespace qvtest
