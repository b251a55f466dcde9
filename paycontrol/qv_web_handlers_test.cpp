// The web cashier page's handlers through the real bridge path: the answer envelopes,
// the page-active gate, the bank-app launch and its kept answer, and the origin rule.
#include <gtest/gtest.h>

#include <chrono>

#include "paycontrol/qv_web_test_support.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "paycontrol/support/qv_web_interface.hpp"
#include "platform/app/application.hpp"
#include "platform/app/installed_apps.hpp"
#include "platform/foundation/device.hpp"
#include "platform/storage/files.hpp"
#include "platform/ui/button.hpp"

namespace paycontrol {
namespace {

using platform::Application;
using platform::Json;
using platform::RunLoop;

// Each expected answer is the exact JSON text envelope() builds: "code", then "msg", then "value"
// only when one is given; kSuccess is the text successAnswer() caches once and hands to every
// plain success.
const std::string kSuccess = R"({"code":"0","msg":"success"})";
const std::string kBadArgument = R"({"code":"1","msg":"参数错误"})";
const std::string kBadKey = R"({"code":"1","msg":"传入参数错误"})";
const std::string kBadUrl = R"({"code":"1","msg":"URL非法"})";
const std::string kWriteFailed = R"({"code":"1","msg":"写文件失败"})";
// The envelope errorAnswer() makes from a service's parse error: the error's code as text and its
// description as msg. saveData, downloadApp and payResult all give it for data that is text but
// not JSON.
const std::string kNotJson = R"({"code":"3840","msg":"The data couldn't be read because it isn't in the correct format."})";

// answer() hands respond a Json holding the envelope's text, not the parsed object, so expected
// answers are wrapped the same way before comparing.
Json text(const std::string& answer) { return Json(answer); }

class WebHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InstalledApps::install("com.example.bank", {"qvbank"}, {"https://bank.sandbox.qvpay.test/app/"});
    Application::shared().queriesSchemes = {"qvbank", "nobank"};
  }
  testing::HostScreen host;
  std::shared_ptr<testing::RecordingPayDelegate> delegate = std::make_shared<testing::RecordingPayDelegate>();
};

