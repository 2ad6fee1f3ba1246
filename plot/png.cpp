/*
 * Encodes a raster as a palette PNG in memory, then puts those bytes on disk. The encoding runs
 * before a file is opened, so a libpng error leaves writePng as an exception with the disk
 * untouched. File errors come back as false instead.
 */
#include "plot/png.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace korb::plot {

std::vector<std::uint8_t> encodePng(const Raster& r) {
  // Indices held to the palette, one byte each: libpng's colour-mapped
  // image is exactly our raster.
  std::vector<std::uint8_t> indices(r.pixels().begin(), r.pixels().end());
  for (auto& v : indices) v = std::min<std::uint8_t>(v, kColours - 1);
  std::vector<std::uint8_t> colours;
  colours.reserve(3 * kColours);
  for (const Rgb& c : palette()) colours.insert(colours.end(), {c.r, c.g, c.b});

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(r.width());
  image.height = static_cast<png_uint_32>(r.height());
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = kColours;

  // An upper bound for the compressed size, so one call is enough: size goes in as the capacity
  // and comes back as the bytes used.
  std::vector<std::uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = out.size();
  const int written =
      png_image_write_to_memory(&image, out.data(), &size, 0, indices.data(), 0, colours.data());
  if (written == 0) {
    const std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("PNG encoding failed: " + why);
  }
  out.resize(size);
  return out;
}

bool writePng(const Raster& r, const std::string& path, std::string* why) {
  const auto fail = [&](int err) {
    if (why != nullptr) *why = std::strerror(err);
    return false;
  };
  const std::vector<std::uint8_t> png = encodePng(r);
  // Written beside the target first, so a failed write never leaves a
  // broken picture under the real name.
  const std::string tmp = path + ".part";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return fail(errno);
  const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // Saved at once, since fclose may overwrite errno. fclose also flushes buffered data, so a full
  // disk may show only there; the first failure's reason is kept.
  int err = errno;
  const bool closed = std::fclose(f) == 0;
  if (!closed && written) err = errno;
  if (!written || !closed) {
    std::remove(tmp.c_str());
    return fail(err);
  }
  // Being in the same directory, the finished file replaces an older picture without a copy.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    err = errno;
    std::remove(tmp.c_str());
    return fail(err);
  }
  return true;
}

}  // namespace korb::plot
