#include "paycontrol/qv_web_controller.hpp"

namespace paycontrol {

std::optional<bool> QVWebController::fl2;

}  // namespace paycontrol
