// Building a payment form of sixteen elements (one of each type), adding it to a shown
// window, laying it out and turning the main run loop once: what a screen pays when a
// new element list arrives. Target: under 2 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/json.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/window.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/views/qv_payment_elements_view.hpp"

namespace {

platform::Json sixteenElements() {
  const char* types[] = {"pan",       "mobile",  "sms",    "cvn2",      "expire", "pwd",       "wallet_pay_pwd", "text",
                         "cert_type", "area_code", "cert_id", "hidden", "string", "user_name", "password",       "point"};
  platform::Json list = platform::Json::array();
  int i = 0;
  for (const char* type : types) {
    platform::Json e = {{"type", type}, {"name", "f" + std::to_string(i)}, {"placeholder", "field " + std::to_string(i)},
                        {"label", "label " + std::to_string(i)}, {"value", ""}};
    if (std::string(type) == "point") e.update({{"ordr_amnt", "100"}, {"ratio", "0.01"}, {"max_use_point", "500"}, {"point", "900"}});
    list.push_back(e);
    ++i;
  }
  return list;
}

void BuildAndLayOutForm(benchmark::State& state) {
  const platform::Json elements = sixteenElements();
  auto window = platform::Window::make();
  window->makeKeyAndVisible();
  for (auto _ : state) {
    auto form = QVPaymentElementsView::make({0, 0, 375, 0}, elements, nullptr);
    window->addSubview(form);
    form->layoutIfNeeded();
    platform::View::runLayoutPass();
    platform::RunLoop::main().runOnce(0);
    benchmark::DoNotOptimize(form->frame());
    form->removeFromSuperview();
  }
  QVDataContainer::destory();
}
BENCHMARK(BuildAndLayOutForm)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
