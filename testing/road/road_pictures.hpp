#pragma once
// The runner's side of the walk's pictures (roads call road::picture).
#include <string>

namespace road {
// Pictures go to `folder` (created; its old PNGs removed).
void startPictures(const std::string& folder);
// Writes the contact sheet and prints where the pictures are.
void finishPictures();
}  // namespace road
