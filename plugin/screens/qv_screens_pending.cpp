// Makers of the screens still being built. Each block leaves this file when its screen
// lands beside its class; until then a caller gets no screen.
#include "plugin/screens/qv_screens.hpp"

// card input for an account, as a controller
platform::ViewControllerRef qvscreens::makeInputCardControllerForAccount() { return nullptr; }

// payment confirmation of a new card, as a controller
platform::ViewControllerRef qvscreens::makePayingControllerForNewCard() { return nullptr; }

// service activation, as a controller
platform::ViewControllerRef qvscreens::makeEntrustController() { return nullptr; }

// result, as a controller
platform::ViewControllerRef qvscreens::makeSucceedController() { return nullptr; }

// end of the pending makers
