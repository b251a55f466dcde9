// Makers of the screens still being built. Each block leaves this file when its screen
// lands beside its class; until then a caller gets no screen.
#include "plugin/screens/qv_screens.hpp"

// start screen
std::shared_ptr<QVInitViewController> qvscreens::makeInitViewController() { return nullptr; }

// order screen
std::shared_ptr<QVOrderInfoViewController> qvscreens::makeOrderInfoViewController() { return nullptr; }

// card input
std::shared_ptr<QVInputCardViewController> qvscreens::makeInputCardViewController() { return nullptr; }

// service activation
std::shared_ptr<QVEntrustViewController> qvscreens::makeEntrustViewController() { return nullptr; }

// payment confirmation
std::shared_ptr<QVPayingViewController> qvscreens::makePayingViewController() { return nullptr; }

// result
std::shared_ptr<QVSucceedViewController> qvscreens::makeSucceedViewController() { return nullptr; }

// card input for an account, as a controller
platform::ViewControllerRef qvscreens::makeInputCardControllerForAccount() { return nullptr; }

// payment confirmation of a new card, as a controller
platform::ViewControllerRef qvscreens::makePayingControllerForNewCard() { return nullptr; }

// service activation, as a controller
platform::ViewControllerRef qvscreens::makeEntrustController() { return nullptr; }

// result, as a controller
platform::ViewControllerRef qvscreens::makeSucceedController() { return nullptr; }

// end of the pending makers
