#pragma once
// The screens that the start and order screens push, as the navigation stack takes them.
// Pushing needs the screen's class; a screen whose class has not landed yet (its maker
// still answers with no screen) is handed over as no screen, which the stack ignores.
// Once every screen has landed this is the plain includes and stacked() is the screen.
#include <memory>

#include "platform/ui/view_controller.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/screens/qv_web_view_controller.hpp"

#if __has_include("plugin/screens/qv_input_card_view_controller.hpp")
#include "plugin/screens/qv_input_card_view_controller.hpp"
#endif
#if __has_include("plugin/screens/qv_user_info_view_controller.hpp")
#include "plugin/screens/qv_user_info_view_controller.hpp"
#endif
#if __has_include("plugin/screens/qv_entrust_view_controller.hpp")
#include "plugin/screens/qv_entrust_view_controller.hpp"
#endif
#if __has_include("plugin/screens/qv_paying_view_controller.hpp")
#include "plugin/screens/qv_paying_view_controller.hpp"
#endif

namespace qvscreens {

template <class Screen>
platform::ViewControllerRef stacked(const std::shared_ptr<Screen>& screen) {
  if constexpr (requires { static_cast<platform::ViewController*>(screen.get()); }) {
    return screen;
  } else {
    return nullptr;
  }
}

}  // namespace qvscreens
