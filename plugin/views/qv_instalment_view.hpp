#pragma once
// What the payment form needs of the instalment offer it places under the card number:
// a view of its own size, and the offer's state and fragment for the screen. The
// offer's class itself lives with the screens; the form knows it only through this.
#include <string>

#include "platform/foundation/json.hpp"
#include "platform/ui/view.hpp"

class QVInstalmentViewBase : public platform::View {
 public:
  using platform::View::View;
  // The request fragment of the chosen option, or the empty text.
  virtual std::string optionParams() = 0;
  virtual bool didSelected() const = 0;
  // Replaces the plans after the server's instalment reply ({"options": [...]}).
  virtual void refreshInstalmentList(const platform::Json& reply) = 0;
  virtual void animationWithStatus(bool on) = 0;
};
