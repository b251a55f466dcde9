// The walk over a view tree and what each kind of view draws of its own.
#include "platform/render/render.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/render/canvas.hpp"
#include "platform/ui/alert.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/system_keyboard.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/toolbar.hpp"
#include "platform/ui/window.hpp"
#include "platform/web/web_view.hpp"

namespace platform::render {
using namespace detail;

namespace {

const Color kSystemBlue = Color::rgb(0, 122, 255);
const Color kBarColor = Color::rgb(247, 247, 247);
const Color kHairline{0, 0, 0, 0.3};
const Color kPlaceholder = Color::rgb(199, 199, 205);
const Color kAccessoryGrey = Color::rgb(199, 199, 204);
const Color kKeyboardPanel = Color::rgb(209, 212, 217);

void drawTree(Canvas& c, View& view);

void fillRect(cairo_t* cr, const Rect& r, const Color& color, double radius = 0) {
  setColor(cr, color);
  roundedRect(cr, r, radius);
  cairo_fill(cr);
}

void drawGradient(cairo_t* cr, const GradientLayer& g, const Rect& box) {
  if (g.colors.empty()) return;
  cairo_pattern_t* p = cairo_pattern_create_linear(box.x() + g.startPoint.x * box.width(), box.y() + g.startPoint.y * box.height(),
                                                   box.x() + g.endPoint.x * box.width(), box.y() + g.endPoint.y * box.height());
  const std::size_t n = g.colors.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double at = g.locations.size() == n ? g.locations[i] : n == 1 ? 0 : static_cast<double>(i) / static_cast<double>(n - 1);
    const Color& col = g.colors[i];
    cairo_pattern_add_color_stop_rgba(p, at, col.red, col.green, col.blue, col.alpha);
  }
  cairo_set_source(cr, p);
  roundedRect(cr, box, g.cornerRadius);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// What every layer draws, in its own coordinates (`box` is its bounds): background,
// its own content, sublayers and subviews (clipped when asked), then the border; the
// opacity applies to the whole as a group.
template <class Content, class Children>
void drawLayered(Canvas& c, const Layer& layer, const std::optional<Color>& background, const Rect& box, bool clips,
                 Content&& content, Children&& children);

void drawLayer(Canvas& c, const Layer& layer) {
  if (layer.opacity <= 0) return;
  cairo_t* cr = c.cr;
  const Rect f = layer.frame;
  cairo_save(cr);
  cairo_translate(cr, f.midX(), f.midY());
  const AffineTransform& t = layer.affineTransform;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  cairo_transform(cr, &m);
  cairo_translate(cr, -f.width() / 2, -f.height() / 2);
  const Rect box{0, 0, f.width(), f.height()};
  drawLayered(
      c, layer, layer.backgroundColor, box, layer.masksToBounds,
      [&] {
        if (auto* g = dynamic_cast<const GradientLayer*>(&layer)) drawGradient(cr, *g, box);
      },
      [] {});
  cairo_restore(cr);
}

template <class Content, class Children>
void drawLayered(Canvas& c, const Layer& layer, const std::optional<Color>& background, const Rect& box, bool clips,
                 Content&& content, Children&& children) {
  cairo_t* cr = c.cr;
  const bool group = layer.opacity < 1;
  if (group) cairo_push_group(cr);
  if (background && background->alpha > 0) fillRect(cr, box, *background, layer.cornerRadius);
  cairo_save(cr);
  if (clips) {
    roundedRect(cr, box, layer.cornerRadius);
    cairo_clip(cr);
  }
  content();
  for (const auto& sub : layer.sublayers()) drawLayer(c, *sub);
  children();
  cairo_restore(cr);
  if (layer.borderWidth > 0 && layer.borderColor && layer.borderColor->alpha > 0) {
    const double w = layer.borderWidth;
    setColor(cr, *layer.borderColor);
    roundedRect(cr, insetRect(box, w / 2, w / 2), std::max(0.0, layer.cornerRadius - w / 2));
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
  }
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, layer.opacity);
  }
}

// Draws a view that sits in no tree (a field's side view, a keyboard) with its frame's
// origin at `origin`.
void drawDetached(Canvas& c, View& view, Point origin) {
  const Rect f = view.frame();
  cairo_save(c.cr);
  cairo_translate(c.cr, origin.x - f.x(), origin.y - f.y());
  drawTree(c, view);
  cairo_restore(c.cr);
}

