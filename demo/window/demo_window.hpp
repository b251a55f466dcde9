#pragma once
// The demo host in a window on the desktop (SDL2): the app's screen as the renderer
// draws it, at the device's pixel size. A mouse press and release is a tap at the
// press's point, through the platform's hit testing; typed text goes to the first
// responder, Backspace deletes, Escape hides the keyboard (the first responder
// resigns); Ctrl+R turns the device between portrait and landscape; F1 to F12 go to
// `onFunctionKey`. The run loop keeps the real clock.
//
// The screen is drawn again after every turn in which input came or the run loop ran
// something (a timer, posted work, an answer from another thread), since whatever
// changes the screen runs on the main loop; a quiet turn leaves the picture as it is.
#include <functional>
#include <memory>
#include <string>

#include "platform/render/render.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {
class Window;
}

namespace qvpaydemo {

class DemoWindow {
 public:
  // Opens the window showing `screen`; none, with the reason in `error`, when there is
  // no display to open it on.
  static std::unique_ptr<DemoWindow> open(std::shared_ptr<platform::Window> screen, std::string& error);
  DemoWindow(const DemoWindow&) = delete;
  DemoWindow& operator=(const DemoWindow&) = delete;
  ~DemoWindow();

  // One turn: the pending input handled, a run-loop turn waiting up to `maxWaitSeconds`
  // for work, the screen drawn again when something happened. False once the person
  // closed the window.
  bool turn(double maxWaitSeconds = 1.0 / 60);
  // The window's drawable size in pixels.
  int pixelWidth() const;
  int pixelHeight() const;
  // The pixels the window shows, read back from its renderer (scale 1).
  platform::render::Bitmap shownPixels();
  int redraws() const { return redraws_; }
  std::function<void(int number)> onFunctionKey;
  unsigned windowId() const;

 private:
  DemoWindow() = default;
  bool handlePendingInput();
  void redraw();
  void rotate();

  std::shared_ptr<platform::Window> screen_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0, textureHeight_ = 0;
  double pressX_ = 0, pressY_ = 0;
  bool pressed_ = false;
  int redraws_ = 0;
};

// QVPayDemo --window: starts the sandbox peers, launches the app and shows it until the
// window is closed. Without a display it says so in one line and returns non-zero. The
// configuration server answers with the payment app first; F2 makes it answer with the
// web cashier page, F1 with the payment app again, so each way can be paid by hand.
int runDemoWindow();

}  // namespace qvpaydemo
