// Makers of the screens still being built. Each block leaves this file when its screen
// lands beside its class; until then a caller gets no screen.
#include "plugin/screens/qv_screens.hpp"


// end of the pending makers