void drawSpinner(cairo_t* cr, const ActivityIndicator& spinner) {
  const Rect b = spinner.bounds();
  const double r = std::min(b.width(), b.height()) / 2;
  const Color ink = spinner.color.value_or(spinner.style == ActivityIndicatorStyle::Gray ? Color::grayColor() : Color::whiteColor());
  cairo_set_line_width(cr, std::max(1.0, r * 0.18));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < 12; ++i) {
    const double angle = i * M_PI / 6;
    setColor(cr, ink.withAlpha(ink.alpha * (0.25 + 0.75 * i / 11.0)));
    cairo_move_to(cr, b.midX() + std::cos(angle) * r * 0.5, b.midY() + std::sin(angle) * r * 0.5);
    cairo_line_to(cr, b.midX() + std::cos(angle) * r * 0.9, b.midY() + std::sin(angle) * r * 0.9);
    cairo_stroke(cr);
  }
}

bool showsSideView(ViewMode mode, bool editing) {
  return mode == ViewMode::Always || (mode == ViewMode::WhileEditing && editing) || (mode == ViewMode::UnlessEditing && !editing);
}

void drawField(Canvas& c, TextField& field) {
  cairo_t* cr = c.cr;
  const Rect b = field.bounds();
  if (field.borderStyle == BorderStyle::RoundedRect) {
    fillRect(cr, b, Color::whiteColor(), 5);
    setColor(cr, Color::white(0.8));
    roundedRect(cr, insetRect(b, 0.25, 0.25), 5);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
  } else if (field.borderStyle != BorderStyle::None) {
    setColor(cr, field.borderStyle == BorderStyle::Line ? Color::darkGrayColor() : Color::white(0.6));
    cairo_rectangle(cr, b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  const double pad = field.borderStyle == BorderStyle::None ? 0 : 7;
  double left = b.x() + pad, right = b.maxX() - pad;
  const bool editing = field.isEditing();
  if (field.leftView && showsSideView(field.leftViewMode, editing)) {
    const Size s = field.leftView->bounds().size;
    if (!field.leftView->superview()) drawDetached(c, *field.leftView, {b.x(), b.midY() - s.height / 2});
    left = b.x() + s.width;
  }
  if (field.rightView && showsSideView(field.rightViewMode, editing)) {
    const Size s = field.rightView->bounds().size;
    if (!field.rightView->superview()) drawDetached(c, *field.rightView, {b.maxX() - s.width, b.midY() - s.height / 2});
    right = b.maxX() - s.width;
  } else if (const Rect button = field.clearButtonRect(); button.width() > 0) {
    // The clear button: a white cross on a grey disc.
    const double cx = button.midX(), cy = button.midY(), arm = 3.5;
    fillRect(cr, button, Color::rgb(197, 197, 199), 9.5);
    setColor(cr, Color::whiteColor());
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, cx - arm, cy - arm);
    cairo_line_to(cr, cx + arm, cy + arm);
    cairo_move_to(cr, cx + arm, cy - arm);
    cairo_line_to(cr, cx - arm, cy + arm);
    cairo_stroke(cr);
    right -= 26;
  }
  const Rect box{left, b.y(), std::max(0.0, right - left), b.height()};
  double drawn = 0;
  if (!field.text().empty()) {
    std::string shown = field.text();
    if (field.secureTextEntry) {
      shown.clear();
      for (std::size_t i = utf16Length(field.text()); i > 0; --i) shown += "\u2022";
    }
    drawn = drawTextLine(cr, shown, field.font, field.textColor, box, field.textAlignment);
  } else if (!field.placeholder.empty()) {
    drawTextLine(cr, field.placeholder, field.font, kPlaceholder, box, field.textAlignment);
  }
  if (editing) {
    double x = box.x() + drawn;
    if (field.textAlignment == TextAlignment::Center) x = box.midX() + drawn / 2;
    if (field.textAlignment == TextAlignment::Right) x = box.maxX();
    const double h = field.font.lineHeight();
    fillRect(cr, {std::min(x, box.maxX() - 2), b.midY() - h / 2, 2, h}, field.tintColor().value_or(kSystemBlue));
  }
}

void drawAccessory(cairo_t* cr, TableViewCell& cell) {
  if (cell.accessoryView() || cell.accessoryType() == TableViewCellAccessory::None) return;
  const Rect b = cell.contentView().frame();
  const double x = cell.bounds().maxX() - 15, y = b.midY();
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  switch (cell.accessoryType()) {
    case TableViewCellAccessory::DisclosureIndicator:
      setColor(cr, kAccessoryGrey);
      cairo_move_to(cr, x - 8, y - 6.5), cairo_line_to(cr, x - 1.5, y), cairo_line_to(cr, x - 8, y + 6.5);
      cairo_stroke(cr);
      break;
    case TableViewCellAccessory::Checkmark:
      setColor(cr, cell.tintColor().value_or(kSystemBlue));
      cairo_move_to(cr, x - 14, y), cairo_line_to(cr, x - 9, y + 5), cairo_line_to(cr, x, y - 6);
      cairo_stroke(cr);
      break;
    default:  // the detail buttons: an outlined "i"
      setColor(cr, cell.tintColor().value_or(kSystemBlue));
      cairo_set_line_width(cr, 1);
      cairo_arc(cr, x - 11, y, 11, 0, 2 * M_PI);
      cairo_stroke(cr);
      drawTextLine(cr, "i", Font::boldSystemFont(15), cell.tintColor().value_or(kSystemBlue), {x - 22, y - 11, 22, 22}, TextAlignment::Center);
  }
}

// The older alert view's texts and buttons are views of its own; the dimming and the
// card behind them are drawn.
void drawAlertView(cairo_t* cr, AlertView& alert) {
  fillRect(cr, alert.bounds(), Color{0, 0, 0, 0.4});
  const Rect card = alert.cardFrame();
  fillRect(cr, card, Color::white(0.97), 13);
  const double buttonsTop = card.maxY() - alert.numberOfButtons() * 44.0;
  for (int i = 0; i < alert.numberOfButtons(); ++i)
    fillRect(cr, {card.x(), buttonsTop + i * 44.0, card.width(), 0.5}, kHairline);
}

void drawBar(Canvas& c, View& bar, const std::optional<Color>& tint, bool translucent, const ImageRef& image, bool hairlineAtTop) {
  const Rect b = bar.bounds();
  if (image) {
    drawImage(c, *image, b);
  } else if (tint) {
    fillRect(c.cr, b, *tint);
  } else if (!bar.backgroundColor()) {
    fillRect(c.cr, b, kBarColor.withAlpha(translucent ? 0.94 : 1));
  }
  const double hairline = 1 / c.scale;
  fillRect(c.cr, {b.x(), hairlineAtTop ? b.y() : b.maxY() - hairline, b.width(), hairline}, kHairline);
}

void drawBarTitle(cairo_t* cr, const NavigationBar& bar) {
  if (bar.topItemTitle().empty()) return;
  const Rect b = bar.bounds();
  const double inset = bar.titleSideInset();
  const TitleTextAttributes& a = bar.titleTextAttributes;
  drawTextLine(cr, bar.topItemTitle(), a.font.value_or(Font::boldSystemFont(17)), a.foregroundColor.value_or(Color::blackColor()),
               {b.x() + inset, b.y(), std::max(0.0, b.width() - 2 * inset), b.height()}, TextAlignment::Center);
}

// Pages are fetched and scripted but never laid out: a web view shows a blank page
// with its address, so a picture tells which page is on show.
void drawPage(cairo_t* cr, web::PageView& page) {
  const Rect b = page.bounds();
  if (!page.backgroundColor()) fillRect(cr, b, Color::whiteColor());
  drawTextLine(cr, "web page " + page.url(), Font::systemFont(13), Color::grayColor(), {b.x() + 8, b.midY() - 10, b.width() - 16, 20},
               TextAlignment::Center, LineBreakMode::TruncatingMiddle);
}

void drawContent(Canvas& c, View& view) {
  cairo_t* cr = c.cr;
  if (auto* label = dynamic_cast<Label*>(&view)) return drawLabelText(cr, *label);
  if (auto* imageView = dynamic_cast<ImageView*>(&view)) {
    if (auto image = imageView->displayedImage()) drawImage(c, *image, placeImage(view.contentMode(), image->size(), view.bounds()));
    return;
  }
  if (auto* button = dynamic_cast<Button*>(&view)) {
    if (auto background = button->currentBackgroundImage()) drawImage(c, *background, view.bounds());
    if (auto image = button->currentImage()) drawImage(c, *image, button->imageRect());
    return;
  }
  if (auto* field = dynamic_cast<TextField*>(&view)) return drawField(c, *field);
  if (auto* spinner = dynamic_cast<ActivityIndicator*>(&view)) return drawSpinner(cr, *spinner);
  if (auto* cell = dynamic_cast<TableViewCell*>(&view)) return drawAccessory(cr, *cell);
  if (auto* bar = dynamic_cast<NavigationBar*>(&view)) {
    // The title is drawn over the bar's subviews (drawSelf): on the phone it lies above
    // any band an app puts into the bar.
    return drawBar(c, view, bar->barTintColor, bar->translucent, bar->backgroundImage(), false);
  }
  if (auto* toolbar = dynamic_cast<Toolbar*>(&view)) return drawBar(c, view, toolbar->barTintColor, toolbar->translucent, nullptr, true);
  if (auto* alert = dynamic_cast<AlertView*>(&view)) return drawAlertView(cr, *alert);
  if (auto* page = dynamic_cast<web::PageView*>(&view)) return drawPage(cr, *page);
}

// The view in its own bounds coordinates.
void drawSelf(Canvas& c, View& view) {
  const Rect box = view.bounds();
  auto background = view.backgroundColor() ? view.backgroundColor() : view.layer().backgroundColor;
  // Scroll views clip on the phone whatever the flag says.
  const bool clips = view.clipsToBounds() || dynamic_cast<ScrollView*>(&view);
  drawLayered(
      c, view.layer(), background, box, clips, [&] { drawContent(c, view); },
      [&] {
        for (const ViewRef& sub : std::vector<ViewRef>(view.subviews())) drawTree(c, *sub);
        if (auto* bar = dynamic_cast<NavigationBar*>(&view)) drawBarTitle(c.cr, *bar);
      });
}

// The view in its superview's bounds coordinates.
void drawTree(Canvas& c, View& view) {
  if (view.isHidden() || view.alpha() <= 0) return;
  cairo_t* cr = c.cr;
  const Rect b = view.bounds();
  const Point centre = view.center();
  const AffineTransform& t = view.transform();
  cairo_save(cr);
  cairo_translate(cr, centre.x, centre.y);
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  cairo_transform(cr, &m);
  cairo_translate(cr, -b.x() - b.width() / 2, -b.y() - b.height() / 2);
  drawSelf(c, view);
  cairo_restore(cr);
}

void drawSystemKeyboard(cairo_t* cr, const Rect& area, const TextField& field) {
  fillRect(cr, area, kKeyboardPanel);
  for (const SystemKey& key : SystemKeyboard::keys(area, field)) {
    fillRect(cr, key.frame, key.grey() ? Color::rgb(172, 179, 188) : Color::whiteColor(), 5);
    const bool word = key.label.size() > 3 || key.kind == SystemKey::Kind::Mode;
    const Font font = word ? Font::systemFont(15) : Font::systemFont(22);
    drawTextLine(cr, key.label, font, Color::blackColor(), {key.frame.x(), key.frame.midY() - 14, key.frame.width(), 28},
                 TextAlignment::Center);
  }
}

// The focused field's keyboard at the screen's bottom: its input view (when no tree
// holds it), else the system keyboard; its accessory view above.
void drawKeyboard(Canvas& c, View& root) {
  auto field = std::dynamic_pointer_cast<TextField>(View::currentFirstResponder());
  if (!field || !field->isDescendantOf(root)) return;
  const Rect screen = root.bounds();
  double y = screen.maxY();
  if (ViewRef input = field->inputView) {
    y -= input->frame().height();
    if (!input->superview()) drawDetached(c, *input, {screen.x(), y});
  } else {
    const Rect keyboard = SystemKeyboard::area(root, *field);
    y = keyboard.y();
    drawSystemKeyboard(c.cr, keyboard, *field);
  }
  if (ViewRef accessory = field->inputAccessoryView) {
    y -= accessory->frame().height();
    if (!accessory->superview()) drawDetached(c, *accessory, {screen.x(), y});
  }
}

// How light the picture already drawn is over a rectangle (points), from 0 to 1.
double lightnessUnder(cairo_t* cr, const Rect& area, double scale) {
  cairo_surface_t* target = cairo_get_target(cr);
  cairo_surface_flush(target);
  const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
  const int stride = cairo_image_surface_get_stride(target);
  const unsigned char* data = cairo_image_surface_get_data(target);
  if (!data) return 1;
  const int x0 = std::clamp(static_cast<int>(area.x() * scale), 0, width), x1 = std::clamp(static_cast<int>(area.maxX() * scale), 0, width);
  const int y0 = std::clamp(static_cast<int>(area.y() * scale), 0, height), y1 = std::clamp(static_cast<int>(area.maxY() * scale), 0, height);
  double sum = 0;
  long count = 0;
  for (int y = y0; y < y1; y += 2) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = x0; x < x1; x += 2, ++count) {
      const std::uint32_t p = row[x];  // opaque here: the screen starts black
      sum += (0.299 * ((p >> 16) & 0xff) + 0.587 * ((p >> 8) & 0xff) + 0.114 * (p & 0xff)) / 255;
    }
  }
  return count > 0 ? sum / static_cast<double>(count) : 1;
}

