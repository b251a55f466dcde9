#pragma once
// The demo host in a window on the desktop (SDL2): the app's screen as the renderer
// draws it, at the device's pixel size, or scaled down to fit the display it opens on
// (a landscape phone is wider than most). A mouse press and release is a tap at the
// point of the picture under the press, through the platform's hit testing (on the
// keyboard's keys when the system keyboard is up); a press that moves further than a
// finger's slop is a pan of the scroll view under it instead, and the wheel pans the
// one under the pointer; typed text goes to the first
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
  // What the window's title says, asked after every turn (the title changes with it).
  std::function<std::string()> title;
  unsigned windowId() const;
  // The window's pixels per picture pixel: 1, or less where the picture would not fit.
  double fit() const;

 private:
  DemoWindow() = default;
  bool handlePendingInput();
  // The pressed pointer moved to (x, y): once it has gone past the tap's slop the press
  // is a pan of the scroll view under it. Whether the screen moved.
  bool drag(double x, double y);
  void redraw();
  void rotate();
  // The point of the screen (in points) under a point of the window.
  platform::Point screenPoint(double x, double y) const;

  std::shared_ptr<platform::Window> screen_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0, textureHeight_ = 0;
  double pressX_ = 0, pressY_ = 0, lastX_ = 0, lastY_ = 0;
  bool pressed_ = false, dragging_ = false;
  int redraws_ = 0;
  std::string title_;
};

// The desktop's display, held open while this lives: a program opens it before it starts
// what its window needs, so that without a display it can say so first.
class DemoDisplay {
 public:
  // None, with the reason in `error`, when no display is reachable: only an X11 or
  // Wayland display counts, unless SDL_VIDEODRIVER names a driver on purpose.
  static std::unique_ptr<DemoDisplay> open(std::string& error);
  DemoDisplay(const DemoDisplay&) = delete;
  DemoDisplay& operator=(const DemoDisplay&) = delete;
  ~DemoDisplay();

 private:
  DemoDisplay() = default;
};

}  // namespace qvpaydemo
