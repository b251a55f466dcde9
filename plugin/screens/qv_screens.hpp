#pragma once
// Every screen of the payment flow, made by one maker each, defined with its screen. A
// screen makes the next one through these makers; the one that pushes it onto the stack
// also includes the next screen's class, except for the activation and confirmation
// screens, which open each other: their makers answer a screen ready to push, so that
// no screen needs either class to open them.
#include <memory>
#include <string>

#include "platform/net/url.hpp"

namespace platform {
class ViewController;
}

class QVBaseViewController;
class QVInitViewController;              // start screen, made by the plugin entry
class QVOrderInfoViewController;         // order and pay method
class QVInputCardViewController;         // card number input
class QVUserInfoViewController;          // account pay
class QVEntrustViewController;           // service activation
class QVPayingViewController;            // payment confirmation
class QVSucceedViewController;           // result
class QVWebViewController;               // in-plugin web page
class QVPromotionPannelViewController;   // promotion panel

namespace qvscreens {

std::shared_ptr<QVInitViewController> makeInitViewController();
// type 100 (account login pay) or 101 (bank-card pay); the root copy is the start
// screen's, the others the chooser's.
std::shared_ptr<QVOrderInfoViewController> makeOrderInfoViewController(long type, bool isRoot);
std::shared_ptr<QVInputCardViewController> makeInputCardViewController();
std::shared_ptr<QVUserInfoViewController> makeUserInfoViewController();
std::shared_ptr<platform::ViewController> makeEntrustViewController();
// newCard: the card was entered or activated just now, rather than chosen from the
// order screen.
std::shared_ptr<platform::ViewController> makePayingViewController(bool newCard = false);
std::shared_ptr<QVSucceedViewController> makeSucceedViewController();
std::shared_ptr<QVPromotionPannelViewController> makePromotionPannelViewController();
std::shared_ptr<QVWebViewController> makeWebViewController(platform::net::Url url, std::string barTitle);

}  // namespace qvscreens