// The status bar has no background of its own: what lies under it shows through. Its
// ink is white for the light-content style, black for the dark-content one, and for
// the default style whichever of the two stands out from what is under it. Over a sheet
// on a phone it is white whatever the style: the screen has stepped back onto black.
void drawStatusBar(cairo_t* cr, const Rect& screen, double scale, bool overSheet) {
  const Application& app = Application::shared();
  const Rect bar = app.statusBarFrame();
  if (bar.height() <= 0) return;
  const StatusBarStyle style = app.statusBarStyle();
  const bool light = overSheet || style == StatusBarStyle::LightContent ||
                     (style == StatusBarStyle::Default && lightnessUnder(cr, {bar.x(), bar.y(), bar.width(), std::min(bar.height(), 20.0)}, scale) < 0.5);
  const Color ink = light ? Color::whiteColor() : Color::blackColor();
  const double mid = bar.y() + std::min(bar.height(), 20.0) / 2;
  drawTextLine(cr, "9:41", Font::boldSystemFont(12), ink, {screen.x(), mid - 8, screen.width(), 16}, TextAlignment::Center);
  for (int i = 0; i < 4; ++i) fillRect(cr, {6 + i * 4.5, mid + 4 - (i + 1) * 2.0, 3, (i + 1) * 2.0}, ink);
  const double bx = screen.maxX() - 30;
  setColor(cr, ink.withAlpha(0.5));
  cairo_set_line_width(cr, 1);
  roundedRect(cr, {bx + 0.5, mid - 4.5, 22, 10}, 2.5);
  cairo_stroke(cr);
  fillRect(cr, {bx + 2.5, mid - 2.5, 18, 6}, ink, 1);
  fillRect(cr, {bx + 23.5, mid - 1.5, 1.5, 4}, ink.withAlpha(0.5));
}

