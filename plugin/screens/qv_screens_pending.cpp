// Makers of the screens still being built. Each block leaves this file when its screen
// lands beside its class; until then a caller gets no screen.
#include "plugin/screens/qv_screens.hpp"

// account pay
std::shared_ptr<QVUserInfoViewController> qvscreens::makeUserInfoViewController() { return nullptr; }

// promotion panel
std::shared_ptr<QVPromotionPannelViewController> qvscreens::makePromotionPannelViewController() { return nullptr; }

// end of the pending makers
