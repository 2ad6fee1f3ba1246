// Saving a raster as a PNG file: an 8-bit palette image of the raster's
// colours, written by libpng (pictures of a few kilobytes, exact to the
// pixel).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plot/raster.h"

namespace korb::plot {

// The whole PNG file of r's pixels.
std::vector<std::uint8_t> encodePng(const Raster& r);

// Writes encodePng(r) to path (through path + ".part", renamed when
// complete, so a failed write leaves no broken picture under the name). On
// failure returns false and, when why is given, sets it to the system's
// reason ("No such file or directory"); the caller names the file.
bool writePng(const Raster& r, const std::string& path, std::string* why = nullptr);

}  // namespace korb::plot