// The view of the lowest sheet presented in the window, on a phone (on a tablet a sheet
// leaves the screen under it as it was).
const View* phoneSheetIn(View& window) {
  auto* w = dynamic_cast<Window*>(&window);
  if (!w || Device::profile().idiom != Idiom::Phone) return nullptr;
  for (auto c = w->rootViewController(); c; c = c->presentedViewController()) {
    auto presented = c->presentedViewController();
    if (presented && presented->isPresentedAsSheet() && presented->isViewLoaded() &&
        presented->view()->superview().get() == &window) {
      return presented->view().get();
    }
  }
  return nullptr;
}

// Under a phone's sheet the screen it covers steps back: drawn a little narrower on the
// black, its top just under the status bar, its corners rounded; the sheet and what lies
// over it are drawn as they stand. The card begins with what lay under the status bar's
// bottom edge (a bar's background reaches up under the status bar on the phone, not here).
void drawSteppedBack(Canvas& c, View& window, const View& sheet) {
  const Rect screen = window.bounds();
  const double top = Application::shared().statusBarFrame().height();
  const double inset = 16, shrink = (screen.width() - 2 * inset) / screen.width();
  bool under = true;
  for (const ViewRef& sub : std::vector<ViewRef>(window.subviews())) {
    if (sub.get() == &sheet) under = false;
    if (!under) {
      drawTree(c, *sub);
      continue;
    }
    cairo_save(c.cr);
    roundedRect(c.cr, {inset, top, screen.width() - 2 * inset, (screen.height() - top) * shrink}, 10);
    cairo_clip(c.cr);
    cairo_translate(c.cr, inset, top);
    cairo_scale(c.cr, shrink, shrink);
    cairo_translate(c.cr, 0, -top);
    drawTree(c, *sub);
    cairo_restore(c.cr);
  }
}

