#pragma once
// The PNG bytes of the plugin's built-in images (generated at build time).
#include <span>

// The image's PNG bytes, or an empty span for an id outside 20001-20021.
std::span<const unsigned char> qvImagePng(int id);
