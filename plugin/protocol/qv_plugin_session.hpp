#pragma once
// One plugin session, from the open that presented its stack to its teardown. The entry
// opens no other session until then; the teardown is the same however the stack went
// (the plugin's exit, the host dismissing the stack, the host dropping the screen it was
// presented over): the session model, the request codec and its key and the shared
// facades are released, the host's window gets back what the open changed, and the
// host hears its one result after the session is gone.
//
// Process-wide, main thread only.
#include <functional>
#include <memory>
#include <string>

namespace platform {
class Window;
}

class QVPluginSession {
 public:
  enum class Phase { None, OnShow, Leaving };

  QVPluginSession() = delete;
  static Phase phase();
  // Whether the stack is the one of the session on show or leaving.
  static bool isSessionStack(const void* stack);
  // The window the session's stack went over, while it exists.
  static std::shared_ptr<platform::Window> hostWindow();

  // The entry presented the stack over a screen in that window (or none).
  static void began(const void* stack, const std::shared_ptr<platform::Window>& hostWindow);
  // The exit has begun: the host's presentation style and the user defaults the host set
  // go back now, the stack leaves; the teardown follows when it has left.
  static void leaving();
  // The host's presentation style and its user defaults as they were before the open.
  static void restoreHostSettings();
  // Releases everything the session held and puts the host window's colour back. Answers
  // the result report {"code": result, "data": reserved or ""} for the session's delegate,
  // taken before the model went, to be given once nothing of the session is left.
  static std::function<void()> tearDown(const std::string& result);
  // Tests start with no session.
  static void reset();
};
