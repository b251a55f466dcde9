// The walk's pictures: one numbered PNG per screen a road reaches, in a folder named at
// the end of the walk with a contact sheet of them all.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/app/application.hpp"
#include "platform/render/render.hpp"
#include "platform/ui/window.hpp"
#include "testing/road/road.hpp"
#include "testing/road/road_pictures.hpp"

namespace road {
namespace {

struct Album {
  std::filesystem::path folder;
  std::vector<std::pair<std::string, platform::render::Bitmap>> pictures;
};

Album& album() {
  static Album a;
  return a;
}

// Caption text to a file name part: letters and digits, the rest as "-".
std::string slug(const std::string& caption) {
  std::string out;
  for (unsigned char ch : caption) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (plain) {
      out += static_cast<char>(ch);
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.substr(0, 60);
}

}  // namespace

void startPictures(const std::string& folder) {
  Album& a = album();
  a.folder = std::filesystem::absolute(folder);
  a.pictures.clear();
  std::error_code error;
  std::filesystem::create_directories(a.folder, error);
  // Pictures of an earlier walk would mix with this one's numbering.
  for (const auto& entry : std::filesystem::directory_iterator(a.folder, error)) {
    if (entry.path().extension() == ".png") std::filesystem::remove(entry.path(), error);
  }
}

void finishPictures() {
  Album& a = album();
  if (a.pictures.empty()) {
    std::printf("\nNo screen pictures were taken.\n");
    return;
  }
  const auto sheet = a.folder / "contact-sheet.png";
  const bool saved = platform::render::writePng(platform::render::contactSheet(a.pictures), sheet.string());
  std::printf("\nScreen pictures: %s (%zu screens, numbered in walk order%s)\n", a.folder.c_str(), a.pictures.size(),
              saved ? ", contact sheet contact-sheet.png" : "; the contact sheet could not be written");
}

void picture(Printer& out, const std::string& caption) {
  auto window = platform::Application::shared().keyWindow();
  if (!window) {
    out.detail("picture \"" + caption + "\": no window on screen");
    return;
  }
  Album& a = album();
  if (a.folder.empty()) startPictures("demo-pictures");
  char number[16];
  std::snprintf(number, sizeof number, "%02zu", a.pictures.size() + 1);
  const std::string file = std::string(number) + "-" + slug(caption) + ".png";
  auto bitmap = platform::render::renderScreen(*window);
  if (!platform::render::writePng(bitmap, (a.folder / file).string())) {
    out.detail("picture \"" + caption + "\" could not be written to " + a.folder.string());
    return;
  }
  out.detail("picture " + file);
  a.pictures.emplace_back(std::string(number) + " " + caption, std::move(bitmap));
}

}  // namespace road
