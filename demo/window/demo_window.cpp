#include "demo/window/demo_window.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/input.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/system_keyboard.hpp"
#include "platform/ui/window.hpp"

namespace qvpaydemo {
namespace {

// SDL falls back to drivers that show nothing (or need a console of their own) when no
// display server is reachable; only a desktop's display counts, unless the person chose
// a driver on purpose.
bool openVideo(std::string& error) {
  const bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
  // Asked with no display named, SDL's drivers probe and print their own complaints.
  if (!chosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!chosen && (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0))) {
    error = std::string("no X11 or Wayland display, only the \"") + (driver ? driver : "?") + "\" driver";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

double deviceScale() { return platform::Device::profile().scale; }

// How far a finger may move before its touch is a pan rather than a tap, and how far a
// notch of the wheel scrolls (points).
constexpr double kTapSlopPoints = 10, kWheelPoints = 40;

}  // namespace

std::unique_ptr<DemoWindow> DemoWindow::open(std::shared_ptr<platform::Window> screen, std::string& error) {
  if (!screen || !openVideo(error)) {
    if (!screen) error = "no app window to show";
    return nullptr;
  }
  std::unique_ptr<DemoWindow> w(new DemoWindow());
  w->screen_ = std::move(screen);
  const platform::Size points = w->screen_->bounds().size;
  const int width = static_cast<int>(points.width * deviceScale()), height = static_cast<int>(points.height * deviceScale());
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  w->window_ = SDL_CreateWindow("QVPayDemo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_RESIZABLE);
  w->title_ = "QVPayDemo";
  if (w->window_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
  if (!w->renderer_) {
    error = SDL_GetError();
    return nullptr;  // the destructor closes what was opened
  }
  SDL_StartTextInput();
  w->redraw();
  return w;
}

DemoWindow::~DemoWindow() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

unsigned DemoWindow::windowId() const { return SDL_GetWindowID(window_); }

double DemoWindow::fit() const { return textureWidth_ > 0 ? static_cast<double>(pixelWidth()) / textureWidth_ : 1; }

platform::Point DemoWindow::screenPoint(double x, double y) const {
  // The picture fills the window, however the window was sized.
  const double kx = pixelWidth() > 0 ? static_cast<double>(textureWidth_) / pixelWidth() : 1;
  const double ky = pixelHeight() > 0 ? static_cast<double>(textureHeight_) / pixelHeight() : 1;
  return {x * kx / deviceScale(), y * ky / deviceScale()};
}

int DemoWindow::pixelWidth() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return w;
}

int DemoWindow::pixelHeight() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return h;
}

bool DemoWindow::turn(double maxWaitSeconds) {
  bool open = true;
  const bool input = [&] {
    bool any = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          open = false;
          break;
        case SDL_MOUSEBUTTONDOWN:
          if (e.button.button == SDL_BUTTON_LEFT) {
            pressed_ = true, dragging_ = false;
            pressX_ = lastX_ = e.button.x, pressY_ = lastY_ = e.button.y;
          }
          break;
        case SDL_MOUSEMOTION:
          if (pressed_) any = drag(e.motion.x, e.motion.y) || any;
          break;
        case SDL_MOUSEWHEEL: {
          // A notch of the wheel is a short pan of the content under the pointer.
          const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
          const platform::Point by{-e.wheel.preciseX * flip * kWheelPoints, e.wheel.preciseY * flip * kWheelPoints};
          any = platform::ScrollView::panAt(screen_, screenPoint(e.wheel.mouseX, e.wheel.mouseY), by) || any;
          break;
        }
        case SDL_MOUSEBUTTONUP:
          if (e.button.button != SDL_BUTTON_LEFT || !pressed_) break;
          pressed_ = false;
          any = true;
          // A press that moved is a pan, never a tap; one that did not is a tap where the
          // finger went down.
          drag(e.button.x, e.button.y);
          if (std::exchange(dragging_, false)) break;
          // The system keyboard lies over the screen: a click there is its key's.
          if (const platform::Point at = screenPoint(pressX_, pressY_); !platform::SystemKeyboard::tap(*screen_, at)) {
            platform::input::tapAt(screen_, at);
          }
          break;
        case SDL_TEXTINPUT:
          platform::input::typeText(e.text.text);
          any = true;
          break;
        case SDL_KEYDOWN:
          if (e.key.keysym.sym == SDLK_BACKSPACE) {
            platform::input::deleteBackward();
          } else if (e.key.keysym.sym == SDLK_ESCAPE) {
            if (auto responder = platform::View::currentFirstResponder()) responder->resignFirstResponder();
          } else if (e.key.keysym.sym == SDLK_r && (e.key.keysym.mod & KMOD_CTRL)) {
            rotate();
          } else if (e.key.keysym.sym >= SDLK_F1 && e.key.keysym.sym <= SDLK_F12 && onFunctionKey) {
            onFunctionKey(static_cast<int>(e.key.keysym.sym - SDLK_F1) + 1);
          }
          any = true;
          break;
        case SDL_WINDOWEVENT:
          any = true;  // shown again, exposed or resized: the picture is drawn anew
          break;
        default:
          break;
      }
    }
    return any;
  }();
  if (!open) return false;
  const bool ran = platform::RunLoop::main().runOnce(input ? 0 : maxWaitSeconds);
  if (input || ran) redraw();
  if (title) {
    if (std::string now = title(); now != title_) {
      title_ = now;
      SDL_SetWindowTitle(window_, title_.c_str());
    }
  }
  return true;
}

