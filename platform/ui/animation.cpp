/*
 * Runs headless view animations with function-local statics: a stack of open begin/commit
 * animations, a stack of block animations whose changes are running, the list of pending ends, and
 * an optional list of records. animate applies its changes at once, and both animate and
 * commitAnimations schedule the end through finishLater as a run-loop timer at delay plus
 * duration. interruptRunning cancels those timers and posts an unfinished end instead. A block
 * started inside another animation reads the innermost enclosing record to inherit its duration
 * and curve.
 */
#include "platform/ui/animation.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/foundation/run_loop.hpp"

namespace platform {
namespace {

// An open begin/commit animation: its parameters, which the setters edit until commit, and the
// delegate told when it stops.
struct Pending {
  AnimationRecord record;
  std::weak_ptr<AnimationDelegate> delegate;
};

// An animation between its start and its end: the timer of its end and what ends it.
struct Running {
  TimerRef timer;
  std::function<void(bool finished)> finish;
};

std::vector<AnimationRecord>& records() {
  static std::vector<AnimationRecord> all;
  return all;
}
// Off by default, so nothing is recorded until keepRecords(true).
bool& keeping() {
  static bool keep = false;
  return keep;
}
void record(const AnimationRecord& r) {
  if (keeping()) records().push_back(r);
}
std::vector<Pending>& open() {  // begin/commit may nest
  static std::vector<Pending> stack;
  return stack;
}

// Holds the only lasting strong reference to each Running, since the timer captures a weak one.
std::vector<std::shared_ptr<Running>>& running() {
  static std::vector<std::shared_ptr<Running>> all;
  return all;
}

// The animations whose changes are being made, innermost last.
std::vector<AnimationRecord>& changing() {
  static std::vector<AnimationRecord> stack;
  return stack;
}

// The animation whose changes are being made right now, if any.
const AnimationRecord* enclosing() {
  if (!changing().empty()) return &changing().back();
  return open().empty() ? nullptr : &open().back().record;
}

void finishLater(const AnimationRecord& r, std::function<void(bool)> finish) {
  auto entry = std::make_shared<Running>();
  entry->finish = std::move(finish);
  // Clamped at 0, so a zero or negative total still fires on a later turn. Delay 0.1 with duration
  // 0.3 fires at 0.4.
  entry->timer = RunLoop::main().after(std::max(0.0, r.delay + r.duration), [weak = std::weak_ptr<Running>(entry)] {
    auto self = weak.lock();
    if (!self) return;
    // Leaves the list before finishing, so a completion that starts another animation sees a list
    // without itself.
    std::erase(running(), self);
    self->finish(true);
  });
  // Ended animations and those of an earlier run loop (reset drops their timers) leave.
  std::erase_if(running(), [](const std::shared_ptr<Running>& e) { return !e->timer->isValid(); });
  running().push_back(std::move(entry));
}

// Bits 16 and 17 select the curve: CurveEaseIn, 1 << 16, yields 1, which is EaseIn.
AnimationCurve curveOf(unsigned options) { return static_cast<AnimationCurve>((options >> 16) & 3u); }

}  // namespace

void Animations::animate(double duration, double delay, unsigned options, const std::function<void()>& changes,
                         std::function<void(bool)> completion) {
  AnimationRecord r{"", duration, delay, curveOf(options), options, RunLoop::main().now()};
  if (const AnimationRecord* outer = enclosing()) {
    // With an outer duration of 0.25 and no override bit, a requested 0.5 becomes 0.25.
    if (!(options & OverrideInheritedDuration)) r.duration = outer->duration;
    if (!(options & OverrideInheritedCurve)) r.curve = outer->curve;
  }
  record(r);
  // Pushed while the changes run, so blocks started inside them, and inheritedAnimationDuration,
  // see this one as enclosing.
  changing().push_back(r);
  if (changes) changes();
  changing().pop_back();
  if (completion) finishLater(r, std::move(completion));
}

void Animations::beginAnimations(const std::string& name) {
  // Starts with AnimationRecord's defaults (0.2 seconds, EaseInOut) until the setters change them.
  open().push_back({AnimationRecord{name, 0.2, 0, AnimationCurve::EaseInOut, 0, RunLoop::main().now()}, {}});
}

double Animations::inheritedAnimationDuration() {
  const AnimationRecord* outer = enclosing();
  return outer ? outer->duration : 0;
}

void Animations::interruptRunning() {
  // Takes the whole list, then gives each entry whose timer is still live finished = false on a
  // later turn instead of its timer.
  auto all = std::exchange(running(), {});
  for (auto& entry : all) {
    if (!entry->timer->isValid()) continue;
    entry->timer->invalidate();
    RunLoop::main().post([entry] { entry->finish(false); });
  }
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
  record(p.record);
  // With no live delegate no timer is scheduled, but the record was still kept.
  if (p.delegate.expired()) return;
  finishLater(p.record, [p](bool finished) {
    if (auto d = p.delegate.lock()) d->animationDidStop(p.record.name, finished);
  });
}

const std::vector<AnimationRecord>& Animations::recorded() { return records(); }
void Animations::keepRecords(bool keep) {
  keeping() = keep;
  // Turning records off also discards those already kept.
  if (!keep) records().clear();
}
void Animations::clearRecorded() {
  records().clear();
  // Also empties both stacks, so a begin left without commit does not carry into the next test.
  open().clear();
  changing().clear();
}

}  // namespace platform