double resolved(double scale) { return scale > 0 ? scale : Device::profile().scale; }

template <class Draw>
Bitmap paint(View& root, double scale, Draw&& draw) {
  View::runLayoutPass();
  root.layoutIfNeeded();
  const Rect b = root.bounds();
  Surface surface = makeSurface(b.size, scale);
  cairo_t* cr = cairo_create(surface.get());
  {
    Canvas canvas{cr, scale, {}};
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -b.x(), -b.y());
    draw(canvas);
  }
  cairo_destroy(cr);
  return toBitmap(surface.get(), scale);
}

}  // namespace

Bitmap renderView(View& view, double scale) {
  return paint(view, resolved(scale), [&](Canvas& c) {
    if (!view.isHidden() && view.alpha() > 0) drawSelf(c, view);
  });
}

Bitmap renderScreen(View& window, double scale) {
  return paint(window, resolved(scale), [&](Canvas& c) {
    // What the window leaves uncovered shows the phone's black screen.
    fillRect(c.cr, window.bounds(), Color::blackColor());
    const View* sheet = phoneSheetIn(window);
    if (!window.isHidden() && window.alpha() > 0) {
      if (sheet) {
        drawSteppedBack(c, window, *sheet);
      } else {
        drawSelf(c, window);
      }
    }
    drawKeyboard(c, window);
    drawStatusBar(c.cr, window.bounds(), c.scale, sheet != nullptr);
  });
}

