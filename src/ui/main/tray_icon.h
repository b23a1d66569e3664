// The picture of the tray icon: a standard ICO file holding one 32 x 32 image with 32-bit colour
// and alpha: data/tray.ico, drawn by scripts/make-tray-icon and built in by
// cmake/embed_tray_icon.cmake.
#pragma once

#include <array>

namespace velunor {

extern const std::array<unsigned char, 4286> kTrayIconIco;

}  // namespace velunor
