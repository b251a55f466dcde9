// The payment form over any element list from the reply path: the rules, follow-rules
// and user-info replies as the model stores them, or the raw JSON as the list itself.
#include <string>

#include "fuzz/targets.hpp"
#include "platform/foundation/json.hpp"
#include "platform/ui/window.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_json_service.hpp"
#include "plugin/views/qv_payment_elements_view.hpp"

namespace qvfuzz {

namespace {
using Parser = void (QVDataContainer::*)(const platform::Json&);
// Indexed by road % 4 - 1: index 0 stores the rules reply, 1 the follow-rules reply and 2 the
// user-info reply. A road of 0 skips them all and uses the JSON itself.
constexpr Parser kElementParsers[] = {&QVDataContainer::parseRulsResponse, &QVDataContainer::parseFollowRulesResponse,
                                      &QVDataContainer::parseUserInfoResponse};

// True when the fragment wrapped in braces is valid JSON; an empty fragment, for example, gives
// "{}" and passes.
bool bracesToObject(std::string_view fragment) { return platform::Json::accept("{" + std::string(fragment) + "}"); }

// Reads both parameter fragments and runs both error checks. In Invariants mode each fragment must
// be a list of JSON members, so that braces around it make an object.
void checkFragments(QVPaymentElementsView& form, Mode mode) {
  const crypto::SecureString sms = form.smsParams(), payment = form.paymentParams();
  (void)form.checkSmsParamsError();
  (void)form.checkPaymentParamsError();
  if (mode == Mode::Invariants) {
    expect(bracesToObject(sms), "the SMS fragment reads as JSON members");
    expect(bracesToObject(payment), "the payment fragment reads as JSON members");
  }
}
}  // namespace

// Builds a form from the parsed reply and types the same text into every cell. It then releases
// the form and checks that the shared model keeps no points state.
void fuzzPaymentForm(Input input, Mode mode) {
  Reader in(input);
  const std::uint8_t road = in.byte();
  const std::string typed(in.field());
  const std::string_view text = in.rest();
  // Destroying the shared model first keeps state from an earlier input out of this run; it is
  // destroyed again at the end.
  QVDataContainer::destory();
  auto model = QVDataContainer::instance();
  const std::optional<platform::Json> reply = QVJsonService::instance()->parseJsonString(text);
  if (!reply) return;
  platform::Json elements = *reply;
  if (road % 4 != 0) {
    ((*model).*kElementParsers[road % 4 - 1])(*reply);
    // After a parser runs, the pay element list is used first, then the entrust list, and
    // otherwise an empty Json value.
    elements = model->mPayElementArray.value_or(model->mEntrustElementArray.value_or(platform::Json()));
  }
  // Caps the list at 2000 elements, so one input cannot build an unbounded number of cells.
  if (elements.is_array() && elements.size() > 2000) elements.erase(elements.begin() + 2000, elements.end());
  {
    // The form lives only inside this block, so the checks after it see the model once the form
    // has been released.
    auto form = QVPaymentElementsView::make({0, 0, 375, 0}, elements, nullptr);
    checkFragments(*form, mode);
    // The payer's typing, the same text into every field, then the points cell's title.
    for (const auto& cell : form->elementArray()) cell->textField()->setText(typed);
    // The typed text goes to the points cell's amount handler only when the form has such a cell.
    if (auto points = form->pointCell()) points->shouldChangeAmout(typed);
    checkFragments(*form, mode);
    form->cleanupSecretInfo();
    form->makeKeyboardRandom();
    if (mode == Mode::Invariants) expect(form->frame().height() >= 0, "the form has a height");
  }
  if (mode == Mode::Invariants) {
    expect(!model->pointCell, "a released form leaves no points cell behind");
    expect(model->maxCanUsePoint == 0, "a released form leaves no points maximum behind");
  }
  QVDataContainer::destory();
}

}  // namespace qvfuzz
