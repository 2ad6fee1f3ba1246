// Saving a raster as a PNG file: 8-bit palette image, the palette of the
// raster's colours, rows compressed with zlib (pictures of a few kilobytes,
// exact to the pixel). The chunk framing and its checksums are written here.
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

// The checksums PNG and zlib ask for, open for tests and other writers.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0);
std::uint32_t adler32(const std::uint8_t* data, std::size_t n, std::uint32_t adler = 1);

}  // namespace korb::plot
