#pragma once
// View animations (the phone platform's block animations and the named begin/commit
// ones), headless: the changes made in the animation block apply at once; the
// parameters are recorded for tests; the completion (finished = true) or the
// delegate's did-stop runs after delay + duration on the run-loop clock, never inside
// the call. A duration of 0 or less completes on a later turn.
// An animation cut short (interruptRunning, standing for the system removing running
// animations) completes on a later turn with finished = false, and not again later.
// A block animation started while another animation's changes are being made (nested)
// takes the outer one's duration and curve, as the phone's nested animations do, unless
// its options override the inherited duration or curve; it completes after its own
// delay plus the duration it ends up with.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

// The platform's option bits that matter here.
enum AnimationOption : unsigned { AllowUserInteraction = 1u << 1, BeginFromCurrentState = 1u << 2, OverrideInheritedDuration = 1u << 5,
                                  OverrideInheritedCurve = 1u << 6, CurveEaseInOut = 0u << 16, CurveEaseIn = 1u << 16,
                                  CurveEaseOut = 2u << 16, CurveLinear = 3u << 16 };

struct AnimationRecord {
  std::string name;  // the begin/commit animation's name; empty for blocks
  double duration = 0.2;  // the platform's default for begin/commit; a nested block's inherited one
  double delay = 0;
  AnimationCurve curve = AnimationCurve::EaseInOut;
  unsigned options = 0;
  double startTime = 0;  // on the run-loop clock
};

class AnimationDelegate {
 public:
  virtual ~AnimationDelegate() = default;
  virtual void animationDidStop(const std::string& name, bool finished) = 0;
};

class Animations {
 public:
  static void animate(double duration, double delay, unsigned options, const std::function<void()>& changes,
                      std::function<void(bool finished)> completion = nullptr);
  static void animate(double duration, const std::function<void()>& changes, std::function<void(bool finished)> completion = nullptr) {
    animate(duration, 0, 0, changes, std::move(completion));
  }

  // Named animations: begin, set parameters, change views, commit.
  static void beginAnimations(const std::string& name);
  static void setAnimationDuration(double seconds);
  static void setAnimationDelay(double seconds);
  static void setAnimationCurve(AnimationCurve curve);
  static void setAnimationDelegate(std::weak_ptr<AnimationDelegate> delegate);
  static void commitAnimations();

  // The duration of the animation whose changes are being made right now (inside an
  // animation block, or between begin and commit); 0 outside any animation.
  static double inheritedAnimationDuration();
  // Cuts every running animation short: each completion (or did-stop) runs on a later
  // turn with finished = false instead of at its end.
  static void interruptRunning();

  // Every animation started while records are kept, oldest first; tests clear it. Records
  // are kept only while a test asks for them (every test case of the suite does): an app
  // that animates all day keeps none. Stopping drops what was kept.
  static const std::vector<AnimationRecord>& recorded();
  static void clearRecorded();
  static void keepRecords(bool keep);
};

}  // namespace platform
