// Makers of the screens still being built. Each block leaves this file when its screen
// lands beside its class; until then a caller gets no screen.
#include "plugin/screens/qv_screens.hpp"

// card input
std::shared_ptr<QVInputCardViewController> qvscreens::makeInputCardViewController() { return nullptr; }

// account pay
std::shared_ptr<QVUserInfoViewController> qvscreens::makeUserInfoViewController() { return nullptr; }

// service activation
std::shared_ptr<QVEntrustViewController> qvscreens::makeEntrustViewController() { return nullptr; }

// payment confirmation
std::shared_ptr<QVPayingViewController> qvscreens::makePayingViewController() { return nullptr; }

// result
std::shared_ptr<QVSucceedViewController> qvscreens::makeSucceedViewController() { return nullptr; }

// promotion panel
std::shared_ptr<QVPromotionPannelViewController> qvscreens::makePromotionPannelViewController() { return nullptr; }

// end of the pending makers