Bitmap contactSheet(const std::vector<std::pair<std::string, Bitmap>>& pictures, int columns, double thumbnailWidth) {
  columns = std::max(1, std::min(columns, static_cast<int>(std::max<std::size_t>(1, pictures.size()))));
  const double margin = 16, caption = 30;
  double thumbH = 0;
  for (const auto& [name, picture] : pictures) {
    if (picture.width > 0) thumbH = std::max(thumbH, thumbnailWidth * picture.height / picture.width);
  }
  const int rows = std::max(1, static_cast<int>((pictures.size() + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns)));
  const Size size{margin + columns * (thumbnailWidth + margin), margin + rows * (thumbH + caption + margin)};
  Surface sheet = makeSurface(size, 1);
  cairo_t* cr = cairo_create(sheet.get());
  fillRect(cr, {{0, 0}, size}, Color::rgb(236, 236, 240));
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const auto& [name, picture] = pictures[i];
    const double x = margin + static_cast<double>(i % static_cast<std::size_t>(columns)) * (thumbnailWidth + margin);
    const double y = margin + static_cast<double>(i / static_cast<std::size_t>(columns)) * (thumbH + caption + margin);
    if (picture.width > 0 && picture.height > 0) {
      Surface thumb = fromBitmap(picture);
      const double k = thumbnailWidth / picture.width;
      fillRect(cr, {x - 1, y - 1, thumbnailWidth + 2, picture.height * k + 2}, Color::white(0.6));
      cairo_save(cr);
      cairo_translate(cr, x, y);
      cairo_scale(cr, k, k);
      cairo_set_source_surface(cr, thumb.get(), 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    drawTextLine(cr, name, Font::systemFont(13), Color::rgb(51, 51, 51), {x, y + thumbH + 4, thumbnailWidth, caption - 8},
                 TextAlignment::Center);
  }
  cairo_destroy(cr);
  return toBitmap(sheet.get(), 1);
}

}  // namespace platform::render

// Fontconfig and pango keep their font caches for the life of the process and hand them
// to no one at exit; the leak checker of sanitized builds is told so.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libpango\n"; }
