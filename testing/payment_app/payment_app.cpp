/*
 * Simulates the payment app and the bank app that a host opens by URL. `install` registers each
 * one in the installed-apps registry and sets an `onOpen` handler that holds the simulated object
 * only weakly, so once a test drops that object, later opens do nothing. On each open the payment
 * app reads the "s" and "paydata" query values. It unscrambles "s" into a 16-character key, using
 * divisors from the deployment's "paycontrol" section, then deciphers "paydata" with that key as
 * JSON and records the launch. It answers either at once, with its scripted code and data, or,
 * after `asksIn` has given it a live window, through a screen whose buttons choose the answer.
 */
#include "testing/payment_app/payment_app.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

#include "platform/foundation/profile.hpp"
#include "platform/foundation/text.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/window.hpp"

namespace qvtest {

using platform::Json;

namespace {

std::optional<std::string> queryValue(const std::string& url, const std::string& name) {
  const std::size_t mark = url.find('?');
  if (mark == std::string::npos) return std::nullopt;
  std::size_t start = mark + 1;
  // The `<=` lets a query that ends in '&' still be read: `start` then equals the size and
  // `substr` gives an empty pair.
  while (start <= url.size()) {
    std::size_t end = url.find('&', start);
    if (end == std::string::npos) end = url.size();
    const std::string pair = url.substr(start, end - start);
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

// Reads the 20 digits as four groups of five: the first four digits are a quotient and the fifth a
// remainder. Each group's value is quotient times its divisor plus remainder, so with divisor 7
// the group "01233" gives 123·7+3 = 864, written as "0864". The four values are joined into 16
// digits, reversed, and then rearranged as the even-position characters followed by the
// odd-position ones.
std::optional<std::string> unscrambleLaunchKey(const std::string& scrambled) {
  const Json* divisors = platform::arrayMember(platform::deploySection("paycontrol"), "launchKeyDivisors");
  // Any other length, or a divisor list that is missing or does not have four entries, leaves the
  // launch with no key, so its paydata is never deciphered.
  if (scrambled.size() != 20 || !divisors || divisors->size() != 4) return std::nullopt;
  // The all-digits check keeps `std::stoi` and the '0' subtraction below to plain digits.
  if (!std::all_of(scrambled.begin(), scrambled.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::string joined;
  for (int i = 0; i < 4; ++i) {
    const int quotient = std::stoi(scrambled.substr(i * 5, 4));
    const int remainder = scrambled[i * 5 + 4] - '0';
    const int value = quotient * (*divisors)[i].get<int>() + remainder;
    // A value over 9999 would print more than four digits and shift every later group, so it is
    // refused.
    if (value > 9999) return std::nullopt;
    char group[12];
    std::snprintf(group, sizeof group, "%04d", value);
    joined += group;
  }
  // For example, a reversed "abcdef" becomes "ace" followed by "bdf" in the two loops below.
  std::reverse(joined.begin(), joined.end());
  std::string key;
  for (std::size_t i = 0; i < joined.size(); i += 2) key += joined[i];
  for (std::size_t i = 1; i < joined.size(); i += 2) key += joined[i];
  return key;
}

// Reads the hex two digits at a time and deciphers it with two-key triple DES in ECB mode with
// padding off. The key must therefore be exactly 16 bytes and the data whole 8-byte blocks, which
// is 16 hex digits per block. Trailing zero bytes are stripped as padding, so a text that really
// ends in NUL loses those bytes.
std::optional<std::string> decipherPaydata(const std::string& hex, const std::string& key) {
  if (key.size() != 16 || hex.empty() || hex.size() % 16) return std::nullopt;
  std::vector<unsigned char> data;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &value) != 1) return std::nullopt;
    data.push_back(static_cast<unsigned char>(value));
  }
  std::string out(data.size(), '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int length = 0;
  const bool ok = EVP_DecryptInit_ex(ctx, EVP_des_ede_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr) &&
                  EVP_CIPHER_CTX_set_padding(ctx, 0) &&
                  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &length, data.data(),
                                    static_cast<int>(data.size()));
  // The context is freed before `ok` is tested, so a failed init or update does not leak it.
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  while (!out.empty() && out.back() == '\0') out.pop_back();  // zero padding
  return out;
}

std::shared_ptr<SimulatedPaymentApp> SimulatedPaymentApp::install(std::string bundleIdentifier,
                                                                  std::vector<std::string> schemes,
                                                                  std::vector<std::string> universalLinks) {
  auto simulated = std::make_shared<SimulatedPaymentApp>();
  simulated->app = platform::InstalledApps::install(std::move(bundleIdentifier), std::move(schemes), std::move(universalLinks));
  // The handler captures only a weak pointer; a strong one would form a cycle through
  // `app->onOpen` and keep the simulated app alive.
  std::weak_ptr<SimulatedPaymentApp> weak = simulated;
  simulated->app->onOpen = [weak](platform::InstalledApp& app, const std::string& url) {
    auto self = weak.lock();
    if (!self) return;
    PaymentAppLaunch launch{url, std::nullopt, std::nullopt};
    auto paydata = queryValue(url, "paydata");
    auto scrambled = queryValue(url, "s");
    if (scrambled) launch.key = unscrambleLaunchKey(*scrambled);
    if (paydata && launch.key) {
      if (auto text = decipherPaydata(*paydata, *launch.key)) launch.payload = platform::parseJson(*text);
    }
    // Every open is recorded, even one without a key or payload, before the app decides whether to
    // answer.
    self->launches.push_back(launch);
    // Without a payload there is no scheme to answer to, so the app stays silent.
    if (!self->answers || !launch.payload) return;
    const std::string answerTo = platform::stringOr(*launch.payload, "scheme") + "://qvpayresult?code=";
    // While a window given to `asksIn` is still alive, the scripted answer is replaced by asking.
    if (!self->window_.expired()) {
      const std::string tn = platform::stringOr(*launch.payload, "tn");
      // The app asks only if `knowsTn_` is set and accepts this tn; otherwise the host gets "fail"
      // at once.
      if (self->knowsTn_ && self->knowsTn_(tn)) return self->ask(tn, answerTo);
      return app.openBack(answerTo + "fail");
    }
    std::string result = answerTo + self->resultCode;
    if (self->resultData) result += "&data=" + platform::percentEncode(*self->resultData);
    app.openBack(result);
  };
  return simulated;
}

// The window is held weakly, so once the test closes it the app goes back to scripted answers.
void SimulatedPaymentApp::asksIn(std::shared_ptr<platform::Window> window, std::function<bool(const std::string& tn)> knowsTn) {
  window_ = window;
  knowsTn_ = std::move(knowsTn);
}

void SimulatedPaymentApp::ask(const std::string& tn, std::string answerTo) {
  auto window = window_.lock();
  if (!window) return;
  // A screen left over from an earlier launch is taken down first, so at most one asking screen
  // covers the window.
  if (asking_) asking_->removeFromSuperview();
  using platform::Color;
  using platform::Rect;
  const Rect b = window->bounds();
  // The app's own screen lies over the host's, as the phone shows the app switched to,
  // the whole screen whichever way the device turns.
  asking_ = platform::View::make(b);
  asking_->setAutoresizingMask(platform::View::FlexibleWidth | platform::View::FlexibleHeight);
  asking_->setBackgroundColor(Color::rgb(242, 242, 247));
  auto title = platform::Label::make({0, 20, b.width(), 44});
  title->setText("沙箱支付应用");
  title->setFont(platform::Font::boldSystemFont(17));
  title->setTextAlignment(platform::TextAlignment::Center);
  title->setBackgroundColor(Color::whiteColor());
  title->setAutoresizingMask(platform::View::FlexibleWidth);
  asking_->addSubview(title);
  auto order = platform::Label::make({20, 90, b.width() - 40, 60});
  order->setText("订单 " + tn + "\n付款、取消还是失败？");
  order->setNumberOfLines(2);
  order->setTextAlignment(platform::TextAlignment::Center);
  order->setAutoresizingMask(platform::View::FlexibleWidth);
  asking_->addSubview(order);
  const struct {
    const char* title;
    const char* code;
    Color colour;
  } choices[] = {{"支付", "success", Color::rgb(0, 122, 255)}, {"取消", "cancel", Color::rgb(142, 142, 147)}, {"失败", "fail", Color::rgb(255, 59, 48)}};
  // The three buttons sit at y 170, 230 and 290, each 44 high with 16 between them.
  double y = 170;
  for (const auto& choice : choices) {
    auto button = platform::Button::make(platform::ButtonType::Custom, {20, y, b.width() - 40, 44});
    button->setTitle(std::string(choice.title), platform::ControlState::Normal);
    button->setTitleColor(Color::whiteColor(), platform::ControlState::Normal);
    button->setBackgroundColor(choice.colour);
    button->layer().cornerRadius = 8;
    button->setAutoresizingMask(platform::View::FlexibleWidth);
    const std::string url = answerTo + choice.code;
    // `shared_from_this` needs the object to be owned by a `shared_ptr`, which `install` provides.
    button->addTarget<SimulatedPaymentApp>(
        shared_from_this(), std::function<void(SimulatedPaymentApp&, platform::Control&)>([url](SimulatedPaymentApp& self, platform::Control&) {
          if (self.asking_) self.asking_->removeFromSuperview();
          // Resetting `asking_` makes `askingScreen()` report no screen once a choice is made.
          self.asking_.reset();
          self.app->openBack(url);
        }),
        platform::ControlEvent::TouchUpInside);
    asking_->addSubview(button);
    y += 60;
  }
  window->addSubview(asking_);
}

// Every open, whatever its URL, is answered by opening `returnURL` back into the host.
std::shared_ptr<SimulatedBankApp> SimulatedBankApp::install(std::string returnURL, std::string scheme) {
  auto simulated = std::make_shared<SimulatedBankApp>();
  simulated->returnURL = std::move(returnURL);
  simulated->app = platform::InstalledApps::install("com.qvbank.mobile", {std::move(scheme)});
  std::weak_ptr<SimulatedBankApp> weak = simulated;
  simulated->app->onOpen = [weak](platform::InstalledApp& app, const std::string&) {
    if (auto self = weak.lock()) app.openBack(self->returnURL);
  };
  return simulated;
}

}  // namespace qvtest