TEST_F(WebHandlers, AnswerEachRequestWithItsEnvelopeBehindThePageActiveGate) {
  auto open = testing::openPage(host, delegate);
  auto page = testing::driverFor(*open.page);
  const std::string deviceInfo = platform::toJsonText(QVWebInterface::getDeviceInfo());
  const std::string deviceAnswer = platform::toJsonText(Json{{"code", "0"}, {"msg", "success"}, {"value", deviceInfo}});
  // fl2 is put into QVWebController::fl2 before the call. The steps show that absent and false
  // make every gated handler answer with null data. An answer of Json() is what noAnswer() sends.
  struct Step {
    const char* what;
    std::optional<bool> fl2;
    const char* name;
    std::optional<Json> data;
    Json answer;  // null: answered with no data
  };
  // In order: the store steps build on each other.
  const Step steps[] = {
      {"gate absent", std::nullopt, "getDeviceInfo", std::nullopt, Json()},
      {"gate off", false, "getData", Json("a"), Json()},
      {"gate off, no write", false, "saveData", Json(R"({"a":"1"})"), Json()},
      {"device facts", true, "getDeviceInfo", Json(7), text(deviceAnswer)},
      {"unknown key", true, "getData", Json("a"), text(R"({"code":"0","msg":"success","value":""})")},
      {"key not text", true, "getData", Json(5), text(kBadKey)},
      {"remove without store", true, "removeData", Json("a"), text(kWriteFailed)},
      {"save not JSON", true, "saveData", Json("not json"), text(kNotJson)},
      {"save an object, not text", true, "saveData", Json{{"a", "1"}}, text(kBadArgument)},
      {"save", true, "saveData", Json(R"({"a":"1","b":2})"), text(kSuccess)},
      {"save null", true, "saveData", Json(R"({"c":null})"), text(kWriteFailed)},
      {"read number", true, "getData", Json("b"), text(R"({"code":"0","msg":"success","value":2})")},
      {"remove key not text", true, "removeData", Json::array(), text(kBadKey)},
      {"remove", true, "removeData", Json("b"), text(kSuccess)},
      {"removed", true, "getData", Json("b"), text(R"({"code":"0","msg":"success","value":""})")},
      {"kept", true, "getData", Json("a"), text(R"({"code":"0","msg":"success","value":"1"})")},
      {"sub page not JSON", true, "openNewPage", Json("{"), text(kBadUrl)},
      {"sub page without url", true, "openNewPage", Json(R"({"title":"x"})"), text(kBadUrl)},
      {"sub page, bad url", true, "openNewPage", Json(R"({"url":"no address"})"), text(kBadUrl)},
      {"sub page not text", true, "openNewPage", Json{{"url", testing::kStartPage}}, text(kBadUrl)},
      {"back control text 0", true, "setPageBackEnable", Json("0"), text(kBadArgument)},
      {"back control none", true, "setPageBackEnable", std::nullopt, text(kBadArgument)},
      {"back control false", true, "setPageBackEnable", Json(false), text(kSuccess)},
      {"back control 1", true, "setPageBackEnable", Json(1), text(kSuccess)},
      {"back control gated", false, "setPageBackEnable", Json(0), Json()},
      {"plugin", true, "payBySDK", std::nullopt, text(R"({"code":"1","msg":"没有SDK"})")},
      {"download not JSON", true, "downloadApp", Json("x"), text(kNotJson)},
      {"download empty url", true, "downloadApp", Json(R"({"url":""})"), text(kBadUrl)},
      {"download", true, "downloadApp", Json(R"({"url":"https://apps.sandbox.qvpay.test/app/qvpay"})"), text(kSuccess)},
      {"banks not array", true, "checkBankSchemes", Json("qvbank://"), text(kBadArgument)},
      {"banks mixed", true, "checkBankSchemes", Json::array({"qvbank://", 7, "nobank://", "bad scheme://", "qvbank://"}),
       text(R"({"code":"0","msg":"success","value":{"qvbank://":"1","nobank://":"0","bad scheme://":"0"}})")},
      {"banks gated", false, "checkBankSchemes", Json::array({"qvbank://"}), Json()},
      {"result not text", true, "payResult", Json{{"resultCode", "success"}}, text(kBadArgument)},
      {"result not JSON", true, "payResult", Json("oops"), text(kNotJson)},
      // The page has given its outcome: its payment is over, whatever the flag says.
      {"a second result", true, "payResult", Json(R"({"resultCode":"success","resultData":"r"})"), Json()},
      {"after the result", true, "getData", Json("a"), Json()},
      {"result gated", false, "payResult", Json(R"({"resultCode":"success"})"), Json()},
  };
  // Each call must produce exactly one answer equal to the step's. A handler that answered twice,
  // or not at all, fails the vector comparison, not just one with the wrong text.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    QVWebController::fl2 = step.fl2;
    auto call = page.callHandler(step.name, step.data);
    EXPECT_EQ(page.answers(call), std::vector<Json>{step.answer});
  }
  // "save null" was refused with the write-failed envelope, and this shows that none of that
  // object, key "c", reached the store.
  EXPECT_EQ(QVWebInterface::getDataForKey("c"), std::nullopt);
  // Only the "plugin" step reached onSDKPay. It returned false, so no handOverToPlugin happened
  // and the answer was the no-SDK envelope.
  EXPECT_EQ(delegate->sdkCalls, 1);
  // The unparsable result still reached the dispatcher, as none; the object was refused,
  // and the second result is not the host's.
  EXPECT_EQ(delegate->results, (std::vector<Json>{Json()}));
  // Of all the steps, only "download" opened anything. The empty url was refused before any open.
  ASSERT_EQ(Application::shared().openHistory().size(), 1u);
  EXPECT_EQ(Application::shared().openHistory()[0].url, "https://apps.sandbox.qvpay.test/app/qvpay");
  // No handler beyond the twelve.
  EXPECT_TRUE(page.answers(page.callHandler("getVersion", Json("x"))).empty());
}

// closePage is registered ungated, so it runs under each of the three flag values. It calls
// confirmClose() and answers success.
TEST_F(WebHandlers, ClosePageAnswersAndClosesWhateverTheGateSays) {
  for (std::optional<bool> flag : {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)}) {
    auto open = testing::openPage(host, delegate);
    auto page = testing::driverFor(*open.page);
    QVWebController::fl2 = flag;
    auto call = page.callHandler("closePage");
    EXPECT_EQ(page.answers(call), std::vector<Json>{text(kSuccess)});
    // The page stays presented until its dismissal has ended, and only then may the next
    // one be presented.
    testing::settle();
    // After settling, the host presents nothing and the page's container view has left its window.
    EXPECT_FALSE(host.root->presentedViewController());
    EXPECT_FALSE(open.container->view()->window());
  }
}

TEST_F(WebHandlers, OpenBankAppKeepsTheAnswerOnlyWhenTheAppOpens) {
  // opened says whether openHistory grew by one. universalOnly is the OpenUrlOptions flag expected
  // on the modern path.
  struct Case {
    const char* address;
    const char* system;
    std::optional<std::string> answer;  // none: kept for the bank app's result
    bool opened;                        // an open was attempted
    bool universalOnly;
  };
  const Case cases[] = {
      {"https://bank.sandbox.qvpay.test/app/pay", "13.0", std::nullopt, true, true},
      {"https://elsewhere.sandbox.qvpay.test/pay", "13.0", R"({"code":"2","msg":"拉起失败"})", true, true},
      {"https://bank.sandbox.qvpay.test/app/pay", "9.3", R"({"code":"1","msg":"系统不支持"})", false, false},
      {"qvbank://pay?order=1", "13.0", std::nullopt, true, false},
      {"qvbank://pay?order=1", "9.3", std::nullopt, true, false},
      {"nobank://pay", "13.0", R"({"code":"2","msg":"拉起失败"})", true, false},
      {"nobank://pay", "9.3", R"({"code":"2","msg":"拉起失败"})", true, false},
      {"  \n", "13.0", kBadArgument, false, false},
      // The host's own result URL, and the kit's result word under any scheme, open no
      // bank app: a launch that failed.
      {"paydemo://qvpayresult?code=success", "13.0", R"({"code":"2","msg":"拉起失败"})", false, false},
      {"PayDemo://qvpayresult?code=success", "9.3", R"({"code":"2","msg":"拉起失败"})", false, false},
      {"hostown://pay?code=success", "13.0", R"({"code":"2","msg":"拉起失败"})", false, false},
      {"qvbank://QVPayResult?code=success", "13.0", R"({"code":"2","msg":"拉起失败"})", false, false},
      {"qvbank://user@qvpayresult:80/x", "13.0", R"({"code":"2","msg":"拉起失败"})", false, false},
      {"https://qvpayresult/pay", "13.0", R"({"code":"2","msg":"拉起失败"})", false, false},
      {"qvbank://pay?back=paydemo://qvpayresult", "13.0", std::nullopt, true, false},
  };
  // "paydemo" is the payment's result scheme and "hostown" is only a declared one, so each of
  // namesTheHost's two scheme checks refuses its own case.
  QVPaymentData::sharedData()->setSchemeURL("paydemo");
  Application::shared().urlSchemes = {"paydemo", "hostown"};
  auto open = testing::openPage(host, delegate);
  auto page = testing::driverFor(*open.page);
  QVWebController::fl2 = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " on " + c.system);
    // systemVersionNumber() reads this string. 13.0 takes the completion-based openURL; 9.3 falls
    // below 10.0 and takes the plain one.
    platform::Device::profile().systemVersion = c.system;
    // Cleared before each case, so a non-null callback afterwards can only come from this call's
    // keepBankAppAnswer.
    open.page->payResultCallback = nullptr;
    const auto before = Application::shared().openHistory().size();
    auto call = page.callHandler("openBankApp", Json(c.address));
    // Settling lets the modern openURL's completion run, so launched has either answered or kept
    // the answer before the checks.
    testing::settle();
    const auto& history = Application::shared().openHistory();
    ASSERT_EQ(history.size(), before + (c.opened ? 1 : 0));
    if (c.opened) {
      EXPECT_EQ(history.back().url, c.address);
      EXPECT_EQ(history.back().universalLinksOnly, c.universalOnly);
    }
    if (c.answer) {
      EXPECT_EQ(page.answers(call), std::vector<Json>{text(*c.answer)});
      EXPECT_FALSE(open.page->payResultCallback);
    } else {
      EXPECT_TRUE(page.answers(call).empty());
      EXPECT_TRUE(open.page->payResultCallback);
    }
  }
  // A number, null data and the empty string all fail textData or isEmpty, and answer the
  // bad-argument envelope without touching openURL.
  for (const Json& data : {Json(5), Json(), Json("")}) {
    EXPECT_EQ(page.answers(page.callHandler("openBankApp", data)), std::vector<Json>{text(kBadArgument)});
  }
  // With the gate off, the handler answers null before it looks at the address.
  QVWebController::fl2 = false;
  EXPECT_EQ(page.answers(page.callHandler("openBankApp", Json("qvbank://pay"))), std::vector<Json>{Json()});
}

