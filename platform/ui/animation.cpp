#include "platform/ui/animation.hpp"

#include <optional>

#include "platform/foundation/run_loop.hpp"

namespace platform {
namespace {

struct Pending {
  AnimationRecord record;
  std::weak_ptr<AnimationDelegate> delegate;
};

std::vector<AnimationRecord>& records() {
  static std::vector<AnimationRecord> all;
  return all;
}
std::vector<Pending>& open() {  // begin/commit may nest
  static std::vector<Pending> stack;
  return stack;
}

void finishLater(const AnimationRecord& r, std::function<void()> done) {
  RunLoop::main().after(std::max(0.0, r.delay + r.duration), std::move(done));
}

AnimationCurve curveOf(unsigned options) { return static_cast<AnimationCurve>((options >> 16) & 3u); }

}  // namespace

void Animations::animate(double duration, double delay, unsigned options, const std::function<void()>& changes,
                         std::function<void(bool)> completion) {
  AnimationRecord r{"", duration, delay, curveOf(options), options, RunLoop::main().now()};
  records().push_back(r);
  if (changes) changes();
  if (completion) finishLater(r, [completion = std::move(completion)] { completion(true); });
}

void Animations::beginAnimations(const std::string& name) {
  open().push_back({AnimationRecord{name, 0.2, 0, AnimationCurve::EaseInOut, 0, RunLoop::main().now()}, {}});
}
void Animations::setAnimationDuration(double s) {
  if (!open().empty()) open().back().record.duration = s;
}
void Animations::setAnimationDelay(double s) {
  if (!open().empty()) open().back().record.delay = s;
}
void Animations::setAnimationCurve(AnimationCurve c) {
  if (!open().empty()) open().back().record.curve = c;
}
void Animations::setAnimationDelegate(std::weak_ptr<AnimationDelegate> d) {
  if (!open().empty()) open().back().delegate = std::move(d);
}

void Animations::commitAnimations() {
  if (open().empty()) return;
  Pending p = open().back();
  open().pop_back();
  records().push_back(p.record);
  if (p.delegate.expired()) return;
  finishLater(p.record, [p] {
    if (auto d = p.delegate.lock()) d->animationDidStop(p.record.name, true);
  });
}

const std::vector<AnimationRecord>& Animations::recorded() { return records(); }
void Animations::clearRecorded() {
  records().clear();
  open().clear();
}

}  // namespace platform