bool DemoWindow::drag(double x, double y) {
  const platform::Point press = screenPoint(pressX_, pressY_), now = screenPoint(x, y);
  if (!dragging_ && std::hypot(now.x - press.x, now.y - press.y) < kTapSlopPoints) return false;
  dragging_ = true;
  const platform::Point last = screenPoint(lastX_, lastY_);
  lastX_ = x, lastY_ = y;
  // The scroll view under the finger's first touch follows it.
  return platform::ScrollView::panAt(screen_, press, {now.x - last.x, now.y - last.y});
}

void DemoWindow::rotate() {
  using platform::Orientation;
  const Orientation now = platform::Application::shared().statusBarOrientation();
  const bool portrait = now == Orientation::Portrait || now == Orientation::PortraitUpsideDown;
  screen_->rotate(portrait ? Orientation::LandscapeRight : Orientation::Portrait, 0.3);
}

void DemoWindow::redraw() {
  const platform::render::Bitmap picture = platform::render::renderScreen(*screen_);
  if (!texture_ || picture.width != textureWidth_ || picture.height != textureHeight_) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, picture.width, picture.height);
    textureWidth_ = picture.width, textureHeight_ = picture.height;
    // The whole picture shows, scaled down where the display is smaller (taps are mapped
    // back through the same scale).
    double scale = 1;
    SDL_Rect usable{};
    int top = 0, left = 0, bottom = 0, right = 0;
    const int display = SDL_GetWindowDisplayIndex(window_);
    const bool known = display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0;
    if (known) {
      SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);  // 0 where there are none
      scale = std::min({1.0, static_cast<double>(usable.w - left - right) / picture.width,
                        static_cast<double>(usable.h - top - bottom) / picture.height});
    }
    const int width = std::max(1, static_cast<int>(picture.width * scale)), height = std::max(1, static_cast<int>(picture.height * scale));
    SDL_SetWindowSize(window_, width, height);
    // A new size keeps the old top left corner: the window is centred on the usable
    // display again, frame included, so neither its top nor its side leaves the screen.
    if (known) {
      SDL_SetWindowPosition(window_, usable.x + left + std::max(0, (usable.w - left - right - width) / 2),
                            usable.y + top + std::max(0, (usable.h - top - bottom - height) / 2));
    }
  }
  if (!texture_) return;
  SDL_UpdateTexture(texture_, nullptr, picture.rgba.data(), picture.width * 4);
  // Scaled down, a smooth picture reads better; at its own size it is copied pixel for pixel.
  SDL_SetTextureScaleMode(texture_, fit() < 1 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  ++redraws_;
}

platform::render::Bitmap DemoWindow::shownPixels() {
  platform::render::Bitmap shown;
  if (SDL_GetRendererOutputSize(renderer_, &shown.width, &shown.height) != 0 || !texture_) return shown;
  shown.rgba.resize(static_cast<std::size_t>(shown.width) * static_cast<std::size_t>(shown.height) * 4);
  // The back buffer is undefined after a present, so the frame is put there again first.
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, shown.rgba.data(), shown.width * 4);
  SDL_RenderPresent(renderer_);
  return shown;
}

std::unique_ptr<DemoDisplay> DemoDisplay::open(std::string& error) {
  if (!openVideo(error)) return nullptr;
  return std::unique_ptr<DemoDisplay>(new DemoDisplay());
}

DemoDisplay::~DemoDisplay() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

}  // namespace qvpaydemo