// Each text once, in the page's order; a list far longer than any cashier's is refused,
// and no list holds the main thread.
TEST_F(WebHandlers, CheckBankSchemesAnswersEachTextOnceAndRefusesAHugeList) {
  // distinct false repeats only three texts. 1001 of them is still refused, because the size check
  // runs before any duplicate is dropped.
  const auto many = [](std::size_t count, bool distinct) {
    Json list = Json::array();
    for (std::size_t i = 0; i < count; ++i) list.push_back("bank" + std::to_string(distinct ? i : i % 3) + "://");
    return list;
  };
  // Expected value for 1000 distinct texts. None is installed or queried, so each is "0".
  // Comparing text also checks that keys follow the page's order.
  Json lastOfMost = Json::object();
  for (std::size_t i = 0; i < 1000; ++i) lastOfMost["bank" + std::to_string(i) + "://"] = "0";
  struct Case {
    const char* what;
    Json data;
    std::string answer;
  };
  const Case cases[] = {
      {"repeated texts", Json::parse(R"(["qvbank://", "nobank://", 5, "qvbank://", "bad scheme"])"),
       R"({"code":"0","msg":"success","value":{"qvbank://":"1","nobank://":"0","bad scheme":"0"}})"},
      {"as many as allowed", many(1000, true),
       platform::toJsonText(Json{{"code", "0"}, {"msg", "success"}, {"value", lastOfMost}})},
      {"one too many", many(1001, false), kBadArgument},
      {"a huge list", many(200000, true), kBadArgument},
  };
  auto open = testing::openPage(host, delegate);
  auto page = testing::driverFor(*open.page);
  QVWebController::fl2 = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The one-second bound shows that the 200000-element list is refused before any per-element
    // work.
    const auto started = std::chrono::steady_clock::now();
    auto call = page.callHandler("checkBankSchemes", c.data);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(page.answers(call), std::vector<Json>{text(c.answer)});
  }
}

TEST_F(WebHandlers, ASecondBankLaunchReplacesTheKeptAnswerUntilTheResultClearsIt) {
  auto open = testing::openPage(host, delegate);
  auto page = testing::driverFor(*open.page);
  QVWebController::fl2 = true;
  // The second launch's keepBankAppAnswer replaces the first's kept answer, so only the second
  // call can receive the bank app's result.
  auto first = page.callHandler("openBankApp", Json("qvbank://pay?n=1"));
  testing::settle();
  auto second = page.callHandler("openBankApp", Json("qvbank://pay?n=2"));
  testing::settle();
  auto control = QVPaymentControl::defaultControl();
  // The result URL's query becomes the value object; "ok%21" comes back still percent-encoded, as
  // the expected text shows.
  control->handleBankAppResult("paydemo://x?code=0000&data=ok%21", *open.page);
  // The first call's answer was replaced, not sent, so it never gets an answer.
  EXPECT_TRUE(page.answers(first).empty());
  EXPECT_EQ(page.answers(second),
            std::vector<Json>{text(R"({"code":"0","msg":"success","value":{"code":"0000","data":"ok%21"}})")});

  // The page's own result clears the kept bank-app answer. A later bank result then delivers
  // nothing more to the second call.
  page.callHandler("payResult", Json(R"({"resultCode":"success"})"));
  EXPECT_FALSE(open.page->payResultCallback);
  control->handleBankAppResult("paydemo://x?code=again", *open.page);
  EXPECT_EQ(page.answers(second).size(), 1u);
}

// Here the real default control is the delegate, so payResult goes through the dispatcher rather
// than a recording delegate.
TEST_F(WebHandlers, AfterTheDispatcherHasTheResultOnlyClosePageAnswers) {
  QVPaymentData::sharedData()->setSchemeURL("paydemo");
  auto control = QVPaymentControl::defaultControl();
  auto open = testing::openPage(host, control);
  auto page = testing::driverFor(*open.page);
  QVWebController::fl2 = true;
  EXPECT_EQ(page.answers(page.callHandler("payResult", Json(R"({"resultCode":"success","resultData":"x"})"))),
            std::vector<Json>{text(kSuccess)});
  // Once the result is given, the gated getDeviceInfo gets null data, while ungated closePage
  // still answers success.
  EXPECT_EQ(page.answers(page.callHandler("getDeviceInfo")), std::vector<Json>{Json()});
  EXPECT_EQ(page.answers(page.callHandler("closePage")), std::vector<Json>{text(kSuccess)});
  testing::settle();
  EXPECT_FALSE(host.root->presentedViewController());
  ASSERT_FALSE(Application::shared().openHistory().empty());
  // The dispatcher opened the host's result URL, built from the scheme set above with resultCode
  // and resultData as code and data.
  EXPECT_EQ(Application::shared().openHistory()[0].url, "paydemo://qvpayresult?code=success&data=x");
}

TEST_F(WebHandlers, ServeOnlyTheStartPagesOriginAndTheServerDomainsOverHttps) {
  auto open = testing::openPage(host, delegate, "https://127.0.0.1:9/pay?s=00");
  QVWebController::fl2 = true;
  const std::string names[] = {"getDeviceInfo", "saveData", "getData", "removeData", "openNewPage", "closePage",
                               "setPageBackEnable", "payResult", "payBySDK", "downloadApp", "checkBankSchemes",
                               "openBankApp"};
  // Data pairs with names by index. Each item is something the handler would otherwise act on, so
  // any leak past the origin check would show in the side-effect checks below.
  const Json data[] = {Json(), Json(R"({"a":"1"})"), Json("a"), Json("a"), Json(R"({"url":"https://127.0.0.1:9/x"})"),
                       Json(), Json(false), Json(R"({"resultCode":"success"})"), Json(), Json(R"({"url":"https://a.b/"})"),
                       Json::array({"qvbank://"}), Json("qvbank://pay")};
  // A server domain's page reached over plain HTTP is foreign too (the payment's mode is
  // not one of the plain-HTTP development modes).
  QVPaymentData::sharedData()->setMode("00");
  // Foreign, in order: an unlisted host; the start host over http in mode "00"; a different port;
  // a host that merely begins with a server domain; a non-web origin; and two server-domain pages
  // over plain http.
  for (const char* foreign : {"https://evil.example/pay", "http://127.0.0.1:9/pay", "https://127.0.0.1:10/pay",
                              "https://sandbox.qvpay.test.evil.example/", "about:blank",
                              "http://CASHIER.Sandbox.qvpay.test:8080/x", "http://pay.sandbox.qvpay.test/cashier"}) {
    SCOPED_TRACE(foreign);
    auto page = testing::driverFor(*open.page, foreign);
    for (std::size_t i = 0; i < std::size(names); ++i) page.callHandler(names[i], data[i]);
    testing::settle();
    // servesOrigin fails before respond is ever touched, so across all twelve handlers no answer,
    // not even null data, is sent.
    EXPECT_EQ(page.answerCount(), 0u);
  }
  // No file was written, the back button is untouched, no result or plugin call happened, nothing
  // opened, no bank answer kept, no sub page pushed, and the page is still presented.
  EXPECT_FALSE(platform::fileExists(QVWebInterface::infoPath()));
  EXPECT_TRUE(open.page->backBtn);
  EXPECT_TRUE(delegate->results.empty());
  EXPECT_EQ(delegate->sdkCalls, 0);
  EXPECT_TRUE(Application::shared().openHistory().empty());
  EXPECT_FALSE(open.page->payResultCallback);
  EXPECT_EQ(open.container->viewControllers().size(), 1u);
  EXPECT_TRUE(host.root->presentedViewController());

  // Any path on the start origin is served. Server-domain pages match by host alone,
  // case-insensitively after asciiLowercase, with the port ignored.
  for (const char* trusted : {"https://127.0.0.1:9/other/page", "https://pay.sandbox.qvpay.test/cashier",
                              "https://CASHIER.Sandbox.qvpay.test:8080/x"}) {
    SCOPED_TRACE(trusted);
    auto page = testing::driverFor(*open.page, trusted);
    EXPECT_EQ(page.answers(page.callHandler("getData", Json("a"))),
              std::vector<Json>{text(R"({"code":"0","msg":"success","value":""})")});
  }

  // The development modes speak plain HTTP throughout: their server domains' pages are
  // served over it, and still no foreign page.
  struct Case {
    const char* mode;
    const char* origin;
    bool served;
  };
  // Modes "99", "CF" and "98" have a plain-HTTP configuration endpoint, so reachedSecurely lets
  // http server-domain pages through. "01" and "95" do not. An unlisted host stays foreign in any
  // mode.
  const Case cases[] = {
      {"99", "http://CASHIER.Sandbox.qvpay.test:8080/x", true}, {"CF", "http://pay.sandbox.qvpay.test/x", true},
      {"98", "http://pay.sandbox.qvpay.test/x", true},          {"99", "http://evil.example/pay", false},
      {"01", "http://pay.sandbox.qvpay.test/x", false},         {"95", "http://pay.sandbox.qvpay.test/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.origin);
    QVPaymentData::sharedData()->setMode(c.mode);
    auto page = testing::driverFor(*open.page, c.origin);
    page.callHandler("getData", Json("a"));
    testing::settle();
    EXPECT_EQ(page.answerCount(), c.served ? 1u : 0u);
  }
}

}  // namespace
}  // namespace paycontrol
